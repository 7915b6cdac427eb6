// SPDX-License-Identifier: MIT
// The echo client on Linux: the unprivileged ping socket, or a raw ICMP socket where that is refused.
#include "platform/echo_client.h"

#include <QRandomGenerator>

#include <chrono>
#include <cstring>
#include <vector>

#ifdef __linux__
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include "storage/os_error.h"
#include "text/string_table.h"
#include "text/text_ids.h"

namespace kt {

#ifdef __linux__

namespace {

// ICMP message types from the ICMP standard; the reply type is also the bit left clear in the raw
// socket's filter.
constexpr unsigned char Icmp_Echo_Request = 8;
constexpr unsigned char Icmp_Echo_Reply = 0;
constexpr int Icmp_Filter_Option = 1; // ICMP_FILTER of SOL_RAW sockets
// With an idle callback, each wait is cut into slices of this length, so the callback runs about
// every 10 ms while no reply arrives.
constexpr int Idle_Period_Ms = 10;

// Closes the descriptor on every return path of Echo, and only when it is not negative. Copying is
// deleted so that the descriptor is closed only once.
class Socket_Guard final {
  public:
    explicit Socket_Guard(int fd) : Fd(fd) {}
    ~Socket_Guard()
    {
        if (Fd >= 0)
            ::close(Fd);
    }
    Socket_Guard(const Socket_Guard&) = delete;
    Socket_Guard& operator=(const Socket_Guard&) = delete;
    int Get() const { return Fd; }

  private:
    int Fd;
};

QString Errno_Text(int error)
{
    return Os_Error_Text(error);
}

// Whether an ICMP message (without IP header) is the reply to our request.
bool Is_Our_Reply(const unsigned char* icmp, std::size_t size, std::uint16_t id, const QByteArray& data)
{
    // An echo reply has type 0, code 0 and at least the 8-byte header; anything shorter or of
    // another kind is not ours.
    if (size < 8 || icmp[0] != Icmp_Echo_Reply || icmp[1] != 0)
        return false;
    // The identifier and sequence are big-endian 16-bit fields at bytes 4–5 and 6–7; bytes 0x12
    // 0x34 give 0x1234. Requests go out with sequence 0, so only sequence 0 matches.
    const auto reply_id = static_cast<std::uint16_t>(icmp[4] << 8 | icmp[5]);
    const auto reply_seq = static_cast<std::uint16_t>(icmp[6] << 8 | icmp[7]);
    if (reply_id != id || reply_seq != 0)
        return false;
    // The payload must equal our data in length and in every byte, so a reply to another request
    // that has the same identifier but other data is skipped.
    return size - 8 == static_cast<std::size_t>(data.size()) && std::memcmp(icmp + 8, data.constData(), size - 8) == 0;
}

} // namespace

Echo_Result Icmp_Echo_Client::Echo(const QString& host, const QByteArray& data, int timeout_ms,
                                   const std::function<void()>& idle)
{
    using Status = Echo_Result::Status;
    // Echo_Target yields either four IPv4 octets or a finished result that says why the host
    // cannot be used; that result is returned unchanged.
    const auto address = Echo_Target(host);
    if (const auto* refused = std::get_if<Echo_Result>(&address))
        return *refused;
    const auto* octets = &std::get<std::array<std::uint8_t, 4>>(address);

    // Last is set before each attempt, so it names the socket kind this call used, and it is None
    // when both sockets are refused.
    Last = Socket_Kind::Ping;
    // The ICMP datagram socket is tried first; if it is refused, a raw ICMP socket is tried, and
    // if that fails too, both errors are reported together.
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) {
        const int ping_error = errno;
        Last = Socket_Kind::Raw;
        fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd < 0) {
            const int raw_error = errno;
            Last = Socket_Kind::None;
            return {Status::Failed, 0,
                    Current_Text(text::Echo_Not_Permitted).arg(Errno_Text(ping_error), Errno_Text(raw_error))};
        }
    }
    const Socket_Guard guard(fd);
    const bool raw = Last == Socket_Kind::Raw;

    std::uint16_t id = 0;
    if (raw) {
        // Only echo replies reach the socket; everything else the host sees is filtered out.
        const std::uint32_t filter = ~(1u << Icmp_Echo_Reply);
        ::setsockopt(fd, SOL_RAW, Icmp_Filter_Option, &filter, sizeof filter);
        // On a raw socket the identifier is ours to choose: a random value from 1 to 65535. On the
        // ping socket it stays 0 in the packet and is read back after sending.
        id = static_cast<std::uint16_t>(QRandomGenerator::global()->bounded(1u, 65536u));
    }

    // The vector starts zero-filled, so code, checksum and sequence are 0. The checksum is
    // computed with its own field still zero, then stored big-endian.
    std::vector<unsigned char> packet(8 + static_cast<std::size_t>(data.size()));
    packet[0] = Icmp_Echo_Request;
    packet[4] = static_cast<unsigned char>(id >> 8);
    packet[5] = static_cast<unsigned char>(id & 0xFF);
    std::memcpy(packet.data() + 8, data.constData(), static_cast<std::size_t>(data.size()));
    const std::uint16_t sum = Icmp_Checksum(packet.data(), packet.size());
    packet[2] = static_cast<unsigned char>(sum >> 8);
    packet[3] = static_cast<unsigned char>(sum & 0xFF);

    sockaddr_in target{};
    target.sin_family = AF_INET;
    std::memcpy(&target.sin_addr, octets->data(), 4);

    const auto start = std::chrono::steady_clock::now();
    // One deadline covers the whole call, including time spent draining unrelated datagrams and
    // running idle.
    const auto deadline = start + std::chrono::milliseconds(timeout_ms);

    // A request that cannot be sent (no route, unreachable) counts as no reply; we still wait out the
    // time-out so that a caller's loop does not turn into a burst of requests.
    const bool sent = ::sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&target),
                               sizeof target) == static_cast<ssize_t>(packet.size());
    if (sent && !raw) {
        // The kernel chose the identifier of the ping socket: it is the socket's local port.
        sockaddr_in local{};
        socklen_t len = sizeof local;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0)
            id = ntohs(local.sin_port);
    }

    // 65536 bytes hold any IPv4 datagram, including the IP header that a raw socket also delivers.
    std::vector<unsigned char> buffer(65536);
    for (;;) {
        const auto remaining = deadline - std::chrono::steady_clock::now();
        if (remaining <= std::chrono::nanoseconds::zero())
            return {Status::Timed_Out, 0, {}};
        // Round up: rounding down would end the wait early and start the next request too soon.
        const auto remaining_ms = std::chrono::ceil<std::chrono::milliseconds>(remaining).count();
        // With idle, each poll waits at most 10 ms; without idle, it waits the whole remaining
        // time. For example, 37.2 ms left rounds up to 38, and min(38, 10) gives 10.
        const int wait_ms = static_cast<int>(std::min<long long>(remaining_ms, idle ? Idle_Period_Ms : remaining_ms));
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, wait_ms);
        // EINTR falls through, and the loop recomputes the remaining time.
        if (ready < 0 && errno != EINTR)
            return {Status::Failed, 0, Current_Text(text::Echo_Wait_Failed).arg(Errno_Text(errno))};
        if (ready > 0) {
            // Reads every queued datagram; MSG_DONTWAIT makes recvfrom fail once the queue is
            // empty, which returns control to poll.
            for (;;) {
                sockaddr_in from{};
                socklen_t from_len = sizeof from;
                const ssize_t n = ::recvfrom(fd, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                             reinterpret_cast<sockaddr*>(&from), &from_len);
                if (n < 0)
                    break;
                // When the send failed, nothing can answer, so each datagram is read and dropped;
                // datagrams from other hosts are dropped too.
                if (!sent || std::memcmp(&from.sin_addr, &target.sin_addr, 4) != 0)
                    continue;
                std::size_t offset = 0;
                if (raw) {
                    if (n < 1)
                        continue;
                    // The low nibble of the first IPv4 byte is the header length in 32-bit words:
                    // 0x45 gives 5 × 4 = 20 bytes.
                    offset = static_cast<std::size_t>(buffer[0] & 15) * 4; // skip the IP header
                }
                if (static_cast<std::size_t>(n) <= offset)
                    continue;
                const std::size_t size = static_cast<std::size_t>(n) - offset;
                if (Is_Our_Reply(buffer.data() + offset, size, id, data))
                    return {Status::Answered, static_cast<int>(size), {}};
            }
        } else if (idle) {
            // idle runs only after a poll that returned no datagram, whether it timed out or was
            // interrupted.
            idle();
        }
    }
}

#else

// The host is still checked here, so a bad host gives the same answer as on Linux; any valid host
// fails as unavailable.
Echo_Result Icmp_Echo_Client::Echo(const QString& host, const QByteArray&, int, const std::function<void()>&)
{
    const auto target = Echo_Target(host);
    if (const auto* refused = std::get_if<Echo_Result>(&target))
        return *refused;
    return {Echo_Result::Status::Failed, 0, Current_Text(text::Echo_Unavailable_Here)};
}

#endif

} // namespace kt
