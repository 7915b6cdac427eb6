// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

#include "broker/broker_reasons.h"
#include "broker/broker_settings.h"

namespace kt {

class Broker_Link;
class Loaded_Configuration;
class String_Table;
class Tls_Context;
class Topic_Table_Data;

struct Monitor_Message final {
    QDateTime Arrived;
    QByteArray Payload; // its start: at most Kept_Last_Payload_Bytes, Kept_Payload_Bytes once older
    bool Retained = false;
    qint64 Size = 0; // the whole payload's size
};

// Bytes of a payload that the monitor keeps, so its memory stays bounded whatever arrives: the
// newest message of a row keeps more, so that the window can show it whole.
inline constexpr qsizetype Kept_Payload_Bytes = 64 * 1024;
inline constexpr qsizetype Kept_Last_Payload_Bytes = 1024 * 1024;

// One publish row of the device: the topic the monitor subscribes to and what arrived on it.
struct Monitor_Row final {
    QString Topic; // as the device publishes it (line breaks removed)
    int QoS = 0;
    QString Mnemonic;
    qint64 Count = 0;
    QList<Monitor_Message> Last; // the newest last, at most History_Size
};

// One subscribe row of the device: what the monitor can send to it.
struct Send_Row final {
    QString Topic;
    int QoS = 0;
    QString Template; // "$VALUE$" when the row has none, as the device gets it
    QString Mnemonic;
};

// Stopped: not started, ended by Stop, or ended for good (settings that waiting cannot mend);
// Connecting: an attempt runs; Waiting: the pause before the next attempt.
enum class Monitor_Status { Stopped, Connecting, Connected, Waiting };

// Watches the broker with the saved parameters: subscribes to every publish-row topic, keeps the
// last few messages of each row and a count, and publishes to subscribe-row topics a payload built
// from the row's template. Every attempt goes through the connection test's stages with the same
// time limit, and a failure is named by the same reasons; a lost or failed connection is tried
// again after pauses that grow up to a limit.
class Live_Monitor final : public QObject {
    Q_OBJECT
  public:
    static constexpr int Default_History_Size = 5;
    static constexpr int Default_First_Pause_Ms = 1000;
    static constexpr int Default_Longest_Pause_Ms = 30000;
    static constexpr int Default_Time_Limit_Ms = 5000;

    explicit Live_Monitor(const String_Table& strings, QObject* parent = nullptr);
    ~Live_Monitor() override;

    // The stored rows of both tables (up to the first empty topic).
    void Set_Rows(const Topic_Table_Data& publish, const Topic_Table_Data& subscribe);
    void Set_Pauses(int first_ms, int longest_ms);
    void Set_History_Size(int messages) { History_Size = qMax(1, messages); }
    // Time limit of each stage of an attempt; tests shorten it.
    void Set_Time_Limit(int milliseconds) { Limit_Ms = qMax(1, milliseconds); }

    void Start(const Broker_Settings& settings);
    // Ends the run; the status then says how it went: how long it was connected and how many
    // messages arrived, or why it never was.
    void Stop();

    Monitor_Status Status() const { return State; }
    // The status in plain words: connecting (which attempt), connected, lost or failed and why,
    // when the next attempt comes; after the end, what happened.
    const QString& Status_Text() const { return Status_Line; }
    int Next_Pause_Ms() const { return Pause_Ms; }
    // Attempts of this run so far (1 while the first one runs).
    int Attempt() const { return Attempts; }
    // Messages that arrived in this run.
    qint64 Received() const { return Messages; }
    const QList<Monitor_Row>& Rows() const { return Watched; }
    const QList<Send_Row>& Send_Rows() const { return Sendable; }

    // Publishes the row's template with the value at the row's QoS; false when not connected or
    // the library refuses. payload: what was (or would have been) sent.
    bool Send(int send_row, const QString& value, QByteArray& payload);

  Q_SIGNALS:
    void Row_Changed(int row);
    // Once for every message that arrives, with its whole payload (the rows keep only its start).
    void Message_Arrived(const QString& topic, const QByteArray& payload, const Monitor_Message& message);
    void Status_Changed();

  private:
    void Connect_Now();
    void Open_Link(const QString& address);
    void Enter(Test_Step step);
    void Retry_Later(const QString& why);
    void End_For_Good(const QString& why);
    void End_Run();
    void Set_Status(Monitor_Status status, const QString& text);
    void On_Tcp_Connected();
    void On_Activity();
    void On_Connack(int return_code);
    void On_Lost(int library_error, int error_number);
    void On_Time_Limit();
    void On_Message(const QString& topic, const QByteArray& payload, int qos, bool retained);
    void Drop_Link();
    void Count_Connected_Time();
    Link_Facts Facts() const;

    const String_Table& Strings;
    Broker_Settings Settings;
    QString Host;
    QString Address;
    QList<Monitor_Row> Watched;
    QList<Send_Row> Sendable;
    int History_Size = Default_History_Size;
    int First_Pause_Ms = Default_First_Pause_Ms;
    int Longest_Pause_Ms = Default_Longest_Pause_Ms;
    int Limit_Ms = Default_Time_Limit_Ms;
    int Pause_Ms = 0;
    int Attempts = 0; // of this run
    int Failures = 0; // attempts failed since the last connection, for the pause
    qint64 Messages = 0;
    bool Ever_Connected = false;
    qint64 Connected_Ms = 0; // connected time of this run, the current connection not yet counted
    QElapsedTimer Connected_Clock;
    QString Last_Reason; // why the last attempt failed or the last connection ended
    Monitor_Status State = Monitor_Status::Stopped;
    Test_Step Stage = Test_Step::Resolve;
    QString Status_Line;
    QTimer Retry_Timer;
    QTimer Limit_Timer;
    int Lookup_Id = -1;
    std::unique_ptr<Tls_Context> Tls;
    Broker_Link* Link = nullptr;
};

// The saved topic rows of a configuration read once through the one model: an absent document is
// two empty lists. Empty when the rows can be watched; otherwise the one line that says why not
// (the storage layer's refusal, a document that cannot be parsed, a row that cannot be read).
QString Monitor_Topics(const Loaded_Configuration& configuration, Topic_Table_Data& publish,
                       Topic_Table_Data& subscribe);

// A payload on one line, so that no two payloads look alike: text (UTF-8) in double quotes with
// control characters, backslashes and quotes escaped ("a\nb", "\x00", "\\", "\"") and invisible
// format characters named ("\u{200b}"); other bytes marked as hexadecimal ("hex: 00 01 FF"); an empty payload as
// "(empty)", which no quoted text and no hex can be. A display of more than max_chars characters
// is cut and says how many bytes are hidden ("… 1,234 more bytes"); so does a payload of which only
// the start is given (size: the whole payload's size). max_chars < 0: never cut.
QString Payload_Display(const String_Table& strings, const QByteArray& payload, int max_chars = 120, qint64 size = -1);

// A count with its thousands grouped as the language groups them: "1,234", "1.234".
QString Grouped_Number(const String_Table& strings, qint64 number);

// The payload a subscribe row's template gives for a value: every "$VALUE$" replaced.
QByteArray Payload_From_Template(const QString& template_text, const QString& value);

// Whether a topic matches a subscription (MQTT wildcards "+" and "#").
bool Topic_Matches(const QString& subscription, const QString& topic);

} // namespace kt
