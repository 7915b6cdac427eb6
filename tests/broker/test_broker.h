// SPDX-License-Identifier: MIT
// Real mosquitto brokers on 127.0.0.1 for the tests, each on a free port with a configuration of
// its own, and certificates made per run with the openssl command.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <mutex>

#include <unistd.h>

#include "wait_until.h"

namespace kt::test {

inline const QString Loopback = QStringLiteral("127.0.0.1");

// A port on which nothing listens right now.
inline quint16 Free_Port()
{
    QTcpServer server;
    if (!server.listen(QHostAddress(Loopback), 0))
        return 0;
    return server.serverPort();
}

// Runs a program to its end; its standard error when it fails.
inline QString Run_Program(const QString& program, const QStringList& args, const QString& folder = {})
{
    QProcess p;
    if (!folder.isEmpty())
        p.setWorkingDirectory(folder);
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return program + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAllStandardError());
    return {};
}

// Spins the event loop until the condition holds or the wait ends (a safety net, not a measure).
inline bool Wait_For(const std::function<bool()>& done, int milliseconds = 15000)
{
    return test::Wait_Until(done, std::chrono::milliseconds(milliseconds));
}

inline bool Port_Accepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(Loopback), port);
    const bool ok = socket.waitForConnected(200);
    socket.abort();
    return ok;
}

// Keeps every message Qt would print (warnings above all, such as "QString::arg: Argument
// missing") while it lives, so that a test can show none reached standard error.
class Qt_Message_Catcher final {
  public:
    Qt_Message_Catcher() { Previous = qInstallMessageHandler(&Catch); }
    ~Qt_Message_Catcher() { qInstallMessageHandler(Previous); }
    Qt_Message_Catcher(const Qt_Message_Catcher&) = delete;
    Qt_Message_Catcher& operator=(const Qt_Message_Catcher&) = delete;

    static QStringList Take()
    {
        const std::lock_guard lock(Mutex());
        QStringList taken;
        taken.swap(Caught());
        return taken;
    }

  private:
    static void Catch(QtMsgType, const QMessageLogContext&, const QString& text)
    {
        const std::lock_guard lock(Mutex());
        Caught().append(text);
    }
    static QStringList& Caught()
    {
        static QStringList caught;
        return caught;
    }
    static std::mutex& Mutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    QtMessageHandler Previous = nullptr;
};

// One mosquitto process; stopped (by its PID) when the object ends.
class Test_Broker final {
  public:
    ~Test_Broker() { Stop(); }

    // extra: configuration lines after the listener line. Keeps the port over restarts.
    bool Start(const QString& folder, const QString& extra)
    {
        Folder = folder;
        Extra = extra;
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (Port == 0 || attempt > 0)
                Port = Free_Port();
            if (Launch())
                return true;
        }
        return false;
    }
    // Starts again on the same port.
    bool Restart() { return Launch(); }
    void Stop()
    {
        if (Process.state() != QProcess::NotRunning) {
            Process.terminate();
            if (!Process.waitForFinished(5000)) {
                Process.kill();
                Process.waitForFinished(5000);
            }
        }
    }
    quint16 Port = 0;
    QString Log() { return QString::fromLocal8Bit(Process.readAllStandardError()); }

  private:
    bool Launch()
    {
        Stop();
        const QString config = QDir(Folder).filePath(QStringLiteral("mosquitto_%1.conf").arg(Port));
        QFile f(config);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        // Started as root, mosquitto would drop to its own user, which cannot read the test's
        // private folder.
        const QString user = getuid() == 0 ? QStringLiteral("user root\n") : QString();
        f.write(QStringLiteral("listener %1 127.0.0.1\npersistence false\n%2%3\n").arg(Port).arg(user, Extra).toUtf8());
        f.close();
        Process.setProcessChannelMode(QProcess::SeparateChannels);
        Process.start(QStringLiteral("mosquitto"), {QStringLiteral("-c"), config});
        if (!Process.waitForStarted(5000))
            return false;
        // Listening, or ended: the port was taken in between, or the configuration is wrong.
        bool listening = false;
        const bool settled = test::Wait_Until([&] {
            listening = Process.state() != QProcess::NotRunning && Port_Accepts(Port);
            return listening || Process.state() == QProcess::NotRunning;
        });
        return settled && listening;
    }

    QString Folder;
    QString Extra;
    QProcess Process;
};

// The certificates of one run: a CA, a server certificate for 127.0.0.1 signed by it, a client
// certificate signed by it, its key also encrypted with a password, an expired server certificate,
// a second CA that signed nothing of the broker's, a self-signed client certificate and a key that
// matches none of them.
struct Test_Certificates final {
    QString Folder;
    QString Error;
    QString Key_Password = QStringLiteral("s3cret-key");

    QString Path(const QString& name) const { return QDir(Folder).filePath(name); }
    QByteArray Pem(const QString& name) const
    {
        QFile f(Path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    bool Make(const QString& folder)
    {
        Folder = folder;
        const QString openssl = QStringLiteral("openssl");
        auto run = [&](const QStringList& args) {
            if (Error.isEmpty())
                Error = Run_Program(openssl, args, Folder);
        };
        // Elliptic-curve keys are quick to make; the client's is RSA so that both kinds are seen.
        auto key = [&](const QString& name) {
            if (name == u"client.key")
                run({QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("RSA"),
                     QStringLiteral("-pkeyopt"), QStringLiteral("rsa_keygen_bits:2048"), QStringLiteral("-out"), name});
            else
                run({QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("EC"),
                     QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-out"),
                     name});
        };
        auto self_signed = [&](const QString& key_name, const QString& cert, const QString& cn, bool ca) {
            QStringList args{QStringLiteral("req"),
                             QStringLiteral("-x509"),
                             QStringLiteral("-new"),
                             QStringLiteral("-key"),
                             key_name,
                             QStringLiteral("-subj"),
                             QStringLiteral("/CN=") + cn,
                             QStringLiteral("-days"),
                             QStringLiteral("365"),
                             QStringLiteral("-out"),
                             cert};
            if (ca)
                args << QStringLiteral("-addext") << QStringLiteral("basicConstraints=critical,CA:TRUE");
            else
                args << QStringLiteral("-addext") << QStringLiteral("basicConstraints=CA:FALSE");
            run(args);
        };
        auto signed_by_ca = [&](const QString& key_name, const QString& cert, const QString& cn, const QString& ext) {
            run({QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-key"), key_name,
                 QStringLiteral("-subj"), QStringLiteral("/CN=") + cn, QStringLiteral("-out"),
                 cert + QStringLiteral(".csr")});
            QFile e(Path(cert + QStringLiteral(".ext")));
            if (e.open(QIODevice::WriteOnly))
                e.write(ext.toUtf8());
            e.close();
            run({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), cert + QStringLiteral(".csr"),
                 QStringLiteral("-CA"), QStringLiteral("ca.crt"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                 QStringLiteral("-CAcreateserial"), QStringLiteral("-days"), QStringLiteral("365"),
                 QStringLiteral("-extfile"), cert + QStringLiteral(".ext"), QStringLiteral("-out"), cert});
        };
        key(QStringLiteral("ca.key"));
        self_signed(QStringLiteral("ca.key"), QStringLiteral("ca.crt"), QStringLiteral("Test CA"), true);
        key(QStringLiteral("other_ca.key"));
        self_signed(QStringLiteral("other_ca.key"), QStringLiteral("other_ca.crt"), QStringLiteral("Other CA"), true);
        key(QStringLiteral("server.key"));
        signed_by_ca(QStringLiteral("server.key"), QStringLiteral("server.crt"), Loopback,
                     QStringLiteral("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"));
        key(QStringLiteral("client.key"));
        signed_by_ca(QStringLiteral("client.key"), QStringLiteral("client.crt"), QStringLiteral("device-client"),
                     QStringLiteral("basicConstraints=CA:FALSE\n"));
        run({QStringLiteral("pkey"), QStringLiteral("-in"), QStringLiteral("client.key"), QStringLiteral("-aes256"),
             QStringLiteral("-passout"), QStringLiteral("pass:") + Key_Password, QStringLiteral("-out"),
             QStringLiteral("client_encrypted.key")});
        key(QStringLiteral("stranger.key"));
        self_signed(QStringLiteral("stranger.key"), QStringLiteral("stranger.crt"), QStringLiteral("stranger"), false);
        key(QStringLiteral("unrelated.key"));
        // An expired server certificate, signed by the CA with dates in the past.
        QFile cnf(Path(QStringLiteral("ca.cnf")));
        if (cnf.open(QIODevice::WriteOnly))
            cnf.write("[ca]\ndefault_ca=test\n[test]\ndatabase=index.txt\nserial=serial\nnew_certs_dir=.\n"
                      "default_md=sha256\npolicy=any\ncopy_extensions=copy\n[any]\ncommonName=supplied\n");
        cnf.close();
        QFile(Path(QStringLiteral("index.txt"))).open(QIODevice::WriteOnly);
        QFile serial(Path(QStringLiteral("serial")));
        if (serial.open(QIODevice::WriteOnly))
            serial.write("1000\n");
        serial.close();
        run({QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-key"), QStringLiteral("server.key"),
             QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
             QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-out"), QStringLiteral("expired.csr")});
        run({QStringLiteral("ca"), QStringLiteral("-batch"), QStringLiteral("-config"), QStringLiteral("ca.cnf"),
             QStringLiteral("-cert"), QStringLiteral("ca.crt"), QStringLiteral("-keyfile"), QStringLiteral("ca.key"),
             QStringLiteral("-in"), QStringLiteral("expired.csr"), QStringLiteral("-out"),
             QStringLiteral("expired.crt"), QStringLiteral("-startdate"), QStringLiteral("20200101000000Z"),
             QStringLiteral("-enddate"), QStringLiteral("20200102000000Z")});
        return Error.isEmpty();
    }
};

// One set of certificates for the whole test program, made on first use.
inline const Test_Certificates& Certificates_Once()
{
    static QTemporaryDir folder;
    static Test_Certificates certificates;
    static const bool made = certificates.Make(folder.path());
    Q_UNUSED(made);
    return certificates;
}

} // namespace kt::test
