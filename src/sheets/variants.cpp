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
    QString text; // as the template has it
};

// The topic attributes whose values a rule of the topic editor looks at; a value elsewhere (the
// Topic, the Mnemonic, ...) cannot make a row break a rule.
bool Topic_Rule_Attribute(const Slot& slot)
{
    if (!slot.attribute)
        return true;
    static const char* const ruled[] = {"DataType", "Dimension", "Position", "Template", "OnTimer", "Time"};
    return std::any_of(std::begin(ruled), std::end(ruled),
                       [&slot](const char* name) { return std::strcmp(slot.attribute.name(), name) == 0; });
}

// One document as a worker holds it: parsed from the template once, its slots filled per line.
struct Worker_Document final {
    pugi::xml_document doc;
    std::vector<Slot> slots;
    bool present = false;
    bool ruled_slots = false; // a slot in an element text or a ruled topic attribute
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
    out.ruled_slots = std::any_of(out.slots.begin(), out.slots.end(), Topic_Rule_Attribute);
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

// The bytes of a worker's document: the template's own when nothing was replaced in it.
QByteArray Document_Bytes(const Worker_Document& document, const QByteArray& template_bytes)
{
    if (document.slots.empty())
        return template_bytes;
    // The XML library writes a carriage return in element text literally, and every reader turns
    // a literal one into a line feed; written as a reference it reads back as itself. Attribute
    // values are escaped by the library, and a reader never leaves a carriage return in a comment.
    const QByteArray bytes = Serialize_Xml(document.doc);
    qsizetype at = bytes.indexOf('\r');
    if (at < 0)
        return bytes;
    QByteArray escaped;
    escaped.reserve(bytes.size() + 64);
    qsizetype from = 0;
    for (; at >= 0; at = bytes.indexOf('\r', from)) {
        escaped.append(bytes.constData() + from, at - from).append("&#13;");
        from = at + 1;
    }
    escaped.append(bytes.constData() + from, bytes.size() - from);
    return escaped;
}

// The parameter editor's judgement of the document: empty when it would be saved as it is.
QString Check_Par_Gen(const Worker_Document& par_gen, const String_Table& strings)
{
    if (!par_gen.present)
        return {};
    const Par_Gen_Values values = Par_Gen_From_Root(Document_Root(par_gen.doc));
    if (const std::optional<Validation_Message> broken = Controllo_Dati(values))
        return QStringLiteral("%1: %2").arg(Par_Gen_Name, strings[broken->String_Index] + broken->Appended);
    return {};
}

// The topic editor's judgement of the document, read as the editor reads it.
QString Check_Topics(const Worker_Document& topics, Topic_Table_Data& publish, Topic_Table_Data& subscribe,
                     const String_Table& strings)
{
    if (!topics.present)
        return {};
    const Topic_Read_Result read = Read_Topic_Document(topics.doc, publish, subscribe);
    if (!read.Ok())
        return read.error;
    if (!read.warnings.isEmpty())
        return read.warnings.join(u' ');
    const Topic_Check_Result checked = Check_Topic_Tables(publish, subscribe);
    if (!checked.ok)
        return QStringLiteral("%1: %2").arg(Topic_Document_Name, checked.Message(strings));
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
    // Read as a sheet is: a regular file of bounded size.
    const auto read = [](const QString& path, std::optional<QByteArray>& into) -> QString {
        into.reset();
        if (!QFileInfo::exists(path))
            return {};
        QString error;
        QByteArray bytes = Read_Sheet_File(path, error);
        if (!error.isEmpty())
            return QStringLiteral("%1 cannot be read: %2").arg(QDir::toNativeSeparators(path), error);
        into = std::move(bytes);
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
        // A document without placeholders, or a topic document whose placeholders lie only where
        // no rule looks, is judged the same for every line: once per worker.
        std::optional<QString> par_gen_check, topics_check;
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
            if (refusal.isEmpty()) {
                if (!par_gen.slots.empty())
                    refusal = Check_Par_Gen(par_gen, strings);
                else if (!par_gen_check)
                    refusal = *(par_gen_check = Check_Par_Gen(par_gen, strings));
                else
                    refusal = *par_gen_check;
            }
            if (refusal.isEmpty()) {
                if (topics.ruled_slots)
                    refusal = Check_Topics(topics, publish, subscribe, strings);
                else if (!topics_check)
                    refusal = *(topics_check = Check_Topics(topics, publish, subscribe, strings));
                else
                    refusal = *topics_check;
            }
            // The images are built from the trees. A tree whose values hold only characters
            // that XML carries is written as bytes that read back into the same tree, so the
            // images are those a compile of the written configuration makes.
            Build_Outcome built;
            if (refusal.isEmpty()) {
                built =
                    Build_Bank_Images(par_gen.present ? &par_gen.doc : nullptr, topics.present ? &topics.doc : nullptr);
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
            if (par_gen.present)
                error = Atomic_Save(conf.filePath(Par_Gen_Name), Document_Bytes(par_gen, *templ.par_gen));
            if (error.isEmpty() && topics.present)
                error = Atomic_Save(conf.filePath(Topic_Document_Name), Document_Bytes(topics, *templ.topics));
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
