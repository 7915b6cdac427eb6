// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <functional>

#include "platform/clock.h"
#include "platform/echo_client.h"

namespace kt {

// Length of the reachability check: attempts go on while at most this much time has passed.
constexpr qint64 Ping_Check_Ms = 5000;
// Pause after every attempt, with the pending window events processed.
constexpr int Ping_Pause_Ms = 10;
// Replies that confirm a device.
constexpr int Ping_Replies_Needed = 2;

struct Ping_Outcome final {
    bool reachable = false;
    // Outcome of the last finished attempt: 0 none finished, 1 a reply with data, 2 no reply.
    int ping_res = 0;
    int attempts = 0;                                          // echo requests made
    int replies = 0;                                           // of which answered
    Echo_Result::Status error = Echo_Result::Status::Answered; // Unresolvable or Failed when the check broke off
    QString error_text;
};

// The reachability check of a device address: echo requests until two replies came back or about
// 5 s have passed; the address counts as reachable exactly when the last attempt got a reply. An
// error of the echo client ends the check with false and keeps ping_res of the last finished
// attempt. idle is called after every attempt and while waiting, so windows keep painting. An
// address that cannot be a device's (Is_Device_Address) ends the check at once as an address
// error, without a request.
Ping_Outcome Send_Ping(const QString& host, Echo_Client& echo, Clock& clock, const std::function<void()>& idle = {});

// What the update dialog tells the user after a check.
enum class Ping_Verdict {
    Reachable,     // go on with the update
    Not_Found,     // warning: device not found
    Address_Error, // error: check the address
    System_Error,  // error: the check itself could not be made (error_text says why)
};
Ping_Verdict Judge_Ping(const Ping_Outcome& outcome);

} // namespace kt
