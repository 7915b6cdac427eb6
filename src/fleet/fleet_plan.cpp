// SPDX-License-Identifier: MIT
#include "fleet/fleet_plan.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <atomic>
#include <vector>

#include "compiler/image_diff.h"
#include "fleet/bank2_quick_diff.h"
#include "fleet/worker_pool.h"
#include "sheets/csv.h"
#include "storage/bounded_file.h"
#include "platform/clock.h"
#include "platform/echo_client.h"
#include "update/reachability.h"

namespace kt {

namespace {

const QStringList& Bank_Files()
{
    static const QStringList files{QStringLiteral("bin/bank1.bin"), QStringLiteral("bin/bank2.bin")};
    return files;
}

// The addresses the sheet gives by configuration name.
QHash<QString, QString> Sheet_Addresses(const QString& sheet_path, QStringList& problems)
{
    QHash<QString, QString> addresses;
    QString error;
    const QByteArray bytes = Read_Sheet_File(sheet_path, error);
    if (!error.isEmpty()) {
        problems.append(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(sheet_path), error));
        return addresses;
    }
    const Csv_Sheet sheet = Read_Csv(bytes);
    if (!sheet.Ok() || sheet.records.isEmpty()) {
        problems.append(QStringLiteral("%1: not a readable sheet (line %2)")
                            .arg(QDir::toNativeSeparators(sheet_path))
                            .arg(sheet.fault_line));
        return addresses;
    }
    qsizetype name_column = -1;
    qsizetype address_column = -1;
    const QStringList& header = sheet.records.front().fields;
    for (qsizetype i = 0; i < header.size(); ++i) {
        const QString column = header[i].trimmed();
        if (column == u"name")
            name_column = i;
        else if (column == Fleet_Address_Column)
            address_column = i;
    }
    if (name_column < 0 || address_column < 0) {
        problems.append(QStringLiteral("%1: the sheet needs the columns \"name\" and \"address\"")
                            .arg(QDir::toNativeSeparators(sheet_path)));
        return addresses;
    }
    for (qsizetype r = 1; r < sheet.records.size(); ++r) {
        const Csv_Record& record = sheet.records[r];
        const QString name = Csv_Unprotect_Cell(record.fields.value(name_column));
        const QString address = Csv_Unprotect_Cell(record.fields.value(address_column)).trimmed();
        if (name.isEmpty() || address.isEmpty())
            continue;
        // Only a numeric address is ever echoed: a name would need the system's resolver.
        if (!Parse_Numeric_IPv4(address)) {
            problems.append(QStringLiteral("%1:%2: %3 is not a numeric IPv4 address")
                                .arg(QDir::toNativeSeparators(sheet_path))
                                .arg(record.line)
                                .arg(address));
            continue;
        }
        addresses.insert(name, address);
    }
    return addresses;
}

// The newest entry whose images the device took: the updater ended with 0. An update that failed
// leaves the configuration changed, so that the next run of the changed ones tries it again.
std::optional<History_Entry> Last_Delivered(const QList<History_Entry>& newest_first)
{
    for (const History_Entry& e : newest_first) {
        if (e.Sent_Configuration() && e.result == History_Entry::Result::Ended && e.exit_code == 0)
            return e;
    }
    return std::nullopt;
}

void Judge_Change(Fleet_Device& device, const QList<History_Entry>& history)
{
    const std::optional<History_Entry> sent = Last_Delivered(history);
    if (!sent) {
        device.change = Fleet_Device::Change::First_Update;
        return;
    }
    device.changes = 0;
    for (qsizetype i = 0; i < Bank_Files().size(); ++i) {
        const QString& name = Bank_Files()[i];
        const File_Read now = Read_Bounded_File_Below(device.conf_dir, QDir(device.conf_dir).filePath(name));
        const File_Read then = Read_Bounded_File_Below(sent->folder, QDir(sent->folder).filePath(name));
        if (now.status != File_Read_Status::Ok || then.status != File_Read_Status::Ok) {
            device.change = Fleet_Device::Change::Unknown;
            device.change_note = QStringLiteral("%1 cannot be read (%2)")
                                     .arg(QDir::toNativeSeparators(now.status != File_Read_Status::Ok
                                                                       ? QDir(device.conf_dir).filePath(name)
                                                                       : QDir(sent->folder).filePath(name)),
                                          now.status != File_Read_Status::Ok
                                              ? (now.error.isEmpty() ? QStringLiteral("absent") : now.error)
                                              : (then.error.isEmpty() ? QStringLiteral("absent") : then.error));
            return;
        }
        // Equal bytes are equal images: the field diff is only made where something differs.
        if (then.bytes == now.bytes)
            continue;
        const Image_Diff diff = i == 0 ? Diff_Bank1(then.bytes, now.bytes) : Diff_Bank2_Quick(then.bytes, now.bytes);
        if (!diff.Equal())
            device.changes += std::max<int>(1, int(diff.fields.size() + diff.rows.size()));
    }
    device.change = device.changes > 0 ? Fleet_Device::Change::Changed : Fleet_Device::Change::Unchanged;
}

} // namespace

Fleet_Plan List_Fleet(const QString& folder, const QString& sheet_path)
{
    Fleet_Plan plan;
    const QHash<QString, QString> sheet =
        sheet_path.isEmpty() ? QHash<QString, QString>() : Sheet_Addresses(sheet_path, plan.problems);
    const QDir dir(folder);
    const QStringList names =
        dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name | QDir::IgnoreCase);
    QStringList conf_dirs;
    for (const QString& name : names) {
        const QString conf_dir = dir.filePath(name);
        if (QFileInfo(QDir(conf_dir).filePath(QStringLiteral("ParGen.xml"))).isFile())
            conf_dirs.append(conf_dir);
    }
    // Each configuration on its own: their histories are read and their images diffed on every
    // core, each worker writing only the devices it took.
    std::vector<Fleet_Device> devices(std::size_t(conf_dirs.size()));
    std::atomic<qsizetype> next{0};
    fleet::Run_Workers(0, int(conf_dirs.size()), [&] {
        for (qsizetype i = next++; i < conf_dirs.size(); i = next++) {
            Fleet_Device& device = devices[std::size_t(i)];
            device.conf_dir = std::as_const(conf_dirs)[i];
            device.name = QFileInfo(device.conf_dir).fileName();
            const QList<History_Entry> history = List_History(device.conf_dir);
            if (!history.isEmpty())
                device.last = history.front();
            for (const History_Entry& e : history) {
                if (!e.answers_at.isEmpty()) {
                    device.address = e.answers_at;
                    device.address_source = Fleet_Device::Address_Source::History;
                    break;
                }
            }
            Judge_Change(device, history);
        }
    });
    for (Fleet_Device& device : devices) {
        // The sheet's address comes before the history's.
        if (const auto it = sheet.constFind(device.name); it != sheet.constEnd()) {
            device.address = *it;
            device.address_source = Fleet_Device::Address_Source::Sheet;
        }
        plan.devices.append(std::move(device));
    }
    return plan;
}

void Check_Answers(QList<Fleet_Device>& devices, int parallel, const Answer_Check& answers)
{
    const Answer_Check check = answers ? answers : [](const QString& address) {
        Icmp_Echo_Client echo;
        Steady_Clock clock;
        return Judge_Ping(Send_Ping(address, echo, clock)) == Ping_Verdict::Reachable;
    };
    // The workers read only this list of their own.
    QList<qsizetype> asked;
    QStringList addresses;
    for (qsizetype i = 0; i < devices.size(); ++i) {
        if (devices[i].address.isEmpty()) {
            devices[i].answers.reset();
        } else {
            asked.append(i);
            addresses.append(devices[i].address);
        }
    }
    std::atomic<qsizetype> next{0};
    std::vector<char> replies(std::size_t(asked.size()), 0);
    fleet::Run_Workers(std::max(1, parallel), int(asked.size()), [&] {
        for (qsizetype i = next++; i < asked.size(); i = next++)
            replies[std::size_t(i)] = check(std::as_const(addresses)[i]) ? 1 : 0;
    });
    for (qsizetype i = 0; i < asked.size(); ++i)
        devices[asked[i]].answers = replies[std::size_t(i)] != 0;
}

QString Address_Source_Name(Fleet_Device::Address_Source source)
{
    switch (source) {
    case Fleet_Device::Address_Source::Sheet:
        return QStringLiteral("sheet");
    case Fleet_Device::Address_Source::History:
        return QStringLiteral("history");
    case Fleet_Device::Address_Source::Missing:
        break;
    }
    return QStringLiteral("missing");
}

QString Change_Text(const Fleet_Device& device)
{
    switch (device.change) {
    case Fleet_Device::Change::First_Update:
        return QStringLiteral("first update");
    case Fleet_Device::Change::Changed:
        return QStringLiteral("changed (%1)").arg(device.changes);
    case Fleet_Device::Change::Unchanged:
        return QStringLiteral("unchanged");
    case Fleet_Device::Change::Unknown:
        break;
    }
    return QStringLiteral("unknown: ") + device.change_note;
}

} // namespace kt
