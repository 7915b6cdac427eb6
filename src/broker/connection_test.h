// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

class QTcpSocket;

#include "broker/broker_reasons.h"
#include "broker/broker_settings.h"

namespace kt {

class Broker_Link;
class Loaded_Configuration;
class String_Table;
struct Par_Gen_Values;
class Tls_Context;

enum class Step_State { Waiting, Running, Passed, Failed, Skipped };

// One line of the test: what is tried, how it ended, its time and the reason in plain words.
struct Step_Result final {
    Test_Step Step = Test_Step::Resolve;
    Step_State State = Step_State::Waiting;
    qint64 Milliseconds = -1; // -1 while waiting
    QString Title;
    QString Reason;
};

// The parameter values a configuration gives its broker, from both documents read once through the
// one model (an absent parameter document gives a new configuration's). Empty when they can be
// used; otherwise the one line that refuses them: either document refused by the storage layer, or
// a parameter document that is not a document.
QString Broker_Parameters(const Loaded_Configuration& configuration, Par_Gen_Values& values);

// Whether the device can take these parameters, by the compiler's own build: the parameter
// document the values make, with the saved topic document (nullopt: none; one whose rows the
// compile refuses is left out, as that is no fault of the parameters). Empty when the compile takes
// them, else its message.
QString Device_Refusal(const String_Table& strings, const Par_Gen_Values& values,
                       const std::optional<QByteArray>& topics);

// Tries the broker with exactly the values the device will use: the compile's check of the
// parameters (when started with them), name resolution (skipped for a numeric address), TCP
// connection, TLS handshake when TLS is on, MQTT CONNECT and a clean DISCONNECT. Runs in the event
// loop; every step has a time limit. Passwords never appear in a reason.
class Connection_Test final : public QObject {
    Q_OBJECT
  public:
    static constexpr int Default_Time_Limit_Ms = 5000;

    explicit Connection_Test(const String_Table& strings, QObject* parent = nullptr);
    ~Connection_Test() override;

    // Time limit of each step; tests shorten it.
    void Set_Time_Limit(int milliseconds) { Limit_Ms = milliseconds; }
    int Time_Limit() const { return Limit_Ms; }

    // Starts a test; one that is running is dropped first, without Finished. With the parameter
    // values, the compile's check comes first, and a refusal ends the test before anything is sent.
    void Start(const Par_Gen_Values& values, const std::optional<QByteArray>& topics);
    // The connection alone, with the settings as given.
    void Start(const Broker_Settings& settings);
    // Ends the running test at once: its current step fails as stopped; Finished follows.
    void Stop();
    bool Is_Running() const { return Running; }
    // Whether the broker accepted the CONNECT.
    bool Connected() const { return Accepted; }
    const QList<Step_Result>& Steps() const { return Results; }
    // "✔ TCP connection to port 1883 of 127.0.0.1 — 3 ms — ..." as one line per step.
    QString Step_Line(int index) const;
    // The line below the steps: connected, not connected, or not tried (the compile refuses).
    QString Summary() const;

  Q_SIGNALS:
    void Step_Changed(int index);
    void Finished(bool connected);

  private:
    void Run(const Broker_Settings& settings, const Par_Gen_Values* values, const std::optional<QByteArray>& topics);
    void Build_Tls();
    Link_Facts Facts() const;
    int Index_Of(Test_Step step) const;
    void Begin(Test_Step step);
    void Pass(Test_Step step, const QString& reason);
    void Fail(Test_Step step, const QString& reason);
    void Skip(Test_Step step, const QString& reason);
    void Finish();
    void Drop();
    void Connect_Tcp();
    void On_Resolved(const QString& address, const QString& error);
    void On_Tcp_Connected();
    void On_Tcp_Failed(int error_number);
    void On_Activity();
    void On_Connack(int return_code);
    void On_Lost(int library_error, int error_number);
    void On_Closed();
    void On_Time_Limit();
    QString Seconds() const;

    const String_Table& Strings;
    int Limit_Ms = Default_Time_Limit_Ms;
    Broker_Settings Settings;
    QString Host;
    QString Address;
    QList<Step_Result> Results;
    int Current = -1;
    QElapsedTimer Step_Clock;
    QTimer Limit_Timer;
    int Lookup_Id = -1;
    std::unique_ptr<Tls_Context> Tls;
    QString Tls_Unusable; // why the TLS context could not be built
    Broker_Link* Link = nullptr;
    QTcpSocket* Probe = nullptr; // the TCP step alone, when the TLS context could not be built
    bool Running = false;
    bool Accepted = false;
    bool Refused = false; // the compile refused the parameters
};

} // namespace kt
