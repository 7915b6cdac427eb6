// SPDX-License-Identifier: MIT
#include "update/history_window.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "compiler/image_diff.h"
#include "state/program_state.h"
#include "update/preflight.h"

namespace kt {

namespace {

// The fixed format is used both for the list rows and for the compare choices, so the two read
// alike.
QString Local_Time_Text(const History_Entry& e)
{
    return e.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Returns nullopt when the path is not a regular file or cannot be opened; an empty file gives an
// empty array.
std::optional<QByteArray> Read_Image(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

} // namespace

// Pending, Time_Limit and Not_Started each map to their own string. Ended uses the string with the
// exit code filled in when there is one, and a separate string when there is none.
QString History_Result_Text(const History_Entry& e, const Program_State& state)
{
    switch (e.result) {
    case History_Entry::Result::Pending:
        return state.Str(1210);
    case History_Entry::Result::Time_Limit:
        return state.Str(1212);
    case History_Entry::Result::Not_Started:
        return state.Str(1213);
    case History_Entry::Result::Ended:
        break;
    }
    return e.exit_code ? state.Str(1211).arg(*e.exit_code) : state.Str(1214);
}

TFHistory::TFHistory(Program_State& state, QWidget* parent) : QDialog(parent), State(state)
{
    setObjectName(QStringLiteral("TFHistory"));
    ACG_History = new QTreeWidget(this);
    ACG_History->setObjectName(QStringLiteral("ACG_History"));
    // The four columns are filled in FormShow in this order: local time, address, option, result.
    ACG_History->setColumnCount(4);
    ACG_History->setRootIsDecorated(false);
    ACG_History->setUniformRowHeights(true);
    ACG_History->setSelectionMode(QAbstractItemView::SingleSelection);
    ACG_History->header()->setStretchLastSection(true);
    L_Compare = new QLabel(this);
    L_Compare->setObjectName(QStringLiteral("L_Compare"));
    CB_Compare = new QComboBox(this);
    CB_Compare->setObjectName(QStringLiteral("CB_Compare"));
    L_Compare->setBuddy(CB_Compare);
    E_Differences = new QPlainTextEdit(this);
    E_Differences->setObjectName(QStringLiteral("E_Differences"));
    E_Differences->setReadOnly(true);
    E_Differences->setLineWrapMode(QPlainTextEdit::NoWrap);
    Btn_Send_Again = new QPushButton(this);
    Btn_Send_Again->setObjectName(QStringLiteral("Btn_Send_Again"));
    Btn_Close = new QPushButton(this);
    Btn_Close->setObjectName(QStringLiteral("Btn_Close"));

    auto* compare_row = new QHBoxLayout;
    compare_row->addWidget(L_Compare);
    compare_row->addWidget(CB_Compare, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Btn_Send_Again);
    buttons->addWidget(Btn_Close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ACG_History, 2);
    layout->addLayout(compare_row);
    layout->addWidget(E_Differences, 3);
    layout->addLayout(buttons);
    resize(640, 480);

    // Both a new selection and a new comparison choice redraw the differences.
    connect(ACG_History, &QTreeWidget::currentItemChanged, this, &TFHistory::Show_Differences);
    connect(CB_Compare, &QComboBox::currentIndexChanged, this, &TFHistory::Show_Differences);
    connect(Btn_Send_Again, &QPushButton::clicked, this, &TFHistory::Btn_Send_AgainClick);
    connect(Btn_Close, &QPushButton::clicked, this, &TFHistory::reject);
    Set_Lang();
}

void TFHistory::Set_Lang()
{
    setWindowTitle(State.Str(1200));
    ACG_History->setHeaderLabels({State.Str(1201), State.Str(1202), State.Str(1203), State.Str(1204)});
    L_Compare->setText(State.Str(1205));
    Btn_Send_Again->setText(State.Str(1207));
    Btn_Send_Again->setToolTip(State.Str(1208));
    Btn_Close->setText(State.Str(1209));
    // Rebuilds the rows when the dialog is open, so that the result and option texts take the new
    // language; this also reloads the history and resets the selection.
    if (isVisible())
        FormShow();
}

void TFHistory::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events, such as restoring a minimised window, do not reload the history, so
    // the user's selection survives them.
    if (!event->spontaneous())
        FormShow();
}

void TFHistory::FormShow()
{
    // Cleared on every load, so a choice made earlier does not survive a reopened dialog.
    Chosen.reset();
    Entries = State.Has_Configuration() ? List_History(State.Conf_Dir) : QList<History_Entry>();
    // Signals are blocked during the rebuild so that Show_Differences does not run on a
    // half-filled list; it is called once at the end instead.
    const QSignalBlocker block_list(ACG_History);
    const QSignalBlocker block_compare(CB_Compare);
    ACG_History->clear();
    CB_Compare->clear();
    // Choice 0 stands for the current images, and choice k+1 for Entries[k]; Show_Differences
    // relies on this offset.
    CB_Compare->addItem(State.Str(1206));
    for (const History_Entry& e : Entries) {
        // The option's enumerator value is the offset from string 1015 in the string table.
        const QString option = State.Str(1015 + int(e.option));
        auto* item =
            new QTreeWidgetItem(ACG_History, {Local_Time_Text(e), e.ip_address, option, History_Result_Text(e, State)});
        if (!e.sent_again_from.isEmpty())
            item->setToolTip(0, State.Str(1220).arg(e.sent_again_from));
        CB_Compare->addItem(Local_Time_Text(e));
    }
    // The last column stretches to fill the rest, so only the first three are sized to their
    // contents.
    for (int c = 0; c < 3; ++c)
        ACG_History->resizeColumnToContents(c);
    if (!Entries.isEmpty())
        ACG_History->setCurrentItem(ACG_History->topLevelItem(0));
    Show_Differences();
}

const History_Entry* TFHistory::Selected() const
{
    // Rows are added in the same order as Entries, so a row index is an index into Entries. With
    // no current item the row is -1 and the result is nullptr.
    const int row = ACG_History->indexOfTopLevelItem(ACG_History->currentItem());
    return row >= 0 && row < Entries.size() ? &Entries[row] : nullptr;
}

void TFHistory::Show_Differences()
{
    const History_Entry* entry = Selected();
    Btn_Send_Again->setEnabled(entry != nullptr);
    if (Entries.isEmpty()) {
        E_Differences->setPlainText(State.Str(1219));
        return;
    }
    if (!entry) {
        E_Differences->setPlainText(State.Str(1221));
        return;
    }
    // The chosen entry is the earlier state, the current images or the other entry the later one.
    const int other = CB_Compare->currentIndex() - 1;
    QString bank1_after, bank2_after;
    if (other >= 0 && other < Entries.size()) {
        bank1_after = Entries[other].Bank1_Path();
        bank2_after = Entries[other].Bank2_Path();
    } else {
        bank1_after = QDir::toNativeSeparators(State.Conf_Dir + QStringLiteral("/bin/bank1.bin"));
        bank2_after = QDir::toNativeSeparators(State.Conf_Dir + QStringLiteral("/bin/bank2.bin"));
    }
    QStringList out;
    const auto compare = [&](int title, Bank_Kind kind, const QString& before_path, const QString& after_path) {
        out.append(State.Str(title));
        const std::optional<QByteArray> before = Read_Image(before_path);
        const std::optional<QByteArray> after = Read_Image(after_path);
        // When either image is missing, the bank gets a single line naming the missing path (the
        // earlier one is reported first) and no comparison.
        if (!before || !after) {
            out.append(QStringLiteral("    ") + State.Str(1218).arg(!before ? before_path : after_path));
            return;
        }
        const QStringList changes = Describe_Changes(Diff_Images(kind, *before, *after), State.Strings);
        if (changes.isEmpty())
            out.append(QStringLiteral("    ") + State.Str(1215));
        for (const QString& change : changes)
            out.append(QStringLiteral("    ") + change);
    };
    // Bank 1 is shown before bank 2, each under its own heading with its changes indented.
    compare(1216, Bank_Kind::Bank1, entry->Bank1_Path(), bank1_after);
    compare(1217, Bank_Kind::Bank2, entry->Bank2_Path(), bank2_after);
    E_Differences->setPlainText(out.join(u'\n'));
}

QString TFHistory::Differences_Text() const
{
    return E_Differences->toPlainText();
}

void TFHistory::Btn_Send_AgainClick()
{
    const History_Entry* entry = Selected();
    if (!entry)
        return;
    // The entry is copied before accept, so the caller can still read it after the dialog closes
    // and Entries is rebuilt on the next show.
    Chosen = *entry;
    accept();
}

} // namespace kt
