// SPDX-License-Identifier: MIT
#include "update/reachability.h"
#include "text/string_table.h"
#include "text/text_ids.h"

namespace kt {

// Attempts go on while replies stay below Ping_Replies_Needed and no more than Ping_Check_Ms has
// passed since t0. The body always runs once. Only the last attempt decides reachable: reply,
// reply stops with true, but no reply, reply, no reply until time runs out gives false.
Ping_Outcome Send_Ping(const QString& host, Echo_Client& echo, Clock& clock, const std::function<void()>& idle)
{
    Ping_Outcome out;
    // An address that cannot be a device's is refused before any request goes out.
    if (const auto octets = Parse_Numeric_IPv4(host); octets && !Is_Device_Address(*octets)) {
        // ping_res stays 0, so Judge_Ping gives Address_Error.
        out.error = Echo_Result::Status::Unresolvable;
        out.error_text = Current_Text(text::Echo_Not_Device_Address).arg(host);
        return out;
    }
    const qint64 t0 = clock.Now_Ms();
    const QByteArray data = Make_Echo_Payload(host);
    do {
        const Echo_Result r = echo.Echo(host, data, Echo_Timeout_Ms, idle);
        ++out.attempts;
        // These statuses end the check at once; ping_res keeps the value of the previous attempt,
        // 0 on the first.
        if (r.status == Echo_Result::Status::Unresolvable || r.status == Echo_Result::Status::Failed) {
            out.error = r.status;
            out.error_text = r.error;
            out.reachable = false;
            return out;
        }
        // An answer carrying zero bytes counts as no reply.
        out.ping_res = r.status == Echo_Result::Status::Answered && r.bytes > 0 ? 1 : 2;
        // The reply has already been handled when Echo returns: one pause, with the window events.
        clock.Sleep_Ms(Ping_Pause_Ms);
        if (idle)
            idle();
        if (out.ping_res == 1)
            ++out.replies;
        // Replies add up across attempts and need not be consecutive.
        if (out.replies >= Ping_Replies_Needed)
            break;
    } while (clock.Now_Ms() - t0 <= Ping_Check_Ms);
    out.reachable = out.ping_res == 1;
    return out;
}

// Failed wins over ping_res. Unresolvable after a silent attempt (ping_res 2) reads as Not_Found;
// otherwise it reads as Address_Error.
Ping_Verdict Judge_Ping(const Ping_Outcome& outcome)
{
    if (outcome.reachable)
        return Ping_Verdict::Reachable;
    if (outcome.error == Echo_Result::Status::Failed)
        return Ping_Verdict::System_Error;
    if (outcome.ping_res == 2)
        return Ping_Verdict::Not_Found;
    return Ping_Verdict::Address_Error;
}

} // namespace kt
