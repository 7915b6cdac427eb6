// SPDX-License-Identifier: MIT
// The connection test against real mosquitto brokers on 127.0.0.1: each case shows its own step
// and reason.
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include "broker/broker_settings.h"
#include "broker/broker_texts.h"
#include "broker/connection_test.h"
#include "test_broker.h"
#include "text/string_table.h"

namespace kt {
namespace {

using namespace broker_text;
using test::Loopback;

constexpr int Short_Limit_Ms = 1500;

class Connection_Test_Brokers : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        Folder = std::make_unique<QTemporaryDir>();
        Certs = std::make_unique<test::Test_Certificates>();
        ASSERT_TRUE(Certs->Make(Folder->path())) << qPrintable(Certs->Error);
        const QString passwords = Folder->filePath(QStringLiteral("passwords"));
        ASSERT_EQ(test::Run_Program(QStringLiteral("mosquitto_passwd"),
                                    {QStringLiteral("-b"), QStringLiteral("-c"), passwords, QStringLiteral("device"),
                                     QStringLiteral("right-password")}),
                  QString());
        const QString tls = QStringLiteral("cafile %1\ncertfile %2\nkeyfile %3\nrequire_certificate true\n"
                                           "allow_anonymous true\n");
        Anonymous = std::make_unique<test::Test_Broker>();
        Password = std::make_unique<test::Test_Broker>();
        Tls = std::make_unique<test::Test_Broker>();
        Expired = std::make_unique<test::Test_Broker>();
        ASSERT_TRUE(Anonymous->Start(Folder->path(), QStringLiteral("allow_anonymous true")));
        ASSERT_TRUE(
            Password->Start(Folder->path(), QStringLiteral("allow_anonymous false\npassword_file %1").arg(passwords)));
        ASSERT_TRUE(Tls->Start(Folder->path(),
                               tls.arg(Certs->Path(QStringLiteral("ca.crt")), Certs->Path(QStringLiteral("server.crt")),
                                       Certs->Path(QStringLiteral("server.key")))));
        ASSERT_TRUE(Expired->Start(Folder->path(), tls.arg(Certs->Path(QStringLiteral("ca.crt")),
                                                           Certs->Path(QStringLiteral("expired.crt")),
                                                           Certs->Path(QStringLiteral("server.key")))));
    }
    static void TearDownTestSuite()
    {
        Anonymous.reset();
        Password.reset();
        Tls.reset();
        Expired.reset();
        Certs.reset();
        Folder.reset();
    }

    static Broker_Settings Plain(quint16 port)
    {
        Broker_Settings s;
        s.Host = Loopback;
        s.Port = port;
        s.Client_ID = "kt-test";
        s.Keep_Alive = 30;
        s.Clean_Session = true;
        return s;
    }
    static Broker_Settings With_Tls()
    {
        Broker_Settings s = Plain(Tls->Port);
        s.Tls = true;
        s.Server_Auth = true;
        s.Server_Cert = Certs->Pem(QStringLiteral("ca.crt"));
        s.Client_Auth = true;
        s.Client_Cert = Certs->Pem(QStringLiteral("client.crt"));
        s.Client_Key = Certs->Pem(QStringLiteral("client.key"));
        return s;
    }

    // Runs one test to its end and returns it.
    std::unique_ptr<Connection_Test> Run(const Broker_Settings& settings, int limit_ms = Short_Limit_Ms)
    {
        auto test = std::make_unique<Connection_Test>(Strings);
        test->Set_Time_Limit(limit_ms);
        bool finished = false;
        QObject::connect(test.get(), &Connection_Test::Finished, test.get(), [&finished] { finished = true; });
        test->Start(settings);
        EXPECT_TRUE(test::Wait_For([&] { return finished; }));
        return test;
    }

    static const Step_Result& Step(const Connection_Test& t, Test_Step step)
    {
        for (const Step_Result& r : t.Steps())
            if (r.Step == step)
                return r;
        static const Step_Result none;
        ADD_FAILURE() << "no such step";
        return none;
    }

    // The first step that failed, with its reason.
    static QString Failure(const Connection_Test& t, Test_Step& step)
    {
        for (const Step_Result& r : t.Steps())
            if (r.State == Step_State::Failed) {
                step = r.Step;
                return r.Reason;
            }
        return {};
    }

    String_Table Strings;
    static inline std::unique_ptr<QTemporaryDir> Folder;
    static inline std::unique_ptr<test::Test_Certificates> Certs;
    static inline std::unique_ptr<test::Test_Broker> Anonymous, Password, Tls, Expired;
};

TEST_F(Connection_Test_Brokers, AnonymousBrokerPassesEveryStepWithItsTime)
{
    Broker_Settings s = Plain(Anonymous->Port);
    s.Will = true;
    s.Will_Topic = "kt/will";
    s.Will_Message = "gone";
    s.Will_QoS = 1;
    const auto t = Run(s);
    EXPECT_TRUE(t->Connected());
    ASSERT_EQ(t->Steps().size(), 4);
    EXPECT_EQ(Step(*t, Test_Step::Resolve).State, Step_State::Skipped);
    EXPECT_EQ(Step(*t, Test_Step::Resolve).Reason, Strings[Resolve_Skipped].arg(Loopback));
    for (Test_Step step : {Test_Step::Tcp, Test_Step::Mqtt, Test_Step::Disconnect}) {
        EXPECT_EQ(Step(*t, step).State, Step_State::Passed) << Step(*t, step).Reason.toStdString();
        EXPECT_GE(Step(*t, step).Milliseconds, 0);
    }
    EXPECT_EQ(Step(*t, Test_Step::Mqtt).Reason, Strings[Mqtt_Accepted]);
    EXPECT_EQ(Step(*t, Test_Step::Disconnect).Reason, Strings[Disconnected]);

    // The library takes no keep-alive from 1 to 4 s: the test uses 5 s and says so; 0 stays 0.
    for (const quint16 keep_alive : {quint16(0), quint16(3)}) {
        s.Keep_Alive = keep_alive;
        const auto short_keep_alive = Run(s);
        EXPECT_TRUE(short_keep_alive->Connected());
        EXPECT_EQ(Step(*short_keep_alive, Test_Step::Mqtt).Reason,
                  keep_alive == 0 ? Strings[Mqtt_Accepted]
                                  : Strings[Mqtt_Accepted] + u' ' + Strings[Keep_Alive_Raised].arg(5));
    }
    EXPECT_TRUE(t->Step_Line(1).startsWith(QStringLiteral("✔ TCP connection to port %1 of 127.0.0.1 — ").arg(s.Port)))
        << t->Step_Line(1).toStdString();
}

// Each case shows its own step and reason; the password never appears in any of them.
TEST_F(Connection_Test_Brokers, EachFaultIsNamedAtItsStep)
{
    struct Case {
        const char* name;
        std::function<Broker_Settings()> settings;
        Test_Step step;
        std::function<QString(const String_Table&)> reason;
    };
    const quint16 refused_port = test::Free_Port();
    const Case cases[] = {
        {"wrong password",
         [] {
             Broker_Settings s = Plain(Password->Port);
             s.Username = "device";
             s.Password = "wrong-password";
             return s;
         },
         Test_Step::Mqtt, [](const String_Table& t) { return t[Connack_1 + 4]; }},
        {"no user at a broker that wants one", [] { return Plain(Password->Port); }, Test_Step::Mqtt,
         [](const String_Table& t) { return t[Connack_1 + 4]; }},
        {"nothing listens", [refused_port] { return Plain(refused_port); }, Test_Step::Tcp,
         [refused_port](const String_Table& t) { return t[Tcp_Refused].arg(QString::number(refused_port), Loopback); }},
        {"CA that did not sign the broker",
         [] {
             Broker_Settings s = With_Tls();
             s.Server_Cert = Certs->Pem(QStringLiteral("other_ca.crt"));
             return s;
         },
         Test_Step::Tls, [](const String_Table& t) { return t[Tls_Not_Signed]; }},
        {"expired broker certificate",
         [] {
             Broker_Settings s = With_Tls();
             s.Port = Expired->Port;
             return s;
         },
         Test_Step::Tls, [](const String_Table& t) { return t[Tls_Expired]; }},
        {"key of another certificate",
         [] {
             Broker_Settings s = With_Tls();
             s.Client_Key = Certs->Pem(QStringLiteral("unrelated.key"));
             return s;
         },
         Test_Step::Tls, [](const String_Table& t) { return t[Tls_Key_Mismatch]; }},
        {"encrypted key, wrong password",
         [] {
             Broker_Settings s = With_Tls();
             s.Client_Key = Certs->Pem(QStringLiteral("client_encrypted.key"));
             s.Key_Password = "not-the-key-password";
             return s;
         },
         Test_Step::Tls, [](const String_Table& t) { return t[Tls_Key_Password]; }},
        {"client certificate the broker does not trust",
         [] {
             Broker_Settings s = With_Tls();
             s.Client_Cert = Certs->Pem(QStringLiteral("stranger.crt"));
             s.Client_Key = Certs->Pem(QStringLiteral("stranger.key"));
             return s;
         },
         Test_Step::Tls, [](const String_Table& t) { return t[Tls_Client_Refused].arg(QStringLiteral("*")); }},
        {"no client certificate where one is required",
         [] {
             Broker_Settings s = With_Tls();
             s.Client_Auth = false;
             return s;
         },
         Test_Step::Tls, [](const String_Table& t) { return t[Tls_Client_Required]; }},
        {"TLS to a broker without TLS",
         [] {
             Broker_Settings s = With_Tls();
             s.Port = Anonymous->Port;
             return s;
         },
         Test_Step::Tls, [](const String_Table& t) { return t[Tls_Closed]; }},
        {"empty identifier without clean session",
         [] {
             Broker_Settings s = Plain(Anonymous->Port);
             s.Client_ID.clear();
             s.Clean_Session = false;
             return s;
         },
         Test_Step::Mqtt, [](const String_Table& t) { return t[Empty_Id_Without_Clean]; }},
        {"empty address",
         [] {
             Broker_Settings s = Plain(Anonymous->Port);
             s.Host = QStringLiteral("  ");
             return s;
         },
         Test_Step::Resolve, [](const String_Table& t) { return t[Host_Empty]; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Broker_Settings settings = c.settings();
        const auto t = Run(settings);
        EXPECT_FALSE(t->Connected());
        Test_Step step = Test_Step::Disconnect;
        const QString reason = Failure(*t, step);
        EXPECT_EQ(static_cast<int>(step), static_cast<int>(c.step)) << reason.toStdString();
        const QString expected = c.reason(Strings);
        if (expected.endsWith(QStringLiteral("(*)"))) {
            EXPECT_TRUE(reason.startsWith(expected.chopped(3))) << reason.toStdString();
        } else {
            EXPECT_EQ(reason, expected);
        }
        for (int i = 0; i < t->Steps().size(); ++i) {
            for (const QByteArray& secret : {settings.Password, settings.Key_Password}) {
                if (!secret.isEmpty()) {
                    EXPECT_FALSE(t->Step_Line(i).contains(QString::fromUtf8(secret))) << t->Step_Line(i).toStdString();
                }
            }
            if (t->Steps()[i].State == Step_State::Waiting) {
                EXPECT_EQ(t->Steps()[i].Reason, Strings[Not_Reached]);
            }
        }
        EXPECT_EQ(Step(*t, Test_Step::Disconnect).State, Step_State::Waiting);
    }
}

TEST_F(Connection_Test_Brokers, RightPasswordAndFullTlsConnect)
{
    Broker_Settings with_user = Plain(Password->Port);
    with_user.Username = "device";
    with_user.Password = "right-password";
    Broker_Settings encrypted_key = With_Tls();
    encrypted_key.Client_Key = Certs->Pem(QStringLiteral("client_encrypted.key"));
    encrypted_key.Key_Password = Certs->Key_Password.toUtf8();
    for (const Broker_Settings& s : {with_user, With_Tls(), encrypted_key}) {
        const auto t = Run(s);
        EXPECT_TRUE(t->Connected());
        for (const Step_Result& r : t->Steps())
            EXPECT_NE(r.State, Step_State::Failed) << r.Title.toStdString() << ": " << r.Reason.toStdString();
    }
}

// A listening socket that accepts and never answers: the TCP step passes, the next one runs into
// the time limit.
TEST_F(Connection_Test_Brokers, SilentListenerRunsIntoTheTimeLimit)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress(Loopback), 0));
    for (bool tls : {false, true}) {
        Broker_Settings s = tls ? With_Tls() : Plain(0);
        s.Port = silent.serverPort();
        const auto t = Run(s, 300);
        EXPECT_EQ(Step(*t, Test_Step::Tcp).State, Step_State::Passed);
        Test_Step step = Test_Step::Resolve;
        const QString reason = Failure(*t, step);
        EXPECT_EQ(static_cast<int>(step), static_cast<int>(tls ? Test_Step::Tls : Test_Step::Mqtt));
        EXPECT_EQ(reason, tls ? Strings[Tls_Timeout].arg(QStringLiteral("0.3"))
                              : Strings[Mqtt_Timeout].arg(QStringLiteral("0.3")));
    }
}

TEST_F(Connection_Test_Brokers, StopEndsAtOnceAndASecondTestReplacesTheFirst)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress(Loopback), 0));
    Broker_Settings s = Plain(silent.serverPort());
    Connection_Test t(Strings);
    t.Set_Time_Limit(60000);
    QSignalSpy finished(&t, &Connection_Test::Finished);
    t.Start(s);
    ASSERT_TRUE(test::Wait_For([&] { return t.Steps()[2].State == Step_State::Running; }));
    t.Stop();
    EXPECT_EQ(finished.size(), 1);
    EXPECT_FALSE(t.Is_Running());
    EXPECT_EQ(t.Steps()[2].State, Step_State::Failed);
    EXPECT_EQ(t.Steps()[2].Reason, Strings[Stopped]);

    // A new test while one waits: the first is dropped without a word, the second runs to its end.
    t.Start(s);
    ASSERT_TRUE(test::Wait_For([&] { return t.Steps()[2].State == Step_State::Running; }));
    t.Start(Plain(Anonymous->Port));
    ASSERT_TRUE(test::Wait_For([&] { return !t.Is_Running(); }));
    EXPECT_EQ(finished.size(), 2);
    EXPECT_TRUE(t.Connected());
}

} // namespace
} // namespace kt
