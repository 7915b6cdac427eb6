// SPDX-License-Identifier: MIT
#include "broker/broker_link.h"

#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <mutex>

#include <mosquitto.h>

#include "broker/broker_settings.h"
#include "certificates/tls_context.h"
#include "platform/sockets.h"
#include "storage/os_error.h"

namespace kt {

namespace {

void Init_Library()
{
    // call_once runs mosquitto_lib_init a single time per process, however many links are built.
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

} // namespace

int Library_Keep_Alive(int seconds)
{
    // Only 1 to 4 are raised: 3 gives 5, while 0, negative values and 60 pass unchanged.
    return seconds > 0 && seconds < Shortest_Library_Keep_Alive ? Shortest_Library_Keep_Alive : seconds;
}

Broker_Link::Broker_Link(QObject* parent) : QObject(parent)
{
    Init_Library();
    // Every 250 ms the timer runs the library's housekeeping. The timer runs only from a started
    // Open until Destroy.
    Misc_Timer.setInterval(250);
    connect(&Misc_Timer, &QTimer::timeout, this, &Broker_Link::Housekeeping);
}

Broker_Link::~Broker_Link()
{
    Destroy();
}

bool Broker_Link::Open(const Broker_Settings& s, const QString& numeric_address, Tls_Context* tls, QString& detail)
{
    // Destroy ends any earlier connection and raises Generation, so lambdas still queued for that
    // connection do nothing.
    Destroy();
    detail.clear();
    // An empty identifier lets the library choose one, as the broker would for the device.
    const char* id = s.Client_ID.isEmpty() ? nullptr : s.Client_ID.constData();
    // this is the library's user data, which the static callbacks cast back to the link.
    Mosq = mosquitto_new(id, s.Clean_Session, this);
    if (!Mosq) {
        detail = Os_Error_Text(errno);
        return false;
    }
    mosquitto_int_option(Mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_connect_callback_set(Mosq, &Broker_Link::On_Connect);
    mosquitto_disconnect_callback_set(Mosq, &Broker_Link::On_Disconnect);
    mosquitto_message_callback_set(Mosq, &Broker_Link::On_Message);

    // Each setup step runs only if every earlier step succeeded, so rc holds the first failure.
    int rc = MOSQ_ERR_SUCCESS;
    if (!s.Username.isEmpty())
        rc = mosquitto_username_pw_set(Mosq, s.Username.constData(),
                                       s.Password.isEmpty() ? nullptr : s.Password.constData());
    if (rc == MOSQ_ERR_SUCCESS && s.Will)
        rc = mosquitto_will_set(Mosq, s.Will_Topic.constData(), static_cast<int>(s.Will_Message.size()),
                                s.Will_Message.constData(), s.Will_QoS, s.Will_Retained);
    if (rc == MOSQ_ERR_SUCCESS && tls) {
        // The library is told not to apply its own defaults to the context, and it is given the
        // context that tls holds.
        mosquitto_int_option(Mosq, MOSQ_OPT_SSL_CTX_WITH_DEFAULTS, 0);
        rc = mosquitto_void_option(Mosq, MOSQ_OPT_SSL_CTX, tls->Ssl_Ctx());
    }
    if (rc == MOSQ_ERR_SUCCESS) {
        const QByteArray host = numeric_address.toUtf8();
        // errno is cleared so that the EPROTO check below sees only what this connect call left.
        errno = 0;
        rc = mosquitto_connect_async(Mosq, host.constData(), s.Port, Library_Keep_Alive(s.Keep_Alive));
    }
    if (rc == MOSQ_ERR_TLS || (tls && rc == MOSQ_ERR_ERRNO && errno == EPROTO)) {
        // On loopback the handshake can start, and fail, inside the connect call: the TCP
        // connection stood, the TLS context saw why the handshake ended.
        const int error_number = errno;
        Destroy();
        // Owe_Tcp is set after Destroy, which clears it. The queued lambda emits Tcp_Connected and
        // then Lost. It stops if a receiver deleted the link or if Generation rose meanwhile.
        Owe_Tcp = true;
        QMetaObject::invokeMethod(
            this,
            [this, error_number, generation = Generation] {
                if (generation != Generation || !Pay_Tcp())
                    return;
                Q_EMIT Lost(MOSQ_ERR_TLS, error_number);
            },
            Qt::QueuedConnection);
        return true;
    }
    // With MOSQ_ERR_ERRNO and a nonzero errno, Open returns true and Tcp_Failed follows, queued.
    // Any other code returns false, with detail set.
    if (rc != MOSQ_ERR_SUCCESS && rc != MOSQ_ERR_CONN_PENDING) {
        const int error_number = errno;
        detail = rc == MOSQ_ERR_ERRNO ? Os_Error_Text(error_number) : Broker_Library_Error_Text(rc);
        Destroy();
        // A refused or unreachable address shows at once on loopback: report it as the TCP step's.
        if (rc == MOSQ_ERR_ERRNO && error_number != 0) {
            QMetaObject::invokeMethod(
                this,
                [this, error_number, generation = Generation] {
                    if (generation == Generation)
                        Q_EMIT Tcp_Failed(error_number);
                },
                Qt::QueuedConnection);
            return true;
        }
        return false;
    }
    // While Tcp_Pending is set, the write notifier stays enabled. A non-blocking connect ends by
    // the socket becoming writable, and Pump then reads its connect error.
    Tcp_Pending = true;
    Watch_Socket();
    if (Socket >= 0 && Socket_Peer_Connected(Socket)) {
        // Connected inside the call (loopback): the library may already have written.
        Tcp_Pending = false;
        Owe_Tcp = true;
        QMetaObject::invokeMethod(
            this,
            [this, generation = Generation] {
                if (generation == Generation)
                    Pay_Tcp();
            },
            Qt::QueuedConnection);
    }
    Misc_Timer.start();
    return true;
}

bool Broker_Link::Pay_Tcp()
{
    if (!Owe_Tcp)
        return true;
    Owe_Tcp = false;
    QPointer<Broker_Link> self(this);
    Q_EMIT Tcp_Connected();
    return !self.isNull();
}

void Broker_Link::Disconnect()
{
    if (!Mosq)
        return;
    // Before a successful CONNACK nothing is sent to the broker. The link is dropped at once, and
    // Closed arrives queued unless Generation has moved on.
    if (!Connected) {
        Abort();
        QMetaObject::invokeMethod(
            this,
            [this, generation = Generation] {
                if (generation == Generation)
                    Q_EMIT Closed();
            },
            Qt::QueuedConnection);
        return;
    }
    // Closing makes the Disconnect event that follows count as asked for, so Dispatch emits Closed
    // and not Lost.
    Closing = true;
    mosquitto_disconnect(Mosq);
    Update_Write_Notifier();
    QPointer<Broker_Link> self(this);
    // Dispatch first runs the events already collected. Pump then writes the queued DISCONNECT
    // packet without waiting for the write notifier.
    Dispatch();
    if (self && Mosq)
        Pump(false, true);
}

void Broker_Link::Abort()
{
    Destroy();
}

bool Broker_Link::Subscribe(const QByteArray& topic, int qos)
{
    if (!Mosq || !Connected)
        return false;
    // A false result means the library refused the request. It says nothing of the broker's
    // answer.
    const bool ok = mosquitto_subscribe(Mosq, nullptr, topic.constData(), qos) == MOSQ_ERR_SUCCESS;
    Update_Write_Notifier();
    return ok;
}

bool Broker_Link::Publish(const QByteArray& topic, const QByteArray& payload, int qos, bool retain)
{
    if (!Mosq || !Connected)
        return false;
    const bool ok = mosquitto_publish(Mosq, nullptr, topic.constData(), static_cast<int>(payload.size()),
                                      payload.constData(), qos, retain) == MOSQ_ERR_SUCCESS;
    Update_Write_Notifier();
    return ok;
}

void Broker_Link::On_Connect(mosquitto*, void* self, int rc)
{
    auto* link = static_cast<Broker_Link*>(self);
    link->Events.push_back(Make_Event(Event_Kind::Connack, rc));
}

void Broker_Link::On_Disconnect(mosquitto*, void* self, int rc)
{
    auto* link = static_cast<Broker_Link*>(self);
    // errno is captured now, while it still tells why the library ended the connection.
    link->Events.push_back(Make_Event(Event_Kind::Disconnect, rc, errno));
}

void Broker_Link::On_Message(mosquitto*, void* self, const mosquitto_message* m)
{
    auto* link = static_cast<Broker_Link*>(self);
    Event e = Make_Event(Event_Kind::Message);
    e.Topic = QString::fromUtf8(m->topic);
    // The topic and payload are copied into the event, which outlives this callback.
    e.Payload = QByteArray(static_cast<const char*>(m->payload), m->payloadlen);
    e.QoS = m->qos;
    e.Retained = m->retain;
    link->Events.push_back(std::move(e));
}

void Broker_Link::Watch_Socket()
{
    const int fd = Mosq ? mosquitto_socket(Mosq) : -1;
    // Nothing changes while the library keeps the same socket and notifiers exist. A new socket
    // replaces the notifiers, and a closed one (-1) only drops them.
    if (fd == Socket && Read_Notifier)
        return;
    Drop_Notifiers();
    Socket = fd;
    if (fd < 0)
        return;
    Read_Notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(Read_Notifier.get(), &QSocketNotifier::activated, this, [this] { Pump(true, false); });
    Write_Notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
    connect(Write_Notifier.get(), &QSocketNotifier::activated, this, [this] { Pump(false, true); });
    Update_Write_Notifier();
}

void Broker_Link::Update_Write_Notifier()
{
    if (Write_Notifier)
        Write_Notifier->setEnabled(Mosq && (Tcp_Pending || mosquitto_want_write(Mosq)));
}

void Broker_Link::Drop_Notifiers()
{
    Read_Notifier.reset();
    Write_Notifier.reset();
    Socket = -1;
}

void Broker_Link::Pump(bool readable, bool writable)
{
    if (!Mosq)
        return;
    QPointer<Broker_Link> self(this);
    if (!Pay_Tcp() || !Mosq)
        return;
    if (Tcp_Pending) {
        const int error = Socket_Connect_Error(Socket);
        // These errors mean the TCP connection never stood. For example, ECONNREFUSED from a
        // closed port ends the link with Tcp_Failed, and no Lost is emitted.
        const bool never_connected = error == ECONNREFUSED || error == ETIMEDOUT || error == EHOSTUNREACH ||
                                     error == ENETUNREACH || error == EADDRNOTAVAIL || error == EBADF;
        if (never_connected) {
            Destroy();
            Q_EMIT Tcp_Failed(error);
            return;
        }
        // A socket that is still connecting is neither readable nor writable; one that is, without
        // a connect error, was connected, perhaps closed again by the peer since: the library's
        // read tells what followed.
        Tcp_Pending = false;
        Q_EMIT Tcp_Connected();
        if (!self || !Mosq)
            return;
        // Right after connecting, both steps run: the library's queued CONNECT is written, and
        // anything that has already arrived is read.
        readable = true;
        writable = true;
    }
    int rc = MOSQ_ERR_SUCCESS;
    if (readable)
        rc = mosquitto_loop_read(Mosq, 1);
    // The write step is skipped after a failed read, and when the read left no socket.
    if (rc == MOSQ_ERR_SUCCESS && writable && Mosq && mosquitto_socket(Mosq) >= 0)
        rc = mosquitto_loop_write(Mosq, 1);
    if (Mosq && rc != MOSQ_ERR_SUCCESS && Events.empty()) {
        // The library reports some failures only through the return code.
        Events.push_back(Make_Event(Event_Kind::Disconnect, rc, errno));
    }
    Dispatch();
    if (!self || !Mosq)
        return;
    // The library may have opened, changed or closed its socket during the steps, so the notifiers
    // are matched to it again.
    Watch_Socket();
    Update_Write_Notifier();
    Q_EMIT Activity();
}

void Broker_Link::Housekeeping()
{
    // Housekeeping waits for the TCP connect to finish and does nothing while there is no socket.
    if (!Mosq || Tcp_Pending || mosquitto_socket(Mosq) < 0)
        return;
    QPointer<Broker_Link> self(this);
    mosquitto_loop_misc(Mosq);
    Dispatch();
    if (self && Mosq) {
        Watch_Socket();
        Update_Write_Notifier();
    }
}

void Broker_Link::Dispatch()
{
    QPointer<Broker_Link> self(this);
    std::vector<Event> events;
    // A receiver may call back into the link, and Disconnect dispatches by itself. The pending
    // events are therefore swapped out first, and this loop walks only its own copy.
    events.swap(Events);
    for (Event& e : events) {
        // This check comes before each event, because a receiver of the previous signal may have
        // deleted the link.
        if (!self)
            return;
        switch (e.Kind) {
        case Event_Kind::Connack:
            // Only return code 0 counts as connected. Until then Subscribe and Publish return
            // false.
            Connected = e.Code == 0;
            Q_EMIT Connack(e.Code);
            break;
        case Event_Kind::Message:
            Q_EMIT Message(e.Topic, e.Payload, e.QoS, e.Retained);
            break;
        case Event_Kind::Disconnect: {
            // An end counts as asked for after Disconnect, or when the library's code is success.
            const bool asked = Closing || e.Code == MOSQ_ERR_SUCCESS;
            Destroy();
            if (asked)
                Q_EMIT Closed();
            else
                Q_EMIT Lost(e.Code, e.Error_Number);
            return; // nothing after the end counts
        }
        }
    }
}

void Broker_Link::Destroy()
{
    // Generation rises first, so every lambda queued for the ended connection finds a mismatch.
    ++Generation;
    Misc_Timer.stop();
    Drop_Notifiers();
    if (Mosq) {
        mosquitto_destroy(Mosq);
        Mosq = nullptr;
    }
    Tcp_Pending = false;
    Owe_Tcp = false;
    Connected = false;
    Closing = false;
    // Events not yet dispatched belong to the ended connection and are dropped.
    Events.clear();
}

QString Broker_Library_Error_Text(int library_error)
{
    // Without its full stop, as the reasons put it inside a sentence of their own.
    QString text = QString::fromUtf8(mosquitto_strerror(library_error));
    // Only one trailing full stop is removed. A text without one is returned as it is.
    if (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

} // namespace kt
