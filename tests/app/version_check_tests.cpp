// SPDX-License-Identifier: MIT
#include <QCoreApplication>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <optional>

#include "update/version_check.h"
#include "wait_until.h"

namespace kt {
namespace {

TEST(VersionCheck, ConvVersion)
{
    struct Case {
        const char* text;
        int expected;
    };
    const Case cases[] = {
        {"1.000", 1000}, {"VER. 1.002", 1002}, {"VER. 0.000", 0},  {"VER.  2.345 ", 2345}, {"VER. 1.0", -1},
        {"", -1},        {"VER. a.bcd", -1},   {"VER. 1.00x", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Conv_Version(QString::fromUtf8(c.text)), c.expected) << c.text;
}

// A server on 127.0.0.1 that answers every request with one fixed HTTP response, or never answers.
class Fixed_Server final {
  public:
    explicit Fixed_Server(QByteArray response) : Response(std::move(response))
    {
        Server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
        QObject::connect(&Server, &QTcpServer::newConnection, &Server, [this] {
            while (QTcpSocket* socket = Server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    Requests.append(socket->readAll());
                    if (Response.isEmpty())
                        return; // a server that never answers
                    socket->write(Response);
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QUrl Url() const
    {
        QUrl url = Version_Url(QStringLiteral("127.0.0.1"));
        url.setPort(Server.serverPort());
        return url;
    }
    QList<QByteArray> Requests;

  private:
    QByteArray Response;
    QTcpServer Server;
};

QByteArray Reply(const char* status, const QByteArray& body)
{
    return QByteArray("HTTP/1.0 ") + status +
           "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// The answer of one check: asked, then waited for through the event loop. The check itself returns
// before any answer exists: it never runs a loop of its own.
std::optional<bool> Ask(Http_Fetch& fetch, const QUrl& url)
{
    QObject receiver;
    std::optional<bool> newer;
    Check_Version(
        fetch, &receiver, [&newer](bool answer) { newer = answer; }, url);
    EXPECT_FALSE(newer.has_value()) << "answered inside the call";
    EXPECT_TRUE(test::Wait_Until([&newer] { return newer.has_value(); }, std::chrono::seconds(10)));
    return newer;
}

TEST(VersionCheck, AgainstALocalServer)
{
    struct Case {
        QByteArray response;
        bool newer;
    };
    const Case cases[] = {
        {Reply("200 OK", "VER. 1.001"), true},
        {Reply("200 OK", "  ver. 1.001\r\n"), true},
        {Reply("200 OK", "VER. 1.000"), false},
        {Reply("200 OK", "VER. 0.000"), false},
        {Reply("200 OK", ""), false},
        {Reply("200 OK", "VER. 1.0"), false},
        {Reply("404 Not Found", "VER. 9.999"), false},
    };
    for (const Case& c : cases) {
        Fixed_Server server(c.response);
        Qt_Http_Fetch fetch(5000);
        EXPECT_EQ(Ask(fetch, server.Url()), std::optional<bool>(c.newer)) << c.response.toStdString();
        ASSERT_EQ(server.Requests.size(), 1);
        EXPECT_TRUE(server.Requests[0].startsWith("GET /home/download/GetversionSW.asp?nomesw=KT40518 HTTP/1."));
        EXPECT_FALSE(server.Requests[0].toLower().contains("cookie"));
    }
}

TEST(VersionCheck, RefusedAndSilentServersMeanNoNewerVersion)
{
    QUrl refused;
    {
        Fixed_Server closed(Reply("200 OK", "VER. 1.001"));
        refused = closed.Url();
    } // the port is closed again
    Qt_Http_Fetch fetch(300);
    EXPECT_EQ(Ask(fetch, refused), std::optional<bool>(false));

    Fixed_Server silent{QByteArray()};
    EXPECT_EQ(Ask(fetch, silent.Url()), std::optional<bool>(false)); // cut off by the time limit
    EXPECT_EQ(silent.Requests.size(), 1);
}

// A receiver gone before the answer arrives is never called: a window closed while its check runs
// is safe.
TEST(VersionCheck, AnswerForAReceiverThatIsGoneIsDropped)
{
    Fixed_Server server(Reply("200 OK", "VER. 1.001"));
    Qt_Http_Fetch fetch(5000);
    int calls = 0;
    {
        QObject receiver;
        Check_Version(
            fetch, &receiver, [&calls](bool) { ++calls; }, server.Url());
    }
    // A second check to the same server marks when the first one's answer has arrived too.
    QObject receiver;
    std::optional<bool> second;
    Check_Version(
        fetch, &receiver, [&second](bool newer) { second = newer; }, server.Url());
    ASSERT_TRUE(test::Wait_Until([&] { return second.has_value() && server.Requests.size() == 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(second, std::optional<bool>(true));
    EXPECT_EQ(calls, 0);
}

} // namespace
} // namespace kt
