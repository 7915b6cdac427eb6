// SPDX-License-Identifier: MIT
#pragma once

// Certificates and keys made with the openssl command in a temporary folder, for the findings on
// the TLS material: a CA, a client certificate it signed and its key (also encrypted), a client
// certificate that expired in 2020 and one valid only from 2090, a CA that expired in 2020, and a
// key that belongs to none of them.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace kt::test {

// Makes the certificates and keys the certificate tests read, using the openssl command in a
// temporary folder, and hands them back as PEM bytes or text. Make must run first: it sets the
// folder, creates the CA, writes the small openssl ca database, signs the client certificates and
// the expired CA with the CA's key, and then writes the encrypted key and the unrelated key. Every
// openssl step goes through Run, which does nothing once Error is set. So the first failure is the
// one reported, and Make's result is whether Error stayed empty. The folder and its files are
// removed with the object.
class Check_Certificates final {
  public:
    QString Error;
    // Public so the tests can supply the right password and check that it never shows in a
    // finding.
    const QString Key_Password = QStringLiteral("pw-of-the-key-7");

    bool Make()
    {
        // Pem and every openssl step use this path. The steps run with it as working directory, so
        // the file names below are relative to it.
        Folder = Dir.path();
        const auto key = [&](const QString& name) {
            // Each call makes a new P-256 EC key, so unrelated.key matches no certificate made
            // here.
            Run({QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("EC"),
                 QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-out"), name});
        };
        key(QStringLiteral("ca.key"));
        // A self-signed CA valid for 365 days from now, with CA:TRUE marked critical.
        Run({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-new"), QStringLiteral("-key"),
             QStringLiteral("ca.key"), QStringLiteral("-subj"), QStringLiteral("/CN=Check CA"), QStringLiteral("-days"),
             QStringLiteral("365"), QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
             QStringLiteral("-out"), QStringLiteral("ca.crt")});
        // The openssl ca configuration. index.txt and serial are its database. unique_subject=no
        // lets the three client certificates share the subject device-client, and
        // copy_extensions=copy carries each request's basicConstraints into the certificate.
        Write(QStringLiteral("ca.cnf"),
              "[ca]\ndefault_ca=test\n[test]\ndatabase=index.txt\nserial=serial\n"
              "new_certs_dir=.\ndefault_md=sha256\npolicy=any\ncopy_extensions=copy\nunique_subject=no\n"
              "[any]\ncommonName=supplied\n");
        Write(QStringLiteral("index.txt"), "");
        // openssl ca reads the next serial number from this file and raises it after each signing.
        Write(QStringLiteral("serial"), "1000\n");
        key(QStringLiteral("client.key"));
        Signed(QStringLiteral("client.key"), QStringLiteral("device-client"),
               QStringLiteral("basicConstraints=CA:FALSE"), QStringLiteral("client.crt"), {});
        Signed(QStringLiteral("client.key"), QStringLiteral("device-client"),
               QStringLiteral("basicConstraints=CA:FALSE"), QStringLiteral("client_expired.crt"),
               {QStringLiteral("20200101000000Z"), QStringLiteral("20200102000000Z")});
        Signed(QStringLiteral("client.key"), QStringLiteral("device-client"),
               QStringLiteral("basicConstraints=CA:FALSE"), QStringLiteral("client_future.crt"),
               {QStringLiteral("20900101000000Z"), QStringLiteral("20910101000000Z")});
        key(QStringLiteral("old_ca.key"));
        // Signed by the check CA's key, not by old_ca.key, since Signed always uses ca.crt and
        // ca.key. old_ca.key is only its subject key.
        Signed(QStringLiteral("old_ca.key"), QStringLiteral("Old CA"),
               QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("ca_expired.crt"),
               {QStringLiteral("20200101000000Z"), QStringLiteral("20200102000000Z")});
        // The same private key as client.key, written again under AES-256 with Key_Password, so
        // once decrypted it matches client.crt.
        Run({QStringLiteral("pkey"), QStringLiteral("-in"), QStringLiteral("client.key"), QStringLiteral("-aes256"),
             QStringLiteral("-passout"), QStringLiteral("pass:") + Key_Password, QStringLiteral("-out"),
             QStringLiteral("client_encrypted.key")});
        key(QStringLiteral("unrelated.key"));
        return Error.isEmpty();
    }

    QByteArray Pem(const QString& name) const
    {
        QFile f(QDir(Folder).filePath(name));
        // Gives an empty array when the file cannot be opened, as for a name that was never made.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Decodes the PEM bytes as UTF-8 for the QString fields of the parameters.
    QString Text(const char* name) const { return QString::fromUtf8(Pem(QString::fromLatin1(name))); }

  private:
    // A certificate for the key signed by the CA: valid 365 days from now, or between the two dates.
    void Signed(const QString& key, const QString& cn, const QString& extension, const QString& out,
                const QStringList& dates)
    {
        // The request is written next to the certificate and named after it, so each call uses its
        // own file.
        const QString csr = out + QStringLiteral(".csr");
        Run({QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-key"), key, QStringLiteral("-subj"),
             QStringLiteral("/CN=") + cn, QStringLiteral("-addext"), extension, QStringLiteral("-out"), csr});
        QStringList args{QStringLiteral("ca"),       QStringLiteral("-batch"),
                         QStringLiteral("-config"),  QStringLiteral("ca.cnf"),
                         QStringLiteral("-cert"),    QStringLiteral("ca.crt"),
                         QStringLiteral("-keyfile"), QStringLiteral("ca.key"),
                         QStringLiteral("-in"),      csr,
                         QStringLiteral("-out"),     out};
        // With no dates the certificate runs 365 days from signing. Otherwise dates[0] and
        // dates[1], in openssl's YYYYMMDDHHMMSSZ form, are its start and end, so a non-empty list
        // needs both.
        if (dates.isEmpty())
            args << QStringLiteral("-days") << QStringLiteral("365");
        else
            args << QStringLiteral("-startdate") << dates[0] << QStringLiteral("-enddate") << dates[1];
        Run(args);
    }

    void Run(const QStringList& args)
    {
        // After a failure nothing more is run, so Error keeps the first failing command.
        if (!Error.isEmpty())
            return;
        QProcess process;
        process.setWorkingDirectory(Folder);
        process.start(QStringLiteral("openssl"), args);
        // A timeout after 60 seconds, a crash and a non-zero exit code all count as failure.
        // waitForFinished also returns false when openssl could not be started.
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            Error = QStringLiteral("openssl %1: %2")
                        .arg(args.join(u' '), QString::fromLocal8Bit(process.readAllStandardError()));
    }

    void Write(const QString& name, const QByteArray& bytes)
    {
        QFile f(QDir(Folder).filePath(name));
        // A short write counts as a failure too. Unlike Run, Write runs even when Error is already
        // set, and then replaces it.
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            Error = QStringLiteral("%1 cannot be written").arg(name);
    }

    QTemporaryDir Dir;
    // Empty until Make sets it.
    QString Folder;
};

} // namespace kt::test
