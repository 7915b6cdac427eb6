// SPDX-License-Identifier: MIT
#pragma once

// A fleet's TLS material made with the openssl command in a temporary folder, with dates relative
// to now: a CA, and per-device client certificates it signed (already expired, expiring in 10
// days, valid for 400 days, not yet valid), one signed by another CA, and their keys, plain and
// encrypted with a password.

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimeZone>

namespace kt::test {

class Fleet_Certificates final {
  public:
    QString Error;
    const QString Key_Password = QStringLiteral("kp-Planted-Secret-5821");

    // name.crt and name.key for each device, name.enc.key encrypted with Key_Password.
    bool Make()
    {
        Folder = Dir.path();
        Key(QStringLiteral("ca.key"));
        Run({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-new"), QStringLiteral("-key"),
             QStringLiteral("ca.key"), QStringLiteral("-subj"), QStringLiteral("/CN=Fleet CA"), QStringLiteral("-days"),
             QStringLiteral("3650"), QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
             QStringLiteral("-out"), QStringLiteral("ca.crt")});
        Key(QStringLiteral("other_ca.key"));
        Run({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-new"), QStringLiteral("-key"),
             QStringLiteral("other_ca.key"), QStringLiteral("-subj"), QStringLiteral("/CN=Other CA"),
             QStringLiteral("-days"), QStringLiteral("3650"), QStringLiteral("-addext"),
             QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-out"),
             QStringLiteral("other_ca.crt")});
        Write(QStringLiteral("ca.cnf"), "[ca]\ndefault_ca=test\n[test]\ndatabase=index.txt\nserial=serial\n"
                                        "new_certs_dir=.\ndefault_md=sha256\npolicy=any\nunique_subject=no\n"
                                        "[any]\ncommonName=supplied\n");
        Write(QStringLiteral("index.txt"), "");
        Write(QStringLiteral("serial"), "1000\n");
        const QDateTime now = QDateTime::currentDateTimeUtc();
        Device(QStringLiteral("expired"), now.addDays(-60), now.addDays(-2), QStringLiteral("ca"));
        Device(QStringLiteral("soon"), now.addDays(-1), now.addDays(10), QStringLiteral("ca"));
        Device(QStringLiteral("long"), now.addDays(-1), now.addDays(400), QStringLiteral("ca"));
        Device(QStringLiteral("future"), now.addDays(20), now.addDays(400), QStringLiteral("ca"));
        Device(QStringLiteral("stranger"), now.addDays(-1), now.addDays(300), QStringLiteral("other_ca"));
        return Error.isEmpty();
    }

    QString Path(const QString& name) const { return QDir(Folder).filePath(name); }
    QByteArray Pem(const QString& name) const
    {
        QFile f(Path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // A device's certificate, from its key, signed by the CA named, valid between the two moments.
    void Device(const QString& name, const QDateTime& from, const QDateTime& until, const QString& ca)
    {
        Key(name + QStringLiteral(".key"));
        Run({QStringLiteral("pkey"), QStringLiteral("-in"), name + QStringLiteral(".key"), QStringLiteral("-aes256"),
             QStringLiteral("-passout"), QStringLiteral("env:KT_TEST_KEY_PASSWORD"), QStringLiteral("-out"),
             name + QStringLiteral(".enc.key")});
        Run({QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-key"), name + QStringLiteral(".key"),
             QStringLiteral("-subj"), QStringLiteral("/CN=device-") + name, QStringLiteral("-out"),
             name + QStringLiteral(".csr")});
        Run({QStringLiteral("ca"), QStringLiteral("-batch"), QStringLiteral("-config"), QStringLiteral("ca.cnf"),
             QStringLiteral("-notext"), QStringLiteral("-cert"), ca + QStringLiteral(".crt"),
             QStringLiteral("-keyfile"), ca + QStringLiteral(".key"), QStringLiteral("-in"),
             name + QStringLiteral(".csr"), QStringLiteral("-startdate"), Stamp(from), QStringLiteral("-enddate"),
             Stamp(until), QStringLiteral("-out"), name + QStringLiteral(".crt")});
    }

  private:
    static QString Stamp(const QDateTime& t) { return t.toUTC().toString(QStringLiteral("yyyyMMddHHmmss")) + u'Z'; }

    void Key(const QString& name)
    {
        Run({QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("EC"), QStringLiteral("-pkeyopt"),
             QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-out"), name});
    }

    // The key password goes through the environment, never the arguments.
    void Run(const QStringList& args)
    {
        if (!Error.isEmpty())
            return;
        QProcess process;
        process.setWorkingDirectory(Folder);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KT_TEST_KEY_PASSWORD"), Key_Password);
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral("openssl"), args);
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            Error = QStringLiteral("openssl %1: %2")
                        .arg(args.join(u' '), QString::fromLocal8Bit(process.readAllStandardError()));
    }

    void Write(const QString& name, const QByteArray& bytes)
    {
        QFile f(Path(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            Error = QStringLiteral("%1 cannot be written").arg(name);
    }

    QTemporaryDir Dir;
    QString Folder;
};

} // namespace kt::test
