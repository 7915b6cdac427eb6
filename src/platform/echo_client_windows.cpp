// SPDX-License-Identifier: MIT
// The echo client on Windows: the system's ICMP service (IcmpSendEcho2) sends the request and
// collects the reply, so neither a raw socket nor administrator rights are needed.
#include "platform/echo_client.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

// clang-format off
#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>
#include <icmpapi.h>
// clang-format on

#include "storage/os_error.h"
#include "text/string_table.h"
#include "text/text_ids.h"

namespace kt {

namespace {

constexpr int Idle_Period_Ms = 10;
// How long past the time-out the system may take to end a request it was given the same time-out
// for, before the request's memory is given up for lost rather than freed under it.
constexpr DWORD Completion_Grace_Ms = 2000;

// One request in flight: the system writes the reply into Buffer and signals Done, both of which
// must outlive the request.
struct Request final {
    HANDLE Done = nullptr;
    DWORD Size = 0;
    std::unique_ptr<unsigned char[]> Buffer;
};

void Close_Request(HANDLE icmp, Request* request, bool completed)
{
    // A request the system never ended may still write into its buffer: all of it is left to it.
    if (!completed)
        return;
    CloseHandle(request->Done);
    delete request;
    IcmpCloseHandle(icmp);
}

} // namespace

Echo_Result Icmp_Echo_Client::Echo(const QString& host, const QByteArray& data, int timeout_ms,
                                   const std::function<void()>& idle)
{
    using Status = Echo_Result::Status;
    const auto target = Echo_Target(host);
    if (const auto* refused = std::get_if<Echo_Result>(&target))
        return *refused;
    const auto& octets = std::get<std::array<std::uint8_t, 4>>(target);
    Last = Socket_Kind::None;

    const HANDLE icmp = IcmpCreateFile();
    if (icmp == INVALID_HANDLE_VALUE)
        return {Status::Failed, 0, Current_Text(text::Echo_Unavailable).arg(Windows_Error_Text(GetLastError()))};

    auto* request = new Request;
    request->Done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (request->Done == nullptr) {
        const DWORD error = GetLastError();
        delete request;
        IcmpCloseHandle(icmp);
        return {Status::Failed, 0, Current_Text(text::Echo_Unavailable).arg(Windows_Error_Text(error))};
    }
    // Room for one reply with our data, an ICMP error message and the system's status block.
    request->Size = static_cast<DWORD>(sizeof(ICMP_ECHO_REPLY) + static_cast<std::size_t>(data.size()) + 8 + 64);
    request->Buffer = std::make_unique<unsigned char[]>(request->Size);

    IPAddr address = 0;
    std::memcpy(&address, octets.data(), 4); // already in network order
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::milliseconds(timeout_ms);
    std::vector<char> request_data(data.constBegin(), data.constEnd());
    const DWORD immediate = IcmpSendEcho2(icmp, request->Done, nullptr, nullptr, address, request_data.data(),
                                          static_cast<WORD>(request_data.size()), nullptr, request->Buffer.get(),
                                          request->Size, static_cast<DWORD>(std::max(timeout_ms, 1)));
    // Whether the reply the buffer holds is the answer to our request, with our data.
    const auto our_reply = [&](DWORD replies) {
        const auto* reply = reinterpret_cast<const ICMP_ECHO_REPLY*>(request->Buffer.get());
        return replies > 0 && reply->Status == IP_SUCCESS && reply->Address == address &&
               reply->DataSize == static_cast<USHORT>(data.size()) && reply->Data != nullptr &&
               std::memcmp(reply->Data, data.constData(), static_cast<std::size_t>(data.size())) == 0;
    };
    // The size of the reply's ICMP message, header included, as on Linux.
    const Echo_Result answered{Status::Answered, static_cast<int>(data.size()) + 8, {}};
    // A request the system answered at once is read at once. One it refused to send counts as no
    // reply; as on Linux, the time-out is still waited out so that a caller's loop does not turn
    // into a burst of requests.
    bool pending = immediate == 0 && GetLastError() == ERROR_IO_PENDING;
    bool completed = !pending;
    Echo_Result result{Status::Timed_Out, 0, {}};
    if (immediate != 0 && our_reply(immediate)) {
        Close_Request(icmp, request, true);
        return answered;
    }

    for (;;) {
        const auto remaining = deadline - std::chrono::steady_clock::now();
        if (remaining <= std::chrono::nanoseconds::zero())
            break;
        const auto remaining_ms = std::chrono::ceil<std::chrono::milliseconds>(remaining).count();
        const DWORD wait_ms =
            static_cast<DWORD>(std::min<long long>(remaining_ms, idle ? Idle_Period_Ms : remaining_ms));
        if (pending && WaitForSingleObject(request->Done, wait_ms) == WAIT_OBJECT_0) {
            pending = false;
            completed = true;
            if (our_reply(IcmpParseReplies(request->Buffer.get(), request->Size))) {
                result = answered;
                break;
            }
            continue;
        }
        if (!pending)
            Sleep(wait_ms);
        if (idle)
            idle();
    }
    if (pending)
        completed = WaitForSingleObject(request->Done, Completion_Grace_Ms) == WAIT_OBJECT_0;
    Close_Request(icmp, request, completed);
    return result;
}

} // namespace kt
