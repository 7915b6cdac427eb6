// SPDX-License-Identifier: MIT
#include "gui/broker/live_monitor_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include "broker/broker_settings.h"
#include "broker/broker_texts.h"
#include "broker/connection_test.h"
#include "broker/live_monitor.h"
#include "compiler/configuration.h"
#include "gui/common/palette_colors.h"
#include "gui/common/title_panel.h"
#include "gui/common/window_memory.h"
#include "params/par_gen_document.h"
#include "state/program_state.h"
#include "storage/bounded_file.h"
#include "topics/topic_document.h"
#include "topics/topic_tables.h"

namespace kt {

namespace {

// The last enumerator of each list is its column count, used to size the tables.
enum Received_Column { Col_R_Topic, Col_R_Payload, Col_R_Arrived, Col_R_Count, Col_R_Retained, Received_Columns };
enum Send_Column { Col_S_Topic, Col_S_QoS, Col_S_Template, Col_S_Value, Col_S_Send, Send_Columns };

// Enabled and selectable, so the text can be copied, but never editable.
QTableWidgetItem* Read_Only(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

// Characters of a payload in the table and in its tooltip; the details show it whole.
constexpr int Cell_Payload_Chars = 120;
// Payload_Display takes a character limit; -1 elsewhere shows the payload whole.
constexpr int Tooltip_Payload_Chars = 80;

// Hours, minutes, seconds and milliseconds, since messages can arrive within the same second.
QString Time_Of(const Monitor_Message& m)
{
    return m.Arrived.toString(QStringLiteral("HH:mm:ss.zzz"));
}

// The payload cut by our own rule to what the cell shows, so the table never elides it with an
// ellipsis of its own and the count of hidden bytes stays in view.
QString Fitting_Display(const String_Table& strings, const Monitor_Message& m, const QFontMetrics& metrics, int width)
{
    // Each candidate passes the full size m.Size, so the hidden-byte count stays right however
    // short the cut.
    const auto display = [&](int chars) { return Payload_Display(strings, m.Payload, chars, m.Size); };
    QString shown = display(Cell_Payload_Chars);
    if (metrics.horizontalAdvance(shown) <= width)
        return shown;
    // A binary search for the most characters, at most 120, whose display fits. fits is the
    // largest count known to fit and too_many the smallest known not to; the search stops when
    // they are adjacent. If the width fits 37 characters it ends with fits 37. If nothing fits it
    // returns display(0).
    int fits = 0;
    int too_many = Cell_Payload_Chars;
    while (too_many - fits > 1) {
        const int middle = (fits + too_many) / 2;
        if (metrics.horizontalAdvance(display(middle)) <= width)
            fits = middle;
        else
            too_many = middle;
    }
    return display(fits);
}

} // namespace

// Every kept message of the row, as it was at opening. Each one shows a heading of time, size and
// retained flag, then the whole payload, then a blank line.
Payload_Details_Dialog::Payload_Details_Dialog(Program_State& state, const Monitor_Row& row, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FPayload_Details"));
    setAttribute(Qt::WA_DeleteOnClose);
    const QString title = state.Str(text::Details_Of_Topic).arg(row.Topic);
    setWindowTitle(title);
    auto* panel = new Title_Panel(this);
    panel->Set_Title(title);
    Payloads = new QPlainTextEdit(this);
    Payloads->setObjectName(QStringLiteral("M_Payloads"));
    Payloads->setReadOnly(true);
    QStringList text;
    for (const Monitor_Message& m : row.Last) {
        QString heading = Time_Of(m) + QStringLiteral(" — ") +
                          state.Str(text::Payload_Size).arg(Grouped_Number(state.Strings, m.Size));
        if (m.Retained)
            heading += QStringLiteral(" — ") + state.Str(text::Payload_Retained);
        text << heading << Payload_Display(state.Strings, m.Payload, -1, m.Size) << QString();
    }
    Payloads->setPlainText(text.join(u'\n'));
    auto* close = new QPushButton(state.Str(text::Close_Button), this);
    close->setObjectName(QStringLiteral("Btn_Close"));
    // Not auto-default, so Enter in the dialog is not taken as a press of Close.
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(panel);
    layout->addWidget(Payloads, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(close);
    layout->addLayout(bottom);
    resize(720, 480);
}

// The watcher and the window memory are children of the dialog and go with it.
Live_Monitor_Dialog::Live_Monitor_Dialog(Program_State& state, QWidget* parent) : QDialog(parent), State(state)
{
    setObjectName(QStringLiteral("FLive_Monitor"));
    Watcher = new Live_Monitor(State.Strings, this);
    Title_Bar = new Title_Panel(this);
    Status_Label = new QLabel(this);
    Status_Label->setObjectName(QStringLiteral("L_Monitor_Status"));
    QFont bold = Status_Label->font();
    bold.setBold(true);
    Status_Label->setFont(bold);
    Status_Label->setWordWrap(true);
    Received_Label = new QLabel(this);
    Send_Label = new QLabel(this);
    Sent_Label = new QLabel(this);
    Sent_Label->setObjectName(QStringLiteral("L_Sent"));
    Received_Table = new QTableWidget(0, Received_Columns, this);
    Received_Table->setObjectName(QStringLiteral("ACG_Received"));
    Received_Table->verticalHeader()->setVisible(false);
    // The payload column takes the spare width. With no wrapping and no eliding, Fitting_Display's
    // cut is the only one shown.
    Received_Table->horizontalHeader()->setSectionResizeMode(Col_R_Payload, QHeaderView::Stretch);
    Received_Table->setWordWrap(false);
    Received_Table->setTextElideMode(Qt::ElideNone);
    // When the payload column's width changes, every row's payload is cut again to the new width.
    connect(Received_Table->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column) {
        if (column == Col_R_Payload) {
            for (int row = 0; row < Received_Table->rowCount(); ++row)
                Show_Row(row);
        }
    });
    Send_Table = new QTableWidget(0, Send_Columns, this);
    Send_Table->setObjectName(QStringLiteral("ACG_Send"));
    Send_Table->verticalHeader()->setVisible(false);
    Send_Table->horizontalHeader()->setSectionResizeMode(Col_S_Template, QHeaderView::Stretch);
    Close_Button = new QPushButton(this);
    Close_Button->setObjectName(QStringLiteral("Btn_Close"));
    Close_Button->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Title_Bar);
    layout->addWidget(Status_Label);
    layout->addWidget(Received_Label);
    layout->addWidget(Received_Table, 3);
    layout->addWidget(Send_Label);
    layout->addWidget(Send_Table, 2);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Sent_Label, 1);
    bottom->addWidget(Close_Button);
    layout->addLayout(bottom);

    connect(Close_Button, &QPushButton::clicked, this, &QDialog::reject);
    connect(Watcher, &Live_Monitor::Status_Changed, this, &Live_Monitor_Dialog::Show_Status);
    connect(Watcher, &Live_Monitor::Row_Changed, this, &Live_Monitor_Dialog::Show_Row);
    connect(Received_Table, &QTableWidget::cellActivated, this, [this](int row, int) { Show_Payloads(row); });
    Allow_Maximize(this);
    resize(900, 520);
    new Window_Memory(State, this);
    Set_Lang();
}

Live_Monitor_Dialog::~Live_Monitor_Dialog() = default;

void Live_Monitor_Dialog::Set_Lang()
{
    setWindowTitle(State.Str(text::Monitor_Title));
    Title_Bar->Set_Title(State.Str(text::Monitor_Title));
    Received_Label->setText(State.Str(text::Received_Heading));
    Send_Label->setText(State.Str(text::Send_Heading));
    // The tables' headings stand above them; the names say the same to a screen reader.
    Received_Table->setAccessibleName(State.Str(text::Received_Heading));
    Send_Table->setAccessibleName(State.Str(text::Send_Heading));
    Close_Button->setText(State.Str(text::Close_Button));
    // The Send column has no heading; its buttons carry their own text.
    Received_Table->setHorizontalHeaderLabels({State.Str(text::Col_Topic), State.Str(text::Col_Payload),
                                               State.Str(text::Col_Arrived), State.Str(text::Col_Count),
                                               State.Str(text::Col_Retained)});
    Send_Table->setHorizontalHeaderLabels({State.Str(text::Col_Topic), State.Str(text::Col_QoS),
                                           State.Str(text::Col_Template), State.Str(text::Col_Value), QString()});
    // Send buttons and value boxes get texts in the new language; the received rows below are
    // shown again for their Yes/No and hint texts.
    for (int row = 0; row < Send_Table->rowCount(); ++row) {
        if (auto* send = qobject_cast<QPushButton*>(Send_Table->cellWidget(row, Col_S_Send)))
            send->setText(State.Str(text::Send_Button));
        if (QWidget* value = Send_Table->cellWidget(row, Col_S_Value))
            value->setAccessibleName(Value_Name(row));
        Show_Row(row);
    }
    for (int row = 0; row < Received_Table->rowCount(); ++row)
        Show_Row(row);
    Show_Status();
}

// Stops any earlier watch and reads the configuration again. The first refusal wins, checked in
// this order: a linked folder, then the broker parameters, then the topics. The tables are filled
// even on refusal. A refusal then shows in the status line, and the watcher is not started.
void Live_Monitor_Dialog::Start_Watching()
{
    Watcher->Stop();
    Sent_Label->clear();
    // Both documents read once; a configuration folder that is a link is not read through.
    QString refused = Linked_Folder_Refusal(State.Conf_Dir);
    Par_Gen_Values values;
    Topic_Table_Data publish(Topic_Table_Kind::Publish);
    Topic_Table_Data subscribe(Topic_Table_Kind::Subscribe);
    if (refused.isEmpty()) {
        const Loaded_Configuration configuration(State.ParGen_File, State.MQTT_Set_Topic_File);
        refused = Broker_Parameters(configuration, values);
        // The topics are read even when the broker parameters were refused, so the tables still
        // list them; their message counts only when there was none before.
        const QString topics = Monitor_Topics(configuration, publish, subscribe);
        if (refused.isEmpty())
            refused = topics;
    }
    Watcher->Set_Rows(publish, subscribe);
    Fill_Tables();
    if (!refused.isEmpty()) {
        Status_Label->setText(refused);
        return;
    }
    Watcher->Start(Broker_Settings_From(values));
    // With no topics the watcher still starts, and the note below says there is nothing to show.
    if (Watcher->Rows().isEmpty())
        Sent_Label->setText(State.Str(text::No_Topics));
}

// Rebuilds both tables from the watcher's rows. Received cells get empty items first, because
// Show_Row only sets text on existing items. Each send row gets its own value box and button,
// named from 1. The row index is captured so both send that row's value.
void Live_Monitor_Dialog::Fill_Tables()
{
    Received_Table->setRowCount(static_cast<int>(Watcher->Rows().size()));
    for (int row = 0; row < Received_Table->rowCount(); ++row) {
        for (int column = 0; column < Received_Columns; ++column)
            Received_Table->setItem(row, column, Read_Only(QString()));
        Show_Row(row);
    }
    const QList<Send_Row>& sendable = Watcher->Send_Rows();
    Send_Table->setRowCount(static_cast<int>(sendable.size()));
    for (int row = 0; row < Send_Table->rowCount(); ++row) {
        const Send_Row& r = sendable[row];
        Send_Table->setItem(row, Col_S_Topic, Read_Only(r.Topic));
        Send_Table->setItem(row, Col_S_QoS, Read_Only(QString::number(r.QoS)));
        Send_Table->setItem(row, Col_S_Template, Read_Only(r.Template));
        auto* value = new QLineEdit(Send_Table);
        value->setObjectName(QStringLiteral("E_Send_Value_%1").arg(row + 1));
        value->setAccessibleName(Value_Name(row));
        Send_Table->setCellWidget(row, Col_S_Value, value);
        auto* send = new QPushButton(State.Str(text::Send_Button), Send_Table);
        send->setObjectName(QStringLiteral("Btn_Send_%1").arg(row + 1));
        send->setAutoDefault(false);
        Send_Table->setCellWidget(row, Col_S_Send, send);
        connect(send, &QPushButton::clicked, this, [this, row] { Send_Value(row); });
        connect(value, &QLineEdit::returnPressed, this, [this, row] { Send_Value(row); });
    }
    Received_Table->resizeColumnToContents(Col_R_Topic);
    Send_Table->resizeColumnToContents(Col_S_Topic);
}

QString Live_Monitor_Dialog::Value_Name(int send_row) const
{
    // The value box of a row is named by its column and its row's topic.
    return State.Str(text::Col_Value) + QStringLiteral(": ") + Watcher->Send_Rows()[send_row].Topic;
}

void Live_Monitor_Dialog::Show_Row(int row)
{
    // Rows outside the table or the watcher's rows are ignored, whichever is shorter.
    if (row < 0 || row >= Received_Table->rowCount() || row >= Watcher->Rows().size())
        return;
    const Monitor_Row& r = Watcher->Rows()[row];
    Received_Table->item(row, Col_R_Topic)->setText(r.Topic);
    // A topic with no message yet shows only its name.
    if (r.Last.isEmpty())
        return;
    const Monitor_Message& last = r.Last.back();
    // The text of a cell stands between margins of the style's focus frame and one pixel more.
    const int margin =
        2 * (Received_Table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, Received_Table) + 1);
    Received_Table->item(row, Col_R_Payload)
        ->setText(Fitting_Display(State.Strings, last, Received_Table->fontMetrics(),
                                  Received_Table->columnWidth(Col_R_Payload) - margin - 1));
    // The tooltip lists every kept message with its time and up to 80 characters, then a blank
    // line and the hint.
    QStringList history{State.Str(text::Col_History)};
    for (const Monitor_Message& m : r.Last)
        history << Time_Of(m) + QStringLiteral("  ") +
                       Payload_Display(State.Strings, m.Payload, Tooltip_Payload_Chars, m.Size);
    history << QString() << State.Str(text::Payload_Hint);
    Received_Table->item(row, Col_R_Payload)->setToolTip(history.join(u'\n'));
    Received_Table->item(row, Col_R_Arrived)->setText(Time_Of(last));
    Received_Table->item(row, Col_R_Count)->setText(QString::number(r.Count));
    Received_Table->item(row, Col_R_Retained)->setText(State.Str(last.Retained ? text::Yes : text::No));
}

void Live_Monitor_Dialog::Show_Status()
{
    Status_Label->setText(Watcher->Status_Text());
    // Connected is good, Connecting is busy, and any other status is bad.
    Set_Text_Tone(Status_Label, Watcher->Status() == Monitor_Status::Connected    ? Tone::Good
                                : Watcher->Status() == Monitor_Status::Connecting ? Tone::Busy
                                                                                  : Tone::Bad);
}

// Watcher->Send fills payload with what was sent. Success shows up to 80 characters of it with the
// topic. A failed send, or a row without a value box, shows the failure for that topic.
void Live_Monitor_Dialog::Send_Value(int send_row)
{
    auto* value = qobject_cast<QLineEdit*>(Send_Table->cellWidget(send_row, Col_S_Value));
    QByteArray payload;
    const QString& topic = Watcher->Send_Rows()[send_row].Topic;
    if (value && Watcher->Send(send_row, value->text(), payload))
        Sent_Label->setText(
            State.Str(text::Sent_Payload).arg(Payload_Display(State.Strings, payload, Tooltip_Payload_Chars), topic));
    else
        Sent_Label->setText(State.Str(text::Publish_Failed).arg(topic));
}

// Returns null for a row out of range or one with no message yet. The details window deletes
// itself when closed.
Payload_Details_Dialog* Live_Monitor_Dialog::Show_Payloads(int row)
{
    if (row < 0 || row >= Watcher->Rows().size() || Watcher->Rows()[row].Last.isEmpty())
        return nullptr;
    auto* details = new Payload_Details_Dialog(State, Watcher->Rows()[row], this);
    details->show();
    return details;
}

// Every way of closing the dialog ends here, so the watcher always stops when the monitor closes.
void Live_Monitor_Dialog::done(int result)
{
    Watcher->Stop();
    QDialog::done(result);
}

Live_Monitor_Button::Live_Monitor_Button(Program_State& state, QDialog* editor)
    : QToolButton(editor), State(state), Editor(editor)
{
    setObjectName(QStringLiteral("Btn_Live_Monitor"));
    connect(this, &QToolButton::clicked, this, &Live_Monitor_Button::Open);
    // Closing the editor ends the monitor.
    connect(editor, &QDialog::finished, this, [this] {
        if (Shown)
            Shown->reject();
    });
    Set_Lang();
}

void Live_Monitor_Button::Set_Lang()
{
    setText(State.Str(text::Monitor_Button));
    setToolTip(State.Str(text::Monitor_Hint));
    if (Shown)
        Shown->Set_Lang();
}

// The button keeps one monitor: it is created on the first press and reused after that. Each press
// brings it to the front and starts watching again, so the configuration is read anew.
void Live_Monitor_Button::Open()
{
    if (!Shown)
        Shown = new Live_Monitor_Dialog(State, Editor);
    Shown->show();
    Shown->raise();
    Shown->activateWindow();
    Shown->Start_Watching();
}

} // namespace kt
