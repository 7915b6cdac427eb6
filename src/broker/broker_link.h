// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <vector>

class QSocketNotifier;
struct mosquitto;
struct mosquitto_message;

namespace kt {

struct Broker_Settings;
class Tls_Context;

// One MQTT 3.1.1 connection through libmosquitto, driven from the Qt event loop: a socket
// notifier per direction calls the library's read and write steps, a timer its housekeeping
// (keep-alive pings). Nothing blocks: the address must already be numeric. The library's
// callbacks are collected and turned into signals once the library call has returned, so a
// receiver may close or delete the link from any signal.
class Broker_Link final : public QObject {
    Q_OBJECT
  public:
    explicit Broker_Link(QObject* parent = nullptr);
    ~Broker_Link() override;

    // Starts connecting. tls is used when not null and must outlive the connection. Returns false
    // when the library refuses the settings; detail then holds its reason.
    bool Open(const Broker_Settings& settings, const QString& numeric_address, Tls_Context* tls, QString& detail);
    // Ends with a DISCONNECT packet when connected; Closed follows.
    void Disconnect();
    // Drops the connection at once; no signal follows.
    void Abort();
    bool Is_Connected() const { return Connected; }

    bool Subscribe(const QByteArray& topic, int qos);
    bool Publish(const QByteArray& topic, const QByteArray& payload, int qos, bool retain);

  Q_SIGNALS:
    void Tcp_Connected();
    void Tcp_Failed(int error_number);
    void Connack(int return_code);
    void Message(const QString& topic, const QByteArray& payload, int qos, bool retained);
    // The connection ended without our asking: the library's error code and errno at that time.
    void Lost(int library_error, int error_number);
    void Closed();
    // After every turn of the library's steps: what its callbacks saw (a TLS handshake) is current.
    void Activity();

  private:
    enum class Event_Kind { Connack, Disconnect, Message };
    struct Event {
        Event_Kind Kind = Event_Kind::Message;
        int Code = 0;
        int Error_Number = 0;
        QString Topic;
        QByteArray Payload;
        int QoS = 0;
        bool Retained = false;
    };
    static Event Make_Event(Event_Kind kind, int code = 0, int error_number = 0)
    {
        Event e;
        e.Kind = kind;
        e.Code = code;
        e.Error_Number = error_number;
        return e;
    }

    static void On_Connect(mosquitto* m, void* self, int rc);
    static void On_Disconnect(mosquitto* m, void* self, int rc);
    static void On_Message(mosquitto* m, void* self, const mosquitto_message* message);

    void Pump(bool readable, bool writable);
    // Emits a Tcp_Connected still owed; false when the link was deleted meanwhile.
    bool Pay_Tcp();
    void Housekeeping();
    void Watch_Socket();
    void Update_Write_Notifier();
    void Drop_Notifiers();
    void Destroy();
    void Dispatch();

    mosquitto* Mosq = nullptr;
    int Socket = -1;
    bool Tcp_Pending = false;
    quint64 Generation = 0; // one more with every end, so queued news of an old connection is dropped
    bool Owe_Tcp = false;   // connected, Tcp_Connected not yet emitted
    bool Connected = false;
    bool Closing = false;
    std::unique_ptr<QSocketNotifier> Read_Notifier;
    std::unique_ptr<QSocketNotifier> Write_Notifier;
    QTimer Misc_Timer;
    std::vector<Event> Events;
};

// The library refuses a keep-alive from 1 to 4 s; such a value is sent as 5 s.
inline constexpr int Shortest_Library_Keep_Alive = 5;
int Library_Keep_Alive(int seconds);

// The library's own text of one of its error codes.
QString Broker_Library_Error_Text(int library_error);

} // namespace kt
