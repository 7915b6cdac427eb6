// SPDX-License-Identifier: MIT
#include "gui/topics/topic_editor.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "gui/broker/live_monitor_dialog.h"
#include "gui/check/findings_panel.h"
#include "gui/topics/topic_editor_checks.h"
#include "gui/common/qt_message_boxes.h"
#include "gui/check/data_map_widget.h"
#include "gui/common/style_icon.h"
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
    QToolBar* tools = Build_Tool_Bar();
    QDialogButtonBox* ok_cancel = Build_Ok_Cancel();

    // The title, the row actions, the tables with the map beside them; OK and Cancel at the foot.
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(4);
    layout->addWidget(title);
    layout->addWidget(tools);
    layout->addWidget(Map_Splitter, 1);
    layout->addWidget(ok_cancel);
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
    // Room the window gains goes to the tables; room it loses comes from the map first.
    Map_Splitter->setStretchFactor(0, 1);
    Map_Splitter->setStretchFactor(1, 0);
}

// The row actions above the tables, each with its icon, text and key; what does not fit the
// window's width goes into the tool bar's overflow menu. The map's fold at the end.
QToolBar* Topic_Editor::Build_Tool_Bar()
{
    Tools = new QToolBar(this);
    Tools->setObjectName(QStringLiteral("TB_Rows"));
    Tools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    Tools->setFloatable(false);
    Tools->setMovable(false);
    const auto add = [this](QToolButton* button, const char* name, std::initializer_list<QString> theme,
                            Drawn_Icon drawn, const QKeySequence& key) {
        button->setObjectName(QString::fromLatin1(name));
        button->setIcon(Theme_Icon(theme, drawn));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setAutoRaise(true);
        // The buttons are stops of Tab, as push buttons were.
        button->setFocusPolicy(Qt::TabFocus);
        Tools->addWidget(button);
        // The key works whether the button shows or waits in the overflow menu.
        auto* action = new QAction(this);
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, button, &QToolButton::click);
        addAction(action);
        Tool_Keys.append({button, action});
        return button;
    };
    const auto tool = [this](void (Topic_Editor::*handler)()) {
        auto* button = new QToolButton(this);
        connect(button, &QToolButton::clicked, this, handler);
        return button;
    };
    const QKeySequence ctrl_shift_c(Qt::CTRL | Qt::SHIFT | Qt::Key_C);
    const QKeySequence ctrl_shift_v(Qt::CTRL | Qt::SHIFT | Qt::Key_V);
    Insert_Row_Button = add(tool(&Topic_Editor::Insert_Row), "Btn_InsRow", {QStringLiteral("list-add")},
                            Drawn_Icon::Add_Row, QKeySequence(Qt::CTRL | Qt::Key_Plus));
    Delete_Row_Button = add(tool(&Topic_Editor::Delete_Row), "Btn_DelRow", {QStringLiteral("list-remove")},
                            Drawn_Icon::Remove_Row, QKeySequence(Qt::CTRL | Qt::Key_Minus));
    Copy_Row_Button = add(tool(&Topic_Editor::Copy_Row), "Btn_CopyRow", {QStringLiteral("edit-copy")}, Drawn_Icon::Copy,
                          ctrl_shift_c);
    Paste_Row_Button = add(tool(&Topic_Editor::Paste_Row), "Btn_PasteRow", {QStringLiteral("edit-paste")},
                           Drawn_Icon::Paste, ctrl_shift_v);
    Tools->addSeparator();
    Import_Button = add(tool(&Topic_Editor::Import_Sheet), "Btn_Import",
                        {QStringLiteral("document-import"), QStringLiteral("document-open")}, Drawn_Icon::Import,
                        QKeySequence(Qt::CTRL | Qt::Key_I));
    Export_Button = add(tool(&Topic_Editor::Export_Sheet), "Btn_Export",
                        {QStringLiteral("document-export"), QStringLiteral("document-save-as")}, Drawn_Icon::Export,
                        QKeySequence(Qt::CTRL | Qt::Key_E));
    Tools->addSeparator();
    add(Check_Hooks->Find_Free_Block_Button(), "Btn_Find_Free_Block", {QStringLiteral("edit-find")}, Drawn_Icon::Find,
        QKeySequence(Qt::CTRL | Qt::Key_B));
    add(new Live_Monitor_Button(State, this), "Btn_Live_Monitor", {QStringLiteral("utilities-system-monitor")},
        Drawn_Icon::Monitor, QKeySequence(Qt::CTRL | Qt::Key_M));
    Map_Button = new QToolButton(this);
    Map_Button->setCheckable(true);
    Map_Button->setChecked(true);
    connect(Map_Button, &QToolButton::toggled, this, &Topic_Editor::Show_Map);
    add(Map_Button, "Btn_Map", {QStringLiteral("view-grid"), QStringLiteral("view-split-left-right")}, Drawn_Icon::Map,
        Map_Fold_Key());
    return Tools;
}

// OK and Cancel at the window's foot, in the platform's order. Enter belongs to the tables: no
// button is the default one.
QDialogButtonBox* Topic_Editor::Build_Ok_Cancel()
{
    Ok_Cancel = new QDialogButtonBox(this);
    Ok_Cancel->setObjectName(QStringLiteral("BB_Ok_Cancel"));
    Ok_Button = new QPushButton(this);
    Ok_Button->setObjectName(QStringLiteral("Btn_OK"));
    Cancel_Button = new QPushButton(this);
    Cancel_Button->setObjectName(QStringLiteral("Btn_Cancel"));
    for (QPushButton* button : {Ok_Button, Cancel_Button})
        button->setAutoDefault(false);
    Ok_Cancel->addButton(Ok_Button, QDialogButtonBox::AcceptRole);
    Ok_Cancel->addButton(Cancel_Button, QDialogButtonBox::RejectRole);
    connect(Ok_Button, &QPushButton::clicked, this, &Topic_Editor::Save_And_Close);
    connect(Cancel_Button, &QPushButton::clicked, this, &QDialog::reject);
    return Ok_Cancel;
}

QKeySequence Topic_Editor::Map_Fold_Key()
{
    return QKeySequence(Qt::Key_F8);
}

void Topic_Editor::Show_Map(bool shown)
{
    if (Map_Button->isChecked() != shown)
        Map_Button->setChecked(shown); // comes back here through toggled
    Check_Hooks->Map_Page()->setVisible(shown);
    if (!shown && Check_Hooks->Map_Page()->isAncestorOf(focusWidget()))
        Shown_Table().setFocus(Qt::OtherFocusReason);
}

bool Topic_Editor::Map_Shown() const
{
    return !Check_Hooks->Map_Page()->isHidden();
}

void Topic_Editor::Set_Tab_Order()
{
    // Ctrl+Tab from a table reaches the row actions first, in the order they are shown, then OK
    // and Cancel (in the button box's order), the findings list and the data map's tool and cells.
    QList<QWidget*> chain;
    for (const Tool_Key& key : std::as_const(Tool_Keys))
        chain.append(key.button);
    for (QAbstractButton* button : Ok_Cancel->buttons())
        chain.append(button);
    chain << Check_Hooks->Panel()->View() << findChild<QPushButton*>(QStringLiteral("Btn_Export_Png"))
          << Check_Hooks->Map(Topic_Table_Kind::Publish) << Check_Hooks->Map(Topic_Table_Kind::Subscribe);
    for (qsizetype i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);
}

int Topic_Editor::Table_Width_Wanted() const
{
    int width = Publish_Table->verticalHeader()->sizeHint().width() + 2 * Publish_Table->frameWidth() +
                style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4;
    for (int column = 1; column <= Publish_Col::Time; ++column) {
        if (!Publish_Table->isColumnHidden(column))
            width += Publish_Table->columnWidth(column);
    }
    return width;
}

void Topic_Editor::Fit_Default_Size()
{
    // Wide enough for the publish table's columns up to Time beside the narrow map, and tall
    // enough for the tables' usual 337 pixels with the findings panel's 150 below them; never
    // more than most of the screen.
    layout()->activate();
    const int map_width = Check_Hooks->Map_Page()->minimumSizeHint().width();
    const QSize around = sizeHint() - Map_Splitter->sizeHint();
    QSize wanted(Table_Width_Wanted() + Map_Splitter->handleWidth() + map_width + around.width(),
                 337 + 150 + around.height());
    if (const QScreen* screen = this->screen())
        wanted = wanted.boundedTo(screen->availableGeometry().size() * 9 / 10);
    resize(wanted);
    const int room = wanted.width() - around.width() - Map_Splitter->handleWidth();
    Map_Splitter->setSizes({std::max(0, room - map_width), map_width});
}

void Topic_Editor::Favour_Table(int narrowed_by)
{
    const QList<int> sizes = Map_Splitter->sizes();
    if (sizes.size() != 2 || !Map_Shown())
        return;
    // The splitter took the lost width from the tables (their stretch): the map gives it back,
    // down to the map's least width.
    const int map_least = Check_Hooks->Map_Page()->minimumSizeHint().width();
    const int moved = std::min(narrowed_by, sizes[1] - map_least);
    if (moved > 0)
        Map_Splitter->setSizes({sizes[0] + moved, sizes[1] - moved});
}

void Topic_Editor::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    const int narrowed_by = event->oldSize().width() - event->size().width();
    // The splitter has its new width once the layout ran; the tables are favoured after that.
    if (event->oldSize().width() > 0 && narrowed_by > 0)
        QMetaObject::invokeMethod(
            this, [this, narrowed_by] { Favour_Table(narrowed_by); }, Qt::QueuedConnection);
}

// Each action's tooltip says its key, in the platform's form.
void Topic_Editor::Set_Tool_Tips()
{
    for (const Tool_Key& key : std::as_const(Tool_Keys)) {
        QString tip = key.button->toolTip();
        const QString shown = QStringLiteral(" (%1)").arg(key.action->shortcut().toString(QKeySequence::NativeText));
        if (!tip.endsWith(shown))
            tip += shown;
        key.button->setToolTip(tip);
    }
}

void Topic_Editor::Set_Lang()
{
    setWindowTitle(State.Str(text::Topics_Title));
    Title_Label->setText(State.Str(text::Topics_Heading));
    const struct {
        QAbstractButton* button;
        int caption;
        int hint;
    } buttons[] = {
        {Ok_Button, text::Topics_Ok, text::Topics_Ok_Tip},
        {Cancel_Button, text::Topics_Cancel, text::Topics_Cancel_Tip},
        {Delete_Row_Button, text::Topics_Delete, text::Topics_Delete_Tip},
        {Insert_Row_Button, text::Topics_Insert, text::Topics_Insert_Tip},
        {Copy_Row_Button, text::Topics_Copy, text::Topics_Copy_Tip},
        {Paste_Row_Button, text::Topics_Paste, text::Topics_Paste_Tip},
        {Map_Button, text::Topics_Map_Button, text::Topics_Map_Tip},
    };
    for (const auto& b : buttons) {
        b.button->setText(State.Str(b.caption));
        b.button->setToolTip(State.Str(b.hint));
    }
    Tools->setWindowTitle(State.Str(text::Topics_Tools));
    Tools->setAccessibleName(State.Str(text::Topics_Tools));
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
    Set_Tool_Tips();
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
    // The button box makes its accepting button the default as it shows: Enter stays the tables'.
    Ok_Button->setDefault(false);
}

} // namespace kt
