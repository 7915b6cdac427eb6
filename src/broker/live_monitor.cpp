// SPDX-License-Identifier: MIT
#include "broker/live_monitor.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QSet>
#include <QStringDecoder>

#include "broker/broker_link.h"
#include "broker/broker_texts.h"
#include "broker/connection_test.h"
#include "broker/tls_context.h"
#include "common/int_conversion.h"
#include "text/string_table.h"
#include "topics/topic_document.h"
#include "topics/topic_tables.h"

namespace kt {

using namespace broker_text;

namespace {

// The device removes every line break from a topic.
QString Strip_Line_Breaks(QString text)
{
    text.remove(u'\r');
    text.remove(u'\n');
    return text;
}

int QoS_Of(const QString& text)
{
    return qBound(0, Str_To_Int_Def(text, 0), 2);
}

} // namespace

QString Payload_Display(const QByteArray& payload, int max_chars, qint64 size)
{
    if (size < payload.size())
        size = payload.size();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(payload);
    bool is_text = !decoder.hasError();
    for (QChar c : std::as_const(text)) {
        if (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') {
            is_text = false;
            break;
        }
    }
    QString shown;
    if (is_text) {
        text.replace(u'\r', u' ').replace(u'\n', u' ');
        shown = text;
    } else {
        shown = QString::fromLatin1(payload.toHex(' ').toUpper());
    }
    if (shown.size() > max_chars || size > payload.size())
        shown = shown.left(max_chars) + QStringLiteral("… (%1 B)").arg(size);
    return shown;
}

QByteArray Payload_From_Template(const QString& template_text, const QString& value)
{
    QString payload = template_text;
    payload.replace(QStringLiteral("$VALUE$"), value);
    return payload.toUtf8();
}

bool Topic_Matches(const QString& subscription, const QString& topic)
{
    const QStringList filter = subscription.split(u'/');
    const QStringList levels = topic.split(u'/');
    for (qsizetype i = 0; i < filter.size(); ++i) {
        if (filter[i] == u"#")
            return i == filter.size() - 1 && !(i == 0 && topic.startsWith(u'$'));
        if (i >= levels.size())
            return false;
        if (filter[i] == u"+") {
            if (i == 0 && levels[0].startsWith(u'$'))
                return false;
            continue;
        }
        if (filter[i] != levels[i])
            return false;
    }
    return filter.size() == levels.size();
}

Live_Monitor::Live_Monitor(const String_Table& strings, QObject* parent) : QObject(parent), Strings(strings)
{
    Retry_Timer.setSingleShot(true);
    connect(&Retry_Timer, &QTimer::timeout, this, &Live_Monitor::Connect_Now);
    Status_Line = Strings[Status_Stopped];
}

Live_Monitor::~Live_Monitor()
{
    Stop();
}

void Live_Monitor::Set_Rows(const Topic_Table_Data& publish, const Topic_Table_Data& subscribe)
{
    Watched.clear();
    Sendable.clear();
    const int published = Topic_List_Length(publish);
    for (int row = 1; row <= published; ++row) {
        Monitor_Row r;
        r.Topic = Strip_Line_Breaks(publish.Cell(row, Publish_Col::Topic));
        r.QoS = QoS_Of(publish.Cell(row, Publish_Col::QoS));
        r.Mnemonic = publish.Cell(row, Publish_Col::Mnemonic);
        Watched.append(r);
    }
    const int subscribed = Topic_List_Length(subscribe);
    for (int row = 1; row <= subscribed; ++row) {
        Send_Row r;
        r.Topic = Strip_Line_Breaks(subscribe.Cell(row, Subscribe_Col::Topic));
        r.QoS = QoS_Of(subscribe.Cell(row, Subscribe_Col::QoS));
        const QString& text = subscribe.Cell(row, Subscribe_Col::Template);
        r.Template = text.isEmpty() ? QStringLiteral("$VALUE$") : text;
        r.Mnemonic = subscribe.Cell(row, Subscribe_Col::Mnemonic);
        Sendable.append(r);
    }
}

void Live_Monitor::Set_Pauses(int first_ms, int longest_ms)
{
    First_Pause_Ms = qMax(1, first_ms);
    Longest_Pause_Ms = qMax(First_Pause_Ms, longest_ms);
}

void Live_Monitor::Start(const Broker_Settings& settings)
{
    Stop();
    Settings = settings;
    Host = Broker_Host(settings);
    Attempts = 0;
    Connect_Now();
}

void Live_Monitor::Stop()
{
    Retry_Timer.stop();
    Drop_Link();
    if (State != Monitor_Status::Stopped)
        Set_Status(Monitor_Status::Stopped, Strings[Status_Stopped]);
}

void Live_Monitor::Drop_Link()
{
    if (Lookup_Id >= 0) {
        QHostInfo::abortHostLookup(Lookup_Id);
        Lookup_Id = -1;
    }
    if (Link) {
        Link->disconnect(this);
        if (Link->Is_Connected())
            Link->Disconnect();
        Link->Abort();
        Link->deleteLater();
        Link = nullptr;
    }
    Tls.reset();
}

void Live_Monitor::Set_Status(Monitor_Status status, const QString& text)
{
    State = status;
    Status_Line = text;
    Q_EMIT Status_Changed();
}

void Live_Monitor::Connect_Now()
{
    Drop_Link();
    const QString port = QString::number(Settings.Port);
    Set_Status(Monitor_Status::Connecting, Strings[Status_Connecting].arg(Host, port));
    if (Host.isEmpty()) {
        Retry_Later(Strings[Host_Empty]);
        return;
    }
    if (Is_Numeric_Address(Host)) {
        Open_Link(QHostAddress(Host).toString());
        return;
    }
    Lookup_Id = QHostInfo::lookupHost(Host, this, [this](const QHostInfo& info) {
        Lookup_Id = -1;
        if (info.addresses().isEmpty()) {
            Retry_Later(Strings[Resolve_Failed].arg(Host, info.errorString()));
            return;
        }
        Open_Link(info.addresses().first().toString());
    });
}

void Live_Monitor::Open_Link(const QString& address)
{
    if (Settings.Tls) {
        Tls_Setup_Error error = Tls_Setup_Error::None;
        QString detail;
        Tls = Tls_Context::Build(Settings, Host, false, error, detail);
        if (!Tls) {
            // The texts will not change by waiting: no further attempt.
            const int index = error == Tls_Setup_Error::No_Server_Cert   ? Tls_No_Server_Cert
                              : error == Tls_Setup_Error::No_Client_Cert ? Tls_No_Client_Cert
                              : error == Tls_Setup_Error::Key_Password   ? Tls_Key_Password
                              : error == Tls_Setup_Error::Key_Mismatch   ? Tls_Key_Mismatch
                                                                         : Tls_Key_Unreadable;
            Set_Status(Monitor_Status::Stopped,
                       Strings[Status_Stopped] + QStringLiteral(": ") + Strings[index].arg(detail));
            return;
        }
    }
    Link = new Broker_Link(this);
    connect(Link, &Broker_Link::Tcp_Failed, this,
            [this](int error_number) { Retry_Later(QString::fromLocal8Bit(strerror(error_number))); });
    connect(Link, &Broker_Link::Connack, this, &Live_Monitor::On_Connack);
    connect(Link, &Broker_Link::Message, this, &Live_Monitor::On_Message);
    connect(Link, &Broker_Link::Lost, this, [this](int library_error, int error_number) {
        Retry_Later(library_error == 14 && error_number != 0 ? QString::fromLocal8Bit(strerror(error_number))
                                                             : Broker_Library_Error_Text(library_error));
    });
    connect(Link, &Broker_Link::Closed, this, [this] { Retry_Later(Strings[Not_Reached]); });
    QString detail;
    if (!Link->Open(Settings, address, Tls.get(), detail)) {
        Drop_Link();
        Set_Status(Monitor_Status::Stopped,
                   Strings[Status_Stopped] + QStringLiteral(": ") + Strings[Library_Refused].arg(detail));
    }
}

void Live_Monitor::Retry_Later(const QString& why)
{
    const bool was_connected = State == Monitor_Status::Connected;
    Drop_Link();
    // 1, 2, 4, ... times the first pause, up to the longest.
    const int shift = qMin(Attempts, 20);
    Pause_Ms = static_cast<int>(qMin<qint64>(qint64(First_Pause_Ms) << shift, Longest_Pause_Ms));
    ++Attempts;
    const QString seconds = QString::number((Pause_Ms + 999) / 1000);
    Set_Status(Monitor_Status::Waiting, Strings[was_connected ? Status_Lost : Status_Failed].arg(why, seconds));
    Retry_Timer.start(Pause_Ms);
}

void Live_Monitor::On_Connack(int return_code)
{
    if (return_code != 0) {
        Retry_Later(Connack_Reason(Strings, return_code));
        return;
    }
    Attempts = 0;
    Pause_Ms = 0;
    Set_Status(Monitor_Status::Connected, Strings[Status_Connected].arg(Host, QString::number(Settings.Port)));
    QSet<QString> done;
    for (const Monitor_Row& r : std::as_const(Watched)) {
        if (r.Topic.isEmpty() || done.contains(r.Topic))
            continue;
        done.insert(r.Topic);
        Link->Subscribe(r.Topic.toUtf8(), r.QoS);
    }
}

void Live_Monitor::On_Message(const QString& topic, const QByteArray& payload, int, bool retained)
{
    const Monitor_Message message{QDateTime::currentDateTime(), payload.left(Kept_Payload_Bytes), retained,
                                  payload.size()};
    for (int i = 0; i < Watched.size(); ++i) {
        Monitor_Row& r = Watched[i];
        if (!Topic_Matches(r.Topic, topic))
            continue;
        ++r.Count;
        r.Last.append(message);
        while (r.Last.size() > History_Size)
            r.Last.removeFirst();
        Q_EMIT Message_Arrived(i, topic, message);
        Q_EMIT Row_Changed(i);
    }
}

bool Live_Monitor::Send(int send_row, const QString& value, QByteArray& payload)
{
    if (send_row < 0 || send_row >= Sendable.size())
        return false;
    const Send_Row& r = Sendable[send_row];
    payload = Payload_From_Template(r.Template, value);
    return Link && Link->Is_Connected() && Link->Publish(r.Topic.toUtf8(), payload, r.QoS, false);
}

} // namespace kt
