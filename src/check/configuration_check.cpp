// SPDX-License-Identifier: MIT
#include "check/configuration_check.h"

#include <QHash>

#include <algorithm>
#include <tuple>
#include <utility>

#include "check/data_map.h"
#include "check/payload_preview.h"
#include "common/int_conversion.h"
#include "common/ip_address.h"
#include "common/xml_document.h"
#include "compiler/mqtt_area.h"
#include "compiler/parameter_block.h"
#include "text/text_ids.h"
#include "topics/topic_document.h"
#include "topics/topic_validation.h"

namespace kt {

namespace {

// A topic whose UTF-8 length exceeds this is an error: the length of an MQTT string is held in two
// bytes, so 65535 is the most it can carry.
constexpr qint64 Topic_Max_Bytes = 65535;

// Section names for findings on the Topics document, chosen by the table's kind.
const QString Publish_Section = QStringLiteral("MQTT_Publish");
const QString Subscribe_Section = QStringLiteral("MQTT_Subscribe");

// Both tables keep these columns at the same place.
static_assert(int(Publish_Col::Topic) == int(Subscribe_Col::Topic) &&
              int(Publish_Col::QoS) == int(Subscribe_Col::QoS) &&
              int(Publish_Col::Data_Type) == int(Subscribe_Col::Data_Type) &&
              int(Publish_Col::Dimension) == int(Subscribe_Col::Dimension) &&
              int(Publish_Col::Position) == int(Subscribe_Col::Position));

QString Section_Of(Topic_Table_Kind kind)
{
    return kind == Topic_Table_Kind::Publish ? Publish_Section : Subscribe_Section;
}

// Builds a finding on one cell of a topic table. The element gets the column's attribute only when
// the column lies in 1 up to one less than the column count and has an attribute; column 0 or a
// column without one leaves it empty.
Finding Row_Finding(Finding_Severity severity, Topic_Table_Kind kind, int row, int column, int text,
                    QStringList args = {})
{
    Finding f;
    f.severity = severity;
    f.document = Finding_Document::Topics;
    f.section = Section_Of(kind);
    f.row = row;
    f.column = column;
    if (column > 0 && column < Topic_Columns(kind).size()) {
        if (const char* attribute = Topic_Columns(kind)[column].attribute)
            f.element = QString::fromLatin1(attribute);
    }
    f.text = text;
    f.args = std::move(args);
    return f;
}

// The parameter-document counterpart of Row_Finding: it names the element and has no section, row
// or column.
Finding Parameter_Finding(Finding_Severity severity, const char* element, int text, QStringList args = {})
{
    Finding f;
    f.severity = severity;
    f.document = Finding_Document::Par_Gen;
    f.element = QString::fromLatin1(element);
    f.text = text;
    f.args = std::move(args);
    return f;
}

// The topic as the compile puts it into the image: every carriage return and line feed removed.
QString Sent_Topic(const QString& cell)
{
    // Most topics hold neither character, so the cell is returned as it is, without a copy.
    if (!cell.contains(u'\r') && !cell.contains(u'\n'))
        return cell;
    // The copy is needed because remove changes the string in place and the cell is const.
    QString topic = cell;
    return topic.remove(u'\r').remove(u'\n');
}

bool Has_Wildcard(QStringView topic)
{
    // A wildcard character anywhere counts here; Check_Topic_Text's subscribe branch applies this
    // per level to tell a whole-level wildcard from an embedded one.
    return topic.contains(u'+') || topic.contains(u'#');
}

// Publish topics may hold no wildcard at all. Subscribe filters may use + or # only as a whole
// level, and # only as the last level. For example, "a/b+" sets level_error, and "a/#/b" sets
// hash_error, because # is at index 1 of 3 levels.
void Check_Topic_Text(Findings& out, Topic_Table_Kind kind, int row, const QString& topic)
{
    const bool publish = kind == Topic_Table_Kind::Publish;
    constexpr int col = Publish_Col::Topic;
    if (publish) {
        if (Has_Wildcard(topic))
            out.push_back(Row_Finding(Finding_Severity::Error, kind, row, col, text::Check_Publish_Wildcard));
    } else {
        // Each kind of break is reported at most once per topic, however many levels break it.
        bool level_error = false;
        bool hash_error = false;
        const auto levels = QStringView(topic).split(u'/');
        for (qsizetype i = 0; i < levels.size(); ++i) {
            const QStringView level = levels[i];
            // A level such as "x#" counts as a level error, not a hash error, because the else-if
            // is reached only for a level that is exactly "#".
            if (Has_Wildcard(level) && level != u"+" && level != u"#")
                level_error = true;
            else if (level == u"#" && i + 1 < levels.size())
                hash_error = true;
        }
        if (level_error)
            out.push_back(Row_Finding(Finding_Severity::Error, kind, row, col, text::Check_Wildcard_Level));
        if (hash_error)
            out.push_back(Row_Finding(Finding_Severity::Error, kind, row, col, text::Check_Hash_Not_Last));
    }
    if (topic.startsWith(u'$')) {
        // A topic starting with $ gets a warning when published and only a note when subscribed.
        out.push_back(Row_Finding(publish ? Finding_Severity::Warning : Finding_Severity::Note, kind, row, col,
                                  text::Check_Dollar_Topic));
    }
    // Two slashes next to each other make an empty level between them.
    if (topic.contains(QStringLiteral("//")))
        out.push_back(Row_Finding(Finding_Severity::Warning, kind, row, col, text::Check_Empty_Level));
    // The limit is on UTF-8 bytes, not characters, so a topic of 30000 two-byte characters, at
    // 60000 bytes, still fits.
    const qint64 bytes = Utf8_Size(topic);
    if (bytes > Topic_Max_Bytes) {
        out.push_back(
            Row_Finding(Finding_Severity::Error, kind, row, col, text::Check_Topic_Too_Long, {QString::number(bytes)}));
    }
    // The first and last characters are tested for space or any control character at or below
    // 0x20. The empty topic is skipped so that front() and back() are never called on it.
    if (!topic.isEmpty() && (topic.front().unicode() <= 0x20 || topic.back().unicode() <= 0x20))
        out.push_back(Row_Finding(Finding_Severity::Note, kind, row, col, text::Check_Topic_Blank_Ends));
}

// The three checks exclude each other, so a cell gets at most one QoS finding. Only 0, 1 and 2
// pass.
void Check_QoS(Findings& out, Topic_Table_Kind kind, int row, const QString& qos)
{
    constexpr int col = Publish_Col::QoS;
    int value = 0;
    if (qos.isEmpty())
        out.push_back(Row_Finding(Finding_Severity::Error, kind, row, col, text::Check_QoS_Empty));
    else if (!Str_To_Int(qos, value))
        out.push_back(Row_Finding(Finding_Severity::Error, kind, row, col, text::Check_QoS_Not_Number, {qos}));
    else if (value < 0 || value > 2)
        out.push_back(
            Row_Finding(Finding_Severity::Error, kind, row, col, text::Check_QoS_Range, {QString::number(value)}));
}

void Check_Template(Findings& out, const Topic_Table_Data& table, int row)
{
    const Topic_Table_Kind kind = table.Kind();
    const bool publish = kind == Topic_Table_Kind::Publish;
    // The template sits in a different column in each table; the other columns used here share
    // their index across both tables, as the static_assert above guarantees.
    const int col = publish ? Publish_Template_Column : Subscribe_Template_Column;
    const QString& text = table.Cell(row, col);
    // Only a template the user means as JSON is previewed; any other text is taken as written and
    // not checked.
    if (!Meant_As_Json(text))
        return;
    const Payload_Preview preview = Preview_Payload(text, table.Cell(row, Publish_Col::Data_Type),
                                                    table.Cell(row, Publish_Col::Dimension), publish);
    if (preview.value_outside_quotes) {
        out.push_back(Row_Finding(Finding_Severity::Warning, kind, row, col, text::Check_Value_Outside_Quotes,
                                  {Trim_Controls(table.Cell(row, Publish_Col::Data_Type))}));
    }
    // A value outside quotes breaks the JSON by itself: the break is told as well only when
    // something else breaks it too.
    if (!preview.valid && (!preview.value_outside_quotes || preview.broken_besides_value)) {
        Finding f = Row_Finding(Finding_Severity::Warning, kind, row, col, text::Check_Json_Invalid);
        // The detail carries the parser's fault text, with the column where it was found as its
        // argument.
        f.detail = Json_Fault_Text(preview.fault);
        f.detail_args = {QString::number(preview.fault_column)};
        out.push_back(std::move(f));
    }
}

// A number of a row the device gets otherwise than it is written, named by its column's header.
void Check_Row_Number(Findings& out, const Topic_Table_Data& table, int row, int column, const Number_Field& field)
{
    // Number_Finding returns nothing for a blank cell or a number the device keeps as written; its
    // finding is rebuilt here so that it sits on the row and column.
    std::optional<Finding> f = Number_Finding(field, table.Cell(row, column));
    if (!f)
        return;
    Finding placed = Row_Finding(f->severity, table.Kind(), row, column, f->text, f->args);
    const bool publish = table.Kind() == Topic_Table_Kind::Publish;
    // The caption names the editor header of the column for this table's kind; any other column
    // keeps whatever Row_Finding left.
    if (column == Publish_Col::Dimension)
        placed.caption = publish ? text::Publish_Dimension : text::Subscribe_Dimension;
    else if (column == Publish_Col::Position)
        placed.caption = publish ? text::Publish_Position : text::Subscribe_Position;
    else if (publish && column == Publish_Col::Time)
        placed.caption = text::Publish_Time;
    out.push_back(std::move(placed));
}

// Whether a row below the stored list holds something that would be lost: a stored text that is
// not blank, or a ticked box.
bool Row_Has_Content(const Topic_Table_Data& table, int row)
{
    const QList<Topic_Column>& columns = Topic_Columns(table.Kind());
    // Column 0 is skipped, and so is any column without an attribute, since it is not stored. A
    // check box counts only when ticked; any other cell counts when it is not blank.
    for (int c = 1; c < table.Column_Count(); ++c) {
        const Topic_Column& column = columns[c];
        if (!column.attribute)
            continue;
        const QString& cell = table.Cell(row, c);
        if (column.editor == Topic_Editor_Kind::Check_Box ? Topic_Flag_Checked(cell) : !Topic_Blank(cell))
            return true;
    }
    return false;
}

// dimension_told: rows whose Dimension already has its finding (a rule or a number the device
// gets otherwise); running past the end is the same cause and is not told again.
void Check_Ranges(Findings& out, const Topic_Table_Data& table, const std::vector<bool>& dimension_told)
{
    const Data_Map map(table);
    const Topic_Table_Kind kind = table.Kind();
    constexpr int col = Publish_Col::Position;
    for (const Data_Map_Range& range : map.Ranges()) {
        // The bounds test keeps a range's row from indexing past dimension_told, which Check_Table
        // sizes as rows + 1.
        const bool told = static_cast<std::size_t>(range.row) < dimension_told.size() &&
                          dimension_told[static_cast<std::size_t>(range.row)];
        if (range.Past_End() && !told) {
            // The last index is computed in 64 bits. For example, a start of 10 with a dimension
            // of 5 gives 14.
            const qint64 last = qint64(range.start) + range.dimension - 1;
            out.push_back(
                Row_Finding(Finding_Severity::Error, kind, range.row, col, text::Check_Past_End,
                            {QString::number(range.start), QString::number(last), QString::number(map.Size())}));
        }
        // One overlap of two rows is one finding, on the later row, naming the earliest row it
        // overlaps and how many more earlier rows it overlaps besides.
        int other_row = 0;
        const Data_Map_Range* other = nullptr;
        int count = 0;
        for (const Data_Map_Range& earlier : map.Ranges()) {
            // Ranges are half-open, [start, End()), so one ending at 10 and another starting at 10
            // do not overlap. Only rows above the current one are compared, so each pair is
            // counted on its later row.
            if (earlier.row >= range.row || earlier.start >= range.End() || range.start >= earlier.End())
                continue;
            ++count;
            // Of all the overlapping earlier rows, the one with the smallest row number is named.
            if (!other || earlier.row < other_row) {
                other = &earlier;
                other_row = earlier.row;
            }
        }
        if (count == 0)
            continue;
        QStringList args{QString::number(range.start), QString::number(range.End() - 1), QString::number(other_row),
                         QString::number(other->start), QString::number(other->End() - 1)};
        // The extra argument, count - 1, is the number of further overlapped rows, used only by
        // the Check_Overlap_More text.
        if (count > 1)
            args << QString::number(count - 1);
        out.push_back(Row_Finding(Finding_Severity::Warning, kind, range.row, col,
                                  count > 1 ? text::Check_Overlap_More : text::Check_Overlap, std::move(args)));
    }
}

// Per table: the rows of each sent topic, first row first.
using Topic_Rows = QHash<QString, int>;

// What the topics' texts give: the text of each and the topics a table uses twice.
void Check_Names(Findings& out, const Topic_Table_Data& table, Topic_Rows& first_rows)
{
    // Topics are compared after CR and LF are removed, so "a\nb" and "ab" count as the same topic.
    // Each repeat gets a warning naming the row where the topic first appears.
    const Topic_Table_Kind kind = table.Kind();
    const bool publish = kind == Topic_Table_Kind::Publish;
    const int rows = Topic_List_Length(table);
    first_rows.reserve(rows);
    for (int row = 1; row <= rows; ++row) {
        const QString topic = Sent_Topic(table.Cell(row, Publish_Col::Topic));
        Check_Topic_Text(out, kind, row, topic);
        const auto it = first_rows.constFind(topic);
        if (it == first_rows.cend()) {
            first_rows.insert(topic, row);
        } else {
            out.push_back(Row_Finding(Finding_Severity::Warning, kind, row, Publish_Col::Topic,
                                      publish ? text::Check_Same_Publish : text::Check_Same_Subscribe,
                                      {QString::number(*it)}));
        }
    }
}

// Everything else of the rows: the editor's rules, QoS, templates, numbers, ranges, rows left out.
void Check_Table(Findings& out, const Topic_Table_Data& table, bool with_par_gen)
{
    const Topic_Table_Kind kind = table.Kind();
    const bool publish = kind == Topic_Table_Kind::Publish;
    const int byte_count = publish ? Topic_Byte_IN : Topic_Byte_OUT;
    const int template_column = publish ? Publish_Template_Column : Subscribe_Template_Column;
    const int rows = Topic_List_Length(table);
    // Indexed by row number from 1; index 0 is never used.
    std::vector<bool> dimension_told(static_cast<std::size_t>(rows) + 1, false);
    for (int row = 1; row <= rows; ++row) {
        // The rules the editor's OK refuses; a cell that breaks one is told by it alone.
        const QList<Topic_Rule_Break> broken = Check_Topic_Row(table, row, byte_count);
        const auto refused = [&broken](int column) {
            return std::any_of(broken.begin(), broken.end(),
                               [column](const Topic_Rule_Break& b) { return b.column == column; });
        };
        for (const Topic_Rule_Break& rule : broken) {
            Finding f = Row_Finding(Finding_Severity::Error, kind, row, rule.column, rule.rule_text);
            f.rule = true;
            f.appended = rule.suffix;
            out.push_back(std::move(f));
        }

        // QoS is checked whether or not a rule broke its cell.
        Check_QoS(out, kind, row, table.Cell(row, Publish_Col::QoS));
        if (!refused(template_column))
            Check_Template(out, table, row);

        // The numbers the compile narrows or defaults: Dimension and Position only when it reads
        // them (with a parameter document), Time only when the timer trigger is on.
        const std::size_t findings_before = out.size();
        if (with_par_gen) {
            if (!refused(Publish_Col::Dimension))
                Check_Row_Number(out, table, row, Publish_Col::Dimension,
                                 publish ? topic_fields::Publish_Dimension : topic_fields::Subscribe_Dimension);
            if (!refused(Publish_Col::Position))
                Check_Row_Number(out, table, row, Publish_Col::Position,
                                 publish ? topic_fields::Publish_Position : topic_fields::Subscribe_Position);
        }
        // dimension_told is read by Check_Ranges, which then leaves out its past-end error for
        // this row.
        dimension_told[static_cast<std::size_t>(row)] =
            refused(Publish_Col::Dimension) ||
            (out.size() > findings_before && out[findings_before].column == Publish_Col::Dimension);
        // Time is checked without a parameter document too, but only on publish rows whose
        // On_Timer box is ticked.
        if (publish && Topic_Flag_Checked(table.Cell(row, Publish_Col::On_Timer)) && !refused(Publish_Col::Time))
            Check_Row_Number(out, table, row, Publish_Col::Time, topic_fields::Publish_Time);
    }
    Check_Ranges(out, table, dimension_told);
    // The row with the empty Topic ends the table: it and every row below it are not saved. Each
    // row with content is named, the empty row by its own words.
    const int empty_row = rows + 1;
    // For example, with 3 stored rows, row 4 gets the empty-topic text and a filled row 6 gets the
    // below-empty text naming row 4. Rows without content are passed over.
    for (int row = empty_row; row <= Topic_Data_Rows; ++row) {
        if (!Row_Has_Content(table, row))
            continue;
        if (row == empty_row)
            out.push_back(Row_Finding(Finding_Severity::Warning, kind, row, Publish_Col::Topic,
                                      text::Check_Empty_Topic_With_Content));
        else
            out.push_back(Row_Finding(Finding_Severity::Warning, kind, row, Publish_Col::Topic,
                                      text::Check_Below_Empty_Topic, {QString::number(empty_row)}));
    }
}

} // namespace

// The UTF-8 length is counted without converting the text. For example, U+00E9 counts 2 bytes, a
// valid surrogate pair counts 4 and skips its low half, and a lone surrogate counts 3.
qint64 Utf8_Size(QStringView text)
{
    qint64 bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            bytes += 1;
        } else if (c < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            bytes += 4;
            ++i;
        } else {
            bytes += 3; // a lone surrogate is written as the replacement character
        }
    }
    return bytes;
}

// A blank cell gives no finding. Otherwise the cell is read, trimmed of control characters first
// if the field asks for that. An unreadable cell reports the stored default. For a field with
// choices, any value outside 0 up to choices - 1 is reported with its stored value and the highest
// choice; for example, 5 of 3 choices names 2. Any other field is reported only when Stored
// changes the value. Every finding is an error.
std::optional<Finding> Number_Finding(const Number_Field& field, const QString& text)
{
    if (Topic_Blank(text))
        return std::nullopt;
    int value = 0;
    const bool read = Str_To_Int(field.trimmed ? QStringView(Trim_Controls(text)) : QStringView(text), value);
    Finding f;
    f.severity = Finding_Severity::Error;
    const QString name = QString::fromLatin1(field.name);
    if (!read) {
        f.text = text::Check_Number_Unreadable;
        f.args = {name, text, QString::number(field.Stored(field.default_value))};
    } else if (field.choices > 0) {
        if (value >= 0 && value < field.choices)
            return std::nullopt;
        f.text = text::Check_Number_Not_Choice;
        f.args = {name, text, QString::number(field.Stored(value)), QString::number(field.choices - 1)};
    } else {
        const qint64 stored = field.Stored(value);
        if (stored == value)
            return std::nullopt;
        f.text = text::Check_Number_Narrowed;
        f.args = {name, text, QString::number(stored), QString::number(field.Lowest()),
                  QString::number(field.Highest())};
    }
    return f;
}

// Each table records its own first rows, and a topic used in both tables is then reported on both
// rows.
Findings Check_Topic_Name_Findings(const Topic_Table_Data& publish, const Topic_Table_Data& subscribe)
{
    Findings out;
    Topic_Rows published;
    Topic_Rows subscribed;
    Check_Names(out, publish, published);
    Check_Names(out, subscribe, subscribed);
    // A topic both published and subscribed: named on both rows.
    for (auto it = published.cbegin(); it != published.cend(); ++it) {
        const auto sub = subscribed.constFind(it.key());
        if (sub == subscribed.cend())
            continue;
        out.push_back(Row_Finding(Finding_Severity::Warning, Topic_Table_Kind::Publish, it.value(), Publish_Col::Topic,
                                  text::Check_Also_Subscribed, {QString::number(sub.value())}));
        out.push_back(Row_Finding(Finding_Severity::Warning, Topic_Table_Kind::Subscribe, sub.value(),
                                  Subscribe_Col::Topic, text::Check_Also_Published, {QString::number(it.value())}));
    }
    return out;
}

Findings Check_Topic_Row_Findings(const Topic_Table_Data& publish, const Topic_Table_Data& subscribe, bool with_par_gen)
{
    Findings out;
    Check_Table(out, publish, with_par_gen);
    Check_Table(out, subscribe, with_par_gen);
    return out;
}

Findings Check_Topic_Tables_Findings(const Topic_Table_Data& publish, const Topic_Table_Data& subscribe,
                                     bool with_par_gen)
{
    // The name findings come first and the row findings are appended; Sort_Findings then puts them
    // in order.
    Findings out = Check_Topic_Name_Findings(publish, subscribe);
    const Findings rows = Check_Topic_Row_Findings(publish, subscribe, with_par_gen);
    out.insert(out.end(), rows.begin(), rows.end());
    Sort_Findings(out);
    return out;
}

Findings Check_Parameter_Findings(const Par_Gen_Values& v)
{
    Findings out;
    // Without a broker the device has nothing to connect to: nothing it is configured for happens.
    if (Topic_Blank(v.MQTT_Server_URL))
        out.push_back(Parameter_Finding(Finding_Severity::Error, "MQTT_Server_URL", text::Check_Server_Empty));
    // An unreadable port becomes -1, which matches neither the 1883 nor the 8883 test, so it draws
    // no port warning here.
    const int port = Str_To_Int_Def(v.MQTT_Server_Port, -1);
    if (v.TLS_Enable && port == 1883)
        out.push_back(Parameter_Finding(Finding_Severity::Warning, "MQTT_Server_Port", text::Check_Tls_Port_1883));
    if (!v.TLS_Enable && port == 8883)
        out.push_back(Parameter_Finding(Finding_Severity::Warning, "MQTT_Server_Port", text::Check_Plain_Port_8883));
    // Material that is switched on but empty; what a text holds is the certificate doctor's to judge.
    if (v.TLS_Enable && v.TLS_En_Server_Auth && Topic_Blank(v.TLS_Server_Auth_Certificate))
        out.push_back(
            Parameter_Finding(Finding_Severity::Error, "TLS_Server_Auth_Certificate", text::Check_Server_Cert_Empty));
    // Client material is required only when client authentication is on as well as TLS.
    if (v.TLS_Enable && v.TLS_En_Client_Auth) {
        if (Topic_Blank(v.TLS_Client_Auth_Certificate))
            out.push_back(Parameter_Finding(Finding_Severity::Error, "TLS_Client_Auth_Certificate",
                                            text::Check_Client_Cert_Empty));
        if (Topic_Blank(v.TLS_Client_Auth_Key))
            out.push_back(
                Parameter_Finding(Finding_Severity::Error, "TLS_Client_Auth_Key", text::Check_Client_Key_Empty));
    }
    // The will topic is checked only when the will flag is set.
    if (v.MQTT_WillFlag && Has_Wildcard(v.MQTT_Will_Topic_Name))
        out.push_back(Parameter_Finding(Finding_Severity::Error, "MQTT_Will_Topic_Name", text::Check_Will_Wildcard));
    return out;
}

namespace {

// The control of the parameter editor that holds a number element of the parameter document: its
// caption, and its panel's where the caption alone would not say which (the four octets of an
// address).
std::pair<int, int> Parameter_Caption(const char* element)
{
    // An unknown element gives {0, 0}. The panel caption is added only for an Octet field and is 0
    // for every other kind.
    const Parameter_Field* field = Par_Gen_Field_Named(element);
    if (!field)
        return {0, 0};
    return {field->Caption, field->Kind == Par_Gen_Kind::Octet ? Parameter_Panel_Caption(field->Panel) : 0};
}

} // namespace

Findings Check_Parameter_Numbers(pugi::xml_node root, const QString& skip)
{
    Findings out;
    const auto check = [&](const Number_Field& field) {
        // An element switched off by enabled_by is checked only when that element's text is
        // exactly "1".
        if (field.enabled_by && Element_Text(root, field.enabled_by) != u"1")
            return; // the compile puts 255.255.255.255 in its place
        bool found = false;
        const QString text = Element_Text(root, field.name, &found);
        if (!found || skip == QLatin1StringView(field.name))
            return;
        if (std::optional<Finding> f = Number_Finding(field, text)) {
            f->document = Finding_Document::Par_Gen;
            f->element = QString::fromLatin1(field.name);
            // The finding gets the editor's caption and, for an octet, its panel, so the user can
            // find the control.
            std::tie(f->caption, f->caption_panel) = Parameter_Caption(field.name);
            out.push_back(std::move(*f));
        }
    };
    for (const Number_Field& field : Parameter_Block_Number_Fields())
        check(field);
    for (const Number_Field& field : MQTT_Number_Fields())
        check(field);
    return out;
}

qint64 MQTT_Area_Size(const Par_Gen_Values* params, const Topic_Table_Data& publish, const Topic_Table_Data& subscribe)
{
    // The record holds the texts as the compile takes them from the documents; the compiler's
    // address assignment then lays the area out and measures it.
    TMQTT mqtt;
    // Without a parameter document, the server, client, will, login, TLS and NTP texts stay empty
    // and add nothing to the size.
    if (params) {
        TMQTTPacket_ConnectData& connect = mqtt.Connect_Data;
        mqtt.Server_Address = params->MQTT_Server_URL.toUtf8();
        connect.ClientID.CString = params->MQTT_Client_ID.toUtf8();
        connect.Will.TopicName.CString = params->MQTT_Will_Topic_Name.toUtf8();
        connect.Will.WillMessage.CString = params->MQTT_Will_Message.toUtf8();
        connect.Username.CString = params->MQTT_Username.toUtf8();
        connect.Password.CString = params->MQTT_Password.toUtf8();
        mqtt.TLS_Server_Cert = params->TLS_Server_Auth_Certificate.toUtf8();
        mqtt.TLS_Client_Cert = params->TLS_Client_Auth_Certificate.toUtf8();
        mqtt.TLS_Client_Key = params->TLS_Client_Auth_Key.toUtf8();
        mqtt.TLS_Client_Key_Pass = params->TLS_Client_Auth_Key_Password.toUtf8();
        mqtt.NTP_Server_Address = params->NTP_Server_URL.toUtf8();
    }
    // Without a parameter document the compile keeps only the first subscribe row.
    const int sub_rows = params ? Topic_List_Length(subscribe) : std::min(Topic_List_Length(subscribe), 1);
    mqtt.Topic_Filters.resize(sub_rows);
    mqtt.Subscribe_Data.resize(sub_rows);
    // Rows are numbered from 1 in the table but stored from 0 in the vectors.
    for (int row = 1; row <= sub_rows; ++row) {
        mqtt.Topic_Filters[row - 1].CString = Sent_Topic(subscribe.Cell(row, Subscribe_Col::Topic)).toUtf8();
        mqtt.Subscribe_Data[row - 1].Input_Template = subscribe.Cell(row, Subscribe_Col::Template).toUtf8();
    }
    const int pub_rows = Topic_List_Length(publish);
    mqtt.Publish_Data.resize(pub_rows);
    for (int row = 1; row <= pub_rows; ++row) {
        TMQTT_Publish_Data& data = mqtt.Publish_Data[row - 1];
        data.Description = publish.Cell(row, Publish_Col::Mnemonic).toUtf8();
        data.Publish_Topic.CString = Sent_Topic(publish.Cell(row, Publish_Col::Topic)).toUtf8();
        // The publish template loses its CR and LF like a topic does, while the subscribe template
        // above is taken as written.
        data.Output_Template = Sent_Topic(publish.Cell(row, Publish_Col::Template)).toUtf8();
    }
    return Assign_MQTT_Addresses(mqtt);
}

std::optional<Finding> Area_Limit_Finding(const Par_Gen_Values* params, const Topic_Table_Data& publish,
                                          const Topic_Table_Data& subscribe)
{
    const qint64 size = MQTT_Area_Size(params, publish, subscribe);
    // A size exactly at the limit passes. For example, a size 10 above the limit reports the size,
    // then 10, then the limit.
    if (size <= MQTT_Area_Limit)
        return std::nullopt;
    Finding f;
    f.severity = Finding_Severity::Error;
    // The finding belongs to the whole Topics document, so it has no section, row or column.
    f.document = Finding_Document::Topics;
    f.text = text::Check_Area_Too_Large;
    f.args =
        QStringList{QString::number(size), QString::number(size - MQTT_Area_Limit), QString::number(MQTT_Area_Limit)};
    return f;
}

Findings Check_Topic_Editor(const Par_Gen_Values* params, const Topic_Table_Data& publish,
                            const Topic_Table_Data& subscribe)
{
    // With a parameter document, Dimension and Position are checked as well; the area finding is
    // added after the table findings, so everything is sorted once more.
    Findings out = Check_Topic_Tables_Findings(publish, subscribe, params != nullptr);
    if (std::optional<Finding> area = Area_Limit_Finding(params, publish, subscribe))
        out.push_back(std::move(*area));
    Sort_Findings(out);
    return out;
}

} // namespace kt
