// SPDX-License-Identifier: MIT
#include "gui/topics/topic_editor.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QScreen>
#include <QStyle>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include "gui/broker/live_monitor_dialog.h"
#include "gui/check/findings_panel.h"
#include "gui/topics/topic_editor_checks.h"
#include "gui/common/qt_message_boxes.h"
#include "gui/check/data_map_widget.h"
#include "gui/common/window_memory.h"
#include "common/table_rows.h"
#include "storage/bounded_file.h"
#include "topics/topic_document.h"
#include "gui/topics/topic_table_view.h"
#include "topics/topic_validation.h"
#include "gui/topics/topic_title.h"
#include "text/text_ids.h"

namespace kt {

namespace {

QWidget* Make_Page(const QString& name, Topic_Table_View* table)
{
    auto* page = new QWidget;
    page->setObjectName(name);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(table);
    return page;
}

} // namespace

Topic_Editor::Topic_Editor(Program_State& state, Message_Boxes& boxes, Topic_Template_Dialog& templates,
                                   QWidget* parent)
    : QDialog(parent), State(state), Boxes(boxes), Templates(templates)
{
    setObjectName(QStringLiteral("FMQTT_Set_Topic"));
    setModal(true);

    QWidget* title = Make_Topic_Title(this, L_SW_Code, L_SW_Desc);

    Pub_Model = new Topic_Table_Model(Topic_Table_Kind::Publish, this);
    Sub_Model = new Topic_Table_Model(Topic_Table_Kind::Subscribe, this);
    ACG_Pub = new Topic_Table_View;
    ACG_Pub->setObjectName(QStringLiteral("ACG_Pub"));
    ACG_Pub->Dialog_Column = Publish_Template_Column;
    ACG_Pub->Set_Topic_Model(Pub_Model);
    ACG_Sub = new Topic_Table_View;
    ACG_Sub->setObjectName(QStringLiteral("ACG_Sub"));
    ACG_Sub->Dialog_Column = Subscribe_Template_Column;
    ACG_Sub->Set_Topic_Model(Sub_Model);
    for (Topic_Table_View* table : {ACG_Pub, ACG_Sub}) {
        table->Jump_On_Enter = [this] { return State.enable_jump_field_tables; };
        connect(table, &Topic_Table_View::Cell_Double_Clicked, this,
                [this, table](int row, int column) { ACG_MQTT_DblClickCell(*table, row, column); });
    }

    PC_MQTT_Topic = new QTabWidget(this);
    PC_MQTT_Topic->setObjectName(QStringLiteral("PC_MQTT_Topic"));
    TS_MQTT_Publish = Make_Page(QStringLiteral("TS_MQTT_Publish"), ACG_Pub);
    TS_MQTT_Subscribe = Make_Page(QStringLiteral("TS_MQTT_Subscribe"), ACG_Sub);
    PC_MQTT_Topic->addTab(TS_MQTT_Publish, QString());
    PC_MQTT_Topic->addTab(TS_MQTT_Subscribe, QString());
    Check_Hooks = new Topic_Editor_Checks(State, Boxes, PC_MQTT_Topic, ACG_Pub, Pub_Model, ACG_Sub, Sub_Model);
    // The findings panel below the tables, its share of the height set by the user.
    auto* tables_and_findings = new QSplitter(Qt::Vertical, this);
    tables_and_findings->setObjectName(QStringLiteral("SP_Findings"));
    tables_and_findings->setChildrenCollapsible(false);
    tables_and_findings->addWidget(PC_MQTT_Topic);
    tables_and_findings->addWidget(Check_Hooks->Panel());
    tables_and_findings->setStretchFactor(0, 3);
    tables_and_findings->setStretchFactor(1, 1);
    // The data map beside them, its share of the width set by the user.
    Map_Splitter = new QSplitter(Qt::Horizontal, this);
    Map_Splitter->setObjectName(QStringLiteral("SP_Map"));
    Map_Splitter->setChildrenCollapsible(false);
    Map_Splitter->addWidget(tables_and_findings);
    Map_Splitter->addWidget(Check_Hooks->Map_Page());
    Map_Splitter->setStretchFactor(0, 3);
    Map_Splitter->setStretchFactor(1, 2);

    const auto make_button = [this](const char* name, void (Topic_Editor::*handler)()) {
        auto* button = new QPushButton(this);
        button->setObjectName(QString::fromLatin1(name));
        // Enter belongs to the tables: no button is pressed by it.
        button->setAutoDefault(false);
        button->setMinimumWidth(100);
        connect(button, &QPushButton::clicked, this, handler);
        return button;
    };
    Btn_OK = make_button("Btn_OK", &Topic_Editor::Btn_OKClick);
    Btn_Cancel = new QPushButton(this);
    Btn_Cancel->setObjectName(QStringLiteral("Btn_Cancel"));
    Btn_Cancel->setAutoDefault(false);
    Btn_Cancel->setMinimumWidth(100);
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    Btn_DelRow = make_button("Btn_DelRow", &Topic_Editor::Btn_DelRowClick);
    Btn_InsRow = make_button("Btn_InsRow", &Topic_Editor::Btn_InsRowClick);
    Btn_CopyRow = make_button("Btn_CopyRow", &Topic_Editor::Btn_CopyRowClick);
    Btn_PasteRow = make_button("Btn_PasteRow", &Topic_Editor::Btn_PasteRowClick);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {Btn_OK, Btn_Cancel, Btn_DelRow, Btn_InsRow, Btn_CopyRow, Btn_PasteRow})
        buttons->addWidget(button);
    Btn_Import = make_button("Btn_Import", &Topic_Editor::Btn_ImportClick);
    Btn_Export = make_button("Btn_Export", &Topic_Editor::Btn_ExportClick);
    buttons->addWidget(Btn_Import);
    buttons->addWidget(Btn_Export);
    buttons->addStretch(1);
    buttons->addWidget(new Live_Monitor_Button(State, this));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(Map_Splitter, 1);
    layout->addLayout(buttons);

    // Ctrl+Tab from a table still reaches the buttons first, in the order they are shown; the
    // findings list and then the data map's tools and cells come after them.
    QWidget* const chain[] = {Btn_OK,
                              Btn_Cancel,
                              Btn_DelRow,
                              Btn_InsRow,
                              Btn_CopyRow,
                              Btn_PasteRow,
                              Btn_Import,
                              Btn_Export,
                              findChild<Live_Monitor_Button*>(),
                              Check_Hooks->Panel()->View(),
                              findChild<QPushButton*>(QStringLiteral("Btn_Find_Free_Block")),
                              findChild<QPushButton*>(QStringLiteral("Btn_Export_Png")),
                              Check_Hooks->Map(Topic_Table_Kind::Publish),
                              Check_Hooks->Map(Topic_Table_Kind::Subscribe)};
    for (std::size_t i = 1; i < std::size(chain); ++i)
        setTabOrder(chain[i - 1], chain[i]);

    Allow_Maximize(this);
    Set_Lang();
    Fit_Default_Size();
    new Window_Memory(State, this, {tables_and_findings, Map_Splitter});
}

void Topic_Editor::Fit_Default_Size()
{
    // The usual size (the tables' 337 pixels with the findings panel's 150 below them, the map
    // beside them), or, where the screen has the room, tall and wide enough that the map shows
    // both arrays whole with lines of the preferred length beside a table of the usual width.
    layout()->activate();
    QWidget* map_pane = Check_Hooks->Map_Page();
    const QSize pub = Check_Hooks->Map(Topic_Table_Kind::Publish)->sizeHint();
    const QSize sub = Check_Hooks->Map(Topic_Table_Kind::Subscribe)->sizeHint();
    // The pane's tools, legend and the arrays' captions above and between the two maps.
    const int pane_extra = 6 * fontMetrics().lineSpacing() + 40;
    const int pane_width = std::max(pub.width(), sub.width()) + style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 24;
    // Around the splitter: the title and the buttons.
    const QSize around = sizeHint() - Map_Splitter->sizeHint();
    const int tables_width = 700;
    const QSize usual(1100, 337 + 150);
    QSize wanted(tables_width + Map_Splitter->handleWidth() + pane_width + around.width(),
                 pub.height() + sub.height() + pane_extra + around.height());
    if (const QScreen* screen = this->screen())
        wanted = wanted.boundedTo(screen->availableGeometry().size() * 9 / 10);
    wanted = wanted.expandedTo(usual);
    resize(wanted);
    const int room = wanted.width() - around.width() - Map_Splitter->handleWidth();
    // The map as wide as its preferred lines, at most half of the room.
    const int map_width = std::max(std::min(pane_width, room / 2), map_pane->minimumSizeHint().width());
    Map_Splitter->setSizes({room - map_width, map_width});
}

void Topic_Editor::Set_Lang()
{
    setWindowTitle(State.Str(text::Topics_Title));
    L_SW_Desc->setText(State.Str(text::Topics_Heading));
    const struct {
        QPushButton* button;
        int caption;
        int hint;
    } buttons[] = {
        {Btn_OK, text::Topics_Ok, text::Topics_Ok_Tip},
        {Btn_Cancel, text::Topics_Cancel, text::Topics_Cancel_Tip},
        {Btn_DelRow, text::Topics_Delete, text::Topics_Delete_Tip},
        {Btn_InsRow, text::Topics_Insert, text::Topics_Insert_Tip},
        {Btn_CopyRow, text::Topics_Copy, text::Topics_Copy_Tip},
        {Btn_PasteRow, text::Topics_Paste, text::Topics_Paste_Tip},
    };
    for (const auto& b : buttons) {
        b.button->setText(State.Str(b.caption));
        b.button->setToolTip(State.Str(b.hint));
    }
    if (auto* monitor = findChild<Live_Monitor_Button*>())
        monitor->Set_Lang();
    Set_Sheet_Texts();
    PC_MQTT_Topic->setTabText(0, State.Str(text::Publish_Table));
    PC_MQTT_Topic->setTabText(1, State.Str(text::Subscribe_Table));
    // The tables are named by their pages' tabs, which are no labels of theirs.
    ACG_Pub->setAccessibleName(State.Str(text::Publish_Table));
    ACG_Sub->setAccessibleName(State.Str(text::Subscribe_Table));
    Pub_Model->Set_Lang(State.Strings);
    Sub_Model->Set_Lang(State.Strings);
    Check_Hooks->Set_Lang();
}

void Topic_Editor::FormShow()
{
    Working_Mode = 1;
    Byte_IN = Topic_Byte_IN;
    Byte_OUT = Topic_Byte_OUT;
    ACG_Pub->Apply_Hidden_Columns();
    ACG_Sub->Apply_Hidden_Columns();
    PC_MQTT_Topic->setCurrentWidget(TS_MQTT_Publish);
    // A configuration folder that is a link is not read through: refused as its document would be.
    Topic_Read_Result read;
    if (const QString refused = Linked_Folder_Refusal(State.Conf_Dir); refused.isEmpty()) {
        read = Load_Topic_File(State.MQTT_Set_Topic_File, *Pub_Model, *Sub_Model);
    } else {
        Pub_Model->Rewrite([](Topic_Table_Data& table) { table.Reset(); });
        Sub_Model->Rewrite([](Topic_Table_Data& table) { table.Reset(); });
        read.error = refused;
        read.unreadable = read.refused = true;
    }
    ACG_Pub->Set_Current_Cell({1, 1});
    ACG_Sub->Set_Current_Cell({1, 1});
    Do_Copy_Pub = false;
    Do_Copy_Sub = false;
    Document_Unreadable = read.unreadable;
    for (const QString& warning : read.warnings)
        Boxes.Warning(warning);
    if (read.unreadable) {
        // A document that cannot be read is not edited: its error is shown once the dialog is up
        // and the dialog closes, so that OK cannot replace the file with empty tables.
        QMetaObject::invokeMethod(
            this,
            [this, error = read.error] {
                Boxes.Error(error);
                reject();
            },
            Qt::QueuedConnection);
    } else if (!read.Ok()) {
        Boxes.Error(read.error);
    }
    Check_Hooks->Form_Show();
}

bool Topic_Editor::Controllo_dati()
{
    const Topic_Check_Result result = Check_Topic_Tables(Pub_Model->Data(), Sub_Model->Data(), Byte_IN, Byte_OUT);
    if (result.ok)
        return true;
    Boxes.Error(result.Message(State.Strings));
    // The user lands on the cell the message names: its table's page, the cell current and in
    // view, the focus in the table.
    const bool publish = result.table == Topic_Table_Kind::Publish;
    Topic_Table_View& table = publish ? *ACG_Pub : *ACG_Sub;
    int column = Publish_Col::Topic;
    for (const Topic_Rule_Break& rule :
         Check_Topic_Row(publish ? Pub_Model->Data() : Sub_Model->Data(), result.row, publish ? Byte_IN : Byte_OUT)) {
        if (rule.rule_text == result.rule_text) {
            column = rule.column;
            break;
        }
    }
    if (table.isColumnHidden(column))
        column = Publish_Col::Topic;
    PC_MQTT_Topic->setCurrentWidget(publish ? TS_MQTT_Publish : TS_MQTT_Subscribe);
    table.Set_Current_Cell({result.row, column});
    table.setFocus(Qt::OtherFocusReason);
    return false;
}

bool Topic_Editor::Error_In_Topic_Template(QStringView text)
{
    return kt::Error_In_Topic_Template(text);
}

void Topic_Editor::Show_Form_Topic(Topic_Table_View& table, int row, int column)
{
    Topic_Table_Model& model = *table.Topic_Model();
    Templates.TopicTemplate = column == table.Dialog_Column ? 1 : 0;
    Templates.Working_Mode = Working_Mode;
    Templates.Pub_Sub = model.Kind() == Topic_Table_Kind::Publish ? 0 : 1;
    Templates.Set_Template_Text(QString());
    Templates.Set_Template_Text(model.Cell(row, column));
    Templates.Set_Preview(
        [this, &model, row](const QString& text) { return Check_Hooks->Preview_Text(model.Kind(), row, text); });
    const int result = Templates.exec();
    Templates.Set_Preview({});
    if (result == QDialog::Accepted)
        model.Set_Cell(row, column, Templates.Template_Text());
}

void Topic_Editor::ACG_MQTT_DblClickCell(Topic_Table_View& table, int row, int column)
{
    Run_Guarded(Boxes, [&] {
        if (row == 0 && State.Double_Click_Auto_Size)
            table.Fit_Column(column);
        const Grid_Cell current = table.Current_Cell();
        if (current.column == table.Dialog_Column)
            Show_Form_Topic(table, current.row, current.column);
    });
}

Topic_Table_View& Topic_Editor::Shown_Table()
{
    return PC_MQTT_Topic->currentWidget() == TS_MQTT_Subscribe ? *ACG_Sub : *ACG_Pub;
}

void Topic_Editor::Commit_Editors()
{
    ACG_Pub->Commit_Editor();
    ACG_Sub->Commit_Editor();
}

void Topic_Editor::Btn_OKClick()
{
    Run_Guarded(Boxes, [&] {
        if (Document_Unreadable) {
            reject();
            return;
        }
        Commit_Editors();
        if (!Controllo_dati())
            return;
        if (!Confirm_Rows_Left_Out())
            return;
        Save_Failure failure;
        if (!Save_Topic_Document(State.MQTT_Set_Topic_File, Pub_Model->Data(), Sub_Model->Data(), &failure).isEmpty()) {
            Boxes.Error(Write_Refusal(failure.path, failure.reason));
            return;
        }
        // Findings never stop the save; one line says how many remain.
        if (const QString remaining = Check_Hooks->Remaining_Line(); !remaining.isEmpty())
            Boxes.Information(remaining);
        accept();
    });
}

bool Topic_Editor::Confirm_Rows_Left_Out()
{
    const struct {
        Topic_Table_View* table;
        QWidget* page;
        int name;
    } tables[] = {{ACG_Pub, TS_MQTT_Publish, text::Publish_Table}, {ACG_Sub, TS_MQTT_Subscribe, text::Subscribe_Table}};
    for (const auto& t : tables) {
        const std::optional<Topic_Rows_Left_Out> left_out = Find_Rows_Left_Out(t.table->Topic_Model()->Data());
        if (!left_out)
            continue;
        if (!Boxes.Confirm(State.Str(text::Topics_Empty_Topic_Row)
                               .arg(QString::number(left_out->first_empty_row), State.Str(t.name),
                                    QString::number(left_out->rows_with_content)))) {
            PC_MQTT_Topic->setCurrentWidget(t.page);
            t.table->Set_Current_Cell({left_out->first_empty_row, 1});
            t.table->setFocus(Qt::OtherFocusReason);
            return false;
        }
    }
    return true;
}

void Topic_Editor::Btn_DelRowClick()
{
    Run_Guarded(Boxes, [&] {
        Commit_Editors();
        Topic_Table_View& table = Shown_Table();
        const int row = table.Current_Cell().row;
        if (Boxes.Confirm(State.Str(text::Topics_Delete_Row) + QString::number(row)))
            Grid_Delete_Row(row, *table.Topic_Model());
    });
}

void Topic_Editor::Btn_InsRowClick()
{
    Run_Guarded(Boxes, [&] {
        Commit_Editors();
        Topic_Table_View& table = Shown_Table();
        Grid_Insert_Row(table.Current_Cell().row, *table.Topic_Model());
    });
}

void Topic_Editor::Btn_CopyRowClick()
{
    Run_Guarded(Boxes, [&] {
        Commit_Editors();
        Topic_Table_View& table = Shown_Table();
        Grid_Copy_Row(*table.Topic_Model(), table.Current_Cell().row, State.Row_Clipboard);
        Do_Copy_Pub = &table == ACG_Pub;
        Do_Copy_Sub = &table == ACG_Sub;
    });
}

void Topic_Editor::Btn_PasteRowClick()
{
    Run_Guarded(Boxes, [&] {
        Commit_Editors();
        Topic_Table_View& table = Shown_Table();
        Grid_Paste_Row(*table.Topic_Model(), table.Current_Cell().row, State.Row_Clipboard,
                       &table == ACG_Pub ? Do_Copy_Pub : Do_Copy_Sub, Boxes,
                       [this](int index) { return State.Str(index); });
    });
}

void Topic_Editor::showEvent(QShowEvent* event)
{
    if (!event->spontaneous()) {
        Run_Guarded(Boxes, [this] { FormShow(); });
        // Every opening starts in the publish table, on its current cell, ready for typing.
        ACG_Pub->setFocus(Qt::OtherFocusReason);
    }
    QDialog::showEvent(event);
}

} // namespace kt
