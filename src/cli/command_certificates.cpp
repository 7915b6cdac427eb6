// SPDX-License-Identifier: MIT
// certificates: the inventory of a fleet's certificates, for people and for scheduled jobs.
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

#include "certificates/cert_doctor.h"
#include "check/certificate_expiry.h"
#include "cli/broker_commands.h"
#include "cli/cli_command.h"
#include "common/escaped_text.h"
#include "storage/atomic_save.h"
#include "storage/bounded_file.h"
#include "text/string_table.h"

namespace kt::cli {

namespace {

// One certificate of the inventory and the configuration that carries it.
struct Row final {
    // This is the configuration's folder name. It is shown in every output form and breaks ties in
    // the sort by days left.
    QString configuration;
    Certificate_Record record;
};

// Ca gives "CA", and every other role gives "client".
QString Role_Name(Certificate_Record::Role role)
{
    return role == Certificate_Record::Role::Ca ? QStringLiteral("CA") : QStringLiteral("client");
}

// An invalid time becomes an empty string, so a certificate without that date shows an empty
// field. Valid times are converted to UTC and written in ISO form.
QString Stamp(const QDateTime& time)
{
    return time.isValid() ? time.toUTC().toString(Qt::ISODate) : QString();
}

// The configurations of the folder: the folder itself when it holds ParGen.xml, else each of its
// sub-folders that does (hidden ones left out), by name.
QStringList Configuration_Folders(const QString& folder)
{
    // A folder that holds ParGen.xml is one configuration on its own, and its sub-folders are then
    // not read at all.
    if (QFileInfo::exists(QDir(folder).filePath(QStringLiteral("ParGen.xml"))))
        return {folder};
    QStringList folders;
    // Sub-folders are taken in name order, without the dot entries. Any that is a link is skipped,
    // so nothing is read through a link.
    for (const QString& name : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString path = QDir(folder).filePath(name);
        if (!Is_Link(path))
            folders.append(path);
    }
    return folders;
}

// A CSV field, quoted when it must be; a field a spreadsheet would take for a formula is quoted
// and starts with an apostrophe.
QString Csv_Field(QString text)
{
    // A value starting with = + - or @ gets the apostrophe. For example, -5 becomes '-5, which the
    // next test then quotes as "'-5".
    if (!text.isEmpty() && QStringLiteral("=+-@").contains(text.front()))
        text.prepend(u'\'');
    // A quoted field has each inner double quote doubled, so a"b is written as "a""b".
    if (text.contains(u',') || text.contains(u'"') || text.contains(u'\n') || text.contains(u'\r') ||
        text.startsWith(u'\''))
        return u'"' + text.replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
    return text;
}

QByteArray Csv_Of(const QList<Row>& rows)
{
    // The header and every row end in CR LF.
    QString text =
        QStringLiteral("configuration,role,element,subject,issuer,sha256,not_before,not_after,days_left,verdicts\r\n");
    for (const Row& row : rows) {
        const Certificate_Record& r = row.record;
        // The field order must match the header above; a change to one needs the same change to
        // the other.
        const QStringList fields{row.configuration,
                                 Role_Name(r.role),
                                 r.element,
                                 r.subject,
                                 r.issuer,
                                 r.fingerprint,
                                 Stamp(r.not_before),
                                 Stamp(r.not_after),
                                 QString::number(r.days_left),
                                 r.verdicts.join(QStringLiteral("; "))};
        QStringList quoted;
        for (const QString& field : fields)
            quoted.append(Csv_Field(field));
        text += quoted.join(u',') + QStringLiteral("\r\n");
    }
    return text.toUtf8();
}

// warn_days is stored in the JSON root so a reader sees the threshold that the exit code was
// judged by.
QByteArray Json_Of(const QList<Row>& rows, int warn_days)
{
    QJsonArray certificates;
    for (const Row& row : rows) {
        const Certificate_Record& r = row.record;
        certificates.append(QJsonObject{
            {QStringLiteral("configuration"), row.configuration},
            {QStringLiteral("role"), Role_Name(r.role)},
            {QStringLiteral("element"), r.element},
            {QStringLiteral("subject"), r.subject},
            {QStringLiteral("issuer"), r.issuer},
            {QStringLiteral("sha256"), r.fingerprint},
            {QStringLiteral("not_before"), Stamp(r.not_before)},
            {QStringLiteral("not_after"), Stamp(r.not_after)},
            {QStringLiteral("days_left"), r.days_left},
            {QStringLiteral("verdicts"), QJsonArray::fromStringList(r.verdicts)},
        });
    }
    const QJsonObject root{{QStringLiteral("warn_days"), warn_days}, {QStringLiteral("certificates"), certificates}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// One line per certificate: days left, its end, the configuration, the role, the subject, the
// issuer, the fingerprint and the verdicts.
QByteArray Text_Of(const QList<Row>& rows)
{
    QString text;
    for (const Row& row : rows) {
        const Certificate_Record& r = row.record;
        // arg(r.days_left, 5) pads to width 5 with blanks on the left, so 42 becomes "   42" and
        // the days line up. The multi-argument arg then fills %2 to %8 in one pass.
        QString line = QStringLiteral("%1  %2  %3  %4  subject %5  issuer %6  not before %7  SHA-256 %8")
                           .arg(r.days_left, 5)
                           .arg(Stamp(r.not_after), row.configuration, Role_Name(r.role), r.subject, r.issuer,
                                Stamp(r.not_before), r.fingerprint);
        if (!r.verdicts.isEmpty())
            line += QStringLiteral("  ") + r.verdicts.join(QStringLiteral("; "));
        // The whole line is escaped after it is assembled, so a control character in a subject or
        // issuer cannot break the one-line-per-certificate form.
        text += Escape_Control_Characters(line) + u'\n';
    }
    return text.toUtf8();
}

int Run_Certificates(const QStringList& args)
{
    QString folder;
    QString csv_path;
    bool json = false;
    int warn_days = Expiry_Warning_Days;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == u"--json") {
            json = true;
        } else if (a == u"--csv" || a.startsWith(u"--csv=")) {
            // The value is either the next argument or the text after "--csv=", since mid(6) skips
            // those six characters. A missing or empty value is a usage error.
            csv_path = a == u"--csv" ? (i + 1 < args.size() ? args[++i] : QString()) : a.mid(6);
            if (csv_path.isEmpty())
                return Usage_Error(QStringLiteral("--csv needs a file"));
        } else if (a == u"--warn-days" || a.startsWith(u"--warn-days=")) {
            // mid(12) skips "--warn-days=". A missing value is an empty string, which toInt fails
            // on.
            const QString value = a == u"--warn-days" ? (i + 1 < args.size() ? args[++i] : QString()) : a.mid(12);
            bool ok = false;
            warn_days = value.toInt(&ok);
            if (!ok || warn_days < 0 || warn_days > 36500)
                return Usage_Error(QStringLiteral("--warn-days needs a number from 0 to 36500"));
        } else if (const int code = Take_Folder_Argument(a, folder); code >= 0) {
            return code;
        }
    }
    // CSV goes to a file and JSON to standard output, so only one of the two may be chosen.
    if (json && !csv_path.isEmpty())
        return Usage_Error(QStringLiteral("--json and --csv cannot be given together"));
    if (const int code = Check_Folder_Argument(folder, "certificates"); code >= 0)
        return code;
    if (const QString refused = Linked_Folder_Refusal(folder); !refused.isEmpty()) {
        Write_Error_Line(refused);
        return Exit_Refused;
    }

    const String_Table strings;
    // One moment is taken for all configurations, so days left and the alarm below are counted
    // from the same time.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<Row> rows;
    bool unreadable = false;
    for (const QString& conf_dir : Configuration_Folders(folder)) {
        const Folder_Certificates read = Read_Folder_Certificates(conf_dir, strings, now);
        // An unreadable configuration is reported and makes the exit code 1. Its readable records
        // still join the inventory, and the remaining configurations are still read.
        if (!read.error.isEmpty()) {
            Write_Error_Line(read.error);
            unreadable = true;
        }
        // When the given folder is itself the configuration, its name comes from the cleaned
        // absolute path, so "." or a trailing slash still yields the folder's own name.
        const QString name = conf_dir == folder
                                 ? QFileInfo(QDir::cleanPath(QFileInfo(folder).absoluteFilePath())).fileName()
                                 : QFileInfo(conf_dir).fileName();
        for (const Certificate_Record& record : read.records)
            rows.append({name, record});
    }
    // The sort puts fewest days left first and breaks ties by configuration name. Being stable, it
    // keeps one configuration's records in their read order.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return a.record.days_left != b.record.days_left ? a.record.days_left < b.record.days_left
                                                        : a.configuration < b.configuration;
    });

    if (!csv_path.isEmpty()) {
        // With --csv, the rows go to the file through Atomic_Save and nothing is written to
        // standard output.
        if (const QString error = Atomic_Save(csv_path, Csv_Of(rows)); !error.isEmpty()) {
            Write_Error_Line(error);
            return Exit_Refused;
        }
    } else {
        Write_Out(json ? Json_Of(rows, warn_days) : Text_Of(rows));
    }
    // With warn_days 30, a certificate ending in 20 days falls before the alarm and makes the exit
    // code 1. One without a valid end date counts only when it is marked expired.
    const QDateTime alarm = now.addDays(warn_days);
    const bool due = std::any_of(rows.begin(), rows.end(), [&alarm](const Row& row) {
        return row.record.expired || (row.record.not_after.isValid() && row.record.not_after < alarm);
    });
    // The exit code is 1 whenever a certificate is due or a configuration was unreadable, even
    // though the inventory was already written.
    return due || unreadable ? Exit_Refused : Exit_Ok;
}

} // namespace

// The table-driven dispatch finds certificates here by Certificates_Name and runs Run_Certificates
// with the arguments after the command name.
const Command Certificates_Command{Certificates_Name, Certificates_Usage, Run_Certificates};

} // namespace kt::cli
