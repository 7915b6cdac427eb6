// SPDX-License-Identifier: MIT
#include "sheets/variants.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <pugixml.hpp>

#include "common/atomic_save.h"
#include "common/xml_document.h"
#include "compiler/compile_pipeline.h"
#include "params/par_gen_document.h"
#include "params/par_gen_validation.h"
#include "state/workspace.h"
#include "text/string_table.h"
#include "topics/topic_document.h"
#include "topics/topic_validation.h"

namespace kt {

namespace {

const QString Par_Gen_Name = QStringLiteral("ParGen.xml");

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
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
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

void Fill_Slots(Worker_Document& document, const QStringList& fields, std::vector<std::string>& utf8_of_field)
{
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
    }
}

// The bytes of a worker's document: the template's own when nothing was replaced in it.
QByteArray Document_Bytes(const Worker_Document& document, const QByteArray& template_bytes)
{
    if (document.slots.empty())
        return template_bytes;
    // The XML library writes a carriage return in element text literally, and every reader turns
    // a literal one into a line feed; written as a reference it reads back as itself. Attribute
    // values are escaped by the library, and a reader never leaves a carriage return in a comment.
    QByteArray bytes = Serialize_Xml(document.doc);
    bytes.replace('\r', QByteArrayLiteral("&#13;"));
    return bytes;
}

// The editors' judgement of the documents: empty when both would be saved as they are.
QString Check_Documents(const Worker_Document& par_gen, const Worker_Document& topics, Topic_Table_Data& publish,
                        Topic_Table_Data& subscribe, const String_Table& strings)
{
    if (par_gen.present) {
        const Par_Gen_Values values = Par_Gen_From_Root(Document_Root(par_gen.doc));
        if (const std::optional<Validation_Message> broken = Controllo_Dati(values))
            return QStringLiteral("%1: %2").arg(Par_Gen_Name, strings[broken->String_Index] + broken->Appended);
    }
    if (topics.present) {
        const Topic_Read_Result read = Read_Topic_Document(topics.doc, publish, subscribe);
        if (!read.Ok())
            return read.error;
        if (!read.warnings.isEmpty())
            return read.warnings.join(u' ');
        const Topic_Check_Result checked = Check_Topic_Tables(publish, subscribe);
        if (!checked.ok)
            return QStringLiteral("%1: %2").arg(Topic_Document_Name, checked.Message(strings));
    }
    return {};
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
    const QDir dir(template_dir);
    const auto read = [](const QString& path, std::optional<QByteArray>& into) -> QString {
        const QFileInfo info(path);
        into.reset();
        if (!info.exists())
            return {};
        QFile file(path);
        if (!info.isFile() || !file.open(QIODevice::ReadOnly))
            return QStringLiteral("%1 cannot be read: %2")
                .arg(QDir::toNativeSeparators(path), info.isFile() ? file.errorString() : QStringLiteral("not a file"));
        into = file.readAll();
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

    if (!options.out_dir.isEmpty() && !QFileInfo(options.out_dir).isDir() && !QDir().mkpath(options.out_dir)) {
        for (Pending& line : pending) {
            if (!line.refused)
                line.outcome.reason = strings[78].arg(QDir::toNativeSeparators(options.out_dir));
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
    const QDir out(options.out_dir);

    const auto work = [&] {
        Worker_Document par_gen, topics;
        QStringList ignored;
        Prepare(templ.par_gen, header, par_gen, ignored);
        Prepare(templ.topics, header, topics, ignored);
        Topic_Table_Data publish(Topic_Table_Kind::Publish);
        Topic_Table_Data subscribe(Topic_Table_Kind::Subscribe);
        // A document without placeholders is the same for every line: judged once, written as it came.
        std::optional<QString> shared_check;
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
            Fill_Slots(topics, fields, utf8_of_field);

            const bool placeholders = !par_gen.slots.empty() || !topics.slots.empty();
            QString refusal;
            if (placeholders || !shared_check) {
                refusal = Check_Documents(par_gen, topics, publish, subscribe, strings);
                if (!placeholders)
                    shared_check = refusal;
            } else {
                refusal = *shared_check;
            }
            // The images are built from the very bytes that are written, as a compile of the
            // written configuration would read them.
            Compile_Documents documents;
            if (par_gen.present)
                documents.par_gen = Document_Bytes(par_gen, *templ.par_gen);
            if (topics.present)
                documents.topics = Document_Bytes(topics, *templ.topics);
            Build_Outcome built;
            if (refusal.isEmpty()) {
                built = Build_Bank_Images(documents);
                if (!built.ok)
                    refusal = Format_Compile_Error(built.error, strings, Par_Gen_Name, Topic_Document_Name);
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
            if (!out.mkdir(outcome.name)) {
                outcome.reason = QFileInfo::exists(folder) ? strings[Str_Name_Exists] : strings[Str_Name_Invalid];
                report(outcome);
                continue;
            }
            const QDir conf(folder);
            QString error;
            if (documents.par_gen)
                error = Atomic_Save(conf.filePath(Par_Gen_Name), *documents.par_gen);
            if (error.isEmpty() && documents.topics)
                error = Atomic_Save(conf.filePath(Topic_Document_Name), *documents.topics);
            if (error.isEmpty()) {
                if (const Compile_Error written = Write_Bank_Files(conf.filePath(QStringLiteral("bin")), built.images))
                    error = Format_Compile_Error(written, strings, Par_Gen_Name, Topic_Document_Name);
            }
            if (!error.isEmpty()) {
                QDir(folder).removeRecursively();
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

    for (Pending& line : pending)
        run.lines.append(std::move(line.outcome));
    return run;
}

} // namespace kt
