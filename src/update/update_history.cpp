// SPDX-License-Identifier: MIT
#include "update/update_history.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <memory>
#include <cerrno>

#include <pugixml.hpp>

#include "common/int_conversion.h"
#include "common/xml_document.h"
#include "common/xml_parse_options.h"
#include "storage/atomic_save.h"
#include "storage/bounded_file.h"
#include "storage/folders.h"
#include "storage/os_error.h"
#include "storage/staged_folder.h"
#include "storage/xml_writer.h"
#include "update/job_lock.h"
#include "text/string_table.h"
#include "text/text_ids.h"

namespace kt {

namespace {

// The leading dot makes Staging_Area folders hidden names, which the Read_History listing leaves
// out because it does not ask for QDir::Hidden.
const QString Partial_Prefix = QStringLiteral(".partial-");
// Whole seconds with a literal Z; Parse_History_Entry reads the digits back as UTC.
const QString Time_Format = QStringLiteral("yyyy-MM-ddTHH:mm:ss'Z'");

// The files an entry copies from the folder the job names, below that folder.
const QStringList& Archived_Files()
{
    // Paths under bin/ need the entry's bin folder, which Archive_Update makes before writing.
    static const QStringList files{QStringLiteral("bin/bank1.bin"), QStringLiteral("bin/bank2.bin"),
                                   QStringLiteral("ParGen.xml"), QStringLiteral("MQTT_Set_Topic.xml")};
    return files;
}

// Reads a file whole through the storage layer; nullopt when it is absent; error set when it
// exists but is refused (a link, a pipe, a folder ...) or cannot be read.
std::optional<QByteArray> Read_If_Present(const QString& folder, const QString& path, QString& error)
{
    // error is touched only on Failed, so the caller tells refused from absent by whether its
    // string became non-empty. The string must be empty on the way in.
    File_Read read = Read_Bounded_File_Below(folder, path);
    switch (read.status) {
    case File_Read_Status::Ok:
        return std::move(read.bytes);
    case File_Read_Status::Absent:
        return std::nullopt;
    case File_Read_Status::Failed:
        break;
    }
    error = Read_Refusal(path, read.error);
    return std::nullopt;
}

void Add_Text(pugi::xml_node parent, const char* name, const QString& text)
{
    // An empty text still appends the element, so every field of an entry.xml is present, possibly
    // empty.
    pugi::xml_node node = parent.append_child(name);
    if (!text.isEmpty())
        node.text().set(text.toUtf8().constData());
}

QByteArray Entry_Xml(const History_Entry& e)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("History_Entry");
    Add_Text(root, "Time", e.time.toUTC().toString(Time_Format));
    Add_Text(root, "IP_Address_Dev", e.ip_address);
    // The option is stored as its integer, which Parse_History_Entry turns back with
    // Update_Option_From_Index.
    Add_Text(root, "Update_Option", QString::number(int(e.option)));
    Add_Text(root, "Read_Back", e.read_back ? QStringLiteral("1") : QStringLiteral("0"));
    Add_Text(root, "Sent_Again_From", e.sent_again_from);
    Add_Text(root, "Result", Result_Name(e.result));
    // No exit code and a negative duration (-1 while pending) become empty elements; the reader
    // restores nullopt and -1.
    Add_Text(root, "Exit_Code", e.exit_code ? QString::number(*e.exit_code) : QString());
    Add_Text(root, "Duration_Ms", e.duration_ms >= 0 ? QString::number(e.duration_ms) : QString());
    // Added later: older entries lack these elements and read as not run.
    Add_Text(root, "Answers_At", e.answers_at);
    Add_Text(root, "Post_Flight", Post_Flight_Name(e.post_flight));
    Add_Text(root, "Post_Flight_Text", e.post_flight_text);
    // The declaration is prepended after the root is built so that it still comes first.
    pugi::xml_node decl = doc.prepend_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    return Xml_Bytes(doc, "  ", pugi::format_default);
}

QString File_In(const QString& folder, const QString& name)
{
    return QDir(folder).filePath(name);
}

// The entry's folder name for a time, with a suffix when the second is already taken.
QString Free_Id(const QDir& history, const QDateTime& time)
{
    // Hyphens replace colons from Time_Format so the name can be a folder, e.g.
    // 2026-12-12T10-31-05Z.
    const QString base = time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH-mm-ss'Z'"));
    if (!history.exists(base))
        return base;
    // Starting at 1 gives the first duplicate "-2". With base, base-2 and base-5 present the
    // result is base-6. A suffix that is not a number reads as 0, and only base itself is tested
    // for the unsuffixed name.
    int highest = 1;
    for (const QString& name : history.entryList({base + QStringLiteral("-*")}, QDir::Dirs | QDir::NoDotAndDotDot))
        highest = std::max(highest, name.mid(base.size() + 1).toInt());
    return QStringLiteral("%1-%2").arg(base).arg(highest + 1);
}

// The number after the second, for ordering entries of one second.
int Id_Suffix(const QString& id)
{
    // mid(z + 2) skips the Z and the hyphen: "…05Z-3" gives 3, while "…05Z" (Z last) gives 0.
    const qsizetype z = id.lastIndexOf(u'Z');
    return z >= 0 && z + 1 < id.size() ? id.mid(z + 2).toInt() : 0;
}

bool Is_Control(uint c)
{
    // Tab, LF and CR are kept; every other code below 0x20 and 0x7F count.
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F;
}

// Whether the bytes hold a control character that XML 1.0 forbids, raw or as a character reference
// ("&#27;", as the writer puts an escape).
bool Has_Control_Character(const QByteArray& bytes)
{
    // The unsigned cast keeps UTF-8 lead and trail bytes at 0x80 and above, so they never match.
    if (std::any_of(bytes.cbegin(), bytes.cend(), [](char c) { return Is_Control(static_cast<unsigned char>(c)); }))
        return true;
    // fromLatin1 maps byte for byte. "&#x1B;" and "&#27;" both give 27 and so count.
    static const QRegularExpression reference(QStringLiteral("&#(x[0-9A-Fa-f]{1,6}|[0-9]{1,7});"));
    for (QRegularExpressionMatchIterator it = reference.globalMatch(QString::fromLatin1(bytes)); it.hasNext();) {
        const QString number = it.next().captured(1);
        bool ok = false;
        // A number too large for uint leaves ok false and is skipped.
        const uint c = number.startsWith(u'x') ? number.mid(1).toUInt(&ok, 16) : number.toUInt(&ok, 10);
        if (ok && Is_Control(c))
            return true;
    }
    return false;
}

} // namespace

QString History_Entry::Bank1_Path() const
{
    return QDir::toNativeSeparators(File_In(folder, QStringLiteral("bin/bank1.bin")));
}

QString History_Entry::Bank2_Path() const
{
    return QDir::toNativeSeparators(File_In(folder, QStringLiteral("bin/bank2.bin")));
}

QString History_Dir(const QString& conf_dir)
{
    // conf_dir may arrive with native separators; they are normalised before History_Folder_Name
    // is joined.
    return File_In(QDir::fromNativeSeparators(conf_dir), History_Folder_Name);
}

// It collects every file's bytes, checks and makes the history folder, and writes entry.xml and
// the files into a staging folder. Then it publishes that folder under a free id. e.id and
// e.folder are set only when the publish succeeds.
Archive_Result Archive_Update(const QString& conf_dir, const Update_Job& job, const QByteArray& job_file,
                              const QDateTime& now, const QString& sent_again_from, const QString& answers_at,
                              const Archive_Sources* sources)
{
    Archive_Result out;

    // The files first, so a file that cannot be read stops the archive before anything is made.
    const QString source = QDir::fromNativeSeparators(job.conf_dir);
    QList<std::pair<QString, QByteArray>> files;
    for (const QString& name : Archived_Files()) {
        // A file given in sources is matched by its exact entry name and wins over the copy on
        // disk.
        const auto given = sources ? std::find_if(sources->cbegin(), sources->cend(),
                                                  [&](const auto& file) { return file.first == name; })
                                   : Archive_Sources::const_iterator();
        // A file that is absent and raises no error is skipped silently, so the entry then lacks
        // it.
        if (sources && given != sources->cend())
            files.append(*given);
        else if (std::optional<QByteArray> bytes = Read_If_Present(source, File_In(source, name), out.error))
            files.append({name, *bytes});
        else if (!out.error.isEmpty())
            return out;
    }
    files.append({Update_Job_File_Name, job_file});

    // One absolute path serves the link test, the checks and the folder making, so they all act on
    // the same place.
    const QString history_path = QFileInfo(History_Dir(conf_dir)).absoluteFilePath();
    // Nothing is written through a history folder that is a link.
    if (Is_Link(history_path)) {
        out.error = Write_Refusal(history_path, Link_Refused_Reason());
        return out;
    }
    // A history that is there but is no folder, or cannot be listed, would take an entry nobody can
    // read back.
    if (const QFileInfo there(history_path); there.exists() && (!there.isDir() || !there.isReadable())) {
        out.error = Write_Refusal(
            history_path, Current_Text(there.isDir() ? text::History_It_Unreadable : text::History_It_Not_Folder));
        return out;
    }
    // ELOOP is reported with the link refusal text rather than the OS message.
    if (const int error = Make_Folder_Chain(QDir::fromNativeSeparators(conf_dir), history_path)) {
        out.error = Current_Text(text::History_Cannot_Make_Folder)
                        .arg(QDir::toNativeSeparators(history_path),
                             error == ELOOP ? Link_Refused_Reason() : Os_Error_Text(error));
        return out;
    }
    const QDir history(history_path);

    History_Entry& e = out.entry;
    // Milliseconds are dropped so the time held equals what Time_Format stores and reads back:
    // 10:31:05.872 becomes 10:31:05. Free_Id names the folder from this same time.
    e.time = now.toUTC();
    e.time.setTime(QTime(e.time.time().hour(), e.time.time().minute(), e.time.time().second()));
    e.ip_address = job.ip_address;
    e.option = job.option;
    e.read_back = job.read_back;
    e.sent_again_from = sent_again_from;
    e.answers_at = answers_at;
    // e still holds its defaults here, so the first entry.xml says pending, with no exit code and
    // duration -1.
    files.append({History_Entry_File_Name, Entry_Xml(e)});

    // The entry is built in a staging folder of the history and appears whole in one rename; what
    // a crash left in the middle of archiving is never an entry, and the next archive clears it.
    const Staging_Area staging(history_path, Partial_Prefix);
    // The staging folder is made under the history folder, so the later Publish renames within one
    // folder.
    if (staging.Error() != 0) {
        out.error = Current_Text(text::History_Cannot_Make_Folder)
                        .arg(QDir::toNativeSeparators(history_path), Os_Error_Text(staging.Error()));
        return out;
    }
    const QString built = QStringLiteral("entry");
    // fail returns a copy of out carrying the error; an entry with staged files is never published
    // after a failure.
    const auto fail = [&](const QString& error) {
        out.error = error;
        return out;
    };
    // entry is made before entry/bin because the bin images need their parent.
    for (const QString& folder : {built, built + QStringLiteral("/bin")}) {
        if (const int error = staging.Make_Folder(folder))
            return fail(Current_Text(text::History_Cannot_Make_Folder)
                            .arg(QDir::toNativeSeparators(File_In(staging.Path(), folder)), Os_Error_Text(error)));
    }
    for (const auto& [name, bytes] : files) {
        const QString file = built + u'/' + name;
        if (const int error =
                staging.Write_File(file, bytes.constData(), std::size_t(bytes.size()), Staged_Flush::Each_File))
            return fail(Write_Refusal(File_In(staging.Path(), file), Os_Error_Text(error)));
    }
    // A name taken meanwhile is tried again with the next.
    int error = 0;
    // Free_Id rescans on every try, so a name taken meanwhile by another archive yields the next
    // suffix. EEXIST and ENOTEMPTY both mean the target is there; any other error stops at once.
    // After 100 collisions the last error is reported.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString id = Free_Id(history, e.time);
        error = staging.Publish(built, history.filePath(id), Staged_Flush::Each_File);
        if (error == 0) {
            e.id = id;
            e.folder = history.filePath(id);
            return out;
        }
        if (error != EEXIST && error != ENOTEMPTY)
            break;
    }
    return fail(Current_Text(text::History_Cannot_Rename)
                    .arg(QDir::toNativeSeparators(File_In(staging.Path(), built)), Os_Error_Text(error)));
}

// The result, exit code and duration are set in memory before saving. If the save fails, the entry
// in memory differs from the file, and the save's text is returned.
QString Record_Outcome(History_Entry& entry, const Program_Run& run)
{
    switch (run.wait) {
    case Program_Wait::Not_Started:
        entry.result = History_Entry::Result::Not_Started;
        break;
    case Program_Wait::Ended:
        entry.result = History_Entry::Result::Ended;
        break;
    case Program_Wait::Time_Limit:
        entry.result = History_Entry::Result::Time_Limit;
        break;
    }
    // An exit code is kept only for Ended; Not_Started and Time_Limit clear any earlier one.
    entry.exit_code = run.wait == Program_Wait::Ended ? run.exit_code : std::nullopt;
    entry.duration_ms = run.waited_ms;
    return Atomic_Save(File_In(entry.folder, History_Entry_File_Name), Entry_Xml(entry));
}

// As in Record_Outcome, the fields change in memory even when Atomic_Save fails.
QString Record_Post_Flight(History_Entry& entry, History_Entry::Post_Flight result, const QString& text)
{
    entry.post_flight = result;
    entry.post_flight_text = text;
    return Atomic_Save(File_In(entry.folder, History_Entry_File_Name), Entry_Xml(entry));
}

std::optional<History_Entry> Read_History_Entry(const QString& folder)
{
    QString error;
    // The refusal text is dropped here: an absent, refused or unreadable entry.xml all give
    // nullopt.
    const std::optional<QByteArray> bytes = Read_If_Present(folder, File_In(folder, History_Entry_File_Name), error);
    if (!bytes)
        return std::nullopt;
    std::optional<History_Entry> e = Parse_History_Entry(*bytes);
    if (e) {
        e->folder = folder;
        // The id is the folder's last path component.
        e->id = QFileInfo(folder).fileName();
    }
    return e;
}

std::optional<History_Entry> Parse_History_Entry(const QByteArray& bytes)
{
    pugi::xml_document doc;
    // A strict parse comes first. The lenient Xml_Parse_Options retry is allowed only when a
    // control character is found, so other malformed files are still rejected.
    if (!Load_Xml_Bytes(bytes, doc, Xml_Prolog::Any).ok) {
        // An entry made for an address holding a control character (an escape, a bell) is not
        // well-formed XML; it still tells an update that was handed over, so it is read as the
        // parser reads it, and whoever shows the address escapes it.
        if (!Has_Control_Character(bytes) ||
            !doc.load_buffer(bytes.constData(), std::size_t(bytes.size()), Xml_Parse_Options))
            return std::nullopt;
    }
    const pugi::xml_node root = doc.child("History_Entry");
    if (!root)
        return std::nullopt;
    History_Entry e;
    // setTimeZone keeps the written digits and only marks them UTC. A missing or malformed Time is
    // the one field that rejects an entry that has a root.
    e.time = QDateTime::fromString(Element_Text(root, "Time"), Time_Format);
    e.time.setTimeZone(QTimeZone::utc());
    if (!e.time.isValid())
        return std::nullopt;
    e.ip_address = Element_Text(root, "IP_Address_Dev");
    // A non-numeric option reads as index 0.
    e.option = Update_Option_From_Index(Str_To_Int_Def(Element_Text(root, "Update_Option"), 0));
    e.read_back = Element_Text(root, "Read_Back") == u"1";
    e.sent_again_from = Element_Text(root, "Sent_Again_From");
    const QString result = Element_Text(root, "Result");
    // An unknown or missing Result leaves the default Pending.
    for (const auto r : {History_Entry::Result::Pending, History_Entry::Result::Ended,
                         History_Entry::Result::Time_Limit, History_Entry::Result::Not_Started}) {
        if (result == Result_Name(r))
            e.result = r;
    }
    // The exit code is set only when Str_To_Int accepts the text; an empty element leaves it
    // nullopt.
    if (int code = 0; Str_To_Int(Element_Text(root, "Exit_Code"), code))
        e.exit_code = code;
    e.duration_ms = Str_To_Int_Def(Element_Text(root, "Duration_Ms"), -1);
    e.answers_at = Element_Text(root, "Answers_At");
    const QString post_flight = Element_Text(root, "Post_Flight");
    // "not-run" needs no case because Not_Run is the default for unknown text as well.
    for (const auto r : {History_Entry::Post_Flight::Passed, History_Entry::Post_Flight::Failed}) {
        if (post_flight == Post_Flight_Name(r))
            e.post_flight = r;
    }
    e.post_flight_text = Element_Text(root, "Post_Flight_Text");
    return e;
}

// The shared_ptr lets every copy of the returned function share one cache. The outer optional
// tells whether the holder was asked; the inner one tells whether a holder exists. A lock taken or
// released after the first call is not seen.
Live_Update_Check Job_Lock_Check(const QString& job_dir)
{
    auto asked = std::make_shared<std::optional<std::optional<Job_Holder>>>();
    return [job_dir, asked](const History_Entry& pending) {
        if (!*asked)
            *asked = Job_Lock_Holder(job_dir);
        const std::optional<Job_Holder>& holder = **asked;
        if (!holder)
            return false;
        // A holder whose record cannot be read might be this entry's update.
        if (holder->configuration.isEmpty())
            return true;
        const auto clean = [](const QString& path) {
            return QDir::cleanPath(QFileInfo(QDir::fromNativeSeparators(path)).absoluteFilePath());
        };
        // entry folder: CONFIG/history/ID
        const QString conf_dir = clean(QFileInfo(QFileInfo(pending.folder).absolutePath()).absolutePath());
        const QString held = clean(holder->configuration);
        // The appended '/' keeps /data/fleetx from matching a lock held for /data/fleet, while
        // /data/fleet/a matches.
        const bool same = conf_dir == held || conf_dir.startsWith(held + u'/');
        // A holder that names no entry yet counts for every pending entry of that configuration.
        return same && (holder->entry_id.isEmpty() || holder->entry_id == pending.id);
    };
}

History_Listing Read_History(const QString& conf_dir, const Live_Update_Check& alive)
{
    History_Listing out;
    const QString path = QFileInfo(History_Dir(conf_dir)).absoluteFilePath();
    const QString shown = QDir::toNativeSeparators(path);
    // The history is the program's own record: a link could lead to another configuration's.
    if (Is_Link(path)) {
        out.refusal = Read_Refusal(shown, Link_Refused_Reason());
        return out;
    }
    const QFileInfo info(path);
    // A missing history is no error: the listing is empty and Ok() is true.
    if (!info.exists())
        return out;
    if (!info.isDir()) {
        out.refusal = Read_Refusal(shown, Current_Text(text::History_Not_Folder));
        return out;
    }
    const QDir history(path);
    // Listing the folder and opening entries below it need both read and search permission.
    if (!info.isReadable() || !info.isExecutable()) {
        out.refusal = Read_Refusal(shown, Current_Text(text::History_Not_Listable));
        return out;
    }
    // Hidden names are the staging folders of entries being made (or left by a crash).
    for (const QString& name : history.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString folder = history.filePath(name);
        const QString shown_folder = QDir::toNativeSeparators(folder);
        if (Is_Link(folder)) {
            out.unreadable.append(Read_Refusal(shown_folder, Link_Refused_Reason()));
            continue;
        }
        if (!QFileInfo(folder).isDir()) {
            out.unreadable.append(Read_Refusal(shown_folder, Current_Text(text::History_Not_Entry_Folder)));
            continue;
        }
        const QString file = File_In(folder, History_Entry_File_Name);
        QString error;
        const std::optional<QByteArray> bytes = Read_If_Present(folder, file, error);
        if (!bytes) {
            out.unreadable.append(!error.isEmpty()
                                      ? error
                                      : Read_Refusal(QDir::toNativeSeparators(file), Current_Text(text::File_Absent)));
            continue;
        }
        std::optional<History_Entry> e = Parse_History_Entry(*bytes);
        if (!e) {
            out.unreadable.append(Read_Refusal(QDir::toNativeSeparators(file), Current_Text(text::History_Not_Entry)));
            continue;
        }
        e->folder = folder;
        e->id = name;
        // Only pending entries are asked, and without alive none is marked.
        if (e->result == History_Entry::Result::Pending)
            e->interrupted = alive && !alive(*e);
        out.entries.append(*e);
    }
    // Newer times come first; within one second the higher suffix comes first: …05Z-3, …05Z-2,
    // …05Z.
    std::sort(out.entries.begin(), out.entries.end(), [](const History_Entry& a, const History_Entry& b) {
        if (a.time != b.time)
            return a.time > b.time;
        return Id_Suffix(a.id) > Id_Suffix(b.id);
    });
    return out;
}

QList<History_Entry> List_History(const QString& conf_dir)
{
    // No live check is passed, so nothing is marked interrupted; refusal and unreadable are
    // dropped.
    return Read_History(conf_dir).entries;
}

std::optional<History_Entry> Last_Sent_Configuration(const QList<History_Entry>& newest_first)
{
    // The first match wins, so the caller's list must be newest first. Pending, Ended and
    // Time_Limit entries all count.
    for (const History_Entry& e : newest_first) {
        if (e.Sent_Configuration() && e.result != History_Entry::Result::Not_Started)
            return e;
    }
    return std::nullopt;
}

std::optional<History_Entry> Last_Passed_Post_Flight(const QList<History_Entry>& newest_first)
{
    // The updater's result is not checked; only a recorded passing post-flight counts.
    for (const History_Entry& e : newest_first) {
        if (e.Sent_Configuration() && e.post_flight == History_Entry::Post_Flight::Passed)
            return e;
    }
    return std::nullopt;
}

Update_Job Resend_Job(const History_Entry& entry, const QString& ip_address, bool read_back, const QString& master_dir)
{
    // The entry folder becomes the job's conf_dir, so archiving this job copies the files from
    // that entry.
    return {ip_address, Update_Option::Configuration, read_back, master_dir, QDir::toNativeSeparators(entry.folder)};
}

QString Option_Name(Update_Option option)
{
    switch (option) {
    case Update_Option::Firmware:
        return QStringLiteral("firmware");
    case Update_Option::Configuration:
        return QStringLiteral("configuration");
    case Update_Option::Firmware_And_Configuration:
        break;
    }
    // Any value not matched above also prints the combined name.
    return QStringLiteral("firmware+configuration");
}

QString Result_Name(History_Entry::Result result)
{
    switch (result) {
    case History_Entry::Result::Ended:
        return QStringLiteral("ended");
    case History_Entry::Result::Time_Limit:
        return QStringLiteral("time-limit");
    case History_Entry::Result::Not_Started:
        return QStringLiteral("not-started");
    case History_Entry::Result::Pending:
        break;
    }
    // Pending and any unmatched value both print "pending", the name Parse_History_Entry also
    // falls back to.
    return QStringLiteral("pending");
}

QString Shown_Result_Name(const History_Entry& entry)
{
    // interrupted overrides the stored result, so a pending entry whose updater is gone shows as
    // "interrupted".
    return entry.interrupted ? QStringLiteral("interrupted") : Result_Name(entry.result);
}

QString Post_Flight_Name(History_Entry::Post_Flight result)
{
    switch (result) {
    case History_Entry::Post_Flight::Passed:
        return QStringLiteral("passed");
    case History_Entry::Post_Flight::Failed:
        return QStringLiteral("failed");
    case History_Entry::Post_Flight::Not_Run:
        break;
    }
    // Not_Run and any unmatched value print "not-run".
    return QStringLiteral("not-run");
}

} // namespace kt
