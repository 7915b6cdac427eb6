// SPDX-License-Identifier: MIT
#include "broker/connection_test.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QTcpSocket>

#include <cerrno>

#include "broker/broker_link.h"
#include "broker/broker_texts.h"
#include "certificates/tls_context.h"
#include "compiler/compile_pipeline.h"
#include "common/xml_document.h"
#include "compiler/configuration.h"
#include "params/par_gen_document.h"
#include "text/string_table.h"
#include "topics/topic_document.h"

namespace kt {

QString Broker_Parameters(const Loaded_Configuration& configuration, Par_Gen_Values& values)
{
    // A read failure of either document is returned before anything else, and values is left
    // untouched on every refusal.
    for (const Configuration_Document* document : {&configuration.Par_Gen(), &configuration.Topics()}) {
        if (document->status == File_Read_Status::Failed)
            return document->Refusal();
    }
    const Configuration_Document& par_gen = configuration.Par_Gen();
    if (const QString refused = par_gen.Refusal(); !refused.isEmpty())
        return refused;
    // A parameter document that is absent gives the values of a new configuration, so the test
    // still has something to try.
    values = par_gen.Present() ? Par_Gen_From_Root(Document_Root(par_gen.tree)) : Par_Gen_New_Configuration();
    return {};
}

QString Device_Refusal(const String_Table& strings, const Par_Gen_Values& values,
                       const std::optional<QByteArray>& topics)
{
    // Both documents parsed once, the images built once.
    const Loaded_Configuration configuration(Compile_Documents{Serialize_Par_Gen(values), topics});
    const Build_Outcome& built = configuration.Built();
    if (built.ok)
        return {};
    // Copied so that it can be replaced by the verdict on the parameters alone.
    Compile_Error error = built.error;
    // A size error of an area is kept as it stands, and so is any error in the parameter document;
    // only other topic refusals lead to the second build.
    if (topics && error.document == Compile_Document::Topics && error.kind != Compile_Error::Kind::Area_Too_Large) {
        // The topic rows are at fault, not the parameters, and their refusal came before any image
        // was made: the parameters are judged alone, from the tree already parsed.
        const Build_Outcome alone = Build_Bank_Images(configuration.Par_Gen().Tree(), nullptr);
        if (alone.ok)
            return {};
        error = alone.error;
    }
    // The message names the document at fault by its file name.
    return Format_Compile_Error(error, strings, QStringLiteral("ParGen.xml"), Topic_Document_Name);
}

Connection_Test::Connection_Test(const String_Table& strings, QObject* parent) : QObject(parent), Strings(strings)
{
    // One timer serves every step: each step that waits on the network starts it, and every
    // handler that ends or advances a step stops or restarts it.
    Limit_Timer.setSingleShot(true);
    connect(&Limit_Timer, &QTimer::timeout, this, &Connection_Test::On_Time_Limit);
}

Connection_Test::~Connection_Test()
{
    Drop();
}

QString Connection_Test::Seconds() const
{
    // Three significant digits: 5000 ms gives "5", 2500 gives "2.5" and 12345 gives "12.3".
    return QString::number(Limit_Ms / 1000.0, 'g', 3);
}

void Connection_Test::Start(const Par_Gen_Values& values, const std::optional<QByteArray>& topics)
{
    // Passing the values turns on the Parameters step; the settings come from the same values, so
    // the test sends what the compile checked.
    Run(Broker_Settings_From(values), &values, topics);
}

void Connection_Test::Start(const Broker_Settings& settings)
{
    Run(settings, nullptr, std::nullopt);
}

Link_Facts Connection_Test::Facts() const
{
    // Tls is null when TLS is off or its context could not be built; the reasons tell these cases
    // apart.
    return Link_Facts{Settings, Host, Address, Seconds(), Tls.get()};
}

void Connection_Test::Build_Tls()
{
    // With TLS off, Tls stays null and Tls_Unusable stays empty.
    if (!Settings.Tls)
        return;
    Tls_Setup_Error error = Tls_Setup_Error::None;
    QString detail;
    Tls = Tls_Context::Build(Settings, Host, true, error, detail);
    // A failed build does not end the test here: the reason is kept so that the TLS step can
    // report it after the TCP step has still been tried.
    if (!Tls)
        Tls_Unusable = Tls_Setup_Reason(Strings, error, detail);
}

void Connection_Test::Run(const Broker_Settings& settings, const Par_Gen_Values* values,
                          const std::optional<QByteArray>& topics)
{
    // Any earlier run is dropped first, so its sockets, lookup and timer cannot call back into
    // this one; Drop does not emit Finished.
    Drop();
    Settings = settings;
    Host = Broker_Host(settings);
    Address.clear();
    Accepted = false;
    Refused = false;
    // Each step appears at most once in Results, in running order, so Index_Of finds a single
    // line; Parameters exists only with values and Tls only when TLS is on.
    Results.clear();
    const QString port = QString::number(settings.Port);
    const QString host = Host_In_Lines(Strings, Host);
    if (values)
        Results.append({Test_Step::Parameters, Step_State::Waiting, -1, Strings[text::Step_Parameters], {}});
    Results.append({Test_Step::Resolve, Step_State::Waiting, -1, Strings[text::Step_Resolve].arg(host), {}});
    Results.append({Test_Step::Tcp, Step_State::Waiting, -1, Strings[text::Step_Tcp].arg(port, host), {}});
    if (settings.Tls)
        Results.append({Test_Step::Tls, Step_State::Waiting, -1, Strings[text::Step_Tls], {}});
    Results.append({Test_Step::Mqtt,
                    Step_State::Waiting,
                    -1,
                    Strings[text::Step_Mqtt].arg(QString::fromUtf8(settings.Client_ID)),
                    {}});
    Results.append({Test_Step::Disconnect, Step_State::Waiting, -1, Strings[text::Step_Disconnect], {}});
    // Set before the first step, because every callback returns early while Running is false.
    Running = true;

    // Reading the parameters (the compile's check, the PEM texts of the TLS context) is a step of
    // its own, so none of its time shows as the time of the network steps.
    if (values) {
        Begin(Test_Step::Parameters);
        const QString refusal = Device_Refusal(Strings, *values, topics);
        // Built inside the Parameters step, even on a refusal, so that reading the PEM texts
        // counts toward this step's time.
        Build_Tls();
        if (!refusal.isEmpty()) {
            // Makes Summary say the parameters were not tried rather than not connected.
            Refused = true;
            Fail(Test_Step::Parameters, Strings[text::Parameters_Refused].arg(refusal));
            Finish();
            return;
        }
        Pass(Test_Step::Parameters, Strings[text::Parameters_Taken]);
    } else {
        Build_Tls();
    }

    Begin(Test_Step::Resolve);
    // An empty host ends the test at Resolve; nothing is sent.
    if (Host.isEmpty()) {
        Fail(Test_Step::Resolve, Strings[text::Host_Empty]);
        Finish();
        return;
    }
    if (Is_Numeric_Address(Host)) {
        // The address is kept in QHostAddress's own text form, and no time limit runs because
        // there is no lookup to wait for.
        Address = QHostAddress(Host).toString();
        Skip(Test_Step::Resolve, Strings[text::Resolve_Skipped].arg(Host));
        Connect_Tcp();
        return;
    }
    // Started before the lookup; if it fires first, On_Time_Limit aborts the lookup.
    Limit_Timer.start(Limit_Ms);
    Lookup_Id = QHostInfo::lookupHost(Host, this, [this](const QHostInfo& info) {
        // Cleared first, so Drop and On_Time_Limit do not abort a lookup that has already
        // answered.
        Lookup_Id = -1;
        QString address;
        // The first IPv4 address wins; only when there is none is the first address of any family
        // used.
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
    // A late answer is ignored once the test has stopped, timed out or moved on.
    if (!Running || Current < 0 || Results[Current].Step != Test_Step::Resolve)
        return;
    Limit_Timer.stop();
    if (address.isEmpty()) {
        Fail(Test_Step::Resolve, Strings[text::Resolve_Failed].arg(Host, error));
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
    // An empty client ID with clean session off: the TCP line goes back to waiting, so it ends as
    // not reached, and the MQTT step fails at once.
    if (Settings.Client_ID.isEmpty() && !Settings.Clean_Session) {
        // The library cannot send this CONNECT; the broker's answer to it is known.
        Results[Current].State = Step_State::Waiting;
        Results[Current].Milliseconds = -1;
        Q_EMIT Step_Changed(Current);
        Begin(Test_Step::Mqtt);
        Fail(Test_Step::Mqtt, Strings[text::Empty_Id_Without_Clean]);
        Finish();
        return;
    }
    if (Settings.Tls && !Tls) {
        // Nothing may be sent without the TLS the device would use: the TCP step is tried alone.
        Probe = new QTcpSocket(this);
        connect(Probe, &QTcpSocket::connected, this, &Connection_Test::On_Tcp_Connected);
        connect(Probe, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
            // Socket errors are mapped to errno values so that Tcp_Failure_Reason words them as it
            // does for the link: a refusal stays a refusal, and every other error counts as
            // unreachable.
            On_Tcp_Failed(error == QAbstractSocket::ConnectionRefusedError ? ECONNREFUSED : EHOSTUNREACH);
        });
        Probe->connectToHost(QHostAddress(Address), Settings.Port);
        Limit_Timer.start(Limit_Ms);
        return;
    }
    Link = new Broker_Link(this);
    // The link's signals drive the rest of the test; Drop disconnects them all before aborting the
    // link.
    connect(Link, &Broker_Link::Tcp_Connected, this, &Connection_Test::On_Tcp_Connected);
    connect(Link, &Broker_Link::Tcp_Failed, this, &Connection_Test::On_Tcp_Failed);
    connect(Link, &Broker_Link::Activity, this, &Connection_Test::On_Activity);
    connect(Link, &Broker_Link::Connack, this, &Connection_Test::On_Connack);
    connect(Link, &Broker_Link::Lost, this, &Connection_Test::On_Lost);
    connect(Link, &Broker_Link::Closed, this, &Connection_Test::On_Closed);
    QString detail;
    // Without a usable TLS context nothing is sent after the TCP connection: see On_Tcp_Connected.
    if (!Link->Open(Settings, Address, Tls.get(), detail)) {
        // As with the empty client ID, the refusal belongs to CONNECT, so the TCP line is put back
        // to waiting and MQTT fails with the library's detail.
        Results[Current].State = Step_State::Waiting;
        Results[Current].Milliseconds = -1;
        Q_EMIT Step_Changed(Current);
        Begin(Test_Step::Mqtt);
        Fail(Test_Step::Mqtt, Strings[text::Library_Refused].arg(detail));
        Finish();
        return;
    }
    Limit_Timer.start(Limit_Ms);
}

void Connection_Test::On_Tcp_Connected()
{
    // Shared by the probe and the link; the limit is restarted for whichever step begins next.
    Limit_Timer.stop();
    Pass(Test_Step::Tcp, Address);
    if (Settings.Tls) {
        Begin(Test_Step::Tls);
        // Reached only through the probe, since the link is opened only when a context exists or
        // TLS is off.
        if (!Tls) {
            Fail(Test_Step::Tls, Tls_Unusable);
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
    Fail(Test_Step::Tcp, Tcp_Failure_Reason(Strings, Facts(), error_number));
    Finish();
}

void Connection_Test::On_Activity()
{
    // Only the TLS step watches activity, and only when there is a context whose handshake can be
    // observed.
    if (!Running || Current < 0 || Results[Current].Step != Test_Step::Tls || !Tls)
        return;
    // The step passes on the first activity after the handshake completes; until then the time
    // limit keeps running.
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
    // A CONNACK can arrive before any activity has reported the handshake; receiving it proves the
    // handshake succeeded, so TLS passes first and MQTT begins.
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
    QString accepted = Strings[text::Mqtt_Accepted];
    // When the library raised the configured keep-alive, the accepted line says so and names the
    // shortest value the library uses.
    if (Library_Keep_Alive(Settings.Keep_Alive) != Settings.Keep_Alive)
        accepted += QStringLiteral(" ") + Strings[text::Keep_Alive_Raised].arg(Shortest_Library_Keep_Alive);
    Pass(Test_Step::Mqtt, accepted);
    // A clean DISCONNECT is its own step: On_Closed passes it, and the time limit fails it if the
    // close never comes.
    Begin(Test_Step::Disconnect);
    Limit_Timer.start(Limit_Ms);
    Link->Disconnect();
}

void Connection_Test::On_Closed()
{
    if (!Running)
        return;
    Limit_Timer.stop();
    // A close during Disconnect is the expected end; at any other step, the broker closed the
    // connection before that step could finish.
    if (Current >= 0 && Results[Current].Step == Test_Step::Disconnect)
        Pass(Test_Step::Disconnect, Strings[text::Disconnected]);
    else if (Current >= 0)
        Fail(Results[Current].Step, Strings[text::Closed_By_Broker].arg(Strings[text::Not_Reached]));
    Finish();
}

void Connection_Test::On_Lost(int library_error, int error_number)
{
    if (!Running || Current < 0)
        return;
    Limit_Timer.stop();
    // Loss_Reason can place the failure on an earlier step than the current one, such as a refused
    // client certificate that only shows after the handshake.
    const Step_Failure failure = Loss_Reason(Strings, Facts(), Results[Current].Step, library_error, error_number);
    if (failure.Step != Results[Current].Step) {
        // The loss belongs to an earlier step (a client certificate refused after the handshake).
        Results[Current].State = Step_State::Waiting;
        Results[Current].Milliseconds = -1;
        Q_EMIT Step_Changed(Current);
        const int earlier = Index_Of(failure.Step);
        Current = earlier;
        Results[earlier].State = Step_State::Failed;
        Results[earlier].Reason = failure.Reason;
        Q_EMIT Step_Changed(earlier);
    } else {
        Fail(failure.Step, failure.Reason);
    }
    Finish();
}

void Connection_Test::On_Time_Limit()
{
    if (!Running || Current < 0)
        return;
    const Test_Step step = Results[Current].Step;
    // The lookup is aborted here so that its answer cannot arrive after the step has already
    // failed.
    if (step == Test_Step::Resolve && Lookup_Id >= 0) {
        QHostInfo::abortHostLookup(Lookup_Id);
        Lookup_Id = -1;
    }
    Fail(step, Time_Limit_Reason(Strings, Facts(), step));
    Finish();
}

void Connection_Test::Stop()
{
    if (!Running)
        return;
    // Only a running step is marked stopped; if no step is running, the test just finishes.
    if (Current >= 0 && Results[Current].State == Step_State::Running)
        Fail(Results[Current].Step, Strings[text::Stopped]);
    Finish();
}

int Connection_Test::Index_Of(Test_Step step) const
{
    // Returns -1 for a step that is not in this run's list.
    for (int i = 0; i < Results.size(); ++i)
        if (Results[i].Step == step)
            return i;
    return -1;
}

void Connection_Test::Begin(Test_Step step)
{
    // The clock restarts for each step, and a running step shows 0 ms until it ends.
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
    // The clock is invalid only if no step has begun in this object's life; then the time is 0.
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
    // Dropped first, so nothing from the network can change the lines while they are closed off.
    Drop();
    for (int i = 0; i < Results.size(); ++i) {
        // Lines never reached stay waiting but get a reason, so each line tells what happened.
        if (Results[i].State == Step_State::Waiting) {
            Results[i].Reason = Strings[text::Not_Reached];
            Q_EMIT Step_Changed(i);
        }
    }
    Q_EMIT Finished(Accepted);
}

void Connection_Test::Drop()
{
    // Cleared first, so any signal raised while tearing down is ignored by the handlers.
    Running = false;
    Limit_Timer.stop();
    if (Lookup_Id >= 0) {
        QHostInfo::abortHostLookup(Lookup_Id);
        Lookup_Id = -1;
    }
    if (Probe) {
        // Signals are disconnected before abort, so the abort's own error and close signals never
        // reach the test; deleteLater rather than delete, since Drop may be running inside one of
        // their signals.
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
    // The link, opened with a pointer to this context, is aborted above before the context is
    // released.
    Tls.reset();
    Tls_Unusable.clear();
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
    // The time is shown only for running, passed and failed lines, so a typical line reads "✔
    // title — 3 ms — reason".
    if (r.Milliseconds >= 0 && r.State != Step_State::Waiting && r.State != Step_State::Skipped)
        line += QStringLiteral(" — ") + Strings[text::Milliseconds].arg(r.Milliseconds);
    if (!r.Reason.isEmpty())
        line += QStringLiteral(" — ") + r.Reason;
    return line;
}

QString Connection_Test::Summary() const
{
    if (Accepted)
        return Strings[text::Test_Connected];
    // Refused separates parameters the compile rejected, where nothing was sent, from a broker
    // that was tried and not reached.
    return Strings[Refused ? text::Test_Not_Tried : text::Test_Not_Connected];
}

} // namespace kt
