// SPDX-License-Identifier: MIT
#include "gui/update/history_window.h"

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
#include "gui/common/title_panel.h"
#include "gui/common/window_memory.h"
#include "compiler/image_diff.h"
#include "state/program_state.h"
#include "update/preflight.h"
#include "update/update_outcome.h"
#include "text/text_ids.h"

namespace kt {

namespace {

// The entry of the "Compare with" list that stands for the configuration's current images.
constexpr int Current_Images = -1;

} // namespace

// Builds the list, the comparison row and the text pane; the rows are read in FormShow each time
// the window is shown by code.
TFHistory::TFHistory(Program_State& state, Message_Boxes& boxes, QWidget* parent)
    : QDialog(parent), State(state), Boxes(boxes)
{
    setObjectName(QStringLiteral("TFHistory"));
    P_Title = new Title_Panel(this);
    ACG_History = new QTreeWidget(this);
    ACG_History->setObjectName(QStringLiteral("ACG_History"));
    // Date, address, option and result; FormShow writes the cells in this order.
    ACG_History->setColumnCount(4);
    ACG_History->setRootIsDecorated(false);
    ACG_History->setUniformRowHeights(true);
    ACG_History->setSelectionMode(QAbstractItemView::SingleSelection);
    ACG_History->header()->setStretchLastSection(true);
    L_Compare = new QLabel(this);
    L_Compare->setObjectName(QStringLiteral("L_Compare"));
    CB_Compare = new QComboBox(this);
    CB_Compare->setObjectName(QStringLiteral("CB_Compare"));
    // The label's shortcut key moves focus to the comparison list.
    L_Compare->setBuddy(CB_Compare);
    E_Differences = new QPlainTextEdit(this);
    E_Differences->setObjectName(QStringLiteral("E_Differences"));
    E_Differences->setReadOnly(true);
    E_Differences->setLineWrapMode(QPlainTextEdit::NoWrap);
    Btn_Send_Again = new QPushButton(this);
    Btn_Send_Again->setObjectName(QStringLiteral("Btn_Send_Again"));
    Btn_Close = new QPushButton(this);
    Btn_Close->setObjectName(QStringLiteral("Btn_Close"));
    // Return closes the window; sending again takes a deliberate press (and a question).
    Btn_Send_Again->setAutoDefault(false);
    Btn_Close->setDefault(true);

    auto* compare_row = new QHBoxLayout;
    compare_row->addWidget(L_Compare);
    compare_row->addWidget(CB_Compare, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Btn_Send_Again);
    buttons->addWidget(Btn_Close);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(16, 12, 16, 12);
    // The list and the differences share the free height 2 to 3.
    body->addWidget(ACG_History, 2);
    body->addLayout(compare_row);
    body->addWidget(E_Differences, 3);
    body->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(P_Title);
    layout->addLayout(body, 1);
    Allow_Maximize(this);
    resize(680, 560);
    new Window_Memory(State, this);

    // A new selection rebuilds the comparison list and redraws the differences; a new comparison
    // choice only redraws them.
    connect(ACG_History, &QTreeWidget::currentItemChanged, this, &TFHistory::Selection_Changed);
    connect(CB_Compare, &QComboBox::currentIndexChanged, this, &TFHistory::Show_Differences);
    connect(Btn_Send_Again, &QPushButton::clicked, this, &TFHistory::Btn_Send_AgainClick);
    connect(Btn_Close, &QPushButton::clicked, this, &TFHistory::reject);
    Set_Lang();
}

void TFHistory::Set_Lang()
{
    setWindowTitle(State.Str(text::History_Title));
    P_Title->Set_Title(State.Str(text::History_Heading).arg(Escape_Control_Characters(State.Conf_Name)));
    ACG_History->setHeaderLabels({State.Str(text::History_Date_Column), State.Str(text::History_Address_Column),
                                  State.Str(text::History_Option_Column), State.Str(text::History_Result_Column)});
    L_Compare->setText(State.Str(text::History_Compare_Label));
    Btn_Send_Again->setText(State.Str(text::History_Send_Again));
    Btn_Send_Again->setToolTip(State.Str(text::History_Send_Again_Tip));
    Btn_Close->setText(State.Str(text::History_Close));
    // Rereads the list of an open window, so the row texts from the string table follow the new
    // language; it also drops any chosen entry and resets the comparison.
    if (isVisible())
        FormShow();
}

void TFHistory::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events, such as restoring from minimized, keep the list as it is; only a
    // show from code rereads the history.
    if (!event->spontaneous())
        FormShow();
}

void TFHistory::FormShow()
{
    // Dropped so an earlier choice is not returned after the list is reread.
    Chosen.reset();
    P_Title->Set_Title(State.Str(text::History_Heading).arg(Escape_Control_Characters(State.Conf_Name)));
    // A pending entry is interrupted unless an update of ours still holds the job file for it.
    History_Listing listing;
    // Without a configuration the listing stays empty and the pane says nothing was sent.
    if (State.Has_Configuration())
        listing = Read_History(State.Conf_Dir, Job_Lock_Check(State.Job_Dir));
    Entries = listing.entries;
    QStringList problems = listing.unreadable;
    // The refusal heads the warning, before the unreadable files.
    if (!listing.refusal.isEmpty())
        problems.prepend(listing.refusal);
    {
        // Blocked so clearing and selecting the first row do not each run Selection_Changed; it
        // runs once below.
        const QSignalBlocker block_list(ACG_History);
        ACG_History->clear();
        for (const History_Entry& e : Entries) {
            // The option text is taken by offset from Update_Option_Both, so those text ids must
            // follow the order of the option values.
            const QString option = State.Str(text::Update_Option_Both + int(e.option));
            auto* item = new QTreeWidgetItem(ACG_History, {Local_Time_Text(e), Escape_Control_Characters(e.ip_address),
                                                           option, Outcome_Text(e, State.Strings)});
            if (!e.sent_again_from.isEmpty())
                item->setToolTip(
                    0, State.Str(text::History_Sent_Again_From).arg(Escape_Control_Characters(e.sent_again_from)));
        }
        // Each column as wide as its widest text, with a gap before the next.
        const int gap = 2 * ACG_History->fontMetrics().averageCharWidth();
        // Columns 0 to 2 fit their text plus two average characters; the result column, the
        // stretched last section, takes what is left.
        for (int c = 0; c < 3; ++c) {
            ACG_History->resizeColumnToContents(c);
            ACG_History->setColumnWidth(c, ACG_History->columnWidth(c) + gap);
        }
        // Newest first, so the newest entry starts selected.
        if (!Entries.isEmpty())
            ACG_History->setCurrentItem(ACG_History->topLevelItem(0));
    }
    {
        // A new list: the comparison starts again from the current images.
        const QSignalBlocker block_compare(CB_Compare);
        // Emptied while blocked, so Fill_Compare finds no earlier choice and the current images
        // are compared.
        CB_Compare->clear();
    }
    Selection_Changed();
    // What cannot be read is named: it may be the record of an update that was sent.
    if (!problems.isEmpty()) {
        for (QString& problem : problems)
            problem = Escape_Control_Characters(problem);
        // One problem per line, each with control characters escaped.
        Boxes.Warning(State.Str(text::History_Unreadable).arg(problems.join(u'\n')));
    }
}

int TFHistory::Selected_Row() const
{
    // -1 for no current row or for a row with no entry behind it.
    const int row = ACG_History->indexOfTopLevelItem(ACG_History->currentItem());
    return row >= 0 && row < Entries.size() ? row : -1;
}

const History_Entry* TFHistory::Selected() const
{
    const int row = Selected_Row();
    // Points into Entries, good only until FormShow replaces the list.
    return row >= 0 ? &Entries[row] : nullptr;
}

void TFHistory::Selection_Changed()
{
    // Rebuilt first, since Show_Differences reads the comparison choice.
    Fill_Compare();
    Show_Differences();
}

void TFHistory::Fill_Compare()
{
    // Every entry but the selected one, after the current images; the choice stays where it can.
    const QSignalBlocker block(CB_Compare);
    // Kept by entry id because the data is an index into Entries, and the selected row is skipped
    // in the list.
    const QVariant chosen = CB_Compare->currentData();
    const QString chosen_id = chosen.isValid() && chosen.toInt() >= 0 && chosen.toInt() < Entries.size()
                                  ? Entries[chosen.toInt()].id
                                  : QString();
    CB_Compare->clear();
    // Always first, so a lost choice (such as the entry now selected) leaves index 0 chosen after
    // clear().
    CB_Compare->addItem(State.Str(text::History_Current_Images), Current_Images);
    const int selected = Selected_Row();
    for (int i = 0; i < Entries.size(); ++i) {
        if (i == selected)
            continue;
        // Data is the index into Entries; the list position runs one ahead and skips the selected
        // row.
        CB_Compare->addItem(Local_Time_Text(Entries[i]), i);
        if (!chosen_id.isEmpty() && Entries[i].id == chosen_id)
            CB_Compare->setCurrentIndex(CB_Compare->count() - 1);
    }
}

void TFHistory::Show_Differences()
{
    const History_Entry* entry = Selected();
    Btn_Send_Again->setEnabled(entry != nullptr);
    // Checked before the selection, since an empty history can have none.
    if (Entries.isEmpty()) {
        E_Differences->setPlainText(State.Str(text::History_None_Sent));
        return;
    }
    if (!entry) {
        E_Differences->setPlainText(State.Str(text::History_Select_Entry));
        return;
    }
    // From the older state to the newer, whichever was chosen first: the current images are the
    // newest; of two entries the later one in the list (newest first) is the older.
    const int selected = Selected_Row();
    // An empty comparison list has no valid data and counts as the current images.
    const int other = CB_Compare->currentData().isValid() ? CB_Compare->currentData().toInt() : Current_Images;
    QString bank1_before = entry->Bank1_Path(), bank2_before = entry->Bank2_Path();
    QString bank1_after, bank2_after;
    QString from = Local_Time_Text(*entry), to;
    // Selected row 2 and chosen entry 0 compare Entries[2], the older, with Entries[0], the newer.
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
        // The configuration's own images in bin, with native separators.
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
        // The newer image is skipped when the older one failed, so only the first failure is
        // named.
        const std::optional<QByteArray> after = before ? read(after_path, problem) : std::nullopt;
        if (!after) {
            out.append(QStringLiteral("    ") + problem);
            return;
        }
        const QStringList changes =
            Describe_Changes(Diff_Images(kind, *before, *after), State.Strings, Certificate_Fingerprints);
        // Images that differ in nothing get a single line saying so.
        if (changes.isEmpty())
            out.append(QStringLiteral("    ") + State.Str(text::History_No_Differences));
        for (const QString& change : changes)
            out.append(QStringLiteral("    ") + change);
    };
    compare(text::History_Bank1, Bank_Kind::Bank1, bank1_before, bank1_after);
    compare(text::History_Bank2, Bank_Kind::Bank2, bank2_before, bank2_after);
    E_Differences->setPlainText(out.join(u'\n'));
}

QString TFHistory::Differences_Text() const
{
    // The pane's text, heading line included.
    return E_Differences->toPlainText();
}

void TFHistory::Btn_Send_AgainClick()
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
    // A copy that outlives the next rereading; accept() closes with Accepted and the caller reads
    // Chosen_To_Send.
    Chosen = *entry;
    accept();
}

} // namespace kt
