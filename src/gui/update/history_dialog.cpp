// SPDX-License-Identifier: MIT
#include "gui/update/history_dialog.h"

#include <QEvent>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "broker/certificate_fingerprint.h"
#include "storage/bounded_file.h"
#include "common/escaped_text.h"
#include "common/message_boxes.h"
#include "gui/common/status_mark.h"
#include "gui/common/title_panel.h"
#include "gui/common/window_memory.h"
#include "compiler/image_diff.h"
#include "state/program_state.h"
#include "update/configuration_overview.h"
#include "update/preflight.h"
#include "update/update_outcome.h"
#include "text/text_ids.h"

namespace kt {

namespace {

// The entry of the "Compare with" list that stands for the configuration's current images.
constexpr int Current_Images = -1;

} // namespace

// Builds the list, the comparison row and the text pane once; the contents are filled each time
// the window is shown by code, not here.
History_Dialog::History_Dialog(Program_State& state, Message_Boxes& boxes, QWidget* parent)
    : QDialog(parent), State(state), Boxes(boxes)
{
    setObjectName(QStringLiteral("TFHistory"));
    Title_Bar = new Title_Panel(this);
    Entry_List = new QTreeWidget(this);
    Entry_List->setObjectName(QStringLiteral("ACG_History"));
    // Date, address, option and result, in that order; Fill_Entries writes the cells and the icon
    // in the same order.
    Entry_List->setColumnCount(4);
    Entry_List->setRootIsDecorated(false);
    Entry_List->setUniformRowHeights(true);
    Entry_List->setSelectionMode(QAbstractItemView::SingleSelection);
    Entry_List->header()->setStretchLastSection(true);
    Compare_Label = new QLabel(this);
    Compare_Label->setObjectName(QStringLiteral("L_Compare"));
    Compare_Choice = new QComboBox(this);
    Compare_Choice->setObjectName(QStringLiteral("CB_Compare"));
    // The label's shortcut key moves focus to the comparison list.
    Compare_Label->setBuddy(Compare_Choice);
    Differences = new QPlainTextEdit(this);
    Differences->setObjectName(QStringLiteral("E_Differences"));
    Differences->setReadOnly(true);
    Differences->setLineWrapMode(QPlainTextEdit::NoWrap);
    Send_Again_Button = new QPushButton(this);
    Send_Again_Button->setObjectName(QStringLiteral("Btn_Send_Again"));
    Close_Button = new QPushButton(this);
    Close_Button->setObjectName(QStringLiteral("Btn_Close"));
    // Return closes the window; sending again takes a deliberate press (and a question).
    Send_Again_Button->setAutoDefault(false);
    Close_Button->setDefault(true);

    auto* compare_row = new QHBoxLayout;
    compare_row->addWidget(Compare_Label);
    compare_row->addWidget(Compare_Choice, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Send_Again_Button);
    buttons->addWidget(Close_Button);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(16, 12, 16, 12);
    // The list and the differences share the free height 2 to 3.
    body->addWidget(Entry_List, 2);
    body->addLayout(compare_row);
    body->addWidget(Differences, 3);
    body->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Title_Bar);
    layout->addLayout(body, 1);
    Allow_Maximize(this);
    resize(680, 560);
    new Window_Memory(State, this);

    // A new selection rebuilds the comparison list and then redraws the differences; a new
    // comparison choice only redraws them.
    connect(Entry_List, &QTreeWidget::currentItemChanged, this, &History_Dialog::Selection_Changed);
    connect(Compare_Choice, &QComboBox::currentIndexChanged, this, &History_Dialog::Show_Differences);
    connect(Send_Again_Button, &QPushButton::clicked, this, &History_Dialog::Send_Again);
    connect(Close_Button, &QPushButton::clicked, this, &History_Dialog::reject);
    Set_Lang();
}

void History_Dialog::Set_Lang()
{
    setWindowTitle(State.Str(text::History_Title));
    Title_Bar->Set_Title(State.Str(text::History_Heading).arg(Escape_Control_Characters(State.Conf_Name)));
    Entry_List->setHeaderLabels({State.Str(text::History_Date_Column), State.Str(text::History_Address_Column),
                                 State.Str(text::History_Option_Column), State.Str(text::History_Result_Column)});
    Compare_Label->setText(State.Str(text::History_Compare_Label));
    Send_Again_Button->setText(State.Str(text::History_Send_Again));
    Send_Again_Button->setToolTip(State.Str(text::History_Send_Again_Tip));
    Close_Button->setText(State.Str(text::History_Close));
    // A window already open is refilled, so the option and result texts of the rows, which come
    // from the string table, follow the new language; this also drops any chosen entry and resets
    // the comparison.
    if (isVisible())
        Fill_Entries();
}

// Show events sent by the window system, such as restoring from minimized, are spontaneous and
// leave the list alone; only a show from code rereads the history.
void History_Dialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        Fill_Entries();
}

// The main window's step mark is mapped to the listing mark; Step_Mark::None and any value not
// listed give Not_Known.
Status_Mark History_Mark(const History_Entry& entry)
{
    switch (Update_Mark(entry)) {
    case Step_Mark::Done:
        return Status_Mark::Passed;
    case Step_Mark::Warning:
        return Status_Mark::Warning;
    case Step_Mark::Failed:
        return Status_Mark::Failed;
    case Step_Mark::None:
        break;
    }
    return Status_Mark::Not_Known;
}

void History_Dialog::Fill_Entries()
{
    // Cleared so a choice from an earlier showing is not returned after the list is reread.
    Chosen.reset();
    Title_Bar->Set_Title(State.Str(text::History_Heading).arg(Escape_Control_Characters(State.Conf_Name)));
    // A pending entry is interrupted unless an update of ours still holds the job file for it.
    History_Listing listing;
    // Without a configuration the listing stays empty, so the pane shows that nothing was sent and
    // no warning appears.
    if (State.Has_Configuration())
        listing = Read_History(State.Conf_Dir, Job_Lock_Check(State.Job_Dir));
    Entries = listing.entries;
    QStringList problems = listing.unreadable;
    // The refusal, when there is one, heads the warning, before the files that could not be read.
    if (!listing.refusal.isEmpty())
        problems.prepend(listing.refusal);
    {
        // Clearing and selecting the first row would each emit currentItemChanged; blocked here,
        // the selection is handled once, after the comparison list is cleared.
        const QSignalBlocker block_list(Entry_List);
        Entry_List->clear();
        for (const History_Entry& e : Entries) {
            // The option's text is found by offset from Update_Option_Both, so the text ids that
            // follow it must be in the order of the option values.
            const QString option = State.Str(text::Update_Option_Both + int(e.option));
            auto* item = new QTreeWidgetItem(Entry_List, {Local_Time_Text(e), Escape_Control_Characters(e.ip_address),
                                                          option, Outcome_Text(e, State.Strings)});
            // The icon's colours follow the list's palette.
            item->setIcon(3, Status_Mark_Icon(History_Mark(e), Entry_List->palette()));
            // The whole of what the post-flight saw, which the column sums up.
            if (!e.post_flight_text.isEmpty())
                item->setToolTip(3,
                                 State.Str(text::Postflight_Line).arg(Escape_Control_Characters(e.post_flight_text)));
            if (!e.sent_again_from.isEmpty())
                item->setToolTip(
                    0, State.Str(text::History_Sent_Again_From).arg(Escape_Control_Characters(e.sent_again_from)));
        }
        // Each column as wide as its widest text, with a gap before the next.
        const int gap = 2 * Entry_List->fontMetrics().averageCharWidth();
        // Only the first three columns are sized; the result column takes the rest as the last,
        // stretched section. With an average character width of 7 pixels each gets 14 extra.
        for (int c = 0; c < 3; ++c) {
            Entry_List->resizeColumnToContents(c);
            Entry_List->setColumnWidth(c, Entry_List->columnWidth(c) + gap);
        }
        // The history is newest first, so the newest entry starts selected.
        if (!Entries.isEmpty())
            Entry_List->setCurrentItem(Entry_List->topLevelItem(0));
    }
    {
        // A new list: the comparison starts again from the current images.
        const QSignalBlocker block_compare(Compare_Choice);
        // With the list empty, Fill_Compare finds no valid data, keeps no earlier choice and
        // leaves the current images chosen.
        Compare_Choice->clear();
    }
    Selection_Changed();
    // What cannot be read is named: it may be the record of an update that was sent.
    if (!problems.isEmpty()) {
        for (QString& problem : problems)
            problem = Escape_Control_Characters(problem);
        // One line per problem, control characters escaped so a file name cannot break the
        // message.
        Boxes.Warning(State.Str(text::History_Unreadable).arg(problems.join(u'\n')));
    }
}

// Returns -1 when no row is current, since indexOfTopLevelItem gives -1 for a null item, and for a
// row with no entry behind it.
int History_Dialog::Selected_Row() const
{
    const int row = Entry_List->indexOfTopLevelItem(Entry_List->currentItem());
    return row >= 0 && row < Entries.size() ? row : -1;
}

const History_Entry* History_Dialog::Selected() const
{
    const int row = Selected_Row();
    // The pointer is into Entries and is only good until the next Fill_Entries replaces the list.
    return row >= 0 ? &Entries[row] : nullptr;
}

// The comparison list is rebuilt first because Show_Differences reads its choice.
void History_Dialog::Selection_Changed()
{
    Fill_Compare();
    Show_Differences();
}

void History_Dialog::Fill_Compare()
{
    // Every entry but the selected one, after the current images; the choice stays where it can.
    const QSignalBlocker block(Compare_Choice);
    // The choice is remembered by entry id, since the item data is an index into Entries and the
    // selected entry's row is left out of the list.
    const QVariant chosen = Compare_Choice->currentData();
    const QString chosen_id = chosen.isValid() && chosen.toInt() >= 0 && chosen.toInt() < Entries.size()
                                  ? Entries[chosen.toInt()].id
                                  : QString();
    Compare_Choice->clear();
    // The current images are always the first item, so when the earlier choice is gone (for
    // example it is now the selected entry) clear() and this first item leave index 0 chosen.
    Compare_Choice->addItem(State.Str(text::History_Current_Images), Current_Images);
    const int selected = Selected_Row();
    for (int i = 0; i < Entries.size(); ++i) {
        if (i == selected)
            continue;
        // The item's data is the index into Entries, not the position in the list, which runs one
        // ahead and skips the selected row.
        Compare_Choice->addItem(Local_Time_Text(Entries[i]), i);
        if (!chosen_id.isEmpty() && Entries[i].id == chosen_id)
            Compare_Choice->setCurrentIndex(Compare_Choice->count() - 1);
    }
}

// Enables Send again only with an entry selected, then writes a heading line and, for each bank,
// either the changes by field, a line saying there are none, or the reason an image could not be
// read.
void History_Dialog::Show_Differences()
{
    const History_Entry* entry = Selected();
    Send_Again_Button->setEnabled(entry != nullptr);
    // An empty history is reported before a missing selection, since with no entries nothing can
    // be selected.
    if (Entries.isEmpty()) {
        Differences->setPlainText(State.Str(text::History_None_Sent));
        return;
    }
    if (!entry) {
        Differences->setPlainText(State.Str(text::History_Select_Entry));
        return;
    }
    // From the older state to the newer, whichever was chosen first: the current images are the
    // newest; of two entries the later one in the list (newest first) is the older.
    const int selected = Selected_Row();
    // No valid data (an empty comparison list) counts as the current images.
    const int other = Compare_Choice->currentData().isValid() ? Compare_Choice->currentData().toInt() : Current_Images;
    QString bank1_before = entry->Bank1_Path(), bank2_before = entry->Bank2_Path();
    QString bank1_after, bank2_after;
    QString from = Local_Time_Text(*entry), to;
    // Selected row 1 and chosen entry 4 compare Entries[4], the older, with Entries[1], the newer;
    // in the other branch the selected entry is the older side.
    if (other >= 0 && other < Entries.size()) {
        const History_Entry& older = Entries[std::max(selected, other)];
        const History_Entry& newer = Entries[std::min(selected, other)];
        bank1_before = older.Bank1_Path();
        bank2_before = older.Bank2_Path();
        bank1_after = newer.Bank1_Path();
        bank2_after = newer.Bank2_Path();
        from = Local_Time_Text(older);
        to = Local_Time_Text(newer);
    } else {
        // The current images are the configuration's bin/bank1.bin and bin/bank2.bin.
        bank1_after = QDir::toNativeSeparators(State.Conf_Dir + QStringLiteral("/bin/bank1.bin"));
        bank2_after = QDir::toNativeSeparators(State.Conf_Dir + QStringLiteral("/bin/bank2.bin"));
        to = State.Str(text::History_Current_Images);
    }
    QStringList out{State.Str(text::History_From_To).arg(from, to)};
    const auto read = [&](const QString& path, QString& problem) -> std::optional<QByteArray> {
        // Below the configuration: a link on the way to an image (a linked bin folder) is refused.
        File_Read file = Read_Bounded_File_Below(State.Conf_Dir, path);
        if (file.status == File_Read_Status::Ok)
            return std::move(file.bytes);
        // A link or a pipe is named as what it is, not as missing.
        problem = file.status == File_Read_Status::Absent ? State.Str(text::File_Missing).arg(path)
                                                          : Read_Refusal(path, file.error);
        return std::nullopt;
    };
    const auto compare = [&](int title, Bank_Kind kind, const QString& before_path, const QString& after_path) {
        out.append(State.Str(title));
        QString problem;
        const std::optional<QByteArray> before = read(before_path, problem);
        // The newer image is read only when the older one was, so the line names the first failure
        // only.
        const std::optional<QByteArray> after = before ? read(after_path, problem) : std::nullopt;
        if (!after) {
            out.append(QStringLiteral("    ") + problem);
            return;
        }
        // A bank whose images differ in nothing gives no changes and gets one line saying so.
        const QStringList changes =
            Describe_Changes(Diff_Images(kind, *before, *after), State.Strings, Certificate_Fingerprints);
        if (changes.isEmpty())
            out.append(QStringLiteral("    ") + State.Str(text::History_No_Differences));
        for (const QString& change : changes)
            out.append(QStringLiteral("    ") + change);
    };
    compare(text::History_Bank1, Bank_Kind::Bank1, bank1_before, bank1_after);
    compare(text::History_Bank2, Bank_Kind::Bank2, bank2_before, bank2_after);
    Differences->setPlainText(out.join(u'\n'));
}

// The whole pane as shown, heading line included.
QString History_Dialog::Differences_Text() const
{
    return Differences->toPlainText();
}

void History_Dialog::Send_Again()
{
    const History_Entry* entry = Selected();
    if (!entry)
        return;
    // Asked first, naming what the device gets against its last update (No is the default). Images
    // that cannot be read are not asked about: the update dialog refuses them with the reason.
    const std::optional<QString> question =
        Send_Again_Question(*entry, Last_Sent_Configuration(Entries), State.Strings, Certificate_Fingerprints);
    if (question && !Boxes.Confirm(*question))
        return;
    // A copy, so the chosen entry outlives the next rereading of Entries; accept() closes the
    // window with Accepted for the caller to read Chosen_To_Send.
    Chosen = *entry;
    accept();
}

void History_Dialog::changeEvent(QEvent* event)
{
    // The base handler runs first; a language change then renames everything through Set_Lang.
    QDialog::changeEvent(event);
    // The program's language was changed while the window is open.
    if (event->type() == QEvent::LanguageChange)
        Set_Lang();
}

} // namespace kt
