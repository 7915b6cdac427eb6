// SPDX-License-Identifier: MIT
#include "fleet/variants.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "check/certificate_findings.h"
#include "check/configuration_check.h"
#include "check/finding.h"
#include "common/xml_document.h"
#include "compiler/compile_pipeline.h"
#include "params/par_gen_document.h"
#include "state/workspace.h"
#include "text/string_table.h"
#include "text/text_ids.h"
#include "storage/bounded_file.h"
#include "storage/durability.h"
#include "storage/file_pair.h"
#include "storage/folders.h"
#include "storage/os_error.h"
#include "storage/staged_folder.h"
#include "topics/topic_document.h"
#include "fleet/line_check.h"
#include "fleet/template_fill.h"
#include "fleet/variant_writer.h"
#include "fleet/worker_pool.h"

namespace kt {

using fleet::Fill_Slots;
using fleet::Line_Check;
using fleet::Piece;
using fleet::Prepare;
using fleet::Refusal_Of;
using fleet::Slot;
using fleet::Variants_Staging_Prefix;
using fleet::Worker_Document;
using fleet::Write_Staged_Variant;
using fleet::Xml_Text;

namespace {

const QString Par_Gen_Name = QStringLiteral("ParGen.xml");

// A line waiting for its worker: its record and what the sequential checks already decided.
struct Pending final {
    const Csv_Record* record = nullptr;
    Variant_Line outcome;
    bool refused = false; // decided before the documents were looked at
};

} // namespace

QString Load_Variant_Template(const QString& template_dir, Variant_Template& templ)
{
    // A template folder that is a link could lead anywhere: nothing is read from it.
    if (Is_Link(template_dir))
        return Read_Refusal(template_dir, Link_Refused_Reason());
    const QDir dir(template_dir);
    // Through the bounded reader, as every document is read: a document that is a link (dangling
    // or not), a pipe, a folder or beyond the limit is refused, not taken for an absent one.
    const auto read = [](const QString& path, std::optional<QByteArray>& into) -> QString {
        into.reset();
        File_Read file = Read_Bounded_File(path);
        if (file.status == File_Read_Status::Absent)
            return {};
        if (file.status == File_Read_Status::Failed)
            return Read_Refusal(path, file.error);
        into = std::move(file.bytes);
        return {};
    };
    if (QString error = read(dir.filePath(Par_Gen_Name), templ.par_gen); !error.isEmpty())
        return error;
    return read(dir.filePath(Topic_Document_Name), templ.topics);
}

int Variant_Run::Failed() const
{
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [](const Variant_Line& l) { return !l.ok; }));
}

namespace {

// The sheet's header: the placeholder names, one of them "name".
struct Sheet_Header final {
    QStringList names;
    int name_column = -1;
};

Sheet_Header Read_Header(const Csv_Record& record, QList<Sheet_Problem>& problems)
{
    Sheet_Header header;
    for (qsizetype f = 0; f < record.fields.size(); ++f) {
        const QString name = record.fields[f].trimmed();
        if (!name.isEmpty() && header.names.contains(name)) {
            Sheet_Problem problem;
            problem.line = record.line;
            problem.column = static_cast<int>(f) + 1;
            problem.column_name = name;
            problem.text = text::Sheet_Twice_Column;
            problem.args = {name};
            problems.append(problem);
        }
        if (name == u"name")
            header.name_column = static_cast<int>(f);
        header.names.append(name);
    }
    if (header.name_column < 0) {
        Sheet_Problem problem;
        problem.line = record.line;
        problem.text = text::Sheet_Missing_Column;
        problem.args = {QStringLiteral("name")};
        problems.append(problem);
    }
    return header;
}

// What refuses every line at once: placeholders the sheet has no column for, and a template
// document that is not XML. Empty when the template is good for the sheet.
QString Template_Refusal(const Variant_Template& templ, const QStringList& header, const String_Table& strings)
{
    QStringList unknown;
    QString not_xml;
    Worker_Document par_gen, topics;
    if (QString error = Prepare(templ.par_gen, header, par_gen, unknown); !error.isEmpty())
        not_xml = strings[text::Variants_Template_Not_Xml].arg(Par_Gen_Name, error);
    else if (QString error = Prepare(templ.topics, header, topics, unknown); !error.isEmpty())
        not_xml = strings[text::Variants_Template_Not_Xml].arg(Topic_Document_Name, error);
    if (!unknown.isEmpty())
        return strings[text::Variants_Unknown_Placeholder].arg(QStringLiteral("${") +
                                                               unknown.join(QStringLiteral("}, ${")) + u'}');
    return not_xml;
}

// The columns whose values a placeholder puts into a secret as the sheet gives them, when some
// line gives one.
QStringList Secret_Columns(const Variant_Template& templ, const Csv_Sheet& sheet, const QStringList& header)
{
    QStringList columns;
    QStringList unknown;
    Worker_Document par_gen;
    if (!Prepare(templ.par_gen, header, par_gen, unknown).isEmpty())
        return columns;
    for (const Slot& slot : par_gen.slots) {
        for (const Piece& piece : slot.pieces) {
            if (!slot.secret || piece.column < 0 || piece.file || columns.contains(header[piece.column]))
                continue;
            if (std::any_of(sheet.records.begin() + 1, sheet.records.end(), [&piece](const Csv_Record& record) {
                    return !record.fields.value(piece.column).isEmpty();
                }))
                columns.append(header[piece.column]);
        }
    }
    return columns;
}

// The device lines in sheet order, each with what the sheet alone decides of it. Names are
// settled in sheet order, so that the first line with a name keeps it.
std::vector<Pending> Settle_Lines(const Csv_Sheet& sheet, const Sheet_Header& header, const QString& template_refusal,
                                  const String_Table& strings)
{
    const Csv_Record& header_record = sheet.records.front();
    std::vector<Pending> pending;
    QHash<QString, int> line_of_name;
    for (qsizetype r = 1; r < sheet.records.size(); ++r) {
        const Csv_Record& record = sheet.records[r];
        if (std::all_of(record.fields.begin(), record.fields.end(), [](const QString& f) { return f.isEmpty(); }))
            continue;
        Pending line;
        line.record = &record;
        line.outcome.line = record.line;
        const auto refuse = [&line](QString reason) {
            line.refused = true;
            line.outcome.reason = std::move(reason);
        };
        if (record.fields.size() != header_record.fields.size()) {
            Sheet_Problem problem;
            problem.line = record.line;
            problem.text = text::Sheet_Field_Count;
            problem.args = {QString::number(record.fields.size()), QString::number(header_record.fields.size())};
            refuse(Sheet_Problem_Text(problem, strings));
            pending.push_back(std::move(line));
            continue;
        }
        const QString& name = record.fields[header.name_column];
        line.outcome.name = name;
        if (Topic_Blank(name))
            refuse(strings[text::Conf_Name_Empty]);
        else if (Is_Unsafe_Configuration_Name(name))
            refuse(strings[text::Conf_Name_Invalid]);
        // A folder whose name begins with "." is hidden from the configuration list and is what a
        // run keeps its own staging under: it would be taken for a leftover.
        else if (name.startsWith(u'.'))
            refuse(strings[text::Variants_Name_Hidden].arg(name));
        else if (const auto earlier = line_of_name.constFind(name); earlier != line_of_name.constEnd())
            refuse(strings[text::Variants_Name_Twice].arg(name).arg(*earlier));
        else if (!template_refusal.isEmpty())
            refuse(template_refusal);
        if (!name.isEmpty() && !line_of_name.contains(name))
            line_of_name.insert(name, record.line);
        pending.push_back(std::move(line));
    }
    return pending;
}

void Refuse_Remaining(std::vector<Pending>& pending, const QString& reason)
{
    for (Pending& line : pending) {
        if (!line.refused)
            line.outcome.reason = reason;
        line.refused = true;
    }
}

// The output folder and the run's staging folder inside it. Each device's folder is assembled
// inside the staging folder and then moved to its name in one rename, so that a folder under a
// device's name is always whole, even when the program is killed; a killed run's staging folder
// is cleared by the next. Lines that cannot be written are refused with the reason.
void Prepare_Output(const QString& out_dir, std::vector<Pending>& pending, std::optional<Staging_Area>& staging,
                    const String_Table& strings)
{
    // An output folder that is a link could lead anywhere: nothing is written through it.
    if (Is_Link(out_dir)) {
        Refuse_Remaining(pending, Write_Refusal(out_dir, Link_Refused_Reason()));
        return;
    }
    if (!out_dir.isEmpty() && !QFileInfo(out_dir).isDir() && Make_Folder_Chain(out_dir) != 0) {
        Refuse_Remaining(pending, strings[text::Folder_Not_Created].arg(QDir::toNativeSeparators(out_dir)));
        return;
    }
    if (std::none_of(pending.begin(), pending.end(), [](const Pending& p) { return !p.refused; }))
        return;
    const QDir out(out_dir);
    staging.emplace(out.path(), QString::fromLatin1(Variants_Staging_Prefix));
    if (staging->Error() != 0) {
        Refuse_Remaining(pending, strings[text::Folder_Not_Created].arg(QDir::toNativeSeparators(
                                      out.filePath(QString::fromLatin1(Variants_Staging_Prefix) + u'*'))));
        staging.reset();
    }
}

// A worker's own copies of the template's documents, prepared for filling.
struct Prepared_Documents final {
    Prepared_Documents(const Variant_Template& templ, const QStringList& header)
    {
        QStringList ignored;
        Prepare(templ.par_gen, header, par_gen, ignored);
        Prepare(templ.topics, header, topics, ignored);
    }
    Worker_Document par_gen, topics;
};

// One worker of the run: its own copies of the template's documents, filled line by line.
class Variant_Worker final {
  public:
    Variant_Worker(const Variant_Template& templ, const QStringList& header, const QString& sheet_dir,
                   const String_Table& strings, const QDateTime& now)
        : templ_(templ), header_(header), sheet_dir_(sheet_dir.isEmpty() ? QStringLiteral(".") : sheet_dir),
          strings_(strings), documents_(templ, header), check_(documents_.par_gen, documents_.topics, strings, now)
    {
        // The sheet columns that some placeholder puts into a document, as values or as files.
        used_.assign(static_cast<std::size_t>(header.size()), false);
        file_used_.assign(static_cast<std::size_t>(header.size()), false);
        for (const Worker_Document* document : {&par_gen_, &topics_}) {
            for (const Slot& slot : document->slots) {
                for (const Piece& piece : slot.pieces) {
                    if (piece.column >= 0)
                        (piece.file ? file_used_ : used_)[static_cast<std::size_t>(piece.column)] = true;
                }
            }
        }
    }

    // Fills, checks and compiles the line's configuration and writes it through staging; the
    // outcome says whether it was made, or why not.
    void Make(Pending& line, const QDir& out, Staging_Area& staging)
    {
        Variant_Line& outcome = line.outcome;
        Build_Outcome built;
        outcome.reason = Fill_And_Build(line.record->fields, built, outcome.warnings);
        if (!outcome.reason.isEmpty())
            return;
        // The folder is made as one new level, as a new configuration's is; an existing folder is
        // only ever a configuration of an earlier run, brought up to date in place.
        const QString folder = out.filePath(outcome.name);
        const bool earlier = QFileInfo::exists(folder) || QFileInfo(folder).isSymLink();
        if (earlier && !Earlier_Configuration(folder)) {
            outcome.reason = strings_[text::Conf_Name_Exists];
            return;
        }
        QString error =
            Write_Staged_Variant(staging, folder, outcome.name, par_gen_, topics_, templ_, built.images, strings_);
        if (error.isEmpty() && earlier) {
            if (Same_As_Staged(staging, outcome.name, folder)) {
                staging.Discard(outcome.name);
                outcome.ok = outcome.unchanged = true;
                return;
            }
            const Pair_Write_Error replaced =
                Replace_Folder_Entries(folder, QDir(staging.Path()).filePath(outcome.name), Replaced_Entries(), true);
            if (replaced)
                error = Write_Refusal(folder, replaced.detail);
            else
                outcome.updated = true;
        } else if (error.isEmpty()) {
            const int moved = staging.Publish(outcome.name, folder, Staged_Flush::Whole_Run);
            if (moved == EEXIST || moved == ENOTEMPTY)
                error = strings_[text::Conf_Name_Exists];
            else if (moved != 0)
                error = strings_[text::Folder_Not_Created].arg(QDir::toNativeSeparators(folder)) + u' ' +
                        Os_Error_Text(moved);
        }
        if (!error.isEmpty()) {
            staging.Discard(outcome.name);
            outcome.reason = error;
            return;
        }
        outcome.ok = true;
    }

    // The entries of a device's folder that a run writes; the others are the device's own.
    static QStringList Replaced_Entries() { return {Par_Gen_Name, Topic_Document_Name, QStringLiteral("bin")}; }

    // Whether an existing folder is a configuration an earlier run made (a real folder, not a link,
    // holding one of the documents).
    static bool Earlier_Configuration(const QString& folder)
    {
        return !Is_Link(folder) && QFileInfo(folder).isDir() &&
               (QFileInfo::exists(QDir(folder).filePath(Par_Gen_Name)) ||
                QFileInfo::exists(QDir(folder).filePath(Topic_Document_Name)));
    }

    // Whether the staged documents and images are byte for byte those of the folder, and the
    // folder has no document the staged one lacks.
    static bool Same_As_Staged(const Staging_Area& staging, const QString& name, const QString& folder)
    {
        const QDir staged(QDir(staging.Path()).filePath(name));
        for (const QString& file :
             {Par_Gen_Name, Topic_Document_Name, QStringLiteral("bin/bank1.bin"), QStringLiteral("bin/bank2.bin")}) {
            const File_Read fresh = Read_Bounded_File(staged.filePath(file));
            const File_Read old = Read_Bounded_File_Below(folder, QDir(folder).filePath(file));
            if (fresh.status == File_Read_Status::Failed || old.status != fresh.status || old.bytes != fresh.bytes)
                return false;
        }
        return true;
    }

  private:
    // The documents filled with the line's fields, checked as kt40518-cli check does, and the
    // images built from the trees. A tree whose values hold only characters that XML carries is
    // written as bytes that read back into the same tree, so the findings and the images are those
    // of the written configuration. Returns why the line is refused, empty when it is not.
    QString Fill_And_Build(const QStringList& fields, Build_Outcome& built, int& warnings)
    {
        utf8_of_field_.assign(static_cast<std::size_t>(fields.size()), std::string());
        if (QString refused = Read_Files(fields); !refused.isEmpty())
            return refused;
        Fill_Slots(par_gen_, fields, utf8_of_field_, file_contents_);
        const QString blank_topic = Fill_Slots(topics_, fields, utf8_of_field_, file_contents_);
        for (qsizetype f = 0; f < fields.size(); ++f) {
            if (used_[static_cast<std::size_t>(f)] && !Xml_Text(fields[f]))
                return strings_[text::Variants_Value_Not_Xml].arg(header_[f]);
        }
        if (!blank_topic.isEmpty())
            return strings_[text::Variants_Topic_Empty].arg(Topic_Document_Name, blank_topic);
        Findings findings = check_.Run(publish_, subscribe_);
        built = Build_Bank_Images(par_gen_.present ? &par_gen_.doc : nullptr, topics_.present ? &topics_.doc : nullptr);
        if (!built.ok && built.error.kind == Compile_Error::Kind::Area_Too_Large) {
            if (std::optional<Finding> area = Area_Limit_Finding(check_.Values_Read(), publish_, subscribe_))
                findings.push_back(std::move(*area));
        }
        Add_Compile_Refusal(findings, built, strings_);
        Sort_Findings(findings);
        warnings = Count_Findings(findings).warnings;
        return Refusal_Of(findings, strings_);
    }

    // Reads the files the line's file columns name, through the bounded reader, relative to the
    // sheet's folder. Why the line is refused (the file and the column named, never what the file
    // holds), empty when every file was read.
    QString Read_Files(const QStringList& fields)
    {
        file_contents_.assign(static_cast<std::size_t>(fields.size()), std::string());
        for (qsizetype f = 0; f < fields.size(); ++f) {
            if (!file_used_[static_cast<std::size_t>(f)])
                continue;
            const QString& named = fields[f];
            if (Topic_Blank(named))
                return strings_[text::Variants_File_Not_Named].arg(header_[f]);
            const QString path = QDir(sheet_dir_).filePath(named);
            const File_Read file = Read_Bounded_File_Below(sheet_dir_, path, Max_Variant_File_Size);
            QString reason;
            QString content;
            if (file.status == File_Read_Status::Absent)
                reason = strings_[text::Variants_File_Absent];
            else if (file.status == File_Read_Status::Failed)
                reason = file.error;
            else if (!Utf8_Text(file.bytes, content))
                reason = strings_[text::Variants_File_Not_Utf8];
            else if (!Xml_Text(content))
                reason = strings_[text::Variants_File_Not_Xml];
            if (!reason.isEmpty())
                return strings_[text::Variants_File_Refused].arg(header_[f], Read_Refusal(path, reason));
            file_contents_[static_cast<std::size_t>(f)] = To_Utf8(content).toStdString();
        }
        return {};
    }

    // The bytes as text when they are UTF-8 (a byte order mark left out).
    static bool Utf8_Text(const QByteArray& bytes, QString& text)
    {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = decoder(bytes.startsWith("\xEF\xBB\xBF") ? bytes.sliced(3) : bytes);
        return !decoder.hasError();
    }

    const Variant_Template& templ_;
    const QStringList& header_;
    const QString sheet_dir_;
    const String_Table& strings_;
    Prepared_Documents documents_; // before check_, which reads them
    Worker_Document& par_gen_ = documents_.par_gen;
    Worker_Document& topics_ = documents_.topics;
    Line_Check check_;
    Topic_Table_Data publish_{Topic_Table_Kind::Publish};
    Topic_Table_Data subscribe_{Topic_Table_Kind::Subscribe};
    std::vector<bool> used_;
    std::vector<bool> file_used_;
    std::vector<std::string> utf8_of_field_;
    std::vector<std::string> file_contents_;
};

// A line counts as made once its files are on the disk; where the flush fails, the new folders it
// may not have kept go.
void Flush_Made(const QDir& out, std::vector<Pending>& pending, const String_Table& strings)
{
    const int error = Flush_File_System(out.path());
    if (error == 0)
        return;
    for (Pending& line : pending) {
        // A folder updated in place was flushed before its step, and one unchanged was not written.
        if (!line.outcome.ok || line.outcome.updated || line.outcome.unchanged)
            continue;
        Remove_Folder_Tree(out.filePath(line.outcome.name));
        line.outcome.ok = false;
        line.outcome.reason = strings[text::Variants_Not_Flushed].arg(Os_Error_Text(error));
    }
}

// The configurations of the output folder (folders holding a document, hidden ones aside) that no
// line of the sheet names: they are left alone, and named.
QStringList Kept_Configurations(const QString& out_dir, const std::vector<Pending>& pending)
{
    QStringList kept;
    if (out_dir.isEmpty() || Is_Link(out_dir))
        return kept;
    const QDir out(out_dir);
    for (const QString& name : out.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString folder = out.filePath(name);
        if (Is_Link(folder) || (!QFileInfo::exists(QDir(folder).filePath(Par_Gen_Name)) &&
                                !QFileInfo::exists(QDir(folder).filePath(Topic_Document_Name))))
            continue;
        if (std::none_of(pending.begin(), pending.end(), [&name](const Pending& p) { return p.outcome.name == name; }))
            kept.append(name);
    }
    return kept;
}

} // namespace

Variant_Run Make_Variants(const Variant_Template& templ, QByteArrayView sheet_bytes, const Variant_Options& options,
                          const String_Table& strings)
{
    Variant_Run run;
    const Csv_Sheet sheet = Read_Csv(sheet_bytes);
    if (!sheet.Ok()) {
        run.sheet_problems.append(Csv_Fault_Problem(sheet));
        return run;
    }
    const Sheet_Header header = Read_Header(sheet.records.front(), run.sheet_problems);
    if (!run.sheet_problems.isEmpty())
        return run;
    std::vector<Pending> pending = Settle_Lines(sheet, header, Template_Refusal(templ, header.names, strings), strings);
    run.secret_columns = Secret_Columns(templ, sheet, header.names);
    std::optional<Staging_Area> staging;
    Prepare_Output(options.out_dir, pending, staging, strings);

    const QDir out(options.out_dir);
    const int total = static_cast<int>(pending.size());
    std::atomic<int> next{0};
    std::mutex progress_mutex;
    int done = 0;
    // Certificates are judged at one moment for the whole run.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    fleet::Run_Workers(options.jobs, total, [&] {
        Variant_Worker worker(templ, header.names, options.sheet_dir, strings, now);
        for (int i = next++; i < total; i = next++) {
            Pending& line = pending[static_cast<std::size_t>(i)];
            if (!line.refused)
                worker.Make(line, out, *staging);
            const std::lock_guard<std::mutex> lock(progress_mutex);
            ++done;
            if (options.progress)
                options.progress(line.outcome, done, total);
        }
    });
    if (staging) {
        staging.reset();
        Flush_Made(out, pending, strings);
    }
    run.kept = Kept_Configurations(options.out_dir, pending);
    for (Pending& line : pending)
        run.lines.append(std::move(line.outcome));
    return run;
}

} // namespace kt
