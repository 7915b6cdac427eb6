// SPDX-License-Identifier: MIT
#include "update/job_lock.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include "platform/programs.h"
#include "storage/bounded_file.h"
#include "storage/file_lock.h"
#include "text/string_table.h"
#include "text/text_ids.h"

namespace kt {

namespace {

// A record is a few hundred bytes; anything larger is not one of ours.
constexpr qint64 Record_Limit = 64 * 1024;

QString Lock_Path(const QString& job_dir)
{
    return QDir(QDir::fromNativeSeparators(job_dir)).filePath(Job_Lock_File_Name);
}

// Every number is written as a string. The updater keys are written only when an updater is
// recorded, so Read_Record reads a record without them back as updater_pid 0 and an invalid time.
QByteArray Record_Bytes(const Job_Holder& h)
{
    QJsonObject o;
    o.insert(QStringLiteral("configuration"), h.configuration);
    o.insert(QStringLiteral("address"), h.address);
    o.insert(QStringLiteral("since"), h.since.toUTC().toString(Qt::ISODate));
    o.insert(QStringLiteral("pid"), QString::number(h.pid));
    o.insert(QStringLiteral("entry_id"), h.entry_id);
    if (h.updater_pid != 0) {
        o.insert(QStringLiteral("updater_pid"), QString::number(h.updater_pid));
        o.insert(QStringLiteral("updater_since"), h.updater_since.toUTC().toString(Qt::ISODate));
    }
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

// The record of the lock file; empty fields where it cannot be read.
Job_Holder Read_Record(const QString& path)
{
    // Every field keeps its default (empty text, 0, an invalid time) when the file is not Ok, when
    // its bytes are no JSON object, since object() is then empty, or when a key is absent.
    Job_Holder h;
    const File_Read read = Read_Bounded_File(path, Record_Limit);
    if (read.status != File_Read_Status::Ok)
        return h;
    const QJsonObject o = QJsonDocument::fromJson(read.bytes).object();
    h.configuration = o.value(QStringLiteral("configuration")).toString();
    h.address = o.value(QStringLiteral("address")).toString();
    h.since = QDateTime::fromString(o.value(QStringLiteral("since")).toString(), Qt::ISODate).toUTC();
    // toLongLong gives 0 for text that is not a number, so a damaged pid reads as no process.
    h.pid = o.value(QStringLiteral("pid")).toString().toLongLong();
    h.entry_id = o.value(QStringLiteral("entry_id")).toString();
    h.updater_pid = o.value(QStringLiteral("updater_pid")).toString().toLongLong();
    h.updater_since = QDateTime::fromString(o.value(QStringLiteral("updater_since")).toString(), Qt::ISODate).toUTC();
    return h;
}

// Whether the record names an updater left running that still runs. On Linux the updater holds
// the lock itself, so the operating system's answer is the whole answer.
bool Updater_Still_Running([[maybe_unused]] const Job_Holder& h)
{
#ifdef _WIN32
    // A pid of 0 means no updater was recorded. Otherwise the process must also have started near
    // the recorded time, so a reused pid is not taken for the updater.
    return h.updater_pid != 0 && Process_Started_Near(h.updater_pid, h.updater_since);
#else
    return false;
#endif
}

} // namespace

Job_Lock::Job_Lock(std::unique_ptr<File_Lock> lock, Job_Holder me) : Lock(std::move(lock)), Me(std::move(me)) {}

Job_Lock::~Job_Lock() = default;

std::unique_ptr<Job_Lock> Job_Lock::Try_Take(const QString& job_dir, const Job_Holder& me,
                                             std::optional<Job_Holder>* holder, QString* error)
{
    const QString path = Lock_Path(job_dir);
    File_Lock::Take outcome = File_Lock::Take::Failed;
    QString why;
    std::unique_ptr<File_Lock> lock = File_Lock::Try_Take(path, &outcome, &why);
    if (!lock) {
        // Only Held reads the record of whoever holds it. Any other failure reports why instead
        // and leaves *holder alone.
        if (outcome == File_Lock::Take::Held) {
            if (holder)
                *holder = Read_Record(path);
        } else if (error) {
            *error = why;
        }
        return nullptr;
    }
    // The lock is free, but an updater left running by an earlier update may still be at work.
    if (const Job_Holder earlier = Read_Record(path); Updater_Still_Running(earlier)) {
        if (holder)
            *holder = earlier;
        return nullptr;
    }
    Job_Holder record = me;
    // The new record never inherits an updater from me, and it is stamped with the current time
    // when me has none.
    record.updater_pid = 0;
    if (!record.since.isValid())
        record.since = QDateTime::currentDateTimeUtc();
    std::unique_ptr<Job_Lock> taken(new Job_Lock(std::move(lock), record));
    // A failed write does not undo the take: the lock is returned, and the reason is left in
    // Record_Error.
    taken->Update_Holder(record);
    return taken;
}

void Job_Lock::Update_Holder(const Job_Holder& me)
{
    // The updater fields already recorded survive a rewrite. For example, after
    // Record_Updater(1234, t), a call with updater_pid 0 still writes 1234, so the record keeps
    // naming the updater.
    const qint64 updater = Me.updater_pid;
    const QDateTime updater_since = Me.updater_since;
    Me = me;
    Me.updater_pid = updater;
    Me.updater_since = updater_since;
    Error = Lock->Write_Record(Record_Bytes(Me));
}

void Job_Lock::Record_Updater(qint64 updater_pid, const QDateTime& started)
{
    Me.updater_pid = updater_pid;
    Me.updater_since = started.toUTC();
    // The whole record is written again with the updater fields, so Updater_Still_Running can find
    // the updater after this process ends.
    Error = Lock->Write_Record(Record_Bytes(Me));
}

int Job_Lock::Inheritable_Descriptor() const
{
    return Lock->Inheritable_Descriptor();
}

std::optional<Job_Holder> Job_Lock_Holder(const QString& job_dir)
{
    const QString path = Lock_Path(job_dir);
    const Lock_Probe probe = Probe_File_Lock(path);
    // A held lock returns its record even when that record cannot be read, so the holder then has
    // empty fields.
    if (probe.state == Lock_State::Held)
        return Read_Record(path);
    if (probe.state == Lock_State::Free) {
        if (Job_Holder h = Read_Record(path); Updater_Still_Running(h))
            return h;
    }
    // A probe that finds the lock neither held nor free also yields nullopt.
    return std::nullopt;
}

QString Job_Holder_Text(const Job_Holder& h, const String_Table& strings)
{
    // All four identifying fields are empty only when the record could not be read. The entry_id
    // and since fields are not looked at here.
    if (h.configuration.isEmpty() && h.address.isEmpty() && h.pid == 0 && h.updater_pid == 0)
        return strings[text::Update_Holder_Unknown];
    // Each unknown part of the text is shown as "?", for example a pid of 0.
    const QString unknown = QStringLiteral("?");
    QString text = strings[text::Update_Holder].arg(
        h.configuration.isEmpty() ? unknown : QDir::toNativeSeparators(h.configuration),
        h.address.isEmpty() ? unknown : h.address,
        h.since.isValid() ? h.since.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : unknown,
        h.pid != 0 ? QString::number(h.pid) : unknown);
    if (h.updater_pid != 0)
        text += QStringLiteral("; ") + strings[text::Update_Holder_Updater].arg(h.updater_pid);
    return text;
}

} // namespace kt
