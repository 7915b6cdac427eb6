// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include "certificates/tls_context.h"

namespace kt {

struct Par_Gen_Values;

// What the device sends to its broker, converted from the parameter values the way the compiler
// stores them in the MQTT data area: the port and the keep-alive keep their low 16 bits, a port
// that is not a number is 1883, a keep-alive that is not one is 0. Texts travel as UTF-8. The TLS
// material (the authentication switches, the PEM texts, the key password) is the TLS context's own
// Tls_Material, which the settings hand to it as they are.
struct Broker_Settings final : Tls_Material {
    QString Host; // as typed: a name or a numeric address
    quint16 Port = 1883;
    QByteArray Client_ID;
    quint16 Keep_Alive = 0; // seconds, 0 switches it off
    bool Clean_Session = false;
    bool Will = false;
    QByteArray Will_Topic;
    QByteArray Will_Message;
    bool Will_Retained = false;
    int Will_QoS = 0;
    QByteArray Username;
    QByteArray Password;
    bool Tls = false;
};

Broker_Settings Broker_Settings_From(const Par_Gen_Values& values);

// The host as the link uses it: blanks at either end removed (the device's resolver ignores them
// too); a numeric address stays numeric.
QString Broker_Host(const Broker_Settings& settings);

// Whether the host is a numeric IPv4 or IPv6 address, which needs no name resolution.
bool Is_Numeric_Address(const QString& host);

} // namespace kt
