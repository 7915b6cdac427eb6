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
    mqtt.Publish_Topic_Count = static_cast<qint32>(mqtt.Publish_Data.size());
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
    mqtt.Topic_Filter_Count = static_cast<qint32>(mqtt.Topic_Filters.size());
    return error;
}

// Sequential little-endian writer over a buffer whose room was checked beforehand.
class Area_Writer final {
  public:
    Area_Writer(QByteArray& buffer, qint64 start, quint32 base)
        : Data(reinterpret_cast<quint8*>(buffer.data())), Pos(start), End(buffer.size()), Base(base)
    {
    }

    qint64 Position() const { return Pos; }

    void U8(quint8 v) { Put(&v, 1); }
    void U16(quint16 v)
    {
        const quint8 b[2] = {static_cast<quint8>(v), static_cast<quint8>(v >> 8)};
        Put(b, 2);
    }
    void U32(quint32 v)
    {
        const quint8 b[4] = {static_cast<quint8>(v), static_cast<quint8>(v >> 8), static_cast<quint8>(v >> 16),
                             static_cast<quint8>(v >> 24)};
        Put(b, 4);
    }
    void I32(qint32 v) { U32(static_cast<quint32>(v)); }
    // Every address field is written relative to the area base, an empty text's included.
    void Add(quint32 stored) { U32(Base + stored); }
    void Id(const char (&id)[4]) { Put(reinterpret_cast<const quint8*>(id), 4); }
    void String(const TMQTTString& s)
    {
        const quint32 pointer = s.CString.isEmpty() ? 0 : Base + s.Address;
        U32(pointer);
        I32(s.Len);
        U32(pointer);
    }
    // A text and its terminator; an empty text takes no byte.
    void Text(const QByteArray& text)
    {
        if (text.isEmpty())
            return;
        Put(reinterpret_cast<const quint8*>(text.constData()), text.size());
        U8(0);
    }

  private:
    void Put(const quint8* bytes, qint64 n)
    {
        Q_ASSERT(Pos + n <= End);
        if (Pos + n > End)
            return; // never beyond the buffer, whatever the record says
        std::memcpy(Data + Pos, bytes, static_cast<size_t>(n));
        Pos += n;
    }

    quint8* Data;
    qint64 Pos;
    qint64 End;
    quint32 Base;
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
    // The cursor is wider than the 32-bit addresses so that an oversized area is measured
    // correctly; such an area is refused before anything is written.
    qint64 c = MQTT_Fixed_Part_Size;
    const auto place = [&c](const QByteArray& text) {
        const auto at = static_cast<quint32>(c);
        c += text.size() + 1;
        return at;
    };
    // A plain text pointer: the shared empty text when empty.
    const auto place_text = [&](const QByteArray& text) { return text.isEmpty() ? MQTT_Empty_Text : place(text); };
    const auto place_string = [&](TMQTTString& s) {
        s.Address = s.CString.isEmpty() ? 0 : place(s.CString);
        s.Len = static_cast<qint32>(s.CString.size());
    };
    const auto place_tls = [&](const QByteArray& text, quint32& add, quint32& len) {
        add = place_text(text);
        len = static_cast<quint32>(text.size());
    };

    TMQTTPacket_ConnectData& connect = mqtt.Connect_Data;
    mqtt.Server_Address_Add = place_text(mqtt.Server_Address);
    place_string(connect.ClientID);
    place_string(connect.Will.TopicName);
    place_string(connect.Will.WillMessage);
    place_string(connect.Username);
    place_string(connect.Password);
    place_tls(mqtt.TLS_Server_Cert, mqtt.TLS_Server_Cert_Add, mqtt.TLS_Server_Cert_Len);
    place_tls(mqtt.TLS_Client_Cert, mqtt.TLS_Client_Cert_Add, mqtt.TLS_Client_Cert_Len);
    place_tls(mqtt.TLS_Client_Key, mqtt.TLS_Client_Key_Add, mqtt.TLS_Client_Key_Len);
    mqtt.TLS_Client_Key_Add_Pass = place_text(mqtt.TLS_Client_Key_Pass);
    mqtt.NTP_Server_Address_Add = place_text(mqtt.NTP_Server_Address);

    const qint64 n = mqtt.Topic_Filters.size();
    mqtt.Topic_Filter_Count = static_cast<qint32>(n);
    if (n > 0) {
        mqtt.Topic_Filters_Add = static_cast<quint32>(c);
        c += MQTT_String_Size * n;
        for (TMQTTString& filter : mqtt.Topic_Filters)
            place_string(filter);
        mqtt.Topic_Filter_QoS_Add = static_cast<quint32>(c);
        mqtt.Subscribe_Data_Add = static_cast<quint32>(c + 4 * n);
        c += 4 * n + MQTT_Subscribe_Record_Size * n;
        for (TMQTT_Subscribe_Data& data : mqtt.Subscribe_Data) {
            data.Input_Template_Add = place_text(data.Input_Template);
            data.Output_Template_Add = place_text(data.Output_Template);
        }
    } else {
        mqtt.Topic_Filters_Add = 0;
        mqtt.Topic_Filter_QoS_Add = 0;
        mqtt.Subscribe_Data_Add = 0;
    }

    const qint64 m = mqtt.Publish_Data.size();
    mqtt.Publish_Topic_Count = static_cast<qint32>(m);
    if (m > 0) {
        mqtt.Publish_Data_Add = static_cast<quint32>(c);
        c += MQTT_Publish_Record_Size * m;
        for (TMQTT_Publish_Data& data : mqtt.Publish_Data) {
            data.Desc_Add = place_text(data.Description);
            place_string(data.Publish_Topic);
            data.Input_Template_Add = place_text(data.Input_Template);
            data.Output_Template_Add = place_text(data.Output_Template);
        }
    } else {
        mqtt.Publish_Data_Add = 0;
    }
    mqtt.Area_Size = c;
    return c;
}

qint64 Emit_MQTT_Area(const TMQTT& mqtt, quint32 base, qint64 start, QByteArray& buffer, qint64 limit)
{
    if (start < 0 || mqtt.Area_Size > limit - start || start + mqtt.Area_Size > buffer.size())
        return -1;
    Area_Writer w(buffer, start, base);
    const TMQTTPacket_ConnectData& connect = mqtt.Connect_Data;

    w.U32(mqtt.Mode);
    w.U32(mqtt.Time_Poll);
    w.Add(mqtt.Server_Address_Add);
    w.U16(mqtt.Server_Port);
    w.Id(connect.Struct_ID);
    w.I32(connect.Struct_Version);
    w.U8(connect.MQTTVersion);
    w.String(connect.ClientID);
    w.U16(connect.KeepAliveInterval);
    w.U8(connect.CleanSession);
    w.U8(connect.WillFlag);
    w.Id(connect.Will.Struct_ID);
    w.I32(connect.Will.Struct_Version);
    w.String(connect.Will.TopicName);
    w.String(connect.Will.WillMessage);
    w.U8(connect.Will.Retained);
    w.U8(connect.Will.QoS);
    w.String(connect.Username);
    w.String(connect.Password);
    w.I32(mqtt.Topic_Filter_Count);
    w.Add(mqtt.Topic_Filters_Add);
    w.Add(mqtt.Topic_Filter_QoS_Add);
    w.Add(mqtt.Subscribe_Data_Add);
    w.I32(mqtt.Publish_Topic_Count);
    w.Add(mqtt.Publish_Data_Add);
    w.U32(mqtt.TLS_Flag);
    w.U32(mqtt.TLS_Server_Authentication);
    // In the image each TLS text comes as pointer, then length.
    w.Add(mqtt.TLS_Server_Cert_Add);
    w.U32(mqtt.TLS_Server_Cert_Len);
    w.U32(mqtt.TLS_Client_Authentication);
    w.Add(mqtt.TLS_Client_Cert_Add);
    w.U32(mqtt.TLS_Client_Cert_Len);
    w.Add(mqtt.TLS_Client_Key_Add);
    w.U32(mqtt.TLS_Client_Key_Len);
    w.U32(mqtt.TLS_Client_Key_Password);
    w.Add(mqtt.TLS_Client_Key_Add_Pass);
    w.Add(mqtt.NTP_Server_Address_Add);
    w.U32(mqtt.NTP_Server_Poll);
    w.U8(0); // the shared empty text

    w.Text(mqtt.Server_Address);
    w.Text(connect.ClientID.CString);
    w.Text(connect.Will.TopicName.CString);
    w.Text(connect.Will.WillMessage.CString);
    w.Text(connect.Username.CString);
    w.Text(connect.Password.CString);
    w.Text(mqtt.TLS_Server_Cert);
    w.Text(mqtt.TLS_Client_Cert);
    w.Text(mqtt.TLS_Client_Key);
    w.Text(mqtt.TLS_Client_Key_Pass);
    w.Text(mqtt.NTP_Server_Address);

    if (!mqtt.Topic_Filters.isEmpty()) {
        for (const TMQTTString& filter : mqtt.Topic_Filters)
            w.String(filter);
        for (const TMQTTString& filter : mqtt.Topic_Filters)
            w.Text(filter.CString);
        for (qint32 qos : mqtt.Topic_Filter_QoS)
            w.I32(qos);
        for (const TMQTT_Subscribe_Data& data : mqtt.Subscribe_Data) {
            w.U32(data.Position);
            w.U32(data.Length);
            w.U32(data.Type_SubData);
            w.Add(data.Input_Template_Add);
            w.Add(data.Output_Template_Add);
            w.U32(data.IP_Address);
            w.U16(data.Port);
            w.U8(data.Proto);
        }
        for (const TMQTT_Subscribe_Data& data : mqtt.Subscribe_Data) {
            w.Text(data.Input_Template);
            w.Text(data.Output_Template);
        }
    }

    if (!mqtt.Publish_Data.isEmpty()) {
        for (const TMQTT_Publish_Data& data : mqtt.Publish_Data) {
            w.Add(data.Desc_Add);
            w.String(data.Publish_Topic);
            w.U8(data.Retained);
            w.I32(data.QoS);
            w.Add(data.Input_Template_Add);
            w.Add(data.Output_Template_Add);
            w.U32(data.Source_IP_Address);
            w.U32(data.Position);
            w.U16(data.Length);
            w.U16(data.Type_Data);
            w.U32(data.Timer);
            w.U32(data.Options);
        }
        for (const TMQTT_Publish_Data& data : mqtt.Publish_Data) {
            w.Text(data.Description);
            w.Text(data.Publish_Topic.CString);
            w.Text(data.Input_Template);
            w.Text(data.Output_Template);
        }
    }
    return w.Position() - start;
}

} // namespace kt
