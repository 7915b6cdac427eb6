// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

namespace kt {

class File_Lock;
class String_Table;

// The lock file beside the job file in the program's job folder. The job file itself is replaced
// by a rename at every update, so it cannot carry the lock.
inline const QString Job_Lock_File_Name = QStringLiteral("Ethernet_Update.lock");

// Who holds the job file: the record the holder keeps in the lock file. It holds no secret.
struct Job_Holder final {
    QString configuration; // the configuration folder being sent (native path), or a fleet folder
    QString address;       // the device address being updated, when known
    QDateTime since;       // UTC, when the lock was taken
    qint64 pid = 0;        // the process that holds it (configurator or CLI)
    QString entry_id;      // the history entry being sent, once archived
    // The updater started under the lock (0: none yet): the lock stays held until it ends.
    qint64 updater_pid = 0;
    QDateTime updater_since; // UTC, when that updater was started
};

// The one update at a time: an exclusive lock of the operating system on the job folder's lock
// file, held from before the images are compiled and the job file is written until the updater
// has ended. A holder that crashes frees it. Held while the object lives.
class Job_Lock final {
  public:
    // Takes the lock of job_dir's job file at once. nullptr when it cannot: then *holder tells
    // who holds it (when known) or *error why the lock file could not be used.
    static std::unique_ptr<Job_Lock> Try_Take(const QString& job_dir, const Job_Holder& me,
                                              std::optional<Job_Holder>* holder, QString* error);
    ~Job_Lock();
    Job_Lock(const Job_Lock&) = delete;
    Job_Lock& operator=(const Job_Lock&) = delete;

    // Rewrites the record (address, entry id).
    void Update_Holder(const Job_Holder& me);
    const Job_Holder& Holder() const { return Me; }
    // Why the record could not be written the last time, empty when it was.
    const QString& Record_Error() const { return Error; }

    // The updater started with this process id: it keeps the lock held until it ends, even when
    // it is left running after the time limit or this process dies. On Linux it inherited the
    // locked file (Inheritable_Descriptor); on Windows, where a lock dies with the process that
    // took it, its process id is in the record and a live process with that id, started then,
    // counts as the holder.
    void Record_Updater(qint64 updater_pid, const QDateTime& started);

    // The descriptor a started updater inherits so that the lock lives as long as it does; -1
    // where the platform cannot pass a lock on (Windows).
    int Inheritable_Descriptor() const;

  private:
    explicit Job_Lock(std::unique_ptr<File_Lock> lock, Job_Holder me);
    std::unique_ptr<File_Lock> Lock;
    Job_Holder Me;
    QString Error;
};

// Who holds the lock now: an update of ours, or an updater left running after the time limit;
// nullopt when nobody does (a crashed holder frees it). A holder whose record cannot be read is
// returned with its fields empty.
std::optional<Job_Holder> Job_Lock_Holder(const QString& job_dir);

// The holder in words, for the messages of the windows and the command line:
// "configuration C, address A, since T, process P" (and the updater left running, when so).
QString Job_Holder_Text(const Job_Holder& holder, const String_Table& strings);

} // namespace kt
