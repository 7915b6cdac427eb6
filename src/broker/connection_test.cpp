// SPDX-License-Identifier: MIT
#include "broker/connection_test.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QTcpSocket>

#include <cerrno>
#include <cstring>

#include <openssl/x509_vfy.h>

#include "broker/broker_link.h"
#include "broker/broker_texts.h"
#include "broker/tls_context.h"
#include "text/string_table.h"

namespace kt {

using namespace broker_text;

QString Connack_Reason(const String_Table& strings, int return_code)
{
    if (return_code >= 1 && return_code <= 5)
        return strings[Connack_1 + return_code - 1];
    return strings[Connack_Other].arg(return_code);
}

Connection_Test::Connection_Test(const String_Table& strings, QObject* parent) : QObject(parent), Strings(strings)
{
    Limit_Timer.setSingleShot(true);
    connect(&Limit_Timer, &QTimer::timeout, this, &Connection_Test::On_Time_Limit);
}

Connection_Test::~Connection_Test()
{
    Drop();
}

QString Connection_Test::Seconds() const
{
    return QString::number(Limit_Ms / 1000.0, 'g', 3);
}

void Connection_Test::Start(const Broker_Settings& settings)
{
    Drop();
    Settings = settings;
    Host = Broker_Host(settings);
    Address.clear();
    Accepted = false;
    Results.clear();
    const QString port = QString::number(settings.Port);
    Results.append({Test_Step::Resolve, Step_State::Waiting, -1, Strings[Step_Resolve].arg(Host), {}});
    Results.append({Test_Step::Tcp, Step_State::Waiting, -1, Strings[Step_Tcp].arg(port, Host), {}});
    if (settings.Tls)
        Results.append({Test_Step::Tls, Step_State::Waiting, -1, Strings[Step_Tls], {}});
    Results.append(
        {Test_Step::Mqtt, Step_State::Waiting, -1, Strings[Step_Mqtt].arg(QString::fromUtf8(settings.Client_ID)), {}});
    Results.append({Test_Step::Disconnect, Step_State::Waiting, -1, Strings[Step_Disconnect], {}});
    Running = true;

    Begin(Test_Step::Resolve);
    if (Host.isEmpty()) {
        Fail(Test_Step::Resolve, Strings[Host_Empty]);
        Finish();
        return;
    }
    if (Is_Numeric_Address(Host)) {
        Address = QHostAddress(Host).toString();
        Skip(Test_Step::Resolve, Strings[Resolve_Skipped].arg(Host));
        Connect_Tcp();
        return;
    }
    Limit_Timer.start(Limit_Ms);
    Lookup_Id = QHostInfo::lookupHost(Host, this, [this](const QHostInfo& info) {
        Lookup_Id = -1;
        QString address;
        for (const QHostAddress& a : info.addresses()) {
            if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                address = a.toString();
                break;
            }
        }
        if (address.isEmpty() && !info.addresses().isEmpty())
            address = info.addresses().first().toString();
        On_Resolved(address,
                    info.error() == QHostInfo::NoError && address.isEmpty() ? QStringLiteral("-") : info.errorString());
    });
}

void Connection_Test::On_Resolved(const QString& address, const QString& error)
{
    if (!Running || Current < 0 || Results[Current].Step != Test_Step::Resolve)
        return;
    Limit_Timer.stop();
    if (address.isEmpty()) {
        Fail(Test_Step::Resolve, Strings[Resolve_Failed].arg(Host, error));
        Finish();
        return;
    }
    Address = address;
    Pass(Test_Step::Resolve, address);
    Connect_Tcp();
}

void Connection_Test::Connect_Tcp()
{
    Begin(Test_Step::Tcp);
    if (Settings.Client_ID.isEmpty() && !Settings.Clean_Session) {
        // The library cannot send this CONNECT; the broker's answer to it is known.
        Results[Current].State = Step_State::Waiting;
        Results[Current].Milliseconds = -1;
        Q_EMIT Step_Changed(Current);
        Begin(Test_Step::Mqtt);
        Fail(Test_Step::Mqtt, Strings[Empty_Id_Without_Clean]);
        Finish();
        return;
    }
    if (Settings.Tls) {
        Tls_Setup_Error error = Tls_Setup_Error::None;
        QString detail;
        Tls = Tls_Context::Build(Settings, Host, true, error, detail);
        switch (error) {
        case Tls_Setup_Error::None:
            break;
        case Tls_Setup_Error::No_Server_Cert:
            Tls_Setup_Reason = Strings[Tls_No_Server_Cert];
            break;
        case Tls_Setup_Error::No_Client_Cert:
            Tls_Setup_Reason = Strings[Tls_No_Client_Cert];
            break;
        case Tls_Setup_Error::Key_Unreadable:
            Tls_Setup_Reason = Strings[Tls_Key_Unreadable].arg(detail);
            break;
        case Tls_Setup_Error::Key_Password:
            Tls_Setup_Reason = Strings[Tls_Key_Password];
            break;
        case Tls_Setup_Error::Key_Mismatch:
            Tls_Setup_Reason = Strings[Tls_Key_Mismatch];
            break;
        case Tls_Setup_Error::Internal:
            Tls_Setup_Reason = Strings[Tls_Failed].arg(detail);
            break;
        }
    }
    if (Settings.Tls && !Tls) {
        // Nothing may be sent without the TLS the device would use: the TCP step is tried alone.
        Probe = new QTcpSocket(this);
        connect(Probe, &QTcpSocket::connected, this, &Connection_Test::On_Tcp_Connected);
        connect(Probe, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
            On_Tcp_Failed(error == QAbstractSocket::ConnectionRefusedError ? ECONNREFUSED : EHOSTUNREACH);
        });
        Probe->connectToHost(QHostAddress(Address), Settings.Port);
        Limit_Timer.start(Limit_Ms);
        return;
    }
    Link = new Broker_Link(this);
    connect(Link, &Broker_Link::Tcp_Connected, this, &Connection_Test::On_Tcp_Connected);
    connect(Link, &Broker_Link::Tcp_Failed, this, &Connection_Test::On_Tcp_Failed);
    connect(Link, &Broker_Link::Activity, this, &Connection_Test::On_Activity);
    connect(Link, &Broker_Link::Connack, this, &Connection_Test::On_Connack);
    connect(Link, &Broker_Link::Lost, this, &Connection_Test::On_Lost);
    connect(Link, &Broker_Link::Closed, this, &Connection_Test::On_Closed);
    QString detail;
    // Without a usable TLS context nothing is sent after the TCP connection: see On_Tcp_Connected.
    if (!Link->Open(Settings, Address, Tls.get(), detail)) {
        Results[Current].State = Step_State::Waiting;
        Results[Current].Milliseconds = -1;
        Q_EMIT Step_Changed(Current);
        Begin(Test_Step::Mqtt);
        Fail(Test_Step::Mqtt, Strings[Library_Refused].arg(detail));
        Finish();
        return;
    }
    Limit_Timer.start(Limit_Ms);
}

void Connection_Test::On_Tcp_Connected()
{
    Limit_Timer.stop();
    Pass(Test_Step::Tcp, Address);
    if (Settings.Tls) {
        Begin(Test_Step::Tls);
        if (!Tls) {
            Fail(Test_Step::Tls, Tls_Setup_Reason);
            Finish();
            return;
        }
    } else {
        Begin(Test_Step::Mqtt);
    }
    Limit_Timer.start(Limit_Ms);
}

void Connection_Test::On_Tcp_Failed(int error_number)
{
    Limit_Timer.stop();
    const QString port = QString::number(Settings.Port);
    if (error_number == ECONNREFUSED)
        Fail(Test_Step::Tcp, Strings[Tcp_Refused].arg(port, Address));
    else if (error_number == ETIMEDOUT)
        Fail(Test_Step::Tcp, Strings[Tcp_Timeout].arg(port, Address, Seconds()));
    else
        Fail(Test_Step::Tcp, Strings[Tcp_Unreachable].arg(Address, QString::fromLocal8Bit(strerror(error_number))));
    Finish();
}

void Connection_Test::On_Activity()
{
    if (!Running || Current < 0 || Results[Current].Step != Test_Step::Tls || !Tls)
        return;
    if (Tls->Observed().Handshake_Done) {
        Pass(Test_Step::Tls, {});
        Begin(Test_Step::Mqtt);
        Limit_Timer.start(Limit_Ms);
    }
}

void Connection_Test::On_Connack(int return_code)
{
    if (!Running)
        return;
    if (Current >= 0 && Results[Current].Step == Test_Step::Tls) {
        Pass(Test_Step::Tls, {});
        Begin(Test_Step::Mqtt);
    }
    Limit_Timer.stop();
    if (return_code != 0) {
        Fail(Test_Step::Mqtt, Connack_Reason(Strings, return_code));
        Finish();
        return;
    }
    Accepted = true;
    QString accepted = Strings[Mqtt_Accepted];
    if (Library_Keep_Alive(Settings.Keep_Alive) != Settings.Keep_Alive)
        accepted += QStringLiteral(" ") + Strings[Keep_Alive_Raised].arg(Shortest_Library_Keep_Alive);
    Pass(Test_Step::Mqtt, accepted);
    Begin(Test_Step::Disconnect);
    Limit_Timer.start(Limit_Ms);
    Link->Disconnect();
}

void Connection_Test::On_Closed()
{
    if (!Running)
        return;
    Limit_Timer.stop();
    if (Current >= 0 && Results[Current].Step == Test_Step::Disconnect)
        Pass(Test_Step::Disconnect, Strings[Disconnected]);
    else if (Current >= 0)
        Fail(Results[Current].Step, Strings[Closed_By_Broker].arg(Strings[Not_Reached]));
    Finish();
}

QString Connection_Test::Tls_Reason() const
{
    const Tls_Observation& seen = Tls->Observed();
    switch (seen.Verify_Error) {
    case 0:
        break;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        return Strings[Tls_Not_Signed];
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return Strings[Tls_Expired];
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return Strings[Tls_Not_Yet_Valid];
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return Strings[Tls_Wrong_Name].arg(Host);
    default:
        return Strings[Tls_Failed].arg(Tls_Context::Verify_Error_Text(seen.Verify_Error));
    }
    if (seen.Received_Alert >= 0) {
        if (Settings.Client_Auth && Tls->Client_Certificate_Refused())
            return Strings[Tls_Client_Refused].arg(seen.Alert_Text);
        if (!Settings.Client_Auth && Tls->Client_Certificate_Refused())
            return Strings[Tls_Client_Required];
        return Strings[Tls_Failed].arg(seen.Alert_Text);
    }
    return Strings[Tls_Closed];
}

void Connection_Test::On_Lost(int library_error, int error_number)
{
    if (!Running || Current < 0)
        return;
    Limit_Timer.stop();
    const Test_Step step = Results[Current].Step;
    if (step == Test_Step::Tls) {
        Fail(Test_Step::Tls, Tls_Reason());
    } else if (step == Test_Step::Mqtt && Tls && Tls->Observed().Received_Alert >= 0 &&
               Tls->Client_Certificate_Refused()) {
        // With TLS 1.3 the broker judges our certificate after our side of the handshake ended:
        // its refusal arrives while we wait for the CONNACK, but it belongs to the TLS step.
        Results[Current].State = Step_State::Waiting;
        Results[Current].Milliseconds = -1;
        Q_EMIT Step_Changed(Current);
        const int tls = Index_Of(Test_Step::Tls);
        Current = tls;
        Results[tls].State = Step_State::Failed;
        Results[tls].Reason = Tls_Reason();
        Q_EMIT Step_Changed(tls);
    } else {
        QString why = error_number != 0 && library_error == 14 /* MOSQ_ERR_ERRNO */
                          ? QString::fromLocal8Bit(strerror(error_number))
                          : Broker_Library_Error_Text(library_error);
        Fail(step, Strings[Closed_By_Broker].arg(why));
    }
    Finish();
}

void Connection_Test::On_Time_Limit()
{
    if (!Running || Current < 0)
        return;
    const Test_Step step = Results[Current].Step;
    switch (step) {
    case Test_Step::Resolve:
        if (Lookup_Id >= 0)
            QHostInfo::abortHostLookup(Lookup_Id);
        Lookup_Id = -1;
        Fail(step, Strings[Resolve_Timeout].arg(Host, Seconds()));
        break;
    case Test_Step::Tcp:
        Fail(step, Strings[Tcp_Timeout].arg(QString::number(Settings.Port), Address, Seconds()));
        break;
    case Test_Step::Tls:
        Fail(step, Strings[Tls_Timeout].arg(Seconds()));
        break;
    case Test_Step::Mqtt:
        Fail(step, Strings[Mqtt_Timeout].arg(Seconds()));
        break;
    case Test_Step::Disconnect:
        Fail(step, Strings[Stopped]);
        break;
    }
    Finish();
}

void Connection_Test::Stop()
{
    if (!Running)
        return;
    if (Current >= 0 && Results[Current].State == Step_State::Running)
        Fail(Results[Current].Step, Strings[Stopped]);
    Finish();
}

int Connection_Test::Index_Of(Test_Step step) const
{
    for (int i = 0; i < Results.size(); ++i)
        if (Results[i].Step == step)
            return i;
    return -1;
}

void Connection_Test::Begin(Test_Step step)
{
    Current = Index_Of(step);
    Results[Current].State = Step_State::Running;
    Results[Current].Milliseconds = 0;
    Step_Clock.start();
    Q_EMIT Step_Changed(Current);
}

void Connection_Test::Pass(Test_Step step, const QString& reason)
{
    const int i = Index_Of(step);
    Results[i].State = Step_State::Passed;
    Results[i].Milliseconds = Step_Clock.elapsed();
    Results[i].Reason = reason;
    Q_EMIT Step_Changed(i);
}

void Connection_Test::Fail(Test_Step step, const QString& reason)
{
    const int i = Index_Of(step);
    Results[i].State = Step_State::Failed;
    Results[i].Milliseconds = Step_Clock.isValid() ? Step_Clock.elapsed() : 0;
    Results[i].Reason = reason;
    Q_EMIT Step_Changed(i);
}

void Connection_Test::Skip(Test_Step step, const QString& reason)
{
    const int i = Index_Of(step);
    Results[i].State = Step_State::Skipped;
    Results[i].Milliseconds = 0;
    Results[i].Reason = reason;
    Q_EMIT Step_Changed(i);
}

void Connection_Test::Finish()
{
    Drop();
    for (int i = 0; i < Results.size(); ++i) {
        if (Results[i].State == Step_State::Waiting) {
            Results[i].Reason = Strings[Not_Reached];
            Q_EMIT Step_Changed(i);
        }
    }
    Q_EMIT Finished(Accepted);
}

void Connection_Test::Drop()
{
    Running = false;
    Limit_Timer.stop();
    if (Lookup_Id >= 0) {
        QHostInfo::abortHostLookup(Lookup_Id);
        Lookup_Id = -1;
    }
    if (Probe) {
        Probe->disconnect(this);
        Probe->abort();
        Probe->deleteLater();
        Probe = nullptr;
    }
    if (Link) {
        Link->disconnect(this);
        Link->Abort();
        Link->deleteLater();
        Link = nullptr;
    }
    Tls.reset();
    Tls_Setup_Reason.clear();
    Current = -1;
}

QString Connection_Test::Step_Line(int index) const
{
    const Step_Result& r = Results[index];
    QString mark;
    switch (r.State) {
    case Step_State::Waiting:
        mark = QStringLiteral("·");
        break;
    case Step_State::Running:
        mark = QStringLiteral("…");
        break;
    case Step_State::Passed:
        mark = QStringLiteral("✔");
        break;
    case Step_State::Failed:
        mark = QStringLiteral("✘");
        break;
    case Step_State::Skipped:
        mark = QStringLiteral("–");
        break;
    }
    QString line = mark + u' ' + r.Title;
    if (r.Milliseconds >= 0 && r.State != Step_State::Waiting && r.State != Step_State::Skipped)
        line += QStringLiteral(" — ") + Strings[Milliseconds].arg(r.Milliseconds);
    if (!r.Reason.isEmpty())
        line += QStringLiteral(" — ") + r.Reason;
    return line;
}

} // namespace kt
