// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>

namespace kt {

struct Broker_Settings;
class String_Table;
class Tls_Context;
enum class Tls_Setup_Error;

// The stages of one connection to the broker, in order. The connection test shows one line for
// each; the live monitor goes through the same ones on every attempt.
enum class Test_Step { Parameters, Resolve, Tcp, Tls, Mqtt, Disconnect };

// What the reasons of one connection attempt name: the host as typed, the address in use, the
// port and the time limit of a stage in seconds.
struct Link_Facts final {
    const Broker_Settings& Settings;
    QString Host;
    QString Address;
    QString Seconds;
    const Tls_Context* Tls = nullptr; // the context of this attempt, when TLS is on and it was built
};

// A stage and why it failed there.
struct Step_Failure final {
    Test_Step Step = Test_Step::Tcp;
    QString Reason;
};

// The one mapping from what the MQTT library, the sockets and OpenSSL report to plain words, shared
// by the connection test (parameter editor, kt40518-cli test-broker) and the live monitor (its
// window, kt40518-cli monitor), so that both name every failure alike.

// The host as the lines name it: an empty one is named as missing, never as a blank.
QString Host_In_Lines(const String_Table& strings, const QString& host);
// The PEM texts of the settings cannot make a TLS context.
QString Tls_Setup_Reason(const String_Table& strings, Tls_Setup_Error error, const QString& detail);
// The TCP connection failed with this errno.
QString Tcp_Failure_Reason(const String_Table& strings, const Link_Facts& facts, int error_number);
// The handshake ended without success: what the broker's chain, its alert or its silence says.
QString Tls_Handshake_Reason(const String_Table& strings, const Link_Facts& facts);
// The connection ended without our asking while at the given stage: the stage it belongs to (a
// refused client certificate belongs to the handshake even when the refusal arrives later) and why.
Step_Failure Loss_Reason(const String_Table& strings, const Link_Facts& facts, Test_Step current, int library_error,
                         int error_number);
// The stage's time limit ran out.
QString Time_Limit_Reason(const String_Table& strings, const Link_Facts& facts, Test_Step step);
// The broker answered CONNECT with a return code other than 0.
QString Connack_Reason(const String_Table& strings, int return_code);

} // namespace kt
