// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

#include "broker/broker_settings.h"

namespace kt {

class Broker_Link;
class String_Table;
class Tls_Context;
class Topic_Table_Data;

struct Monitor_Message final {
    QDateTime Arrived;
    QByteArray Payload; // at most Kept_Payload_Bytes of it
    bool Retained = false;
    qint64 Size = 0; // the whole payload's size
};

// Bytes of a payload that the monitor keeps, so its memory stays bounded whatever arrives.
inline constexpr qsizetype Kept_Payload_Bytes = 64 * 1024;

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

enum class Monitor_Status { Stopped, Connecting, Connected, Waiting };

// Watches the broker with the saved parameters: subscribes to every publish-row topic, keeps the
// last few messages of each row and a count, and publishes to subscribe-row topics a payload built
// from the row's template. A lost connection is tried again after pauses that grow up to a limit.
class Live_Monitor final : public QObject {
    Q_OBJECT
  public:
    static constexpr int Default_History_Size = 5;
    static constexpr int Default_First_Pause_Ms = 1000;
    static constexpr int Default_Longest_Pause_Ms = 30000;

    explicit Live_Monitor(const String_Table& strings, QObject* parent = nullptr);
    ~Live_Monitor() override;

    // The stored rows of both tables (up to the first empty topic).
    void Set_Rows(const Topic_Table_Data& publish, const Topic_Table_Data& subscribe);
    void Set_Pauses(int first_ms, int longest_ms);
    void Set_History_Size(int messages) { History_Size = qMax(1, messages); }

    void Start(const Broker_Settings& settings);
    void Stop();

    Monitor_Status Status() const { return State; }
    // The status in plain words: connecting, connected, lost and when the next attempt comes.
    const QString& Status_Text() const { return Status_Line; }
    int Next_Pause_Ms() const { return Pause_Ms; }
    const QList<Monitor_Row>& Rows() const { return Watched; }
    const QList<Send_Row>& Send_Rows() const { return Sendable; }

    // Publishes the row's template with the value at the row's QoS; the payload sent, or an
    // empty optional-like false when not connected or the library refuses.
    bool Send(int send_row, const QString& value, QByteArray& payload);

  Q_SIGNALS:
    void Row_Changed(int row);
    // A message arrived for a row (also counted there).
    void Message_Arrived(int row, const QString& topic, const Monitor_Message& message);
    void Status_Changed();

  private:
    void Connect_Now();
    void Open_Link(const QString& address);
    void Retry_Later(const QString& why);
    void Set_Status(Monitor_Status status, const QString& text);
    void On_Connack(int return_code);
    void On_Message(const QString& topic, const QByteArray& payload, int qos, bool retained);
    void Drop_Link();

    const String_Table& Strings;
    Broker_Settings Settings;
    QString Host;
    QList<Monitor_Row> Watched;
    QList<Send_Row> Sendable;
    int History_Size = Default_History_Size;
    int First_Pause_Ms = Default_First_Pause_Ms;
    int Longest_Pause_Ms = Default_Longest_Pause_Ms;
    int Pause_Ms = 0;
    int Attempts = 0;
    Monitor_Status State = Monitor_Status::Stopped;
    QString Status_Line;
    QTimer Retry_Timer;
    int Lookup_Id = -1;
    std::unique_ptr<Tls_Context> Tls;
    Broker_Link* Link = nullptr;
};

// A payload for a line of text: the text when it is UTF-8 without control characters other than
// tab and line breaks, else hexadecimal bytes; shortened to max_chars with the whole size named
// (size: of the whole payload when only its start is given).
QString Payload_Display(const QByteArray& payload, int max_chars = 120, qint64 size = -1);

// The payload a subscribe row's template gives for a value: every "$VALUE$" replaced.
QByteArray Payload_From_Template(const QString& template_text, const QString& value);

// Whether a topic matches a subscription (MQTT wildcards "+" and "#").
bool Topic_Matches(const QString& subscription, const QString& topic);

} // namespace kt
