// SPDX-License-Identifier: MIT
#include "fleet/fleet_plan.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <array>
#include <atomic>
#include <vector>

#include "common/escaped_text.h"
#include "common/ip_address.h"
#include "certificates/sha256.h"
#include "compiler/compile_pipeline.h"
#include "compiler/image_diff.h"
#include "fleet/bank2_quick_diff.h"
#include "fleet/worker_pool.h"
#include "sheets/csv.h"
#include "storage/bounded_file.h"
#include "platform/clock.h"
#include "platform/echo_client.h"
#include "text/string_table.h"
#include "update/reachability.h"
#include "text/text_ids.h"

namespace kt {

namespace {

// The addresses the sheet gives by configuration name.
QHash<QString, QString> Sheet_Addresses(const QString& sheet_path, QStringList& problems)
{
    // Problems are collected rather than fatal: an unreadable file, a sheet without records or
    // without both columns returns an empty hash, so every device keeps whatever address its
    // history gives.
    QHash<QString, QString> addresses;
    QString error;
    const QByteArray bytes = Read_Sheet_File(sheet_path, error);
    if (!error.isEmpty()) {
        problems.append(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(sheet_path), error));
        return addresses;
    }
    const Csv_Sheet sheet = Read_Csv(bytes);
    if (!sheet.Ok() || sheet.records.isEmpty()) {
        problems.append(Current_Text(text::Fleet_Sheet_Unreadable)
                            .arg(QDir::toNativeSeparators(sheet_path), QString::number(sheet.fault_line)));
        return addresses;
    }
    // -1 marks a column not yet found; header cells are trimmed before the comparison, which stays
    // case-sensitive.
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
        problems.append(Current_Text(text::Fleet_Sheet_Columns).arg(QDir::toNativeSeparators(sheet_path)));
        return addresses;
    }
    // Holds each name with record.line of its first row, so a later duplicate can name both lines.
    QHash<QString, qsizetype> lines_of; // the line that named each configuration first
    // Record 0 is the header.
    for (qsizetype r = 1; r < sheet.records.size(); ++r) {
        const Csv_Record& record = sheet.records[r];
        const QString name = Csv_Unprotect_Cell(record.fields.value(name_column));
        const QString address = Csv_Unprotect_Cell(record.fields.value(address_column)).trimmed();
        // A row without a name is skipped before the duplicate check, so blank rows never count as
        // a configuration named again. The name is not trimmed; the address is.
        if (name.isEmpty())
            continue;
        // One configuration on two lines would leave it to chance which address it is sent to.
        if (const auto first = lines_of.constFind(name); first != lines_of.constEnd()) {
            // In one pass: a name holding "%4" stays as it is.
            problems.append(Current_Text(text::Fleet_Sheet_Named_Again)
                                .arg(QDir::toNativeSeparators(sheet_path), QString::number(record.line),
                                     Escape_Control_Characters(name), QString::number(*first)));
            addresses.remove(name);
            continue;
        }
        // Recorded even when the address is empty, so a named row without an address still makes a
        // later row with the same name a duplicate.
        lines_of.insert(name, record.line);
        if (address.isEmpty())
            continue;
        // Only a numeric address is ever echoed (a name would need the system's resolver), and only
        // one that can be a single device's.
        if (const Device_Address_Fault fault = Check_Device_Address(address); fault != Device_Address_Fault::None) {
            problems.append(QStringLiteral("%1:%2: %3 %4")
                                .arg(QDir::toNativeSeparators(sheet_path))
                                .arg(record.line)
                                .arg(Escape_Control_Characters(address), Device_Address_Fault_Text(fault)));
            continue;
        }
        addresses.insert(name, address);
    }
    return addresses;
}

// The documents of a configuration compiled in memory, as an update compiles them before sending.
std::optional<Bank_Images> Fresh_Images(const QString& conf_dir, QString& note)
{
    Compile_Documents documents;
    const QString par_gen = QDir(conf_dir).filePath(QStringLiteral("ParGen.xml"));
    const QString topics = QDir(conf_dir).filePath(QStringLiteral("MQTT_Set_Topic.xml"));
    for (const auto& [path, bytes] : {std::pair{par_gen, &documents.par_gen}, std::pair{topics, &documents.topics}}) {
        // Each document is read only below conf_dir; a status other than Failed or Ok leaves that
        // document's bytes empty and leaves it to Build_Bank_Images to accept or refuse.
        File_Read read = Read_Bounded_File_Below(conf_dir, path);
        if (read.status == File_Read_Status::Failed) {
            note = Read_Refusal(QDir::toNativeSeparators(path), read.error);
            return std::nullopt;
        }
        if (read.status == File_Read_Status::Ok)
            *bytes = std::move(read.bytes);
    }
    Build_Outcome built = Build_Bank_Images(documents);
    // The refusal names both documents by file name, not by full path.
    if (!built.ok) {
        const String_Table strings = Current_Texts();
        note = strings[text::Fleet_Compile_Refuses].arg(Format_Compile_Error(
            built.error, strings, QStringLiteral("ParGen.xml"), QStringLiteral("MQTT_Set_Topic.xml")));
        return std::nullopt;
    }
    return std::move(built.images);
}

QByteArray Images_Digest(const Bank_Images& images)
{
    // Bank1 then bank2, the order the digest fields of Fleet_Device are compared in.
    return Sha256_Hex({images.bank1, images.bank2});
}

void Judge_Change(Fleet_Device& device, const QList<History_Entry>& history)
{
    // images_digest is set whenever the compile succeeds, whatever the verdict below; a refused
    // compile leaves its reason in change_note.
    const std::optional<Bank_Images> now = Fresh_Images(device.conf_dir, device.change_note);
    if (now)
        device.images_digest = Images_Digest(*now);
    // The newest update that handed the images to an updater decides: one that did not pass (or of
    // which it is not known whether the device got the images) leaves the device to be updated.
    const std::optional<History_Entry> newest = Last_Sent_Configuration(history);
    // No update ever handed images to an updater.
    if (!newest) {
        device.change = Fleet_Device::Change::First_Update;
        return;
    }
    // interrupted is set only here; Plan_Fleet_Run reads it to leave such devices alone unless
    // retry_interrupted is set.
    if (newest->interrupted || !newest->Passed()) {
        device.interrupted = newest->interrupted;
        device.change = Fleet_Device::Change::Not_Passed;
        return;
    }
    // The last update passed but the documents no longer compile: change_note already holds the
    // compile refusal.
    if (!now) {
        device.change = Fleet_Device::Change::Unknown;
        return;
    }
    // Counts across both banks together.
    device.changes = 0;
    Bank_Images then_images;
    const std::array<QByteArray*, 2> then_banks{&then_images.bank1, &then_images.bank2};
    const std::array<const QByteArray*, 2> fresh{&now->bank1, &now->bank2};
    const QStringList then_paths{newest->Bank1_Path(), newest->Bank2_Path()};
    for (qsizetype i = 0; i < then_paths.size(); ++i) {
        // The bank paths stored in the history entry are read only below that entry's folder, with
        // separators made portable first.
        const File_Read then = Read_Bounded_File_Below(newest->folder, QDir::fromNativeSeparators(then_paths[i]));
        // Any read that is not Ok, an absent file included, makes the verdict Unknown; an empty
        // error is replaced by the absent-file text.
        if (then.status != File_Read_Status::Ok) {
            device.change = Fleet_Device::Change::Unknown;
            device.change_note =
                Read_Refusal(then_paths[i], then.error.isEmpty() ? Current_Text(text::File_Absent) : then.error);
            return;
        }
        *then_banks[std::size_t(i)] = then.bytes;
        // Equal bytes are equal images: the field diff is only made where something differs.
        if (then.bytes == *fresh[std::size_t(i)])
            continue;
        // Bank1 gets the full field diff, bank2 the quick one.
        const Image_Diff diff = i == 0 ? Diff_Bank1(then.bytes, *fresh[0]) : Diff_Bank2_Quick(then.bytes, *fresh[1]);
        // A difference that lists no fields or rows still counts once: 0 fields and 0 rows add 1,
        // 2 fields and 1 row add 3.
        if (!diff.Equal())
            device.changes += std::max<int>(1, int(diff.fields.size() + diff.rows.size()));
    }
    // Equal images have the same digest: it is made again only for images that differ.
    device.passed_digest = then_images.bank1 == now->bank1 && then_images.bank2 == now->bank2
                               ? device.images_digest
                               : Images_Digest(then_images);
    // Bytes that differ while the diff finds them equal give Unchanged with a passed_digest
    // different from images_digest.
    device.change = device.changes > 0 ? Fleet_Device::Change::Changed : Fleet_Device::Change::Unchanged;
}

} // namespace

QByteArray Fresh_Images_Digest(const QString& conf_dir, QString& note)
{
    const std::optional<Bank_Images> images = Fresh_Images(conf_dir, note);
    // An empty digest means the compile refused; note says why.
    return images ? Images_Digest(*images) : QByteArray();
}

Fleet_Plan List_Fleet(const QString& folder, const QString& sheet_path, const Live_Update_Check& alive)
{
    Fleet_Plan plan;
    const QHash<QString, QString> sheet =
        sheet_path.isEmpty() ? QHash<QString, QString>() : Sheet_Addresses(sheet_path, plan.problems);
    const QDir dir(folder);
    // Symbolic-link folders are excluded, and hidden ones too since QDir::Hidden is not asked for;
    // names are sorted without regard to case, which fixes the order of plan.devices.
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
    // A shared counter: each worker takes the next unclaimed index, so each device slot is written
    // by one worker only and devices keeps the folder order.
    std::atomic<qsizetype> next{0};
    fleet::Run_Workers(0, int(conf_dirs.size()), [&] {
        for (qsizetype i = next++; i < conf_dirs.size(); i = next++) {
            Fleet_Device& device = devices[std::size_t(i)];
            device.conf_dir = std::as_const(conf_dirs)[i];
            device.name = QFileInfo(device.conf_dir).fileName();
            const History_Listing listing = Read_History(device.conf_dir, alive);
            const QList<History_Entry>& history = listing.entries;
            // A refused history still gets its images digest, so a progress file's digest can be
            // compared with it; the compile note is dropped and the refusal becomes change_note.
            if (!listing.refusal.isEmpty()) {
                // Without its record nothing can be said of what the device holds.
                device.change = Fleet_Device::Change::Unknown;
                QString compile_note;
                device.images_digest = Fresh_Images_Digest(device.conf_dir, compile_note);
                device.change_note = listing.refusal;
                continue;
            }
            // The first entry is taken as the newest, so the loop below finds the newest entry
            // whose answers_at passes the same address check as the sheet's.
            if (!history.isEmpty())
                device.last = history.front();
            for (const History_Entry& e : history) {
                if (!e.answers_at.isEmpty() && Check_Device_Address(e.answers_at) == Device_Address_Fault::None) {
                    device.address = e.answers_at;
                    device.address_source = Fleet_Device::Address_Source::History;
                    break;
                }
            }
            Judge_Change(device, history);
        }
    });
    // The sheet is merged after the workers finish, on the calling thread, and overrides any
    // address taken from history.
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
    // The default builds its own echo client and clock on each call, so concurrent workers share
    // none; only a Reachable verdict counts as an answer.
    const Answer_Check check = answers ? answers : [](const QString& address) {
        Icmp_Echo_Client echo;
        Steady_Clock clock;
        return Judge_Ping(Send_Ping(address, echo, clock)) == Ping_Verdict::Reachable;
    };
    // The workers read only this list of their own.
    QList<qsizetype> asked;
    QStringList addresses;
    // asked maps each reply slot to its device index; a device without an address gets answers
    // reset to mean not asked.
    for (qsizetype i = 0; i < devices.size(); ++i) {
        if (devices[i].address.isEmpty()) {
            devices[i].answers.reset();
        } else {
            asked.append(i);
            addresses.append(devices[i].address);
        }
    }
    std::atomic<qsizetype> next{0};
    // char rather than bool: std::vector<bool> packs bits, so workers writing neighbouring
    // elements would touch the same byte.
    std::vector<char> replies(std::size_t(asked.size()), 0);
    // A parallel below 1 is raised to 1.
    fleet::Run_Workers(std::max(1, parallel), int(asked.size()), [&] {
        for (qsizetype i = next++; i < asked.size(); i = next++)
            replies[std::size_t(i)] = check(std::as_const(addresses)[i]) ? 1 : 0;
    });
    // Replies are written back only after every worker has returned.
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
    // Missing, and any value outside the three names, reads as "missing".
    return QStringLiteral("missing");
}

QString Change_Text(const Fleet_Device& device)
{
    switch (device.change) {
    case Fleet_Device::Change::First_Update:
        return Current_Text(text::Fleet_First_Update);
    case Fleet_Device::Change::Changed:
        // The count from Judge_Change, e.g. "changed (3)".
        return Current_Text(text::Fleet_Changed).arg(device.changes);
    case Fleet_Device::Change::Not_Passed:
        // An interrupted last update and one that failed get different texts.
        return Current_Text(device.interrupted ? text::Fleet_Changed_Interrupted : text::Fleet_Changed_Not_Passed);
    case Fleet_Device::Change::Unchanged:
        return Current_Text(text::Fleet_Unchanged);
    case Fleet_Device::Change::Unknown:
        break;
    }
    // Unknown, and any unlisted value, shows change_note as the reason.
    return Current_Text(text::Fleet_Change_Unknown).arg(device.change_note);
}

} // namespace kt
