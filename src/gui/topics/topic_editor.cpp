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

    QWidget* title = Make_Topic_Title(this, Code_Label, Title_Label);
    Build_Tables();
    Build_Splitters();
    QHBoxLayout* buttons = Build_Buttons();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(Map_Splitter, 1);
    layout->addLayout(buttons);
    Set_Tab_Order();

    Allow_Maximize(this);
    Set_Lang();
    Fit_Default_Size();
    new Window_Memory(State, this, {Findings_Splitter, Map_Splitter});
}

// The publish and the subscribe table, each on a page of its own, with their checks.
void Topic_Editor::Build_Tables()
{
    Pub_Model = new Topic_Table_Model(Topic_Table_Kind::Publish, this);
    Sub_Model = new Topic_Table_Model(Topic_Table_Kind::Subscribe, this);
    Publish_Table = new Topic_Table_View;
    Publish_Table->setObjectName(QStringLiteral("ACG_Pub"));
    Publish_Table->Dialog_Column = Publish_Template_Column;
    Publish_Table->Set_Topic_Model(Pub_Model);
    Subscribe_Table = new Topic_Table_View;
    Subscribe_Table->setObjectName(QStringLiteral("ACG_Sub"));
    Subscribe_Table->Dialog_Column = Subscribe_Template_Column;
    Subscribe_Table->Set_Topic_Model(Sub_Model);
    for (Topic_Table_View* table : {Publish_Table, Subscribe_Table}) {
        table->Jump_On_Enter = [this] { return State.enable_jump_field_tables; };
        connect(table, &Topic_Table_View::Cell_Double_Clicked, this,
                [this, table](int row, int column) { Cell_Double_Click(*table, row, column); });
    }

    Table_Pages = new QTabWidget(this);
    Table_Pages->setObjectName(QStringLiteral("PC_MQTT_Topic"));
    Publish_Page = Make_Page(QStringLiteral("TS_MQTT_Publish"), Publish_Table);
    Subscribe_Page = Make_Page(QStringLiteral("TS_MQTT_Subscribe"), Subscribe_Table);
    Table_Pages->addTab(Publish_Page, QString());
    Table_Pages->addTab(Subscribe_Page, QString());
    Check_Hooks =
        new Topic_Editor_Checks(State, Boxes, Table_Pages, Publish_Table, Pub_Model, Subscribe_Table, Sub_Model);
}

// The tables above the findings panel, the data map beside them: each share set by the user.
void Topic_Editor::Build_Splitters()
{
    Findings_Splitter = new QSplitter(Qt::Vertical, this);
    Findings_Splitter->setObjectName(QStringLiteral("SP_Findings"));
    Findings_Splitter->setChildrenCollapsible(false);
    Findings_Splitter->addWidget(Table_Pages);
    Findings_Splitter->addWidget(Check_Hooks->Panel());
    Findings_Splitter->setStretchFactor(0, 3);
    Findings_Splitter->setStretchFactor(1, 1);
    // The data map beside them, its share of the width set by the user.
    Map_Splitter = new QSplitter(Qt::Horizontal, this);
    Map_Splitter->setObjectName(QStringLiteral("SP_Map"));
    Map_Splitter->setChildrenCollapsible(false);
    Map_Splitter->addWidget(Findings_Splitter);
    Map_Splitter->addWidget(Check_Hooks->Map_Page());
    Map_Splitter->setStretchFactor(0, 3);
    Map_Splitter->setStretchFactor(1, 2);
}

// The row of buttons below the tables, the live monitor's at its end.
QHBoxLayout* Topic_Editor::Build_Buttons()
{
    const auto make_button = [this](const char* name, void (Topic_Editor::*handler)()) {
        auto* button = new QPushButton(this);
        button->setObjectName(QString::fromLatin1(name));
        // Enter belongs to the tables: no button is pressed by it.
        button->setAutoDefault(false);
        button->setMinimumWidth(100);
        connect(button, &QPushButton::clicked, this, handler);
        return button;
    };
    Ok_Button = make_button("Btn_OK", &Topic_Editor::Save_And_Close);
    Cancel_Button = new QPushButton(this);
    Cancel_Button->setObjectName(QStringLiteral("Btn_Cancel"));
    Cancel_Button->setAutoDefault(false);
    Cancel_Button->setMinimumWidth(100);
    connect(Cancel_Button, &QPushButton::clicked, this, &QDialog::reject);
    Delete_Row_Button = make_button("Btn_DelRow", &Topic_Editor::Delete_Row);
    Insert_Row_Button = make_button("Btn_InsRow", &Topic_Editor::Insert_Row);
    Copy_Row_Button = make_button("Btn_CopyRow", &Topic_Editor::Copy_Row);
    Paste_Row_Button = make_button("Btn_PasteRow", &Topic_Editor::Paste_Row);
    auto* row = new QHBoxLayout;
    for (QPushButton* button :
         {Ok_Button, Cancel_Button, Delete_Row_Button, Insert_Row_Button, Copy_Row_Button, Paste_Row_Button})
        row->addWidget(button);
    Import_Button = make_button("Btn_Import", &Topic_Editor::Import_Sheet);
    Export_Button = make_button("Btn_Export", &Topic_Editor::Export_Sheet);
    row->addWidget(Import_Button);
    row->addWidget(Export_Button);
    row->addStretch(1);
    row->addWidget(new Live_Monitor_Button(State, this));
    return row;
}

void Topic_Editor::Set_Tab_Order()
{
    // Ctrl+Tab from a table still reaches the buttons first, in the order they are shown; the
    // findings list and then the data map's tools and cells come after them.
    QWidget* const chain[] = {Ok_Button,
                              Cancel_Button,
                              Delete_Row_Button,
                              Insert_Row_Button,
                              Copy_Row_Button,
                              Paste_Row_Button,
                              Import_Button,
                              Export_Button,
                              findChild<Live_Monitor_Button*>(),
                              Check_Hooks->Panel()->View(),
                              findChild<QPushButton*>(QStringLiteral("Btn_Find_Free_Block")),
                              findChild<QPushButton*>(QStringLiteral("Btn_Export_Png")),
                              Check_Hooks->Map(Topic_Table_Kind::Publish),
                              Check_Hooks->Map(Topic_Table_Kind::Subscribe)};
    for (std::size_t i = 1; i < std::size(chain); ++i)
        setTabOrder(chain[i - 1], chain[i]);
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
    Title_Label->setText(State.Str(text::Topics_Heading));
    const struct {
        QPushButton* button;
        int caption;
        int hint;
    } buttons[] = {
        {Ok_Button, text::Topics_Ok, text::Topics_Ok_Tip},
        {Cancel_Button, text::Topics_Cancel, text::Topics_Cancel_Tip},
        {Delete_Row_Button, text::Topics_Delete, text::Topics_Delete_Tip},
        {Insert_Row_Button, text::Topics_Insert, text::Topics_Insert_Tip},
        {Copy_Row_Button, text::Topics_Copy, text::Topics_Copy_Tip},
        {Paste_Row_Button, text::Topics_Paste, text::Topics_Paste_Tip},
    };
    for (const auto& b : buttons) {
        b.button->setText(State.Str(b.caption));
        b.button->setToolTip(State.Str(b.hint));
    }
    if (auto* monitor = findChild<Live_Monitor_Button*>())
        monitor->Set_Lang();
    Set_Sheet_Texts();
    Table_Pages->setTabText(0, State.Str(text::Publish_Table));
    Table_Pages->setTabText(1, State.Str(text::Subscribe_Table));
    // The tables are named by their pages' tabs, which are no labels of theirs.
    Publish_Table->setAccessibleName(State.Str(text::Publish_Table));
    Subscribe_Table->setAccessibleName(State.Str(text::Subscribe_Table));
    Pub_Model->Set_Lang(State.Strings);
    Sub_Model->Set_Lang(State.Strings);
    Check_Hooks->Set_Lang();
}

void Topic_Editor::Fill_Tables()
{
    Working_Mode = 1;
    Byte_IN = Topic_Byte_IN;
    Byte_OUT = Topic_Byte_OUT;
    Publish_Table->Apply_Hidden_Columns();
    Subscribe_Table->Apply_Hidden_Columns();
    Table_Pages->setCurrentWidget(Publish_Page);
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
    Publish_Table->Set_Current_Cell({1, 1});
    Subscribe_Table->Set_Current_Cell({1, 1});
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

bool Topic_Editor::Tables_Valid()
{
    const Topic_Check_Result result = Check_Topic_Tables(Pub_Model->Data(), Sub_Model->Data(), Byte_IN, Byte_OUT);
    if (result.ok)
        return true;
    Boxes.Error(result.Message(State.Strings));
    // The user lands on the cell the message names: its table's page, the cell current and in
    // view, the focus in the table.
    const bool publish = result.table == Topic_Table_Kind::Publish;
    Topic_Table_View& table = publish ? *Publish_Table : *Subscribe_Table;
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
    Table_Pages->setCurrentWidget(publish ? Publish_Page : Subscribe_Page);
    table.Set_Current_Cell({result.row, column});
    table.setFocus(Qt::OtherFocusReason);
    return false;
}

bool Topic_Editor::Error_In_Topic_Template(QStringView text)
{
    return kt::Error_In_Topic_Template(text);
}

void Topic_Editor::Edit_In_Template_Dialog(Topic_Table_View& table, int row, int column)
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

void Topic_Editor::Cell_Double_Click(Topic_Table_View& table, int row, int column)
{
    Run_Guarded(Boxes, [&] {
        if (row == 0 && State.Double_Click_Auto_Size)
            table.Fit_Column(column);
        const Grid_Cell current = table.Current_Cell();
        if (current.column == table.Dialog_Column)
            Edit_In_Template_Dialog(table, current.row, current.column);
    });
}

Topic_Table_View& Topic_Editor::Shown_Table()
{
    return Table_Pages->currentWidget() == Subscribe_Page ? *Subscribe_Table : *Publish_Table;
}

void Topic_Editor::Commit_Editors()
{
    Publish_Table->Commit_Editor();
    Subscribe_Table->Commit_Editor();
}

void Topic_Editor::Save_And_Close()
{
    Run_Guarded(Boxes, [&] {
        if (Document_Unreadable) {
            reject();
            return;
        }
        Commit_Editors();
        if (!Tables_Valid())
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
    } tables[] = {{Publish_Table, Publish_Page, text::Publish_Table},
                  {Subscribe_Table, Subscribe_Page, text::Subscribe_Table}};
    for (const auto& t : tables) {
        const std::optional<Topic_Rows_Left_Out> left_out = Find_Rows_Left_Out(t.table->Topic_Model()->Data());
        if (!left_out)
            continue;
        if (!Boxes.Confirm(State.Str(text::Topics_Empty_Topic_Row)
                               .arg(QString::number(left_out->first_empty_row), State.Str(t.name),
                                    QString::number(left_out->rows_with_content)))) {
            Table_Pages->setCurrentWidget(t.page);
            t.table->Set_Current_Cell({left_out->first_empty_row, 1});
            t.table->setFocus(Qt::OtherFocusReason);
            return false;
        }
    }
    return true;
}

void Topic_Editor::Delete_Row()
{
    Run_Guarded(Boxes, [&] {
        Commit_Editors();
        Topic_Table_View& table = Shown_Table();
        const int row = table.Current_Cell().row;
        if (Boxes.Confirm(State.Str(text::Topics_Delete_Row) + QString::number(row)))
            Grid_Delete_Row(row, *table.Topic_Model());
    });
}

void Topic_Editor::Insert_Row()
{
    Run_Guarded(Boxes, [&] {
        Commit_Editors();
        Topic_Table_View& table = Shown_Table();
        Grid_Insert_Row(table.Current_Cell().row, *table.Topic_Model());
    });
}

void Topic_Editor::Copy_Row()
{
    Run_Guarded(Boxes, [&] {
        Commit_Editors();
        Topic_Table_View& table = Shown_Table();
        Grid_Copy_Row(*table.Topic_Model(), table.Current_Cell().row, State.Row_Clipboard);
        Do_Copy_Pub = &table == Publish_Table;
        Do_Copy_Sub = &table == Subscribe_Table;
    });
}

void Topic_Editor::Paste_Row()
{
    Run_Guarded(Boxes, [&] {
        Commit_Editors();
        Topic_Table_View& table = Shown_Table();
        Grid_Paste_Row(*table.Topic_Model(), table.Current_Cell().row, State.Row_Clipboard,
                       &table == Publish_Table ? Do_Copy_Pub : Do_Copy_Sub, Boxes,
                       [this](int index) { return State.Str(index); });
    });
}

void Topic_Editor::showEvent(QShowEvent* event)
{
    if (!event->spontaneous()) {
        Run_Guarded(Boxes, [this] { Fill_Tables(); });
        // Every opening starts in the publish table, on its current cell, ready for typing.
        Publish_Table->setFocus(Qt::OtherFocusReason);
    }
    QDialog::showEvent(event);
}

} // namespace kt
