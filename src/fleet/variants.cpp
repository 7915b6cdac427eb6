// SPDX-License-Identifier: MIT
#include "fleet/variants.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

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

Variant_Run Make_Variants(const Variant_Template& templ, QByteArrayView sheet_bytes, const Variant_Options& options,
                          const String_Table& strings)
{
    Variant_Run run;
    const Csv_Sheet sheet = Read_Csv(sheet_bytes);
    if (!sheet.Ok()) {
        run.sheet_problems.append(Csv_Fault_Problem(sheet));
        return run;
    }

    // The header: placeholder names, one of them "name".
    const Csv_Record& header_record = sheet.records.front();
    QStringList header;
    int name_column = -1;
    for (qsizetype f = 0; f < header_record.fields.size(); ++f) {
        const QString name = header_record.fields[f].trimmed();
        if (!name.isEmpty() && header.contains(name)) {
            Sheet_Problem problem;
            problem.line = header_record.line;
            problem.column = static_cast<int>(f) + 1;
            problem.column_name = name;
            problem.text = text::Sheet_Twice_Column;
            problem.args = {name};
            run.sheet_problems.append(problem);
        }
        if (name == u"name")
            name_column = static_cast<int>(f);
        header.append(name);
    }
    if (name_column < 0) {
        Sheet_Problem problem;
        problem.line = header_record.line;
        problem.text = text::Sheet_Missing_Column;
        problem.args = {QStringLiteral("name")};
        run.sheet_problems.append(problem);
    }
    if (!run.sheet_problems.isEmpty())
        return run;

    // What every line shares: the unknown placeholders and the template's parse errors.
    QStringList unknown;
    QString template_error;
    {
        Worker_Document par_gen, topics;
        if (QString error = Prepare(templ.par_gen, header, par_gen, unknown); !error.isEmpty())
            template_error = strings[text::Variants_Template_Not_Xml].arg(Par_Gen_Name, error);
        else if (QString error = Prepare(templ.topics, header, topics, unknown); !error.isEmpty())
            template_error = strings[text::Variants_Template_Not_Xml].arg(Topic_Document_Name, error);
    }

    // Names are settled in sheet order, so that the first line with a name keeps it.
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
        } else {
            const QString& name = record.fields[name_column];
            line.outcome.name = name;
            if (Topic_Blank(name))
                refuse(strings[text::Conf_Name_Empty]);
            else if (Is_Unsafe_Configuration_Name(name))
                refuse(strings[text::Conf_Name_Invalid]);
            // A folder whose name begins with "." is hidden from the configuration list and is
            // what a run keeps its own staging under: it would be taken for a leftover.
            else if (name.startsWith(u'.'))
                refuse(strings[text::Variants_Name_Hidden].arg(name));
            else if (const auto earlier = line_of_name.constFind(name); earlier != line_of_name.constEnd())
                refuse(strings[text::Variants_Name_Twice].arg(name).arg(*earlier));
            else if (!unknown.isEmpty())
                refuse(strings[text::Variants_Unknown_Placeholder].arg(QStringLiteral("${") +
                                                                       unknown.join(QStringLiteral("}, ${")) + u'}'));
            else if (!template_error.isEmpty())
                refuse(template_error);
            if (!name.isEmpty() && !line_of_name.contains(name))
                line_of_name.insert(name, record.line);
        }
        pending.push_back(std::move(line));
    }

    // An output folder that is a link could lead anywhere: nothing is written through it.
    QString out_refused;
    if (Is_Link(options.out_dir))
        out_refused = Write_Refusal(options.out_dir, Link_Refused_Reason());
    else if (!options.out_dir.isEmpty() && !QFileInfo(options.out_dir).isDir() &&
             Make_Folder_Chain(options.out_dir) != 0)
        out_refused = strings[text::Folder_Not_Created].arg(QDir::toNativeSeparators(options.out_dir));
    if (!out_refused.isEmpty()) {
        for (Pending& line : pending) {
            if (!line.refused)
                line.outcome.reason = out_refused;
            line.refused = true;
        }
    }
    const QDir out(options.out_dir);
    const bool any_to_make = std::any_of(pending.begin(), pending.end(), [](const Pending& p) { return !p.refused; });
    // Each device's folder is assembled inside a staging folder of the run and then moved to its
    // name in one rename, so that a folder under a device's name is always whole, even when the
    // program is killed; a killed run's staging folder is cleared by the next.
    std::optional<Staging_Area> staging;
    if (any_to_make)
        staging.emplace(out.path(), QString::fromLatin1(Variants_Staging_Prefix));
    if (staging && staging->Error() != 0) {
        for (Pending& line : pending) {
            if (!line.refused)
                line.outcome.reason = strings[text::Folder_Not_Created].arg(
                    QDir::toNativeSeparators(out.filePath(QString::fromLatin1(Variants_Staging_Prefix) + u'*')));
            line.refused = true;
        }
    }

    const int total = static_cast<int>(pending.size());
    std::atomic<int> next{0};
    std::mutex progress_mutex;
    int done = 0;
    const auto report = [&](const Variant_Line& line) {
        const std::lock_guard<std::mutex> lock(progress_mutex);
        ++done;
        if (options.progress)
            options.progress(line, done, total);
    };

    // Certificates are judged at one moment for the whole run.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto work = [&] {
        Worker_Document par_gen, topics;
        QStringList ignored;
        Prepare(templ.par_gen, header, par_gen, ignored);
        Prepare(templ.topics, header, topics, ignored);
        Topic_Table_Data publish(Topic_Table_Kind::Publish);
        Topic_Table_Data subscribe(Topic_Table_Kind::Subscribe);
        // The sheet columns that some placeholder puts into a document.
        std::vector<bool> used(static_cast<std::size_t>(header.size()), false);
        for (const Worker_Document* document : {&par_gen, &topics}) {
            for (const Slot& slot : document->slots) {
                for (const Piece& piece : slot.pieces) {
                    if (piece.column >= 0)
                        used[static_cast<std::size_t>(piece.column)] = true;
                }
            }
        }
        Line_Check check(par_gen, topics, strings, now);
        std::vector<std::string> utf8_of_field;
        for (int i = next++; i < total; i = next++) {
            Pending& line = pending[static_cast<std::size_t>(i)];
            Variant_Line& outcome = line.outcome;
            if (line.refused) {
                report(outcome);
                continue;
            }
            const QStringList& fields = line.record->fields;
            utf8_of_field.assign(static_cast<std::size_t>(fields.size()), std::string());
            Fill_Slots(par_gen, fields, utf8_of_field);
            const QString blank_topic = Fill_Slots(topics, fields, utf8_of_field);

            QString refusal;
            for (qsizetype f = 0; f < fields.size() && refusal.isEmpty(); ++f) {
                if (used[static_cast<std::size_t>(f)] && !Xml_Text(fields[f]))
                    refusal = strings[text::Variants_Value_Not_Xml].arg(header[f]);
            }
            if (refusal.isEmpty() && !blank_topic.isEmpty())
                refusal = strings[text::Variants_Topic_Empty].arg(Topic_Document_Name, blank_topic);
            // The configuration is checked as kt40518-cli check does, and the images are built
            // from the trees. A tree whose values hold only characters that XML carries is written
            // as bytes that read back into the same tree, so the findings and the images are those
            // of the written configuration.
            Build_Outcome built;
            if (refusal.isEmpty()) {
                Findings findings = check.Run(publish, subscribe);
                built =
                    Build_Bank_Images(par_gen.present ? &par_gen.doc : nullptr, topics.present ? &topics.doc : nullptr);
                if (!built.ok && built.error.kind == Compile_Error::Kind::Area_Too_Large) {
                    if (std::optional<Finding> area = Area_Limit_Finding(check.Values_Read(), publish, subscribe))
                        findings.push_back(std::move(*area));
                }
                Add_Compile_Refusal(findings, built, strings);
                Sort_Findings(findings);
                refusal = Refusal_Of(findings, strings);
                outcome.warnings = Count_Findings(findings).warnings;
            }
            if (!refusal.isEmpty()) {
                outcome.reason = refusal;
                report(outcome);
                continue;
            }

            // The folder is made as one new level, as a new configuration's is: an existing one
            // is never written into.
            const QString folder = out.filePath(outcome.name);
            if (QFileInfo::exists(folder) || QFileInfo(folder).isSymLink()) {
                outcome.reason = strings[text::Conf_Name_Exists];
                report(outcome);
                continue;
            }
            QString error =
                Write_Staged_Variant(*staging, folder, outcome.name, par_gen, topics, templ, built.images, strings);
            if (error.isEmpty()) {
                const int moved = staging->Publish(outcome.name, folder, Staged_Flush::Whole_Run);
                if (moved == EEXIST || moved == ENOTEMPTY)
                    error = strings[text::Conf_Name_Exists];
                else if (moved != 0)
                    error = strings[text::Folder_Not_Created].arg(QDir::toNativeSeparators(folder)) + u' ' +
                            Os_Error_Text(moved);
            }
            if (!error.isEmpty()) {
                staging->Discard(outcome.name);
                outcome.reason = error;
                report(outcome);
                continue;
            }
            outcome.ok = true;
            report(outcome);
        }
    };

    fleet::Run_Workers(options.jobs, total, work);

    if (staging) {
        staging.reset();
        // A line counts as made once its files are on the disk; where the flush fails, the
        // folders it may not have kept go.
        if (const int error = Flush_File_System(out.path())) {
            for (Pending& line : pending) {
                if (!line.outcome.ok)
                    continue;
                Remove_Folder_Tree(out.filePath(line.outcome.name));
                line.outcome.ok = false;
                line.outcome.reason = strings[text::Variants_Not_Flushed].arg(Os_Error_Text(error));
            }
        }
    }

    for (Pending& line : pending)
        run.lines.append(std::move(line.outcome));
    return run;
}

} // namespace kt
