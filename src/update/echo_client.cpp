// SPDX-License-Identifier: MIT
#include "update/echo_client.h"

#include <QRandomGenerator>
#include <QStringList>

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

namespace kt {

std::optional<std::array<std::uint8_t, 4>> Parse_Numeric_IPv4(const QString& host)
{
    const QStringList parts = host.split(u'.');
    if (parts.size() != 4)
        return std::nullopt;
    std::array<std::uint8_t, 4> octets{};
    for (int k = 0; k < 4; ++k) {
        const QString& part = parts[k];
        if (part.isEmpty() || part.size() > 3)
            return std::nullopt;
        int value = 0;
        for (const QChar c : part) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
            // At most three digits reach this line, so value stays below 1000 and cannot overflow
            // before the range check.
            value = value * 10 + (c.unicode() - u'0');
        }
        if (value > 255)
            return std::nullopt;
        octets[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(value);
    }
    return octets;
}

// The result is always exactly Echo_Payload_Size bytes: the host's UTF-8 bytes, cut to that
// length, then padded with zero bytes up to it.
QByteArray Make_Echo_Payload(const QString& host)
{
    QByteArray data = host.toUtf8().left(Echo_Payload_Size);
    data.append(Echo_Payload_Size - data.size(), '\0');
    return data;
}

// Forms the Internet checksum. It adds big-endian 16-bit words, takes an odd trailing byte as the
// high byte of a zero-padded word, folds the carries back in and returns the ones' complement. For
// example, the bytes 08 00 00 00 sum to 0x0800 and give 0xF7FF. The caller must pass the packet
// with its checksum field still zero.
std::uint16_t Icmp_Checksum(const unsigned char* bytes, std::size_t size)
{
    std::uint32_t sum = 0;
    std::size_t i = 0;
    for (; i + 1 < size; i += 2)
        sum += static_cast<std::uint32_t>(bytes[i] << 8 | bytes[i + 1]);
    if (i < size)
        sum += static_cast<std::uint32_t>(bytes[i] << 8);
    // One fold can make a new carry, so it repeats: 0x1FFFF folds to 0x10000 and then to 0x1.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum & 0xFFFF);
}

bool Is_Device_Address(const std::array<std::uint8_t, 4>& octets)
{
    const bool this_network = octets[0] == 0;
    const bool broadcast = octets == std::array<std::uint8_t, 4>{255, 255, 255, 255};
    const bool multicast = octets[0] >= 224 && octets[0] <= 239;
    return !this_network && !broadcast && !multicast;
}

#ifdef __linux__

namespace {

constexpr unsigned char Icmp_Echo_Request = 8;
constexpr unsigned char Icmp_Echo_Reply = 0;
constexpr int Icmp_Filter_Option = 1; // ICMP_FILTER of SOL_RAW sockets
// Longest single poll while an idle callback is given, so that the callback runs about every 10 ms
// during the wait.
constexpr int Idle_Period_Ms = 10;

// Closes the descriptor on every return path of Echo after the socket is opened; copying is
// deleted so the descriptor is closed exactly once.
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
    // An echo reply has type 0 and code 0 and a header of 8 bytes; anything shorter or of another
    // type is not ours.
    if (size < 8 || icmp[0] != Icmp_Echo_Reply || icmp[1] != 0)
        return false;
    // Identifier (bytes 4–5) and sequence (bytes 6–7) are read big-endian, as Echo writes them;
    // the request leaves the sequence at 0.
    const auto reply_id = static_cast<std::uint16_t>(icmp[4] << 8 | icmp[5]);
    const auto reply_seq = static_cast<std::uint16_t>(icmp[6] << 8 | icmp[7]);
    if (reply_id != id || reply_seq != 0)
        return false;
    // The payload must match in both length and content, so a reply from the same address that
    // carries other data is passed over.
    return size - 8 == static_cast<std::size_t>(data.size()) && std::memcmp(icmp + 8, data.constData(), size - 8) == 0;
}

} // namespace

// Checks the address, then tries an unprivileged ping socket and falls back to a raw socket. It
// sends one request and waits until a matching reply arrives or the deadline passes. Last records
// which kind of socket was used, or None when both were refused. An Answered result carries the
// ICMP size, header included.
Echo_Result Icmp_Echo_Client::Echo(const QString& host, const QByteArray& data, int timeout_ms,
                                   const std::function<void()>& idle)
{
    using Status = Echo_Result::Status;
    const auto octets = Parse_Numeric_IPv4(host);
    if (!octets)
        return {Status::Unresolvable, 0,
                QStringLiteral("\"%1\" cannot be resolved: not a numeric IPv4 address").arg(host)};
    if (!Is_Device_Address(*octets))
        return {Status::Unresolvable, 0, QStringLiteral("%1 cannot be a device's address").arg(host)};

    // Last is set before each attempt, so on return it names the socket that is actually open.
    Last = Socket_Kind::Ping;
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) {
        const int ping_error = errno;
        Last = Socket_Kind::Raw;
        fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd < 0) {
            const int raw_error = errno;
            Last = Socket_Kind::None;
            return {Status::Failed, 0,
                    QStringLiteral("ICMP echo requests are not permitted to this program: the ping socket was refused "
                                   "(%1) and so was the raw socket (%2). Include the user's group in the range of "
                                   "the net.ipv4.ping_group_range setting, or give the program the cap_net_raw "
                                   "capability.")
                        .arg(Errno_Text(ping_error), Errno_Text(raw_error))};
        }
    }
    const Socket_Guard guard(fd);
    // A raw socket delivers the IP header and every echo reply the host gets, so Echo must choose
    // the identifier itself and skip the header. A ping socket delivers ICMP only and puts its own
    // identifier into the request.
    const bool raw = Last == Socket_Kind::Raw;

    std::uint16_t id = 0;
    if (raw) {
        // Only echo replies reach the socket; everything else the host sees is filtered out.
        const std::uint32_t filter = ~(1u << Icmp_Echo_Reply);
        ::setsockopt(fd, SOL_RAW, Icmp_Filter_Option, &filter, sizeof filter);
        // bounded takes an exclusive upper limit, so the identifier lies in 1..65535. On a ping
        // socket the request keeps 0 here, and the value is read back after sending.
        id = static_cast<std::uint16_t>(QRandomGenerator::global()->bounded(1u, 65536u));
    }

    // The vector is zero-initialised, so code (byte 1), checksum (bytes 2–3) and sequence (bytes
    // 6–7) start at 0.
    std::vector<unsigned char> packet(8 + static_cast<std::size_t>(data.size()));
    packet[0] = Icmp_Echo_Request;
    packet[4] = static_cast<unsigned char>(id >> 8);
    packet[5] = static_cast<unsigned char>(id & 0xFF);
    std::memcpy(packet.data() + 8, data.constData(), static_cast<std::size_t>(data.size()));
    // The checksum is computed while bytes 2–3 are still zero and only then written into them.
    const std::uint16_t sum = Icmp_Checksum(packet.data(), packet.size());
    packet[2] = static_cast<unsigned char>(sum >> 8);
    packet[3] = static_cast<unsigned char>(sum & 0xFF);

    sockaddr_in target{};
    target.sin_family = AF_INET;
    std::memcpy(&target.sin_addr, octets->data(), 4);

    const auto start = std::chrono::steady_clock::now();
    // The deadline uses the steady clock, so changes to the wall clock neither shorten nor stretch
    // the wait.
    const auto deadline = start + std::chrono::milliseconds(timeout_ms);

    // A request that cannot be sent (no route, unreachable) counts as no reply; we still wait out the
    // time-out so that a caller's loop does not turn into a burst of requests.
    const bool sent = ::sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&target),
                               sizeof target) == static_cast<ssize_t>(packet.size());
    if (sent && !raw) {
        // The kernel chose the identifier of the ping socket: it is the socket's local port.
        sockaddr_in local{};
        socklen_t len = sizeof local;
        // If getsockname fails, id stays 0 and replies are matched against 0.
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0)
            id = ntohs(local.sin_port);
    }

    // 65536 bytes hold any IPv4 datagram, so a reply is never cut short.
    std::vector<unsigned char> buffer(65536);
    for (;;) {
        const auto remaining = deadline - std::chrono::steady_clock::now();
        if (remaining <= std::chrono::nanoseconds::zero())
            return {Status::Timed_Out, 0, {}};
        // Round up: rounding down would end the wait early and start the next request too soon.
        const auto remaining_ms = std::chrono::ceil<std::chrono::milliseconds>(remaining).count();
        // With an idle callback each poll lasts at most 10 ms; without one it covers the whole
        // remaining time. For example, 2500.3 ms remaining rounds up to 2501, and with a callback
        // the poll waits 10.
        const int wait_ms = static_cast<int>(std::min<long long>(remaining_ms, idle ? Idle_Period_Ms : remaining_ms));
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, wait_ms);
        // EINTR is not an error here: the loop simply works out the remaining time again.
        if (ready < 0 && errno != EINTR)
            return {Status::Failed, 0, QStringLiteral("waiting for the echo reply failed: %1").arg(Errno_Text(errno))};
        if (ready > 0) {
            // Drains every queued datagram without blocking; once recvfrom reports none left,
            // control goes back to poll. Datagrams that do not match are dropped.
            for (;;) {
                sockaddr_in from{};
                socklen_t from_len = sizeof from;
                const ssize_t n = ::recvfrom(fd, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                             reinterpret_cast<sockaddr*>(&from), &from_len);
                if (n < 0)
                    break;
                // After a failed send every datagram is read and thrown away, so the call waits
                // out the time-out. Datagrams from other addresses are skipped as well.
                if (!sent || std::memcmp(&from.sin_addr, &target.sin_addr, 4) != 0)
                    continue;
                std::size_t offset = 0;
                if (raw) {
                    if (n < 1)
                        continue;
                    // The header length is the low nibble times four: 0x45 gives 20 bytes.
                    offset = static_cast<std::size_t>(buffer[0] & 15) * 4; // skip the IP header
                }
                if (static_cast<std::size_t>(n) <= offset)
                    continue;
                const std::size_t size = static_cast<std::size_t>(n) - offset;
                if (Is_Our_Reply(buffer.data() + offset, size, id, data))
                    return {Status::Answered, static_cast<int>(size), {}};
            }
        } else if (idle) {
            // Runs only when poll came back with nothing ready, not after a batch of datagrams has
            // been drained.
            idle();
        }
    }
}

#else

// Only the form of the address is checked, so a malformed host still reports Unresolvable; every
// other case is Failed.
Echo_Result Icmp_Echo_Client::Echo(const QString& host, const QByteArray&, int, const std::function<void()>&)
{
    if (!Parse_Numeric_IPv4(host))
        return {Echo_Result::Status::Unresolvable, 0,
                QStringLiteral("\"%1\" cannot be resolved: not a numeric IPv4 address").arg(host)};
    return {Echo_Result::Status::Failed, 0, QStringLiteral("ICMP echo requests are not available on this platform.")};
}

#endif

} // namespace kt
