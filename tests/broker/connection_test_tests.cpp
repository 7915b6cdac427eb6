// SPDX-License-Identifier: MIT
// The connection test against real mosquitto brokers on 127.0.0.1: each case shows its own step
// and reason.
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include "broker/broker_settings.h"
#include "broker/broker_texts.h"
#include "broker/connection_test.h"
#include "broker/live_monitor.h"
#include "compiler/compile_error.h"
#include "params/par_gen_document.h"
#include "temp_folder.h"
#include "test_broker.h"
#include "text/string_table.h"
#include "topics/topic_document.h"
#include "topics/topic_tables.h"
#include "text/text_ids.h"

namespace kt {
namespace {

using namespace text;
using test::Loopback;

// Starts one set of brokers per suite and checks where and why connections fail. It starts four
// mosquitto brokers and a TCP listener that never answers, all sharing one temporary certificate
// folder. Connection_Test, Live_Monitor and the command-line tool are then run against them, and
// each test checks which step fails and with what text. Settings are built either as
// Broker_Settings (Plain, With_Tls) or as saved Par_Gen_Values (Plain_Values, Tls_Values). Run
// starts one test and waits for Finished; Step and Failure read the results back. Short_Limit_Ms
// is the default limit per run.
constexpr int Short_Limit_Ms = 1500;

// Whether a reason reads as the pattern, in which "*" stands for any text (an OpenSSL alert, the
// library's words for a lost connection).
bool Reads_As(const QString& reason, const QString& pattern)
{
    // With no star the split gives one part and the reason must match exactly. With stars, only
    // the text before the first star and after the last one is checked, so any text between two
    // stars is not matched at all.
    const QStringList parts = pattern.split(u'*');
    if (parts.size() == 1)
        return reason == pattern;
    // The length check keeps the prefix and suffix from overlapping: for the pattern "ab*ba" the
    // reason "aba" starts with "ab" and ends with "ba", but 3 < 2 + 2, so it is rejected.
    return reason.startsWith(parts.first()) && reason.endsWith(parts.last()) &&
           reason.size() >= parts.first().size() + parts.last().size();
}

// The brokers, certificates and listener are static members, built once and shared by every test
// of the suite. Each test instance gets its own String_Table, from which the expected texts are
// built.
class Connection_Test_Brokers : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        // The folder comes first because the certificates, the password file and all four brokers
        // are placed under its path.
        Folder = std::make_unique<QTemporaryDir>();
        Certs = std::make_unique<test::Test_Certificates>();
        // A failing ASSERT only returns from SetUpTestSuite, so any members after it stay null.
        ASSERT_TRUE(Certs->Make(Folder->path())) << qPrintable(Certs->Error);
        const QString passwords = Folder->filePath(QStringLiteral("passwords"));
        // mosquitto_passwd with -c creates the file anew, and with -b it takes the password from
        // the command line. The call is expected to return an empty QString.
        ASSERT_EQ(test::Run_Program(QStringLiteral("mosquitto_passwd"),
                                    {QStringLiteral("-b"), QStringLiteral("-c"), passwords, QStringLiteral("device"),
                                     QStringLiteral("right-password")}),
                  QString());
        // One configuration with placeholders for the CA, the server certificate and the key,
        // shared by the Tls and Expired brokers. require_certificate makes those brokers demand a
        // client certificate.
        const QString tls = QStringLiteral("cafile %1\ncertfile %2\nkeyfile %3\nrequire_certificate true\n"
                                           "allow_anonymous true\n");
        Anonymous = std::make_unique<test::Test_Broker>();
        Password = std::make_unique<test::Test_Broker>();
        Tls = std::make_unique<test::Test_Broker>();
        Expired = std::make_unique<test::Test_Broker>();
        // Anonymous lets anyone in. Password refuses anonymous clients and checks the file written
        // above.
        ASSERT_TRUE(Anonymous->Start(Folder->path(), QStringLiteral("allow_anonymous true")));
        ASSERT_TRUE(
            Password->Start(Folder->path(), QStringLiteral("allow_anonymous false\npassword_file %1").arg(passwords)));
        ASSERT_TRUE(Tls->Start(Folder->path(),
                               tls.arg(Certs->Path(QStringLiteral("ca.crt")), Certs->Path(QStringLiteral("server.crt")),
                                       Certs->Path(QStringLiteral("server.key")))));
        // Expired differs from Tls only in its server certificate; the CA and the key are the
        // same.
        ASSERT_TRUE(Expired->Start(Folder->path(), tls.arg(Certs->Path(QStringLiteral("ca.crt")),
                                                           Certs->Path(QStringLiteral("expired.crt")),
                                                           Certs->Path(QStringLiteral("server.key")))));
        // Accepts connections and never says a word.
        Silent = std::make_unique<QTcpServer>();
        // Port 0 lets the system pick a free port, which the cases read back through serverPort().
        ASSERT_TRUE(Silent->listen(QHostAddress(Loopback), 0));
    }
    static void TearDownTestSuite()
    {
        // The brokers are released before the certificates and the folder, since they were started
        // on files inside that folder.
        Anonymous.reset();
        Password.reset();
        Tls.reset();
        Expired.reset();
        Silent.reset();
        Certs.reset();
        Folder.reset();
    }

    static Broker_Settings Plain(quint16 port)
    {
        // Only the host, port, client identifier, a 30 s keep-alive and a clean session are set.
        // Every other field keeps its Broker_Settings default.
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
        // Targets the Tls broker. It checks the server against ca.crt and presents client.crt and
        // client.key as PEM bytes. Each TLS failure case swaps exactly one piece of this.
        Broker_Settings s = Plain(Tls->Port);
        s.Tls = true;
        s.Server_Auth = true;
        s.Server_Cert = Certs->Pem(QStringLiteral("ca.crt"));
        s.Client_Auth = true;
        s.Client_Cert = Certs->Pem(QStringLiteral("client.crt"));
        s.Client_Key = Certs->Pem(QStringLiteral("client.key"));
        return s;
    }

    // The same connections as saved parameters, for the cases that the connection test, the live
    // monitor and the command-line tools meet alike.
    static Par_Gen_Values Plain_Values(quint16 port)
    {
        // Starts from a new configuration, so only the MQTT fields set here differ from a fresh
        // document.
        Par_Gen_Values v = Par_Gen_New_Configuration();
        v.MQTT_Server_URL = Loopback;
        v.MQTT_Server_Port = QString::number(port);
        v.MQTT_Client_ID = QStringLiteral("kt-test");
        v.MQTT_Keep_Alive = QStringLiteral("30");
        v.MQTT_Clean_Session = true;
        return v;
    }
    static Par_Gen_Values Tls_Values()
    {
        Par_Gen_Values v = Plain_Values(Tls->Port);
        v.TLS_Enable = true;
        v.TLS_En_Server_Auth = true;
        // The parameter fields hold text, so the PEM bytes are decoded from UTF-8.
        v.TLS_Server_Auth_Certificate = QString::fromUtf8(Certs->Pem(QStringLiteral("ca.crt")));
        v.TLS_En_Client_Auth = true;
        v.TLS_Client_Auth_Certificate = QString::fromUtf8(Certs->Pem(QStringLiteral("client.crt")));
        v.TLS_Client_Auth_Key = QString::fromUtf8(Certs->Pem(QStringLiteral("client.key")));
        return v;
    }

    // Each case is one faulty saved configuration together with the step and reason the connection
    // test must report. The monitor test and the command-line test share these cases.
    struct Failure_Case {
        const char* name;
        // A function rather than a value, so each configuration is built when a test runs, after
        // SetUpTestSuite has started the brokers.
        std::function<Par_Gen_Values()> values;
        Test_Step step;                                     // where the connection test fails
        std::function<QString(const String_Table&)> reason; // "*" stands for any text
        bool for_good = false; // the monitor ends at once: waiting cannot mend the settings
        // Used as the test and monitor limit in ms, and divided by 1000 for the command-line
        // --timeout.
        int limit_ms = Short_Limit_Ms;
    };
    static QList<Failure_Case> Failure_Cases()
    {
        // Taken once per call and captured by value, so the configuration and the expected
        // Tcp_Refused text name the same port.
        const quint16 refused_port = test::Free_Port();
        return {
            {"CA that did not sign the broker",
             [] {
                 Par_Gen_Values v = Tls_Values();
                 // The server check uses a CA other than the one that signed the broker, so the
                 // failure comes in the TLS step.
                 v.TLS_Server_Auth_Certificate = QString::fromUtf8(Certs->Pem(QStringLiteral("other_ca.crt")));
                 return v;
             },
             Test_Step::Tls, [](const String_Table& t) { return t[Tls_Not_Signed]; }},
            {"expired broker certificate",
             [] {
                 Par_Gen_Values v = Tls_Values();
                 v.MQTT_Server_Port = QString::number(Expired->Port);
                 return v;
             },
             Test_Step::Tls, [](const String_Table& t) { return t[Tls_Expired]; }},
            {"key of another certificate",
             [] {
                 Par_Gen_Values v = Tls_Values();
                 // The client key does not match client.crt. for_good is set because retrying
                 // cannot mend a wrong key.
                 v.TLS_Client_Auth_Key = QString::fromUtf8(Certs->Pem(QStringLiteral("unrelated.key")));
                 return v;
             },
             Test_Step::Tls, [](const String_Table& t) { return t[Tls_Key_Mismatch]; }, true},
            {"encrypted key, wrong password",
             [] {
                 Par_Gen_Values v = Tls_Values();
                 v.TLS_Client_Auth_Key = QString::fromUtf8(Certs->Pem(QStringLiteral("client_encrypted.key")));
                 // An encrypted key with the wrong password is also for_good: the key cannot be
                 // read on any attempt.
                 v.TLS_Client_Auth_Key_Password = QStringLiteral("not-the-key-password");
                 return v;
             },
             Test_Step::Tls, [](const String_Table& t) { return t[Tls_Key_Password]; }, true},
            {"encrypted key, no password",
             [] {
                 Par_Gen_Values v = Tls_Values();
                 v.TLS_Client_Auth_Key = QString::fromUtf8(Certs->Pem(QStringLiteral("client_encrypted.key")));
                 return v;
             },
             Test_Step::Tls, [](const String_Table& t) { return t[Key_Password_Missing]; }, true},
            {"client certificate the broker does not trust",
             [] {
                 Par_Gen_Values v = Tls_Values();
                 // Certificate and key are swapped together, so the pair itself matches. The fault
                 // is the broker refusing it, and the "*" stands in for the detail inside
                 // Tls_Client_Refused.
                 v.TLS_Client_Auth_Certificate = QString::fromUtf8(Certs->Pem(QStringLiteral("stranger.crt")));
                 v.TLS_Client_Auth_Key = QString::fromUtf8(Certs->Pem(QStringLiteral("stranger.key")));
                 return v;
             },
             Test_Step::Tls, [](const String_Table& t) { return t[Tls_Client_Refused].arg(QStringLiteral("*")); }},
            {"silent port", [] { return Plain_Values(Silent->serverPort()); }, Test_Step::Mqtt,
             [](const String_Table& t) { return t[Mqtt_Timeout].arg(QStringLiteral("0.3")); }, false, 300},
            {"TLS to a port without TLS",
             [] {
                 Par_Gen_Values v = Tls_Values();
                 // TLS is aimed at the plain anonymous broker, and the expected reason is
                 // Tls_Closed.
                 v.MQTT_Server_Port = QString::number(Anonymous->Port);
                 return v;
             },
             Test_Step::Tls, [](const String_Table& t) { return t[Tls_Closed]; }},
            {"no TLS to a TLS port", [] { return Plain_Values(Tls->Port); }, Test_Step::Mqtt,
             [](const String_Table& t) { return t[Closed_Before_Connack].arg(QStringLiteral("*")); }},
            {"nothing listens", [refused_port] { return Plain_Values(refused_port); }, Test_Step::Tcp,
             [refused_port](const String_Table& t) {
                 // Tcp_Refused takes the port first, then the host.
                 return t[Tcp_Refused].arg(QString::number(refused_port), Loopback);
             }},
            {"wrong user password",
             [] {
                 // A known user with the wrong password is refused at the MQTT step with entry
                 // Connack_1 + 4.
                 Par_Gen_Values v = Plain_Values(Password->Port);
                 v.MQTT_Username = QStringLiteral("device");
                 v.MQTT_Password = QStringLiteral("wrong-password");
                 return v;
             },
             Test_Step::Mqtt, [](const String_Table& t) { return t[Connack_1 + 4]; }},
            {"empty address",
             [] {
                 Par_Gen_Values v = Plain_Values(Anonymous->Port);
                 // Blanks count as an empty address, which fails at Resolve. The case is for_good
                 // because retrying cannot supply a host.
                 v.MQTT_Server_URL = QStringLiteral("  ");
                 return v;
             },
             Test_Step::Resolve, [](const String_Table& t) { return t[Host_Empty]; }, true},
        };
    }

    // Runs one test to its end and returns it.
    std::unique_ptr<Connection_Test> Run(const Broker_Settings& settings, int limit_ms = Short_Limit_Ms)
    {
        auto test = std::make_unique<Connection_Test>(Strings);
        test->Set_Time_Limit(limit_ms);
        bool finished = false;
        // Connected before Start, so a Finished emitted from within Start is also counted.
        QObject::connect(test.get(), &Connection_Test::Finished, test.get(), [&finished] { finished = true; });
        test->Start(settings);
        // EXPECT rather than ASSERT: a run that never finishes is reported, and the caller still
        // gets the test to inspect.
        EXPECT_TRUE(test::Wait_For([&] { return finished; }));
        return test;
    }

    static const Step_Result& Step(const Connection_Test& t, Test_Step step)
    {
        // Finds the result of one step by its kind. If none matches, it records a failure and
        // returns a function-local static, so the returned reference stays valid.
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
        // Scans the results in order. step is written only when a failed result is found, so
        // callers preset it to a step the case never expects and a run without failure shows up as
        // a mismatch. With no failure the reason is empty.
        for (const Step_Result& r : t.Steps())
            if (r.State == Step_State::Failed) {
                step = r.Step;
                return r.Reason;
            }
        return {};
    }

    // Handed to every Connection_Test and Live_Monitor, so expected texts and produced texts come
    // from the same table.
    String_Table Strings;
    // static inline gives one instance per suite, created in SetUpTestSuite and released in
    // TearDownTestSuite.
    static inline std::unique_ptr<QTemporaryDir> Folder;
    static inline std::unique_ptr<test::Test_Certificates> Certs;
    static inline std::unique_ptr<test::Test_Broker> Anonymous, Password, Tls, Expired;
    static inline std::unique_ptr<QTcpServer> Silent;
};

TEST_F(Connection_Test_Brokers, AnonymousBrokerPassesEveryStepWithItsTime)
{
    Broker_Settings s = Plain(Anonymous->Port);
    // A will with QoS 1 is added to show that a will does not stop the connect from passing.
    s.Will = true;
    s.Will_Topic = "kt/will";
    s.Will_Message = "gone";
    s.Will_QoS = 1;
    const auto t = Run(s);
    EXPECT_TRUE(t->Connected());
    // Plain settings give four results: Resolve, Tcp, Mqtt and Disconnect. Resolve is Skipped, and
    // its reason names the host.
    ASSERT_EQ(t->Steps().size(), 4);
    EXPECT_EQ(Step(*t, Test_Step::Resolve).State, Step_State::Skipped);
    EXPECT_EQ(Step(*t, Test_Step::Resolve).Reason, Strings[Resolve_Skipped].arg(Loopback));
    for (Test_Step step : {Test_Step::Tcp, Test_Step::Mqtt, Test_Step::Disconnect}) {
        EXPECT_EQ(Step(*t, step).State, Step_State::Passed) << Step(*t, step).Reason.toStdString();
        // Only non-negative is required, since a loopback step can take less than a millisecond.
        EXPECT_GE(Step(*t, step).Milliseconds, 0);
    }
    EXPECT_EQ(Step(*t, Test_Step::Mqtt).Reason, Strings[Mqtt_Accepted]);
    EXPECT_EQ(Step(*t, Test_Step::Disconnect).Reason, Strings[Disconnected]);

    // The library takes no keep-alive from 1 to 4 s: the test uses 5 s and says so; 0 stays 0.
    for (const quint16 keep_alive : {quint16(0), quint16(3)}) {
        // s keeps the will set above; only the keep-alive changes between these two runs.
        s.Keep_Alive = keep_alive;
        const auto short_keep_alive = Run(s);
        EXPECT_TRUE(short_keep_alive->Connected());
        EXPECT_EQ(Step(*short_keep_alive, Test_Step::Mqtt).Reason,
                  keep_alive == 0 ? Strings[Mqtt_Accepted]
                                  : Strings[Mqtt_Accepted] + u' ' + Strings[Keep_Alive_Raised].arg(5));
    }
    // Index 1 is the Tcp step, right after Resolve. A passed line starts with a check mark and the
    // title, followed by a dash before the reason.
    EXPECT_TRUE(t->Step_Line(1).startsWith(QStringLiteral("✔ TCP connection to port %1 of 127.0.0.1 — ").arg(s.Port)))
        << t->Step_Line(1).toStdString();
}

// Each case shows its own step and reason; the password never appears in any of them.
TEST_F(Connection_Test_Brokers, EachFaultIsNamedAtItsStep)
{
    // Same shape as Failure_Case but built on Broker_Settings, with no monitor fields.
    struct Case {
        const char* name;
        std::function<Broker_Settings()> settings;
        Test_Step step;
        std::function<QString(const String_Table&)> reason;
    };
    // Read once and captured by value by both lambdas of its case, so the settings and the
    // expected reason agree on the port.
    const quint16 refused_port = test::Free_Port();
    const Case cases[] = {
        {"wrong password",
         [] {
             // Both a wrong password and a missing user must give the same entry, Connack_1 + 4.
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
             // No client certificate is offered to the Tls broker, which requires one, so the TLS
             // step fails with Tls_Client_Required.
             s.Client_Auth = false;
             return s;
         },
         Test_Step::Tls, [](const String_Table& t) { return t[Tls_Client_Required]; }},
        {"encrypted key, no password",
         [] {
             Broker_Settings s = With_Tls();
             s.Client_Key = Certs->Pem(QStringLiteral("client_encrypted.key"));
             return s;
         },
         Test_Step::Tls, [](const String_Table& t) { return t[Key_Password_Missing]; }},
        {"no TLS to a TLS broker", [] { return Plain(Tls->Port); }, Test_Step::Mqtt,
         [](const String_Table& t) { return t[Closed_Before_Connack].arg(QStringLiteral("*")); }},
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
             // An empty identifier together with Clean_Session false must fail at the MQTT step
             // with Empty_Id_Without_Clean.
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
        // Preset to Disconnect, which no case expects to fail at.
        Test_Step step = Test_Step::Disconnect;
        const QString reason = Failure(*t, step);
        EXPECT_EQ(static_cast<int>(step), static_cast<int>(c.step)) << reason.toStdString();
        // c.reason may contain "*", so Reads_As is used instead of equality.
        EXPECT_TRUE(Reads_As(reason, c.reason(Strings))) << reason.toStdString();
        for (int i = 0; i < t->Steps().size(); ++i) {
            for (const QByteArray& secret : {settings.Password, settings.Key_Password}) {
                // Empty secrets are skipped, since an empty QString is contained in any text and
                // would always fail the check.
                if (!secret.isEmpty()) {
                    EXPECT_FALSE(t->Step_Line(i).contains(QString::fromUtf8(secret))) << t->Step_Line(i).toStdString();
                }
            }
            // Every step after the failure stays Waiting with the Not_Reached reason.
            if (t->Steps()[i].State == Step_State::Waiting) {
                EXPECT_EQ(t->Steps()[i].Reason, Strings[Not_Reached]);
            }
        }
        // After any failure, Disconnect is never reached.
        EXPECT_EQ(Step(*t, Test_Step::Disconnect).State, Step_State::Waiting);
        // An empty address is named as missing in every line, never shown as a blank.
        if (settings.Host.trimmed().isEmpty()) {
            // Both titles put No_Host where the host would go.
            EXPECT_EQ(Step(*t, Test_Step::Resolve).Title, Strings[Step_Resolve].arg(Strings[No_Host]));
            EXPECT_EQ(Step(*t, Test_Step::Tcp).Title,
                      Strings[Step_Tcp].arg(QString::number(settings.Port), Strings[No_Host]));
        }
    }
}

TEST_F(Connection_Test_Brokers, RightPasswordAndFullTlsConnect)
{
    Broker_Settings with_user = Plain(Password->Port);
    with_user.Username = "device";
    with_user.Password = "right-password";
    Broker_Settings encrypted_key = With_Tls();
    encrypted_key.Client_Key = Certs->Pem(QStringLiteral("client_encrypted.key"));
    // The encrypted key is opened with the certificate helper's Key_Password, so it must connect.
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
    // A listener of its own instead of the shared Silent, so this test does not depend on the
    // suite's listener.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress(Loopback), 0));
    for (bool tls : {false, true}) {
        // Plain(0) gets its real port from the listener on the next line.
        Broker_Settings s = tls ? With_Tls() : Plain(0);
        s.Port = silent.serverPort();
        // With a 300 ms limit, the reasons show the limit as "0.3".
        const auto t = Run(s, 300);
        EXPECT_EQ(Step(*t, Test_Step::Tcp).State, Step_State::Passed);
        Test_Step step = Test_Step::Resolve;
        const QString reason = Failure(*t, step);
        // With TLS the handshake is what waits, so Tls fails. Without TLS the wait for the
        // broker's answer fails at Mqtt.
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
    // 60 s is far beyond the waits below, so only Stop can end the first run.
    t.Set_Time_Limit(60000);
    QSignalSpy finished(&t, &Connection_Test::Finished);
    t.Start(s);
    // Index 2 is the Mqtt step for plain settings (Resolve, Tcp, Mqtt, Disconnect).
    ASSERT_TRUE(test::Wait_For([&] { return t.Steps()[2].State == Step_State::Running; }));
    t.Stop();
    // The count is read right after Stop, so Stop must emit Finished before it returns.
    EXPECT_EQ(finished.size(), 1);
    EXPECT_FALSE(t.Is_Running());
    EXPECT_EQ(t.Steps()[2].State, Step_State::Failed);
    EXPECT_EQ(t.Steps()[2].Reason, Strings[Stopped]);

    // A new test while one waits: the first is dropped without a word, the second runs to its end.
    t.Start(s);
    ASSERT_TRUE(test::Wait_For([&] { return t.Steps()[2].State == Step_State::Running; }));
    // Start is called again while the previous run is still waiting at Mqtt.
    t.Start(Plain(Anonymous->Port));
    ASSERT_TRUE(test::Wait_For([&] { return !t.Is_Running(); }));
    // Two in all: one from Stop and one from the second run's end. The replaced run added none.
    EXPECT_EQ(finished.size(), 2);
    EXPECT_TRUE(t.Connected());
}

// The live monitor meets the same faults on every attempt and names each with the connection
// test's reason; settings that waiting cannot mend end it at once, the others are tried again
// with each attempt shown. No Qt warning is printed on the way.
TEST_F(Connection_Test_Brokers, MonitorNamesEachFailureAsTheConnectionTestDoes)
{
    // Collects Qt messages across every case; Take must return none at the end.
    test::Qt_Message_Catcher catcher;
    for (const Failure_Case& c : Failure_Cases()) {
        SCOPED_TRACE(c.name);
        // The monitor receives the same settings as the connection test, and the test's reason is
        // what each monitor status must repeat.
        const Broker_Settings settings = Broker_Settings_From(c.values());
        const auto t = Run(settings, c.limit_ms);
        Test_Step step = Test_Step::Disconnect;
        const QString reason = Failure(*t, step);
        EXPECT_EQ(static_cast<int>(step), static_cast<int>(c.step)) << reason.toStdString();
        EXPECT_TRUE(Reads_As(reason, c.reason(Strings))) << reason.toStdString();

        Live_Monitor monitor(Strings);
        monitor.Set_Time_Limit(c.limit_ms);
        monitor.Set_Pauses(200, 200);
        QStringList statuses;
        // Records every status text in the order it changes, so the first lines and the retry line
        // can be checked by index.
        QObject::connect(&monitor, &Live_Monitor::Status_Changed, &monitor,
                         [&] { statuses.append(monitor.Status_Text()); });
        monitor.Start(settings);
        const QString port = QString::number(settings.Port);
        if (c.for_good) {
            ASSERT_TRUE(test::Wait_For([&] { return monitor.Status() == Monitor_Status::Stopped; }));
            EXPECT_EQ(monitor.Status_Text(), Strings[Status_Ended].arg(reason));
            // At most one attempt, and Stopped must come without a retry.
            EXPECT_LE(monitor.Attempt(), 1);
        } else {
            // The retry line for attempt 2 shows that the first attempt has ended. By then the
            // statuses begin with Connecting and then Failed, carrying the reason and attempt 1.
            const QString second = Strings[Status_Retrying].arg(Loopback, port, QStringLiteral("2"));
            ASSERT_TRUE(test::Wait_For([&] { return statuses.contains(second); }))
                << statuses.join(u'\n').toStdString();
            EXPECT_EQ(statuses.value(0), Strings[Status_Connecting].arg(Loopback, port));
            EXPECT_EQ(statuses.value(1), Strings[Status_Failed].arg(reason, QStringLiteral("1")));
            // Stopping after a failure must leave Status_Ended with the last reason rather than
            // Status_Stopped.
            monitor.Stop();
            // The last line says what happened, never a bare "Not connected".
            EXPECT_EQ(monitor.Status_Text(), Strings[Status_Ended].arg(reason));
        }
        for (const QString& status : std::as_const(statuses)) {
            EXPECT_NE(status, Strings[Status_Stopped]);
            // A space before a colon would mean a blank host was printed.
            EXPECT_FALSE(status.contains(QStringLiteral(" :"))) << status.toStdString(); // no empty host
        }
        for (const QByteArray& secret : {settings.Password, settings.Key_Password}) {
            if (!secret.isEmpty()) {
                EXPECT_FALSE(statuses.join(u'\n').contains(QString::fromUtf8(secret)));
            }
        }
    }
    EXPECT_EQ(catcher.Take(), QStringList());
}

// test-broker and monitor on saved configurations: the same reasons, each attempt of the monitor
// on a line of its own and its last line saying what happened; nothing else on standard error.
TEST_F(Connection_Test_Brokers, CommandLineToolsNameEachFailureAsTheConnectionTestDoes)
{
    // Runs the tool with up to 30 s to finish, captures standard output and standard error
    // separately, and returns the exit code.
    const auto run = [](const QStringList& args, QString& out, QString& err) {
        QProcess p;
        p.start(QStringLiteral(KT_BIN_DIR "/kt40518-cli"), args);
        EXPECT_TRUE(p.waitForFinished(30000)) << args.join(u' ').toStdString();
        out = QString::fromUtf8(p.readAllStandardOutput());
        err = QString::fromUtf8(p.readAllStandardError());
        return p.exitCode();
    };
    Topic_Table_Data publish(Topic_Table_Kind::Publish);
    Topic_Table_Data subscribe(Topic_Table_Kind::Subscribe);
    // One publish row gives each configuration a topic document the compile accepts, so only the
    // parameters differ between cases.
    publish.Set_Cell(1, Publish_Col::Topic, QStringLiteral("kt/state"));
    publish.Set_Cell(1, Publish_Col::QoS, QStringLiteral("0"));
    for (const Failure_Case& c : Failure_Cases()) {
        SCOPED_TRACE(c.name);
        test::Temp_Folder conf;
        const Par_Gen_Values values = c.values();
        ASSERT_EQ(Write_Par_Gen(conf.File(QStringLiteral("ParGen.xml")), values), QString());
        ASSERT_EQ(Save_Topic_Document(conf.File(Topic_Document_Name), publish, subscribe), QString());
        // For example, 1500 ms becomes "1.5" and 300 ms becomes "0.3".
        const QString timeout = QString::number(c.limit_ms / 1000.0);

        QString out;
        QString err;
        // test-broker must exit with 1 on a failed connection and write nothing to standard error.
        EXPECT_EQ(run({QStringLiteral("test-broker"), conf.Path(), QStringLiteral("--timeout"), timeout}, out, err), 1);
        EXPECT_EQ(err, QString());
        QString reason;
        // The reason is the text after the last " — " of the last line that starts with a cross.
        for (const QString& line : out.split(u'\n')) {
            if (line.startsWith(QStringLiteral("✘ ")))
                reason = line.section(QStringLiteral(" — "), -1);
        }
        EXPECT_TRUE(Reads_As(reason, c.reason(Strings))) << out.toStdString();

        // Retry cases run for 1.6 s, and their first three lines, up to the retry for attempt 2,
        // are checked. for_good cases get 20 s yet must end after a single line.
        const QString seconds = c.for_good ? QStringLiteral("20") : QStringLiteral("1.6");
        EXPECT_EQ(run({QStringLiteral("monitor"), conf.Path(), QStringLiteral("--timeout"), timeout,
                       QStringLiteral("--seconds"), seconds},
                      out, err),
                  1);
        // The monitor writes its statuses only to standard error.
        EXPECT_EQ(out, QString());
        const QStringList lines = err.split(u'\n', Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty());
        // The last line is always Status_Ended with the same reason that test-broker printed.
        EXPECT_EQ(lines.last(), Strings[Status_Ended].arg(reason)) << err.toStdString();
        if (!c.for_good) {
            const QString port = values.MQTT_Server_Port;
            EXPECT_EQ(lines.value(0), Strings[Status_Connecting].arg(Loopback, port));
            EXPECT_EQ(lines.value(1), Strings[Status_Failed].arg(reason, QStringLiteral("1"))) << err.toStdString();
            EXPECT_EQ(lines.value(2), Strings[Status_Retrying].arg(Loopback, port, QStringLiteral("2")));
        } else {
            EXPECT_EQ(lines.size(), 1) << err.toStdString();
        }
        // The word QString must not appear anywhere in the tool's error output.
        EXPECT_FALSE(err.contains(QStringLiteral("QString"))) << err.toStdString();
    }
}

// The compile's own check comes first: parameters the device cannot take (a certificate far beyond
// the MQTT data area) are named as such, and nothing is sent. Topic rows the compile refuses are
// no fault of the parameters.
TEST_F(Connection_Test_Brokers, ParametersTheCompileRefusesAreNotTried)
{
    Par_Gen_Values huge = Tls_Values();
    const QString ca = huge.TLS_Server_Auth_Certificate;
    // Appends the CA repeatedly until the text reaches 1 MiB (1024 × 1024 characters).
    while (huge.TLS_Server_Auth_Certificate.size() < 1024 * 1024)
        huge.TLS_Server_Auth_Certificate += ca;
    // Computes the compile's refusal without topics; the connection test must wrap this text in
    // Parameters_Refused.
    const QString refusal = Device_Refusal(Strings, huge, std::nullopt);
    // Compares only the text before the first "%" of Compile_Area_Too_Large, since the rest is
    // filled in by arguments.
    ASSERT_TRUE(refusal.startsWith(Strings[text::Compile_Area_Too_Large].section(u'%', 0, 0))) << refusal.toStdString();

    // Topic rows the compile refuses; with sound parameters the Parameters step must still pass.
    const QByteArray broken_topics =
        "<MQTT_Set_Topic><MQTT_Publish><Row Topic=\"a\" QoS=\"0\"/></MQTT_Publish></MQTT_Set_Topic>";
    const struct {
        const char* name;
        Par_Gen_Values values;
        std::optional<QByteArray> topics;
        bool refused;
    } cases[] = {
        {"certificate too large for the device", huge, std::nullopt, true},
        {"sound parameters", Tls_Values(), std::nullopt, false},
        {"sound parameters, topic rows the compile refuses", Tls_Values(), broken_topics, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Connection_Test t(Strings);
        t.Set_Time_Limit(Short_Limit_Ms);
        bool finished = false;
        QObject::connect(&t, &Connection_Test::Finished, &t, [&finished] { finished = true; });
        // Starting from saved values, with optional topics, puts a Parameters step in front of the
        // network steps.
        t.Start(c.values, c.topics);
        ASSERT_TRUE(test::Wait_For([&] { return finished; }));
        ASSERT_EQ(t.Steps().first().Step, Test_Step::Parameters);
        EXPECT_EQ(t.Steps().first().Title, Strings[Step_Parameters]);
        if (c.refused) {
            EXPECT_EQ(t.Steps().first().State, Step_State::Failed);
            EXPECT_EQ(t.Steps().first().Reason, Strings[Parameters_Refused].arg(refusal));
            // After a refusal every later step stays Waiting, and nothing is sent.
            for (qsizetype i = 1; i < t.Steps().size(); ++i) {
                EXPECT_EQ(t.Steps()[i].State, Step_State::Waiting);
                EXPECT_EQ(t.Steps()[i].Reason, Strings[Not_Reached]);
            }
            EXPECT_FALSE(t.Connected());
            // The summary says the connection was not tried, rather than that it failed.
            EXPECT_EQ(t.Summary(), Strings[Test_Not_Tried]);
        } else {
            EXPECT_EQ(t.Steps().first().State, Step_State::Passed);
            EXPECT_EQ(t.Steps().first().Reason, Strings[Parameters_Taken]);
            EXPECT_TRUE(t.Connected()) << t.Step_Line(2).toStdString();
            // Sound parameters pass Parameters and go on to connect to the Tls broker, whatever
            // the topic rows hold.
            EXPECT_EQ(t.Summary(), Strings[Test_Connected]);
        }
    }

    // test-broker says so too, instead of "Connected".
    test::Temp_Folder conf;
    ASSERT_EQ(Write_Par_Gen(conf.File(QStringLiteral("ParGen.xml")), huge), QString());
    QProcess p;
    // No --timeout is given; the refusal comes before any network step.
    p.start(QStringLiteral(KT_BIN_DIR "/kt40518-cli"), {QStringLiteral("test-broker"), conf.Path()});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 1);
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // The first of the seven lines is the refused Parameters step and the last is the summary.
    ASSERT_EQ(lines.size(), 7);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("✘ ") + Strings[Step_Parameters] + QStringLiteral(" — ")));
    EXPECT_TRUE(lines[0].endsWith(Strings[Parameters_Refused].arg(refusal))) << lines[0].toStdString();
    EXPECT_EQ(lines.last(), Strings[Test_Not_Tried]);
}

} // namespace
} // namespace kt
