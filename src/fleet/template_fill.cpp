// SPDX-License-Identifier: MIT
#include "fleet/template_fill.h"

#include <QStringView>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "common/xml_document.h"

namespace kt::fleet {

namespace {

const QLatin1StringView File_Prefix("file:");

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
        const char* element = attribute ? node.name() : node.parent().name();
        slot.secret = Secret_Element(element);
        slot.password = Password_Element(element);
        qsizetype at = 0, start = 0, name_begin = 0, name_end = 0;
        bool any = false;
        while (Next_Placeholder(text, at, start, name_begin, name_end)) {
            const QStringView name = QStringView(text).sliced(name_begin, name_end - name_begin);
            qsizetype column = Header.indexOf(name.toString());
            // "${file:COLUMN}", unless the sheet has a column of that very name.
            const bool file = column < 0 && name.startsWith(File_Prefix) && name.size() > File_Prefix.size();
            if (file)
                column = Header.indexOf(name.sliced(File_Prefix.size()).toString());
            if (column < 0) {
                if (!Unknown.contains(name.toString()))
                    Unknown.append(name.toString());
                at = name_end + 1;
                continue;
            }
            slot.pieces.push_back({To_Utf8(text.mid(at, start - at)).toStdString(), -1});
            slot.pieces.push_back({{}, static_cast<int>(column), file});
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

} // namespace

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
QString Fill_Slots(Worker_Document& document, const QStringList& fields, std::vector<std::string>& utf8_of_field,
                   const std::vector<std::string>& file_contents)
{
    QString blank_topic;
    for (Slot& slot : document.slots) {
        std::string value;
        for (const Piece& piece : slot.pieces) {
            if (piece.column < 0) {
                value += piece.literal;
                continue;
            }
            if (piece.file) {
                std::string_view content = file_contents[static_cast<std::size_t>(piece.column)];
                if (slot.password && content.ends_with('\n'))
                    content.remove_suffix(content.ends_with("\r\n") ? 2 : 1);
                value += content;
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

bool Secret_Element(const char* name)
{
    return std::strcmp(name, "TLS_Client_Auth_Key") == 0 || Password_Element(name);
}

bool Password_Element(const char* name)
{
    return std::strcmp(name, "MQTT_Password") == 0 || std::strcmp(name, "WiFi_PWD") == 0 ||
           std::strcmp(name, "TLS_Client_Auth_Key_Password") == 0;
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

} // namespace kt::fleet
