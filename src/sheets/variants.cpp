// SPDX-License-Identifier: MIT
#include "sheets/variants.h"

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
#include <thread>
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
#include "storage/bounded_file.h"
#include "storage/durability.h"
#include "storage/os_error.h"
#include "storage/staged_folder.h"
#include "topics/topic_document.h"

namespace kt {

namespace {

const QString Par_Gen_Name = QStringLiteral("ParGen.xml");

// The name of a run's staging folder inside the output folder begins with this.
constexpr char Variants_Staging_Prefix[] = ".variants-";

// Where a placeholder's name ends: any character but braces, "$" and line breaks may be in it.
bool Name_Char(char16_t c)
{
    return c != u'{' && c != u'}' && c != u'$' && c != u'\r' && c != u'\n';
}

// Finds the next placeholder at or after from: its start and the bounds of its name.
bool Next_Placeholder(QStringView text, qsizetype from, qsizetype& start, qsizetype& name_begin, qsizetype& name_end)
{
    for (qsizetype i = text.indexOf(u"${", from); i >= 0; i = text.indexOf(u"${", i + 1)) {
        qsizetype j = i + 2;
        while (j < text.size() && Name_Char(text[j].unicode()))
            ++j;
        if (j > i + 2 && j < text.size() && text[j] == u'}') {
            start = i;
            name_begin = i + 2;
            name_end = j;
            return true;
        }
    }
    return false;
}

// A text with placeholders, split once: literal pieces (UTF-8) and the sheet columns between them.
struct Piece final {
    std::string literal;
    int column = -1; // sheet field index, -1 for a literal
};

// A node text or attribute value of one worker's document that holds placeholders.
struct Slot final {
    pugi::xml_node node; // a text node, when attribute is empty
    pugi::xml_attribute attribute;
    std::vector<Piece> pieces;
    QString text; // as the template has it
};

// One document as a worker holds it: parsed from the template once, its slots filled per line.
struct Worker_Document final {
    pugi::xml_document doc;
    std::vector<Slot> slots;
    bool present = false;
};

class Slot_Collector final : public pugi::xml_tree_walker {
  public:
    Slot_Collector(const QStringList& header, std::vector<Slot>& slots, QStringList& unknown)
        : Header(header), Slots(slots), Unknown(unknown)
    {
    }

    bool for_each(pugi::xml_node& node) override
    {
        // A CDATA section is kept as it stands: a line break put into one would not read back.
        if (node.type() == pugi::node_pcdata)
            Add(node, pugi::xml_attribute(), node.value());
        else if (node.type() == pugi::node_element)
            for (pugi::xml_attribute attribute : node.attributes())
                Add(node, attribute, attribute.value());
        return true;
    }

  private:
    void Add(pugi::xml_node node, pugi::xml_attribute attribute, const char* value)
    {
        if (!std::strstr(value, "${"))
            return;
        const QString text = To_QString(value);
        Slot slot;
        slot.node = node;
        slot.attribute = attribute;
        slot.text = text;
        qsizetype at = 0, start = 0, name_begin = 0, name_end = 0;
        bool any = false;
        while (Next_Placeholder(text, at, start, name_begin, name_end)) {
            const QStringView name = QStringView(text).sliced(name_begin, name_end - name_begin);
            const qsizetype column = Header.indexOf(name.toString());
            if (column < 0) {
                if (!Unknown.contains(name.toString()))
                    Unknown.append(name.toString());
                at = name_end + 1;
                continue;
            }
            slot.pieces.push_back({To_Utf8(text.mid(at, start - at)).toStdString(), -1});
            slot.pieces.push_back({{}, static_cast<int>(column)});
            at = name_end + 1;
            any = true;
        }
        if (!any)
            return;
        slot.pieces.push_back({To_Utf8(text.mid(at)).toStdString(), -1});
        Slots.push_back(std::move(slot));
    }

    const QStringList& Header;
    std::vector<Slot>& Slots;
    QStringList& Unknown;
};

// Prepares a worker's copy of one template document. Returns the parser's error text on failure.
QString Prepare(const std::optional<QByteArray>& bytes, const QStringList& header, Worker_Document& out,
                QStringList& unknown)
{
    out.present = bytes.has_value();
    if (!out.present)
        return {};
    const Xml_Load_Result loaded = Load_Xml_Bytes(*bytes, out.doc);
    if (!loaded.ok)
        return loaded.error;
    Slot_Collector collector(header, out.slots, unknown);
    out.doc.traverse(collector);
    return {};
}

// Puts the line's values into the slots. Returns the template text of a Topic attribute that came
// out blank (the editor would end its table at such a row), empty when none did.
QString Fill_Slots(Worker_Document& document, const QStringList& fields, std::vector<std::string>& utf8_of_field)
{
    QString blank_topic;
    for (Slot& slot : document.slots) {
        std::string value;
        for (const Piece& piece : slot.pieces) {
            if (piece.column < 0) {
                value += piece.literal;
                continue;
            }
            std::string& field = utf8_of_field[static_cast<std::size_t>(piece.column)];
            if (field.empty() && !fields[piece.column].isEmpty())
                field = To_Utf8(fields[piece.column]).toStdString();
            value += field;
        }
        if (slot.attribute)
            slot.attribute.set_value(value.c_str(), value.size());
        else
            slot.node.set_value(value.c_str(), value.size());
        if (slot.attribute && blank_topic.isEmpty() && std::strcmp(slot.attribute.name(), "Topic") == 0 &&
            std::all_of(value.begin(), value.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20; }))
            blank_topic = slot.text;
    }
    return blank_topic;
}

// Whether every character of a value may stand in an XML document (tab, line feed and carriage
// return are the only control characters it allows).
bool Xml_Text(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if ((c < 0x20 && c != 0x9 && c != 0xA && c != 0xD) || c == 0xFFFE || c == 0xFFFF)
            return false;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i;
            continue;
        }
        if (QChar::isSurrogate(c))
            return false;
    }
    return true;
}

// The bytes of a worker's document: the template's own when nothing was replaced in it. A carriage
// return in element text is written as a reference, so that it reads back as itself.
QByteArray Document_Bytes(const Worker_Document& document, const QByteArray& template_bytes)
{
    if (document.slots.empty())
        return template_bytes;
    return Serialize_Xml(document.doc, Xml_Carriage_Return::Escaped);
}

// Writes a device's folder inside the staging folder: both documents, and bin/ with the images.
// Errors name the files where they will stand, in the device's folder. The files are flushed once
// for the whole run, at its end.
QString Write_Staged_Variant(const Staging_Area& staging, const QString& shown_folder, const QString& name,
                             const Worker_Document& par_gen, const Worker_Document& topics,
                             const Variant_Template& templ, const Bank_Images& images, const String_Table& strings)
{
    const QDir shown(shown_folder);
    const QString bin = QStringLiteral("bin");
    if (const int error = staging.Make_Folder(name))
        return error == ENAMETOOLONG || error == EINVAL || error == EILSEQ
                   ? strings[Str_Name_Invalid]
                   : strings[78].arg(QDir::toNativeSeparators(shown.path()));
    if (staging.Make_Folder(name + u'/' + bin) != 0)
        return strings[78].arg(QDir::toNativeSeparators(shown.filePath(bin)));
    const auto write = [&](const QString& file, const QByteArray& bytes) -> QString {
        if (const int error = staging.Write_File(name + u'/' + file, bytes.constData(),
                                                 static_cast<std::size_t>(bytes.size()), Staged_Flush::Whole_Run))
            return strings[79].arg(QDir::toNativeSeparators(shown.filePath(file)), Os_Error_Text(error));
        return {};
    };
    if (par_gen.present) {
        if (QString error = write(Par_Gen_Name, Document_Bytes(par_gen, *templ.par_gen)); !error.isEmpty())
            return error;
    }
    if (topics.present) {
        if (QString error = write(Topic_Document_Name, Document_Bytes(topics, *templ.topics)); !error.isEmpty())
            return error;
    }
    if (QString error = write(QStringLiteral("bin/bank1.bin"), images.bank1); !error.isEmpty())
        return error;
    return write(QStringLiteral("bin/bank2.bin"), images.bank2);
}

// The texts of a line's outcome.
enum : int {
    Str_More_Errors = 1154,
};

// What the check finds in the documents of a line, as kt40518-cli check finds it. A worker judges
// what no placeholder changes once and keeps it for every line: a document without placeholders
// as a whole, the certificate verdicts when no placeholder lies in a TLS element, the rows of the
// topic tables when placeholders lie only in Topic attributes (then only what the topics' texts
// give is judged per line).
class Line_Check final {
  public:
    Line_Check(const Worker_Document& par_gen, const Worker_Document& topics, const String_Table& strings,
               const QDateTime& now)
        : Par_Gen(par_gen), Topics(topics), Strings(strings), Now(now),
          Certificates_Vary(std::any_of(par_gen.slots.begin(), par_gen.slots.end(),
                                        [](const Slot& slot) {
                                            const pugi::xml_node element =
                                                slot.attribute ? slot.node : slot.node.parent();
                                            return std::strncmp(element.name(), "TLS_", 4) == 0;
                                        })),
          Topic_Cells(Topic_Cells_Of(topics))
    {
    }

    // The findings of the documents as the slots hold the line's values now.
    Findings Run(Topic_Table_Data& publish, Topic_Table_Data& subscribe)
    {
        if (Par_Gen.present && (!Par_Gen_Judged || !Par_Gen.slots.empty())) {
            Par_Gen_Check check = Check_Par_Gen_Tree(Document_Root(Par_Gen.doc), Strings, Now, Certificates_Vary);
            Par_Gen_Findings = std::move(check.findings);
            if (!Certificates_Vary) {
                if (!Par_Gen_Judged && check.values)
                    Certificates = Check_Certificate_Findings(*check.values, Strings, Now);
                Par_Gen_Findings.insert(Par_Gen_Findings.end(), Certificates.begin(), Certificates.end());
            }
            Values = std::move(check.values);
            Par_Gen_Judged = true;
        }
        Findings findings = Par_Gen_Findings;
        if (Topics.present) {
            if (!Topics_Judged || (!Topics.slots.empty() && Topic_Cells.empty())) {
                Topic_Findings = Check_Topic_Tree(Topics.doc, Par_Gen.present, publish, subscribe, Topic_Cells.empty());
                Topics_Judged = true;
            }
            findings.insert(findings.end(), Topic_Findings.begin(), Topic_Findings.end());
            if (!Topic_Cells.empty()) {
                for (std::size_t i = 0; i < Topic_Cells.size(); ++i) {
                    const auto& [kind, row] = Topic_Cells[i];
                    (kind == Topic_Table_Kind::Publish ? publish : subscribe)
                        .Set_Cell(row, Publish_Col::Topic, To_QString(Topics.slots[i].attribute.value()));
                }
                const Findings names = Check_Topic_Name_Findings(publish, subscribe);
                findings.insert(findings.end(), names.begin(), names.end());
            }
        }
        return findings;
    }

    const Par_Gen_Values* Values_Read() const { return Values ? &*Values : nullptr; }

  private:
    // The table cell of each slot when every slot lies in the Topic attribute of a row the editor
    // reads (the first Topic attribute of one of the first 1024 rows of a section); empty otherwise.
    static std::vector<std::pair<Topic_Table_Kind, int>> Topic_Cells_Of(const Worker_Document& topics)
    {
        std::vector<std::pair<Topic_Table_Kind, int>> cells;
        if (!topics.present || topics.slots.empty())
            return cells;
        const pugi::xml_node root = Document_Root(topics.doc);
        if (root.type() != pugi::node_element)
            return cells;
        QHash<const void*, std::pair<Topic_Table_Kind, int>> rows;
        for (const auto& [kind, name] : {std::pair{Topic_Table_Kind::Publish, "MQTT_Publish"},
                                         std::pair{Topic_Table_Kind::Subscribe, "MQTT_Subscribe"}}) {
            int row = 0;
            for (pugi::xml_node node = root.child(name).first_child(); node && row < Topic_Data_Rows;
                 node = node.next_sibling()) {
                if (!Is_Blank_Text(node))
                    rows.insert(node.internal_object(), {kind, ++row});
            }
        }
        for (const Slot& slot : topics.slots) {
            const auto at = rows.constFind(slot.node.internal_object());
            if (!slot.attribute || std::strcmp(slot.attribute.name(), "Topic") != 0 || at == rows.cend() ||
                slot.node.attribute("Topic") != slot.attribute)
                return {};
            cells.push_back(*at);
        }
        return cells;
    }

    const Worker_Document& Par_Gen;
    const Worker_Document& Topics;
    const String_Table& Strings;
    const QDateTime Now;
    const bool Certificates_Vary;
    const std::vector<std::pair<Topic_Table_Kind, int>> Topic_Cells;
    bool Par_Gen_Judged = false;
    bool Topics_Judged = false;
    Findings Par_Gen_Findings;
    Findings Certificates; // when no placeholder changes them
    Findings Topic_Findings;
    std::optional<Par_Gen_Values> Values;
};

// A line whose configuration has an error is refused with its first error, as check's line
// gives it, and how many more there are.
QString Refusal_Of(const Findings& findings, const String_Table& strings)
{
    const Finding* first = nullptr;
    int errors = 0;
    for (const Finding& f : findings) {
        if (f.severity != Finding_Severity::Error)
            continue;
        if (!first)
            first = &f;
        ++errors;
    }
    if (!first)
        return {};
    QString reason = Finding_Line(*first, strings, Par_Gen_Name, Topic_Document_Name);
    if (errors > 1)
        reason += QStringLiteral(" (") + strings[Str_More_Errors].arg(errors - 1) + u')';
    return reason;
}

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
        return QStringLiteral("%1 cannot be read: %2")
            .arg(QDir::toNativeSeparators(template_dir), Link_Refused_Reason());
    const QDir dir(template_dir);
    // Through the bounded reader, as every document is read: a document that is a link (dangling
    // or not), a pipe, a folder or beyond the limit is refused, not taken for an absent one.
    const auto read = [](const QString& path, std::optional<QByteArray>& into) -> QString {
        into.reset();
        File_Read file = Read_Bounded_File(path);
        if (file.status == File_Read_Status::Absent)
            return {};
        if (file.status == File_Read_Status::Failed)
            return QStringLiteral("%1 cannot be read: %2").arg(QDir::toNativeSeparators(path), file.error);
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
            problem.text = Str_Sheet_Twice_Column;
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
        problem.text = Str_Sheet_Missing_Column;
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
            template_error = QStringLiteral("the template's %1 is not valid XML: %2").arg(Par_Gen_Name, error);
        else if (QString error = Prepare(templ.topics, header, topics, unknown); !error.isEmpty())
            template_error = QStringLiteral("the template's %1 is not valid XML: %2").arg(Topic_Document_Name, error);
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
            problem.text = Str_Sheet_Field_Count;
            problem.args = {QString::number(record.fields.size()), QString::number(header_record.fields.size())};
            refuse(Sheet_Problem_Text(problem, strings));
        } else {
            const QString& name = record.fields[name_column];
            line.outcome.name = name;
            if (Topic_Blank(name))
                refuse(strings[Str_Name_Empty]);
            else if (Is_Unsafe_Configuration_Name(name))
                refuse(strings[Str_Name_Invalid]);
            else if (const auto earlier = line_of_name.constFind(name); earlier != line_of_name.constEnd())
                refuse(QStringLiteral("the name %1 is already given on line %2").arg(name).arg(*earlier));
            else if (!unknown.isEmpty())
                refuse(QStringLiteral("unknown placeholder %1")
                           .arg(QStringLiteral("${") + unknown.join(QStringLiteral("}, ${")) + u'}'));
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
        out_refused =
            QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(options.out_dir), Link_Refused_Reason());
    else if (!options.out_dir.isEmpty() && !QFileInfo(options.out_dir).isDir() && !QDir().mkpath(options.out_dir))
        out_refused = strings[78].arg(QDir::toNativeSeparators(options.out_dir));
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
                line.outcome.reason = strings[78].arg(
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
                    refusal = QStringLiteral("the value of %1 holds a character that XML cannot carry").arg(header[f]);
            }
            if (refusal.isEmpty() && !blank_topic.isEmpty())
                refusal = QStringLiteral("%1: the Topic %2 would be empty").arg(Topic_Document_Name, blank_topic);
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
                outcome.reason = strings[Str_Name_Exists];
                report(outcome);
                continue;
            }
            QString error =
                Write_Staged_Variant(*staging, folder, outcome.name, par_gen, topics, templ, built.images, strings);
            if (error.isEmpty()) {
                const int moved = staging->Publish(outcome.name, folder, Staged_Flush::Whole_Run);
                if (moved == EEXIST || moved == ENOTEMPTY)
                    error = strings[Str_Name_Exists];
                else if (moved != 0)
                    error = strings[78].arg(QDir::toNativeSeparators(folder)) + u' ' + Os_Error_Text(moved);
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

    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const int workers = std::clamp(options.jobs > 0 ? options.jobs : cores, 1, std::max(1, total));
    std::vector<std::thread> threads;
    for (int w = 1; w < workers; ++w)
        threads.emplace_back(work);
    work();
    for (std::thread& thread : threads)
        thread.join();

    if (staging) {
        staging.reset();
        // A line counts as made once its files are on the disk; where the flush fails, the
        // folders it may not have kept go.
        if (const int error = Flush_File_System(out.path())) {
            for (Pending& line : pending) {
                if (!line.outcome.ok)
                    continue;
                QDir(out.filePath(line.outcome.name)).removeRecursively();
                line.outcome.ok = false;
                line.outcome.reason =
                    QStringLiteral("the written files could not be flushed to the disk: %1").arg(Os_Error_Text(error));
            }
        }
    }

    for (Pending& line : pending)
        run.lines.append(std::move(line.outcome));
    return run;
}

} // namespace kt
