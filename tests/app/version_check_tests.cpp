// SPDX-License-Identifier: MIT
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include "update/version_check.h"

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
        EXPECT_EQ(Check_Version(fetch, server.Url()), c.newer) << c.response.toStdString();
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
    EXPECT_FALSE(Check_Version(fetch, refused));

    Fixed_Server silent{QByteArray()};
    EXPECT_FALSE(Check_Version(fetch, silent.Url())); // cut off by the time limit
    EXPECT_EQ(silent.Requests.size(), 1);
}

} // namespace
} // namespace kt
