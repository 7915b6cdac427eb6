// SPDX-License-Identifier: MIT
#include "compiler/mqtt_area.h"

#include <QString>
#include <QStringDecoder>

#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/int_conversion.h"
#include "common/ip_address.h"
#include "common/xml_document.h"
#include "compiler/mqtt_layout.h"

namespace kt {

namespace {

const QByteArray Value_Template = QByteArrayLiteral("$VALUE$");

// An attribute's text. A text that starts with U+FEFF keeps it: it is a character of the text,
// not a byte-order mark.
QString Text_Of(const char* utf8)
{
    if (std::strncmp(utf8, "\xEF\xBB\xBF", 3) != 0)
        return QString::fromUtf8(utf8);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder(QByteArrayView(utf8));
}

// An attribute's text when every byte is ASCII (its bytes are then its characters): rows hold
// numbers and flags in ASCII, read without a QString each. nullopt otherwise.
std::optional<QLatin1StringView> Ascii_Of(const char* text)
{
    const char* p = text;
    while (*p && static_cast<unsigned char>(*p) < 0x80)
        ++p;
    if (*p)
        return std::nullopt;
    return QLatin1StringView(text, p - text);
}

// Without the characters up to U+0020 at either end, as Trim_Controls does.
QLatin1StringView Trim_Ascii_Controls(QLatin1StringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin].toLatin1()) <= 0x20)
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1].toLatin1()) <= 0x20)
        --end;
    return text.sliced(begin, end - begin);
}

// What a text of length bytes holds: bytes from 0x80, carriage returns or line feeds. Sixteen
// bytes at a time where the processor allows: the texts of thousands of rows pass here.
struct Text_Scan final {
    bool beyond_ascii = false;
    bool line_breaks = false;
};

Text_Scan Ascii_Scan(const char* text, std::size_t length)
{
    std::size_t i = 0;
    unsigned high = 0;
    unsigned breaks = 0;
#if defined(__SSE2__)
    __m128i high_v = _mm_setzero_si128();
    __m128i breaks_v = _mm_setzero_si128();
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; i + 16 <= length; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        high_v = _mm_or_si128(high_v, v);
        breaks_v = _mm_or_si128(breaks_v, _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
    }
    high = static_cast<unsigned>(_mm_movemask_epi8(high_v));
    breaks = static_cast<unsigned>(_mm_movemask_epi8(breaks_v));
#endif
    for (; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        high |= c & 0x80u;
        breaks |= static_cast<unsigned>(c == '\r' || c == '\n');
    }
    return {high != 0, breaks != 0};
}

// Texts travel as UTF-8; going through QString turns byte sequences that are not UTF-8 into
// U+FFFD, the same as every other reader of the documents does. Plain ASCII is its own UTF-8
// form: such a text is not copied but refers to the document's own bytes, so the record that
// holds it must not outlive the document.
QByteArray Utf8_Of(const char* text)
{
    const std::size_t length = std::strlen(text);
    if (!Ascii_Scan(text, length).beyond_ascii)
        return QByteArray::fromRawData(text, static_cast<qsizetype>(length));
    return Text_Of(text).toUtf8();
}

// Topics and publish templates lose every carriage return and line feed.
QByteArray Strip_Line_Breaks(QByteArray text)
{
    if (!text.contains('\r') && !text.contains('\n'))
        return text;
    text.removeIf([](char c) { return c == '\r' || c == '\n'; });
    return text;
}

// Utf8_Of without line breaks: a text of plain ASCII without them is the document's own bytes.
QByteArray Line_Text_Of(const char* text)
{
    const std::size_t length = std::strlen(text);
    const Text_Scan scan = Ascii_Scan(text, length);
    if (!scan.beyond_ascii && !scan.line_breaks)
        return QByteArray::fromRawData(text, static_cast<qsizetype>(length));
    return Strip_Line_Breaks(Utf8_Of(text));
}

QByteArray Element_Utf8(pugi::xml_node root, const char* name)
{
    return Element_Text(root, name).toUtf8();
}

// A number of the parameter document in the record field that takes it: the field's type must be
// the one its description gives.
template <typename T> T Field_Of(pugi::xml_node root, const Number_Field& field)
{
    Q_ASSERT(Field_Is<T>(field));
    return static_cast<T>(Number_Field_Value(field, root));
}

// The record fields have the widths their descriptions give.
static_assert(Field_Is<decltype(TMQTT::Server_Port)>(mqtt_fields::Server_Port));
static_assert(Field_Is<decltype(TMQTTPacket_ConnectData::KeepAliveInterval)>(mqtt_fields::Keep_Alive));
static_assert(Field_Is<decltype(TMQTTPacket_ConnectData::CleanSession)>(mqtt_fields::Clean_Session));
static_assert(Field_Is<decltype(TMQTTPacket_ConnectData::WillFlag)>(mqtt_fields::Will_Flag));
static_assert(Field_Is<decltype(TMQTTPacket_WillOption::Retained)>(mqtt_fields::Will_Retained));
static_assert(Field_Is<decltype(TMQTTPacket_WillOption::QoS)>(mqtt_fields::Will_QoS));
static_assert(Field_Is<decltype(TMQTT::Time_Poll)>(mqtt_fields::Send_Time));
static_assert(Field_Is<decltype(TMQTT::TLS_Flag)>(mqtt_fields::TLS_Enable));
static_assert(Field_Is<decltype(TMQTT::TLS_Server_Authentication)>(mqtt_fields::TLS_Server_Auth));
static_assert(Field_Is<decltype(TMQTT::TLS_Client_Authentication)>(mqtt_fields::TLS_Client_Auth));
static_assert(Field_Is<decltype(TMQTT::NTP_Server_Poll)>(mqtt_fields::NTP_Poll));
static_assert(Field_Is<decltype(TMQTT_Publish_Data::Length)>(topic_fields::Publish_Dimension));
static_assert(Field_Is<decltype(TMQTT_Publish_Data::Position)>(topic_fields::Publish_Position));
static_assert(Field_Is<decltype(TMQTT_Publish_Data::Timer)>(topic_fields::Publish_Time));
static_assert(Field_Is<decltype(TMQTT_Subscribe_Data::Length)>(topic_fields::Subscribe_Dimension));
static_assert(Field_Is<decltype(TMQTT_Subscribe_Data::Position)>(topic_fields::Subscribe_Position));

QString Ascii_Upper(QString text)
{
    for (QChar& c : text) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - (u'a' - u'A'));
    }
    return text;
}

// "Y" or "y", exactly; value is null for an absent attribute.
bool Is_Yes(const char* value)
{
    return value != nullptr && (value[0] == 'Y' || value[0] == 'y') && value[1] == '\0';
}

quint32 Data_Type_Code(const char* value)
{
    if (const std::optional<QLatin1StringView> ascii = Ascii_Of(value)) {
        const QLatin1StringView key = Trim_Ascii_Controls(*ascii);
        // Upper-cased ASCII letters; the words are compared whole.
        const auto is = [&key](const char* upper) {
            qsizetype i = 0;
            for (; upper[i] != '\0'; ++i) {
                if (i == key.size())
                    return false;
                char c = key[i].toLatin1();
                if (c >= 'a' && c <= 'z')
                    c = static_cast<char>(c - 'a' + 'A');
                if (c != upper[i])
                    return false;
            }
            return i == key.size();
        };
        if (is("INT"))
            return Type_Int;
        if (is("FLOAT"))
            return Type_Float;
        if (is("BASE64"))
            return Type_Base64;
        return Type_String; // "STRING" and everything unknown
    }
    return MQTT_Data_Type_Code(Text_Of(value));
}

pugi::xml_node Section(pugi::xml_node root, const char* name)
{
    return root.type() == pugi::node_element ? root.child(name) : pugi::xml_node();
}

// The rows of a section are all its child nodes, in document order: a comment or a text between
// rows is a row too (one without attributes). Only blanks between rows are not nodes.
QList<pugi::xml_node> Rows_Of(pugi::xml_node section, qsizetype at_most)
{
    QList<pugi::xml_node> rows;
    for (pugi::xml_node n = section.first_child(); n && rows.size() < at_most; n = n.next_sibling()) {
        if (!Is_Blank_Text(n))
            rows.append(n);
    }
    return rows;
}

// The attributes the compiler reads, and their slot in a row's table.
constexpr const char* Row_Attribute_Names[] = {"Topic",    "Retained", "QoS",   "DataType", "Dimension", "Position",
                                               "Template", "OnChange", "OnCMD", "OnTimer",  "Time",      "Mnemonic"};
constexpr int Row_Attribute_Count = static_cast<int>(std::size(Row_Attribute_Names));
enum Row_Attribute {
    Attr_Topic,
    Attr_Retained,
    Attr_QoS,
    Attr_DataType,
    Attr_Dimension,
    Attr_Position,
    Attr_Template,
    Attr_OnChange,
    Attr_OnCMD,
    Attr_OnTimer,
    Attr_Time,
    Attr_Mnemonic,
};

// Whether name is the literal, compared byte by byte up to its terminator (never past the end of
// a shorter name, whose terminator differs first).
template <std::size_t N> bool Is_Name(const char* name, const char (&literal)[N])
{
    for (std::size_t i = 0; i < N; ++i) {
        if (name[i] != literal[i])
            return false;
    }
    return true;
}

// Rows carry a dozen attributes and there are thousands of rows: pick the slot by the first
// letters, then confirm with one comparison up to the terminator.
int Row_Attribute_Slot(const char* name)
{
    const auto slot_if = [name](const auto& literal, Row_Attribute slot) { return Is_Name(name, literal) ? slot : -1; };
    switch (name[0]) {
    case 'T':
        return name[1] == 'o'   ? slot_if("Topic", Attr_Topic)
               : name[1] == 'e' ? slot_if("Template", Attr_Template)
                                : slot_if("Time", Attr_Time);
    case 'R':
        return slot_if("Retained", Attr_Retained);
    case 'Q':
        return slot_if("QoS", Attr_QoS);
    case 'D':
        return name[1] == 'a' ? slot_if("DataType", Attr_DataType) : slot_if("Dimension", Attr_Dimension);
    case 'P':
        return slot_if("Position", Attr_Position);
    case 'O':
        return name[1] == 'n' && name[2] == 'C'
                   ? (name[3] == 'h' ? slot_if("OnChange", Attr_OnChange) : slot_if("OnCMD", Attr_OnCMD))
                   : slot_if("OnTimer", Attr_OnTimer);
    case 'M':
        return slot_if("Mnemonic", Attr_Mnemonic);
    default:
        return -1;
    }
}

// The usual number of a row: one to nine decimal digits and nothing else, which Str_To_Int reads
// the same way. False for every other text, which then takes the full conversion.
bool Short_Decimal(const char* text, int& value)
{
    int result = 0;
    int i = 0;
    for (; text[i] >= '0' && text[i] <= '9'; ++i) {
        if (i == 9)
            return false;
        result = result * 10 + (text[i] - '0');
    }
    if (i == 0 || text[i] != '\0')
        return false;
    value = result;
    return true;
}

// Reads the attributes of one row, stopping at the first broken rule.
class Row_Reader final {
  public:
    Row_Reader(pugi::xml_node row, const char* section, int row_number, Compile_Error& error)
        : Section_Name(section), Row_Number(row_number), Error(error)
    {
        // One pass over the row; of two attributes with one name the first counts. Only the
        // values are kept: each call into the parser's library counts with thousands of rows.
        // The end of the list shows as the empty name of "no attribute".
        for (pugi::xml_attribute a = row.first_attribute();; a = a.next_attribute()) {
            const char* const name = a.name();
            if (name[0] == '\0' && !a)
                break;
            const int slot = Row_Attribute_Slot(name);
            if (slot >= 0 && Values[slot] == nullptr)
                Values[slot] = a.value();
        }
    }

    bool Failed() const { return static_cast<bool>(Error); }

    // A required attribute's value; a missing one records the error (and gives null).
    const char* Required(Row_Attribute name)
    {
        const char* const attribute = Values[name];
        if (attribute == nullptr && !Failed())
            Fail(Compile_Error::Kind::Missing_Attribute, name, {});
        return attribute;
    }

    // A required attribute whose text must convert to an integer.
    qint32 Required_Int(Row_Attribute name)
    {
        const char* const attribute = Required(name);
        if (Failed())
            return 0;
        int value = 0;
        if (Short_Decimal(attribute, value))
            return value;
        if (const std::optional<QLatin1StringView> ascii = Ascii_Of(attribute)) {
            if (!Str_To_Int(*ascii, value))
                Fail(Compile_Error::Kind::Not_Integer, name, QString(*ascii));
            return value;
        }
        const QString text = Text_Of(attribute);
        if (!Str_To_Int(text, value))
            Fail(Compile_Error::Kind::Not_Integer, name, text);
        return value;
    }

    int Optional_Int(Row_Attribute name, int default_value) const
    {
        const char* const attribute = Values[name];
        if (attribute == nullptr)
            return default_value;
        if (int value = 0; Short_Decimal(attribute, value))
            return value;
        if (const std::optional<QLatin1StringView> ascii = Ascii_Of(attribute))
            return Str_To_Int_Def(*ascii, default_value);
        return Str_To_Int_Def(Text_Of(attribute), default_value);
    }

    // An optional attribute's value; null when it is absent.
    const char* Optional(Row_Attribute name) const { return Values[name]; }

  private:
    void Fail(Compile_Error::Kind kind, Row_Attribute attribute, const QString& value)
    {
        Error.kind = kind;
        Error.document = Compile_Document::Topics;
        Error.section = QString::fromLatin1(Section_Name);
        Error.row = Row_Number;
        Error.attribute = QString::fromLatin1(Row_Attribute_Names[attribute]);
        Error.value = value;
    }

    std::array<const char*, Row_Attribute_Count> Values{};
    const char* Section_Name;
    int Row_Number;
    Compile_Error& Error;
};

Compile_Error Read_Publish_Rows(TMQTT& mqtt, pugi::xml_node section)
{
    Compile_Error error;
    const QList<pugi::xml_node> rows = Rows_Of(section, std::numeric_limits<qsizetype>::max());
    mqtt.Publish_Data.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        Row_Reader row(rows[i], "MQTT_Publish", static_cast<int>(i + 1), error);
        TMQTT_Publish_Data data;
        const char* const topic = row.Required(Attr_Topic);
        if (row.Failed())
            return error;
        data.Publish_Topic.CString = Line_Text_Of(topic);
        const char* const retained = row.Required(Attr_Retained);
        if (row.Failed())
            return error;
        data.Retained = Is_Yes(retained) ? 1 : 0;
        data.QoS = row.Required_Int(Attr_QoS);
        if (row.Failed())
            return error;
        if (Is_Yes(row.Optional(Attr_OnChange)))
            data.Options |= Option_On_Change;
        if (Is_Yes(row.Optional(Attr_OnCMD)))
            data.Options |= Option_On_CMD;
        if (Is_Yes(row.Optional(Attr_OnTimer)))
            data.Options |= Option_On_Timer;
        if (data.Options & Option_On_Timer) {
            const char* const time = row.Optional(Attr_Time);
            if (const std::optional<QLatin1StringView> ascii = time != nullptr ? Ascii_Of(time) : std::nullopt)
                data.Timer = static_cast<quint32>(
                    Str_To_Int_Def(Trim_Ascii_Controls(*ascii), topic_fields::Publish_Time.default_value));
            else if (time != nullptr)
                data.Timer = static_cast<quint32>(Number_Field_Value(topic_fields::Publish_Time, Text_Of(time), true));
        }
        if (mqtt.Mode == 2) {
            const char* const type = row.Optional(Attr_DataType);
            data.Type_Data = static_cast<quint16>(type != nullptr ? Data_Type_Code(type) : 0);
            data.Length =
                static_cast<quint16>(row.Optional_Int(Attr_Dimension, topic_fields::Publish_Dimension.default_value));
            data.Position =
                static_cast<quint32>(row.Optional_Int(Attr_Position, topic_fields::Publish_Position.default_value));
        }
        const char* const output = row.Optional(Attr_Template);
        data.Output_Template = output != nullptr ? Line_Text_Of(output) : Value_Template;
        const char* const mnemonic = row.Required(Attr_Mnemonic);
        if (row.Failed())
            return error;
        data.Description = Utf8_Of(mnemonic);
        mqtt.Publish_Data.append(std::move(data));
    }
    return error;
}

Compile_Error Read_Subscribe_Rows(TMQTT& mqtt, pugi::xml_node section)
{
    Compile_Error error;
    // Without a parameter document the device takes one subscription only.
    const qsizetype at_most = mqtt.Mode == 0 ? 1 : std::numeric_limits<qsizetype>::max();
    const QList<pugi::xml_node> rows = Rows_Of(section, at_most);
    mqtt.Topic_Filters.reserve(rows.size());
    mqtt.Topic_Filter_QoS.reserve(rows.size());
    mqtt.Subscribe_Data.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        Row_Reader row(rows[i], "MQTT_Subscribe", static_cast<int>(i + 1), error);
        const char* const topic = row.Required(Attr_Topic);
        if (row.Failed())
            return error;
        TMQTTString filter;
        filter.CString = Line_Text_Of(topic);
        const qint32 qos = row.Required_Int(Attr_QoS);
        if (row.Failed())
            return error;
        TMQTT_Subscribe_Data data;
        if (mqtt.Mode == 2) {
            const char* const type = row.Optional(Attr_DataType);
            data.Type_SubData = type != nullptr ? Data_Type_Code(type) : 0;
            data.Length =
                static_cast<quint32>(row.Optional_Int(Attr_Dimension, topic_fields::Subscribe_Dimension.default_value));
            data.Position =
                static_cast<quint32>(row.Optional_Int(Attr_Position, topic_fields::Subscribe_Position.default_value));
        }
        // Subscribe templates keep their line breaks.
        const char* const input = row.Optional(Attr_Template);
        data.Input_Template = input != nullptr ? Utf8_Of(input) : Value_Template;
        mqtt.Topic_Filters.append(std::move(filter));
        mqtt.Topic_Filter_QoS.append(qos);
        mqtt.Subscribe_Data.append(std::move(data));
    }
    return error;
}

// Writes one record after another, each field at its place, and the texts they lead to after the
// records of their block; the room for all of it was checked beforehand.
class Area_Writer final {
  public:
    Area_Writer(QByteArray& buffer, qint64 start, quint32 base, const Area_Plan& plan)
        : Data(reinterpret_cast<quint8*>(buffer.data()) + start), Base(base), Plan(plan)
    {
    }

    // The records of one block, then their texts.
    void Block(const TMQTT& mqtt, const Area_Record& record)
    {
        const int b = int(record.block);
        const qsizetype rows = Plan.rows[b];
        // Every byte of the records is written: the fields fill them, the fixed part's shared
        // empty text is a zero.
        std::memset(Data + Plan.start[b], 0, static_cast<size_t>(record.size * rows));
        Text_At = Plan.start[b] + record.size * rows;
        for (qsizetype row = 0; row < rows; ++row) {
            quint8* const at = Data + Plan.start[b] + record.size * row;
            for (const Area_Field& f : record.fields)
                Field(mqtt, f, row, at + f.at);
        }
    }

    qint64 Texts_End() const { return Text_At; }

  private:
    void Field(const TMQTT& mqtt, const Area_Field& f, qsizetype row, quint8* at)
    {
        switch (f.kind) {
        case Area_Kind::Count:
            return Number(at, f.width, static_cast<quint32>(Plan.rows[int(f.block)]));
        case Area_Kind::Array: {
            const int b = int(f.block);
            // Every address is written relative to the area base, an empty list's included.
            return Number(at, f.width, Base + static_cast<quint32>(Plan.rows[b] > 0 ? Plan.start[b] : 0));
        }
        default:
            break;
        }
        const Area_Value value = f.source(mqtt, row);
        switch (f.kind) {
        case Area_Kind::Number:
        case Area_Kind::Signed:
            Q_ASSERT(value.width == f.width);
            return Number(at, f.width, value.number);
        case Area_Kind::Id:
            std::memcpy(at, value.id, 4);
            return;
        case Area_Kind::Text_Length:
            return Number(at, f.width, static_cast<quint32>(value.text->size()));
        case Area_Kind::Text:
            return Number(at, 4, Base + (value.text->isEmpty() ? MQTT_Empty_Text : Text(*value.text)));
        case Area_Kind::String: {
            const quint32 address = value.text->isEmpty() ? 0 : Base + Text(*value.text);
            Number(at, 4, address);
            Number(at + 4, 4, static_cast<quint32>(value.text->size()));
            return Number(at + 8, 4, address);
        }
        default:
            break;
        }
    }

    static void Number(quint8* at, int width, quint32 v)
    {
        for (int i = 0; i < width; ++i)
            at[i] = static_cast<quint8>(v >> (8 * i));
    }

    // A text and its terminator at the next place for texts; its offset.
    quint32 Text(const QByteArray& text)
    {
        const auto offset = static_cast<quint32>(Text_At);
        std::memcpy(Data + Text_At, text.constData(), static_cast<size_t>(text.size()));
        Data[Text_At + text.size()] = 0;
        Text_At += text.size() + 1;
        return offset;
    }

    quint8* Data;
    quint32 Base;
    const Area_Plan& Plan;
    qint64 Text_At = 0;
};

} // namespace

void Init_MQTT_Record(TMQTT& mqtt)
{
    mqtt = TMQTT{};
}

void Load_MQTT_Parameters(TMQTT& mqtt, pugi::xml_node root)
{
    using namespace mqtt_fields;
    TMQTTPacket_ConnectData& connect = mqtt.Connect_Data;
    mqtt.Mode = 2;
    mqtt.Server_Address = Element_Utf8(root, "MQTT_Server_URL");
    mqtt.Server_Port = Field_Of<decltype(mqtt.Server_Port)>(root, Server_Port);
    connect.ClientID.CString = Element_Utf8(root, "MQTT_Client_ID");
    connect.KeepAliveInterval = Field_Of<decltype(connect.KeepAliveInterval)>(root, Keep_Alive);
    connect.CleanSession = Field_Of<decltype(connect.CleanSession)>(root, Clean_Session);
    connect.WillFlag = Field_Of<decltype(connect.WillFlag)>(root, Will_Flag);
    connect.Will.TopicName.CString = Element_Utf8(root, "MQTT_Will_Topic_Name");
    connect.Will.WillMessage.CString = Element_Utf8(root, "MQTT_Will_Message");
    connect.Will.Retained = Field_Of<decltype(connect.Will.Retained)>(root, Will_Retained);
    connect.Will.QoS = Field_Of<decltype(connect.Will.QoS)>(root, Will_QoS);
    connect.Username.CString = Element_Utf8(root, "MQTT_Username");
    connect.Password.CString = Element_Utf8(root, "MQTT_Password");
    mqtt.Time_Poll = Field_Of<decltype(mqtt.Time_Poll)>(root, Send_Time);
    mqtt.TLS_Flag = Field_Of<decltype(mqtt.TLS_Flag)>(root, TLS_Enable);
    mqtt.TLS_Server_Authentication = Field_Of<decltype(mqtt.TLS_Server_Authentication)>(root, TLS_Server_Auth);
    mqtt.TLS_Server_Cert = Element_Utf8(root, "TLS_Server_Auth_Certificate");
    mqtt.TLS_Client_Authentication = Field_Of<decltype(mqtt.TLS_Client_Authentication)>(root, TLS_Client_Auth);
    mqtt.TLS_Client_Cert = Element_Utf8(root, "TLS_Client_Auth_Certificate");
    mqtt.TLS_Client_Key = Element_Utf8(root, "TLS_Client_Auth_Key");
    mqtt.TLS_Client_Key_Pass = Element_Utf8(root, "TLS_Client_Auth_Key_Password");
    mqtt.NTP_Server_Address = Element_Utf8(root, "NTP_Server_URL");
    mqtt.NTP_Server_Poll = Field_Of<decltype(mqtt.NTP_Server_Poll)>(root, NTP_Poll);
}

const std::array<Number_Field, 11>& MQTT_Number_Fields()
{
    using namespace mqtt_fields;
    static constexpr std::array<Number_Field, 11> fields{Server_Port,     Keep_Alive,      Clean_Session, Will_Flag,
                                                         Will_Retained,   Will_QoS,        Send_Time,     TLS_Enable,
                                                         TLS_Server_Auth, TLS_Client_Auth, NTP_Poll};
    return fields;
}

quint32 MQTT_Data_Type_Code(const QString& text)
{
    const QString key = Ascii_Upper(Trim_Controls(text));
    if (key == u"INT")
        return Type_Int;
    if (key == u"FLOAT")
        return Type_Float;
    if (key == u"BASE64")
        return Type_Base64;
    return Type_String; // "STRING" and everything unknown
}

Compile_Error Load_Topic_Lists(TMQTT& mqtt, const pugi::xml_document* topics)
{
    if (topics) {
        const pugi::xml_node root = Document_Root(*topics);
        if (Compile_Error error = Read_Publish_Rows(mqtt, Section(root, "MQTT_Publish")))
            return error;
        if (Compile_Error error = Read_Subscribe_Rows(mqtt, Section(root, "MQTT_Subscribe")))
            return error;
    }
    Assign_MQTT_Addresses(mqtt);
    return {};
}

qint64 Assign_MQTT_Addresses(TMQTT& mqtt)
{
    mqtt.Area_Size = Plan_MQTT_Area(mqtt).size;
    return mqtt.Area_Size;
}

qint64 Emit_MQTT_Area(const TMQTT& mqtt, quint32 base, qint64 start, QByteArray& buffer, qint64 limit)
{
    const Area_Plan plan = Plan_MQTT_Area(mqtt);
    if (!plan.consistent || start < 0 || plan.size > limit - start || start + plan.size > buffer.size())
        return -1;
    Area_Writer writer(buffer, start, base, plan);
    for (const Area_Record& record : MQTT_Area_Records()) {
        writer.Block(mqtt, record);
        Q_ASSERT(writer.Texts_End() ==
                 (record.block == Area_Block::Publish_Data ? plan.size : plan.start[int(record.block) + 1]));
    }
    return plan.size;
}

} // namespace kt
