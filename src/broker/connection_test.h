// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class QTcpSocket;

#include "broker/broker_settings.h"

namespace kt {

class Broker_Link;
class String_Table;
class Tls_Context;

enum class Test_Step { Resolve, Tcp, Tls, Mqtt, Disconnect };
enum class Step_State { Waiting, Running, Passed, Failed, Skipped };

// One line of the test: what is tried, how it ended, its time and the reason in plain words.
struct Step_Result final {
    Test_Step Step = Test_Step::Resolve;
    Step_State State = Step_State::Waiting;
    qint64 Milliseconds = -1; // -1 while waiting
    QString Title;
    QString Reason;
};

// Tries the broker with exactly the values the device will use: name resolution (skipped for a
// numeric address), TCP connection, TLS handshake when TLS is on, MQTT CONNECT and a clean
// DISCONNECT. Runs in the event loop; every step has a time limit. Passwords never appear in a
// reason.
class Connection_Test final : public QObject {
    Q_OBJECT
  public:
    static constexpr int Default_Time_Limit_Ms = 5000;

    explicit Connection_Test(const String_Table& strings, QObject* parent = nullptr);
    ~Connection_Test() override;

    // Time limit of each step; tests shorten it.
    void Set_Time_Limit(int milliseconds) { Limit_Ms = milliseconds; }
    int Time_Limit() const { return Limit_Ms; }

    // Starts a test; one that is running is dropped first, without Finished.
    void Start(const Broker_Settings& settings);
    // Ends the running test at once: its current step fails as stopped; Finished follows.
    void Stop();
    bool Is_Running() const { return Running; }
    // Whether the broker accepted the CONNECT.
    bool Connected() const { return Accepted; }
    const QList<Step_Result>& Steps() const { return Results; }
    // "✔ TCP connection to port 1883 of 127.0.0.1 — 3 ms — ..." as one line per step.
    QString Step_Line(int index) const;

  Q_SIGNALS:
    void Step_Changed(int index);
    void Finished(bool connected);

  private:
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
    QString Tls_Reason() const;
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
    QString Tls_Setup_Reason;
    Broker_Link* Link = nullptr;
    QTcpSocket* Probe = nullptr; // the TCP step alone, when the TLS context could not be built
    bool Running = false;
    bool Accepted = false;
};

// The reason for a CONNACK return code other than 0.
QString Connack_Reason(const String_Table& strings, int return_code);

} // namespace kt
