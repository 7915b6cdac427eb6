// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <variant>

namespace kt {

// Receive time-out and data size of one echo request of the reachability check.
constexpr int Echo_Timeout_Ms = 400;
constexpr int Echo_Payload_Size = 1024;

struct Echo_Result final {
    enum class Status {
        Answered,     // a reply to our request came back; bytes > 0
        Timed_Out,    // no reply within the time-out (errors of the send count as this too)
        Unresolvable, // the host text is not a numeric IPv4 address
        Failed,       // the request could not be made at all (sockets refused); error says why
    };
    Status status = Status::Timed_Out;
    int bytes = 0; // size of the reply's ICMP message, 0 without a reply
    QString error; // readable cause for Unresolvable and Failed
};

// Sends one ICMP echo request and waits for its reply.
class Echo_Client {
  public:
    virtual ~Echo_Client() = default;

    // Sends one echo request with sequence number 0 and the given data to host and waits up to
    // timeout_ms for the reply to exactly that request. idle, when set, is called about every
    // 10 ms while waiting, so a window can keep painting.
    virtual Echo_Result Echo(const QString& host, const QByteArray& data, int timeout_ms,
                             const std::function<void()>& idle) = 0;
};

// A host text as a numeric IPv4 address: exactly four decimal parts of one to three digits, each
// 0..255, separated by "."; nothing else (no blanks, signs, names or other notations) is accepted
// and no resolver is ever asked. The octets are returned first to last.
std::optional<std::array<std::uint8_t, 4>> Parse_Numeric_IPv4(const QString& host);

// Whether an address can be a device's: not "this network" (0.x.x.x, 0.0.0.0 included), not the
// broadcast to every host (255.255.255.255) and not a multicast group (224.x.x.x to 239.x.x.x),
// each of which would reach no device or every host of the network. Loopback stays allowed.
bool Is_Device_Address(const std::array<std::uint8_t, 4>& octets);

// The address an echo request for host goes to, or the Unresolvable result that refuses host: a
// text that is not a numeric IPv4 address, or an address that cannot be a device's.
std::variant<std::array<std::uint8_t, 4>, Echo_Result> Echo_Target(const QString& host);

// The data of an echo request: the host text in UTF-8, padded with zero bytes to 1024 bytes.
QByteArray Make_Echo_Payload(const QString& host);

// The Internet checksum (one's complement sum of 16-bit words) over bytes.
std::uint16_t Icmp_Checksum(const unsigned char* bytes, std::size_t size);

// The system's echo client. On Linux it uses the unprivileged ping socket and falls back to a raw
// ICMP socket when the ping socket is refused; on Windows the system's ICMP service
// (IcmpSendEcho2) sends the request, without raw sockets or administrator rights.
class Icmp_Echo_Client final : public Echo_Client {
  public:
    enum class Socket_Kind { None, Ping, Raw };

    Echo_Result Echo(const QString& host, const QByteArray& data, int timeout_ms,
                     const std::function<void()>& idle) override;

    // The kind of socket the last request went out on (None before any, when both were refused,
    // and always on Windows, where no socket of ours is involved).
    Socket_Kind Last_Socket() const { return Last; }

  private:
    Socket_Kind Last = Socket_Kind::None;
};

} // namespace kt
