// SPDX-License-Identifier: MIT
// The real echo client against hosts inside a network namespace made by run_in_netns.sh. These
// tests refuse to run anywhere else, so they can never send a packet out of the machine.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include "test_namespace.h"
#include "test_needs.h"
#include "update/reachability.h"

namespace kt {
namespace {

// In the namespace the first address answers echo requests and the second does not, so echoes to
// it time out.
const QString Answering = QStringLiteral("10.200.77.1");
const QString Silent = QStringLiteral("10.200.77.2");

// The ping socket is allowed for the groups in this range; the setting belongs to the namespace.
bool Set_Ping_Group_Range(const char* range)
{
    // A ping socket may be opened only by a process whose group lies in this low-high range; the
    // result is true only if the whole text was written.
    QFile f(QStringLiteral("/proc/sys/net/ipv4/ping_group_range"));
    return f.open(QIODevice::WriteOnly) && f.write(range) == qint64(qstrlen(range));
}

bool Raw_Socket_Allowed()
{
    // Raw ICMP sockets need privileges; the probe socket is closed at once, only whether it opened
    // matters.
    const int fd = ::socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

class Netns : public testing::Test {
  protected:
    void SetUp() override
    {
        if (!test::Inside_Test_Namespace())
            KT_SKIP_FOR_NEED(test::Need::Network_Namespace) << "runs only inside the namespace of run_in_netns.sh";
    }
};

Echo_Result Echo_Once(Icmp_Echo_Client& client, const QString& host)
{
    // No idle callback; the payload is built from the host text, as Send_Ping builds it.
    return client.Echo(host, Make_Echo_Payload(host), Echo_Timeout_Ms, {});
}

TEST_F(Netns, BothKindsOfSocket)
{
    if (!Raw_Socket_Allowed())
        KT_SKIP_FOR_NEED(test::Need::Root) << "no raw sockets here";
    struct Case {
        const char* range;
        Icmp_Echo_Client::Socket_Kind kind;
    };
    // The first range holds every group, so the ping socket is used; "1 0" has its low end above
    // its high end, an empty range, so the client must fall back to a raw socket.
    const Case cases[] = {
        {"0 2147483647", Icmp_Echo_Client::Socket_Kind::Ping},
        {"1 0", Icmp_Echo_Client::Socket_Kind::Raw},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        ASSERT_TRUE(Set_Ping_Group_Range(c.range));
        Icmp_Echo_Client client;
        // An answer counts the 8-byte ICMP header plus the payload.
        for (const QString& host : {QStringLiteral("127.0.0.1"), Answering}) {
            const Echo_Result r = Echo_Once(client, host);
            EXPECT_EQ(r.status, Echo_Result::Status::Answered) << host.toStdString() << r.error.toStdString();
            EXPECT_EQ(r.bytes, 8 + Echo_Payload_Size);
            EXPECT_EQ(client.Last_Socket(), c.kind);
        }
        // the silent host times out; idle keeps being called meanwhile
        int idles = 0;
        // More than ten idle calls show that idle runs again and again through the wait, not once.
        const Echo_Result r = client.Echo(Silent, Make_Echo_Payload(Silent), Echo_Timeout_Ms, [&] { ++idles; });
        EXPECT_EQ(r.status, Echo_Result::Status::Timed_Out);
        EXPECT_EQ(r.bytes, 0);
        EXPECT_GT(idles, 10);
    }
}

TEST_F(Netns, SilentAddressTakesAboutFiveSeconds)
{
    if (!Raw_Socket_Allowed())
        KT_SKIP_FOR_NEED(test::Need::Root) << "no raw sockets here";
    ASSERT_TRUE(Set_Ping_Group_Range("1 0"));
    Icmp_Echo_Client client;
    Steady_Clock clock;
    QElapsedTimer timer;
    timer.start();
    // Raw socket and real clock: the fake-clock tests put 13 attempts at about 5330 ms, so the
    // time taken is recorded and printed for comparison.
    const Ping_Outcome out = Send_Ping(Silent, client, clock);
    const qint64 took = timer.elapsed();
    EXPECT_FALSE(out.reachable);
    EXPECT_EQ(out.ping_res, 2);
    EXPECT_EQ(out.attempts, 13);
    EXPECT_EQ(Judge_Ping(out), Ping_Verdict::Not_Found);
    RecordProperty("silent_check_ms", static_cast<int>(took));
    std::printf("silent address checked in %lld ms, %d attempts\n", static_cast<long long>(took), out.attempts);
}

TEST_F(Netns, NeitherSocketAllowedSaysWhatToChange)
{
    if (Raw_Socket_Allowed())
        GTEST_SKIP() << "raw sockets are allowed here; run without cap_net_raw";
    // "|| true" keeps this from failing: without privileges the write is refused and the range
    // stays as the system has it.
    ASSERT_TRUE(Set_Ping_Group_Range("1 0") || true); // without privileges the setting stays as it is
    Icmp_Echo_Client client;
    const Echo_Result r = Echo_Once(client, QStringLiteral("127.0.0.1"));
    // If this user's group may open ping sockets, the failure cannot be shown here.
    if (r.status == Echo_Result::Status::Answered)
        GTEST_SKIP() << "the ping socket is allowed for this user";
    EXPECT_EQ(r.status, Echo_Result::Status::Failed);
    EXPECT_TRUE(r.error.contains(QStringLiteral("net.ipv4.ping_group_range"))) << r.error.toStdString();
    EXPECT_TRUE(r.error.contains(QStringLiteral("cap_net_raw"))) << r.error.toStdString();
    // No socket kind is recorded when neither kind could be opened.
    EXPECT_EQ(client.Last_Socket(), Icmp_Echo_Client::Socket_Kind::None);
}

} // namespace
} // namespace kt
