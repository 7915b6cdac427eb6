// SPDX-License-Identifier: MIT
#include "topics/topic_document.h"

#include <QDir>
#include <QStringEncoder>

#include <cstring>
#include <vector>

#include "storage/atomic_save.h"
#include "storage/bounded_file.h"
#include "common/product_info.h"
#include "common/xml_document.h"
#include "text/string_table.h"
#include "text/text_ids.h"

namespace kt {

namespace {

constexpr const char* Root_Name = "MQTT_Set_Topic";

const char* Section_Name(Topic_Table_Kind kind)
{
    return kind == Topic_Table_Kind::Publish ? "MQTT_Publish" : "MQTT_Subscribe";
}

// The longest text a row shares with the row below (see Read_Section).
constexpr qsizetype Shared_Text_Length = 16;

// Whether two texts are equal, compared here rather than by a library call: the texts are names and
// values of a few bytes, compared tens of thousands of times in a full document.
inline bool Same_Text(const char* a, const char* b)
{
    while (*a == *b) {
        if (*a == 0)
            return true;
        ++a;
        ++b;
    }
    return false;
}

// Reads one section into its table. Returns false when a row lacks a required attribute.
bool Read_Section(pugi::xml_node root, Topic_Table_Data& table, Topic_Read_Result& result)
{
    const char* section_name = Section_Name(table.Kind());
    const pugi::xml_node section = root.type() == pugi::node_element ? root.child(section_name) : pugi::xml_node();
    if (!section)
        return true;
    const QList<Topic_Column>& columns = Topic_Columns(table.Kind());
    const QString no_flag = QStringLiteral("N");
    // A value the row above has in the same column shares that row's text: flags, QoS, types and
    // times repeat down a table, and a shared text costs no allocation.
    std::vector<const char*> above_bytes(static_cast<std::size_t>(columns.size()), nullptr);
    std::vector<QString> above_text(static_cast<std::size_t>(columns.size()));
    int row = 0;
    for (pugi::xml_node node = section.first_child(); node; node = node.next_sibling()) {
        // Every child node is a row (a comment or a text too, which then has no attributes);
        // only blanks between rows are layout.
        if (Is_Blank_Text(node))
            continue;
        if (row == Topic_Data_Rows) {
            int total = row;
            for (; node; node = node.next_sibling())
                total += Is_Blank_Text(node) ? 0 : 1;
            result.warnings.append(Current_Text(text::Topics_Rows_Cut)
                                       .arg(Topic_Document_Name, QString::fromUtf8(section_name))
                                       .arg(total)
                                       .arg(Topic_Data_Rows));
            break;
        }
        ++row;
        // Attributes are usually in column order: follow them with a cursor, look up by name otherwise.
        pugi::xml_attribute cursor = node.first_attribute();
        for (int c = 1; c < columns.size(); ++c) {
            const Topic_Column& column = columns.at(c);
            if (!column.attribute) {
                table.Set_Cell(row, c, column.load_fill);
                continue;
            }
            pugi::xml_attribute attribute;
            if (cursor && Same_Text(cursor.name(), column.attribute)) {
                attribute = cursor;
                cursor = cursor.next_attribute();
            } else {
                attribute = node.attribute(column.attribute);
            }
            if (attribute) {
                const char* value = attribute.value();
                const auto at = static_cast<std::size_t>(c);
                if (above_bytes[at] != nullptr && Same_Text(above_bytes[at], value)) {
                    table.Set_Cell(row, c, above_text[at]);
                } else {
                    QString text = *value ? To_QString(value) : QString();
                    // Only short texts are kept for the row below: long ones (topics, templates)
                    // rarely repeat and would be compared in full.
                    above_bytes[at] = text.size() <= Shared_Text_Length ? value : nullptr;
                    above_text[at] = above_bytes[at] != nullptr ? text : QString();
                    table.Set_Cell(row, c, std::move(text));
                }
            } else if (column.rule == Topic_Attribute_Rule::Optional_Flag) {
                table.Set_Cell(row, c, no_flag);
            } else if (column.rule == Topic_Attribute_Rule::Required) {
                result.error = QStringLiteral("%1: row %2 of %3 has no attribute %4; the rest of the document was "
                                              "not read.")
                                   .arg(Topic_Document_Name)
                                   .arg(row)
                                   .arg(QString::fromUtf8(section_name), QString::fromUtf8(column.attribute));
                return false;
            }
        }
    }
    return true;
}

void Write_Section(pugi::xml_node root, const Topic_Table_Data& table)
{
    pugi::xml_node section = root.append_child(Section_Name(table.Kind()));
    const QList<Topic_Column>& columns = Topic_Columns(table.Kind());
    const int rows = Topic_List_Length(table);
    // One buffer for every value: the texts are converted without an allocation each.
    QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    std::vector<char> utf8;
    for (int row = 1; row <= rows; ++row) {
        pugi::xml_node element = section.append_child("row");
        for (int c = 1; c < columns.size(); ++c) {
            if (!columns.at(c).attribute)
                continue;
            const QString& text = table.Cell(row, c);
            utf8.resize(static_cast<std::size_t>(encoder.requiredSpace(text.size())) + 1);
            const char* end = encoder.appendToBuffer(utf8.data(), text);
            element.append_attribute(columns.at(c).attribute)
                .set_value(utf8.data(), static_cast<std::size_t>(end - utf8.data()));
        }
    }
}

void Build_Topic_Document(pugi::xml_document& doc, const Topic_Table_Data& publish, const Topic_Table_Data& subscribe)
{
    pugi::xml_node root = doc.append_child(Root_Name);
    doc.append_child(pugi::node_comment)
        .set_value(To_Utf8(QStringLiteral("SW_VERSION = ") + Software_Version).constData());
    Write_Section(root, publish);
    Write_Section(root, subscribe);
}

} // namespace

Topic_Read_Result Read_Topic_Document(const pugi::xml_document& doc, Topic_Table_Data& publish,
                                      Topic_Table_Data& subscribe)
{
    Topic_Read_Result result;
    publish.Reset();
    subscribe.Reset();
    const pugi::xml_node root = Document_Root(doc);
    if (Read_Section(root, publish, result))
        Read_Section(root, subscribe, result);
    return result;
}

Topic_Read_Result Load_Topic_File(const QString& path, Topic_Table_Data& publish, Topic_Table_Data& subscribe)
{
    // The bytes are kept until the rows are read (see Load_Xml_Read).
    const File_Read read = Read_Bounded_File(path);
    pugi::xml_document doc;
    const Xml_Load_Result loaded = Load_Xml_Read(read, doc);
    if (!loaded.ok) {
        publish.Reset();
        subscribe.Reset();
        Topic_Read_Result failed;
        failed.unreadable = true;
        failed.refused = loaded.fault == Xml_Load_Fault::File;
        failed.error = failed.refused ? Read_Refusal(path, loaded.error)
                                      : QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), loaded.error);
        return failed;
    }
    return Read_Topic_Document(doc, publish, subscribe);
}

Topic_Read_Result Load_Topic_File(const QString& path, Topic_Table_Model& publish, Topic_Table_Model& subscribe)
{
    Topic_Read_Result result;
    publish.Rewrite([&](Topic_Table_Data& pub) {
        subscribe.Rewrite([&](Topic_Table_Data& sub) { result = Load_Topic_File(path, pub, sub); });
    });
    return result;
}

int Topic_List_Length(const Topic_Table_Data& table)
{
    int rows = 0;
    while (rows < Topic_Data_Rows && !Topic_Blank(table.Cell(rows + 1, 1)))
        ++rows;
    return rows;
}

std::optional<Topic_Rows_Left_Out> Find_Rows_Left_Out(const Topic_Table_Data& table)
{
    const int first_empty = Topic_List_Length(table) + 1;
    // Columns that the document does not store are lost with any save: they do not count.
    const QList<Topic_Column>& columns = Topic_Columns(table.Kind());
    int with_content = 0;
    for (int row = first_empty + 1; row <= Topic_Data_Rows; ++row) {
        for (int c = 1; c < columns.size(); ++c) {
            if (columns.at(c).attribute && !table.Cell(row, c).isEmpty()) {
                ++with_content;
                break;
            }
        }
    }
    if (with_content == 0)
        return std::nullopt;
    return Topic_Rows_Left_Out{first_empty, with_content};
}

QByteArray Serialize_Topic_Document(const Topic_Table_Data& publish, const Topic_Table_Data& subscribe)
{
    pugi::xml_document doc;
    Build_Topic_Document(doc, publish, subscribe);
    return Serialize_Xml(doc);
}

QString Save_Topic_Document(const QString& path, const Topic_Table_Data& publish, const Topic_Table_Data& subscribe,
                            Save_Failure* failure)
{
    // Written into the temporary file as it is serialised: the document of a full table is a
    // megabyte, never held whole a second time.
    pugi::xml_document doc;
    Build_Topic_Document(doc, publish, subscribe);
    return Atomic_Save_With(
        path, [&doc](QIODevice& device) { return Write_Xml(doc, device); }, failure);
}

} // namespace kt
