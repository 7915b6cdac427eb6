// SPDX-License-Identifier: MIT
#include "compiler/mqtt_layout.h"

#include <iterator>

namespace kt {

namespace {

// Each overload records the byte width of the member it is given. The emit and the table's width
// column are two separate statements of the same size.
Area_Value Value_Of(quint8 v)
{
    return {v, 1};
}
Area_Value Value_Of(quint16 v)
{
    return {v, 2};
}
// The width is taken from the member's type alone, so a 4-byte member shown with width 4 in the
// table matches this.
Area_Value Value_Of(quint32 v)
{
    return {v, 4};
}
// Negative values keep their bit pattern through the unsigned conversion (modulo 2^32): -1 becomes
// 0xFFFFFFFF with width 4.
Area_Value Value_Of(qint32 v)
{
    return {static_cast<quint32>(v), 4};
}
// Keeps the address of the caller's bytes, not a copy. The value is only usable while that object
// lives, which for a source is the record passed to it. Width stays 0, since the text's size comes
// from the bytes.
Area_Value Value_Of(const QByteArray& text)
{
    Area_Value v;
    v.text = &text;
    return v;
}
// An MQTT string's value is just its text. The 12-byte address, count and address form is the
// table's field kind, not part of the value.
Area_Value Value_Of(const TMQTTString& string)
{
    return Value_Of(string.CString);
}
// Number stays 0 and id points at the four characters. They carry no terminator, so a reader must
// take exactly 4.
Area_Value Value_Of(const char (&id)[4])
{
    Area_Value v;
    v.width = 4;
    v.id = id;
    return v;
}

// A member of the record, reached through the members of Path.
template <auto... Path> Area_Value Fixed(const TMQTT& mqtt, qsizetype)
{
    // Left fold of .* over the member path: Fixed<&TMQTT::Connect_Data, &Connect::Will,
    // &Will::QoS> reads ((mqtt.*Connect_Data).*Will).*QoS. The row index is ignored, since the
    // fixed part has a single row.
    return Value_Of((mqtt.*....*Path));
}

// A member of a row of the list List (the row itself when Path is empty).
template <auto List, auto... Path> Area_Value Row(const TMQTT& mqtt, qsizetype row)
{
    // Indexes the list first and then folds the path over that row. With an empty Path the fold is
    // just the row element, which is how a topic filter or QoS entry is its own record.
    return Value_Of(((mqtt.*List)[row].*....*Path));
}

using K = Area_Kind;
using Connect = TMQTTPacket_ConnectData;
using Will = TMQTTPacket_WillOption;
using Subscribe = TMQTT_Subscribe_Data;
using Publish = TMQTT_Publish_Data;
// Short names for the last columns of the tables below.
constexpr Field_Kind Secret = Field_Kind::Secret;
constexpr Field_Kind Certificate = Field_Kind::Certificate;
constexpr Field_Kind Plain = Field_Kind::Plain;

// clang-format off
constexpr Area_Field Fixed_Fields[] = {
    {"Mode",                        0,   4, K::Number,      Fixed<&TMQTT::Mode>},
    {"Time_Poll",                   4,   4, K::Number,      Fixed<&TMQTT::Time_Poll>},
    {"Server_Address",              8,   4, K::Text,        Fixed<&TMQTT::Server_Address>},
    {"Server_Port",                 12,  2, K::Number,      Fixed<&TMQTT::Server_Port>},
    {"Connect_Data.Struct_ID",      14,  4, K::Id,          Fixed<&TMQTT::Connect_Data, &Connect::Struct_ID>},
    {"Connect_Data.Struct_Version", 18,  4, K::Signed,      Fixed<&TMQTT::Connect_Data, &Connect::Struct_Version>},
    {"MQTTVersion",                 22,  1, K::Number,      Fixed<&TMQTT::Connect_Data, &Connect::MQTTVersion>},
    {"ClientID",                    23, 12, K::String,      Fixed<&TMQTT::Connect_Data, &Connect::ClientID>},
    {"KeepAliveInterval",           35,  2, K::Number,      Fixed<&TMQTT::Connect_Data, &Connect::KeepAliveInterval>},
    {"CleanSession",                37,  1, K::Number,      Fixed<&TMQTT::Connect_Data, &Connect::CleanSession>},
    {"WillFlag",                    38,  1, K::Number,      Fixed<&TMQTT::Connect_Data, &Connect::WillFlag>},
    {"Will.Struct_ID",              39,  4, K::Id,          Fixed<&TMQTT::Connect_Data, &Connect::Will, &Will::Struct_ID>},
    {"Will.Struct_Version",         43,  4, K::Signed,      Fixed<&TMQTT::Connect_Data, &Connect::Will, &Will::Struct_Version>},
    {"Will.TopicName",              47, 12, K::String,      Fixed<&TMQTT::Connect_Data, &Connect::Will, &Will::TopicName>},
    {"Will.WillMessage",            59, 12, K::String,      Fixed<&TMQTT::Connect_Data, &Connect::Will, &Will::WillMessage>},
    {"Will.Retained",               71,  1, K::Number,      Fixed<&TMQTT::Connect_Data, &Connect::Will, &Will::Retained>},
    {"Will.QoS",                    72,  1, K::Number,      Fixed<&TMQTT::Connect_Data, &Connect::Will, &Will::QoS>},
    {"Username",                    73, 12, K::String,      Fixed<&TMQTT::Connect_Data, &Connect::Username>},
    {"Password",                    85, 12, K::String,      Fixed<&TMQTT::Connect_Data, &Connect::Password>, Secret},
    {"Topic_Filter_Count",          97,  4, K::Count,       nullptr, Plain, Area_Block::Topic_Filters},
    {"Topic_Filters_Add",          101,  4, K::Array,       nullptr, Plain, Area_Block::Topic_Filters},
    {"Topic_Filter_QoS_Add",       105,  4, K::Array,       nullptr, Plain, Area_Block::Topic_Filter_QoS},
    {"Subscribe_Data_Add",         109,  4, K::Array,       nullptr, Plain, Area_Block::Subscribe_Data},
    {"Publish_Topic_Count",        113,  4, K::Count,       nullptr, Plain, Area_Block::Publish_Data},
    {"Publish_Data_Add",           117,  4, K::Array,       nullptr, Plain, Area_Block::Publish_Data},
    {"TLS_Flag",                   121,  4, K::Number,      Fixed<&TMQTT::TLS_Flag>},
    {"TLS_Server_Authentication",  125,  4, K::Number,      Fixed<&TMQTT::TLS_Server_Authentication>},
    {"TLS_Server_Cert",            129,  4, K::Text,        Fixed<&TMQTT::TLS_Server_Cert>, Certificate},
    {"TLS_Server_Cert_Len",        133,  4, K::Text_Length, Fixed<&TMQTT::TLS_Server_Cert>},
    {"TLS_Client_Authentication",  137,  4, K::Number,      Fixed<&TMQTT::TLS_Client_Authentication>},
    {"TLS_Client_Cert",            141,  4, K::Text,        Fixed<&TMQTT::TLS_Client_Cert>, Certificate},
    {"TLS_Client_Cert_Len",        145,  4, K::Text_Length, Fixed<&TMQTT::TLS_Client_Cert>},
    {"TLS_Client_Key",             149,  4, K::Text,        Fixed<&TMQTT::TLS_Client_Key>, Secret},
    {"TLS_Client_Key_Len",         153,  4, K::Text_Length, Fixed<&TMQTT::TLS_Client_Key>},
    {"TLS_Client_Key_Password",    157,  4, K::Number,      Fixed<&TMQTT::TLS_Client_Key_Password>},
    {"TLS_Client_Key_Pass",        161,  4, K::Text,        Fixed<&TMQTT::TLS_Client_Key_Pass>, Secret,
                                                            Area_Block::Fixed, "TLS_Client_Key_Add_Pass"},
    {"NTP_Server_Address",         165,  4, K::Text,        Fixed<&TMQTT::NTP_Server_Address>},
    {"NTP_Server_Poll",            169,  4, K::Number,      Fixed<&TMQTT::NTP_Server_Poll>},
};

// A topic filter row is one unnamed MQTT string, so its record is 12 bytes.
constexpr Area_Field Topic_Filter_Fields[] = {
    {"",                            0, 12, K::String,      Row<&TMQTT::Topic_Filters>},
};

// One signed 4-byte QoS per topic filter row. Its row count comes from the subscribe list's first
// block.
constexpr Area_Field Topic_Filter_QoS_Fields[] = {
    {"",                            0,  4, K::Signed,      Row<&TMQTT::Topic_Filter_QoS>},
};

// Offsets 0, 4, 8, 12, 16, 20 take six 4-byte fields (24 bytes), then Port adds 2 and Proto 1,
// giving 27.
constexpr Area_Field Subscribe_Fields[] = {
    {"Position",                    0,  4, K::Number,      Row<&TMQTT::Subscribe_Data, &Subscribe::Position>},
    {"Length",                      4,  4, K::Number,      Row<&TMQTT::Subscribe_Data, &Subscribe::Length>},
    {"Type_SubData",                8,  4, K::Number,      Row<&TMQTT::Subscribe_Data, &Subscribe::Type_SubData>},
    {"Input_Template",             12,  4, K::Text,        Row<&TMQTT::Subscribe_Data, &Subscribe::Input_Template>},
    {"Output_Template",            16,  4, K::Text,        Row<&TMQTT::Subscribe_Data, &Subscribe::Output_Template>},
    {"IP_Address",                 20,  4, K::Number,      Row<&TMQTT::Subscribe_Data, &Subscribe::IP_Address>},
    {"Port",                       24,  2, K::Number,      Row<&TMQTT::Subscribe_Data, &Subscribe::Port>},
    {"Proto",                      26,  1, K::Number,      Row<&TMQTT::Subscribe_Data, &Subscribe::Proto>},
};

// Desc is a text address at 0 and the topic an MQTT string at 4..15. Retained is one byte at 16,
// so QoS starts at the odd offset 17. The last field, Options, ends at 45 + 4 = 49.
constexpr Area_Field Publish_Fields[] = {
    {"Desc",                        0,  4, K::Text,        Row<&TMQTT::Publish_Data, &Publish::Description>},
    {"Publish_Topic",               4, 12, K::String,      Row<&TMQTT::Publish_Data, &Publish::Publish_Topic>},
    {"Retained",                   16,  1, K::Number,      Row<&TMQTT::Publish_Data, &Publish::Retained>},
    {"QoS",                        17,  4, K::Signed,      Row<&TMQTT::Publish_Data, &Publish::QoS>},
    {"Input_Template",             21,  4, K::Text,        Row<&TMQTT::Publish_Data, &Publish::Input_Template>},
    {"Output_Template",            25,  4, K::Text,        Row<&TMQTT::Publish_Data, &Publish::Output_Template>},
    {"Source_IP_Address",          29,  4, K::Number,      Row<&TMQTT::Publish_Data, &Publish::Source_IP_Address>},
    {"Position",                   33,  4, K::Number,      Row<&TMQTT::Publish_Data, &Publish::Position>},
    {"Length",                     37,  2, K::Number,      Row<&TMQTT::Publish_Data, &Publish::Length>},
    {"Type_Data",                  39,  2, K::Number,      Row<&TMQTT::Publish_Data, &Publish::Type_Data>},
    {"Timer",                      41,  4, K::Number,      Row<&TMQTT::Publish_Data, &Publish::Timer>},
    {"Options",                    45,  4, K::Number,      Row<&TMQTT::Publish_Data, &Publish::Options>},
};
// clang-format on

// Each field starts where the one before it ends, a text's address and a text's length take 4
// bytes, an MQTT string 12, and the fields fill their record (the fixed part up to its shared
// empty text). That a field has a source exactly when it is no Count or Array is a test's: a
// function pointer compared with null is no constant in the sanitizer build.
template <std::size_t Count> constexpr bool Fills(const Area_Field (&fields)[Count], qint64 size)
{
    // Walks the table with a running offset. Any gap or overlap, or a width that breaks the kind's
    // rule, fails the constant check at compile time.
    qint64 at = 0;
    for (const Area_Field& f : fields) {
        if (f.at != at || (f.kind == K::String && f.width != MQTT_String_Size) ||
            ((f.kind == K::Text || f.kind == K::Text_Length || f.kind == K::Id || f.kind == K::Count ||
              f.kind == K::Array) &&
             f.width != 4))
            return false;
        at += f.width;
    }
    // For the fixed part the fields end at 169 + 4 = 173, the offset of the shared empty text.
    return at == size;
}

// The fixed part is its fields plus the one empty-text byte: 173 + 1 = 174.
static_assert(Fills(Fixed_Fields, MQTT_Empty_Text) && MQTT_Fixed_Part_Size == MQTT_Empty_Text + 1);
static_assert(Fills(Topic_Filter_Fields, MQTT_String_Size));
static_assert(Fills(Topic_Filter_QoS_Fields, 4));
static_assert(Fills(Subscribe_Fields, MQTT_Subscribe_Record_Size));
static_assert(Fills(Publish_Fields, MQTT_Publish_Record_Size));

// The values a decoder reads of each field of a record, named as the dump and the diff name them.
void Add_Items(Area_Record& record)
{
    // Fixed-part items are named plainly. Row items get a dump tail after the array's "Name[row]"
    // prefix and a separate diff name.
    const bool fixed = record.block == Area_Block::Fixed;
    // The dump's and the diff's names of a value named name within the record.
    const auto names = [&](const QString& name) -> std::pair<QString, QString> {
        if (fixed)
            return {name, name};
        // Row fields get a leading dot ("QoS" gives ".QoS"). An unnamed row-itself field gets an
        // empty tail.
        const QString tail = name.isEmpty() ? QString() : u'.' + name;
        // Without a row name the diff uses the bare field name. With one, an unnamed field takes
        // the row name: Topic_Filter_QoS's field "" is diffed as "QoS".
        if (record.row_name.isEmpty())
            return {tail, name};
        return {tail, record.row_name + tail};
    };
    const auto add = [&](std::pair<QString, QString> named, qint64 at, int width, Area_Read read, bool first,
                         bool derived) {
        Area_Item item;
        item.tail = std::move(named.first);
        item.row_name = std::move(named.second);
        item.at = at;
        item.width = width;
        item.read = read;
        item.first = first;
        item.derived = derived;
        record.items.push_back(std::move(item));
        // The returned pointer is only valid until the next push_back may reallocate items.
        // Callers set their extra flags before adding again.
        return &record.items.back();
    };
    const auto suffixed = [](std::pair<QString, QString> named, const char* suffix) {
        named.first += QLatin1StringView(suffix);
        named.second += QLatin1StringView(suffix);
        return named;
    };
    // Items are appended in field order, so within a record they run by offset, with the extra
    // reads of a text at the same or later offset.
    for (const Area_Field& f : record.fields) {
        const QString name = QString::fromLatin1(f.name);
        switch (f.kind) {
        case K::Number:
            add(names(name), f.at, f.width, Area_Read::Number, true, false);
            break;
        case K::Signed:
            add(names(name), f.at, f.width, Area_Read::Signed, true, false);
            break;
        case K::Id:
            add(names(name), f.at, f.width, Area_Read::Latin1, true, false);
            break;
        case K::Text_Length:
            // A text length, row count or array address is marked derived: it follows from the
            // layout, so a comparison can set it apart from data.
            add(names(name), f.at, f.width, Area_Read::Number, true, true);
            break;
        case K::Count:
            add(names(name), f.at, f.width, Area_Read::Signed, true, true);
            break;
        case K::Array:
            add(names(name), f.at, f.width, Area_Read::Hex, true, true);
            break;
        case K::Text: {
            // The address item is normally name + "_Add". TLS_Client_Key_Pass overrides it to
            // "TLS_Client_Key_Add_Pass".
            const QString address =
                f.address_name ? QString::fromLatin1(f.address_name) : name + QStringLiteral("_Add");
            // Two items share the field's offset: first the raw address, shown in hex, then the
            // text it leads to. Only the text carries the secret or certificate marker.
            add(names(address), f.at, 4, Area_Read::Hex, true, true);
            add(names(name), f.at, 4, Area_Read::Text, false, false)->holds = f.holds;
            break;
        }
        case K::String: {
            // An MQTT string becomes four items: the address at +0, the byte count at +4, the
            // repeated address at +8, and the text read through the first address.
            add(suffixed(names(name), ".Address"), f.at, 4, Area_Read::Hex, true, true);
            add(suffixed(names(name), ".Len"), f.at + 4, 4, Area_Read::Signed, false, true);
            add(suffixed(names(name), ".Address_Again"), f.at + 8, 4, Area_Read::Hex, false, true);
            Area_Item* text = add(names(name), f.at, 4, Area_Read::Text, false, false);
            text->again = true;
            text->holds = f.holds;
            break;
        }
        }
    }
}

// Records are listed in Area_Block order, so a block's enum value is its index in this vector. The
// lookup below depends on that. Region numbers 0, 1, 2 order the subscribe list's blocks, and the
// publish list's single block is region 0.
std::vector<Area_Record> Make_Records()
{
    // clang-format off
    std::vector<Area_Record> records{
        {Area_Block::Fixed, Area_List::None, {}, {}, 0, MQTT_Fixed_Part_Size, -1, -1, Fixed_Fields, {},
         [](const TMQTT&) { return qsizetype(1); }},
        {Area_Block::Topic_Filters, Area_List::Subscribe, QStringLiteral("Topic_Filters"),
         QStringLiteral("Topic_Filter"), 0, MQTT_String_Size, -1, -1, Topic_Filter_Fields, {},
         [](const TMQTT& mqtt) { return mqtt.Topic_Filters.size(); }},
        {Area_Block::Topic_Filter_QoS, Area_List::Subscribe, QStringLiteral("Topic_Filter_QoS"), QStringLiteral("QoS"),
         1, 4, -1, -1, Topic_Filter_QoS_Fields, {}, [](const TMQTT& mqtt) { return mqtt.Topic_Filter_QoS.size(); }},
        {Area_Block::Subscribe_Data, Area_List::Subscribe, QStringLiteral("Subscribe_Data"), {}, 2,
         MQTT_Subscribe_Record_Size, -1, -1, Subscribe_Fields, {},
         [](const TMQTT& mqtt) { return mqtt.Subscribe_Data.size(); }},
        {Area_Block::Publish_Data, Area_List::Publish, QStringLiteral("Publish_Data"), {}, 0,
         MQTT_Publish_Record_Size, -1, -1, Publish_Fields, {},
         [](const TMQTT& mqtt) { return mqtt.Publish_Data.size(); }},
    };
    // clang-format on
    for (Area_Record& record : records) {
        // Runs after the vector is built. Each record's fields span refers to a static table, so
        // the items can be derived in place.
        Add_Items(record);
        for (const Area_Field& f : Fixed_Fields) {
            // Finds the list of the block a fixed-part field counts or locates, through the
            // Area_Block-ordered indexing above.
            const Area_List list = records[std::size_t(f.block)].list;
            // For example, Subscribe_Data gets array_at 109 from Subscribe_Data_Add. The fixed
            // part has no Array field naming it, so its array_at stays -1.
            if (f.kind == K::Array && f.block == record.block)
                record.array_at = f.at;
            // A Count names one block, but every block of that list gets its offset. All three
            // subscribe blocks get 97 from Topic_Filter_Count, and Publish_Data gets 113. The
            // fixed part's list None is excluded, so its count_at stays -1.
            if (f.kind == K::Count && list == record.list && record.list != Area_List::None)
                record.count_at = f.at;
        }
    }
    return records;
}

} // namespace

const std::vector<Area_Record>& MQTT_Area_Records()
{
    // Built once, on the first call. A function-local static's initialization is thread-safe in
    // C++11 and later.
    static const std::vector<Area_Record> records = Make_Records();
    return records;
}

const Area_Record& MQTT_Fixed_Record()
{
    // The fixed part is the first record built.
    return MQTT_Area_Records().front();
}

const std::vector<qint64>& MQTT_Secret_Addresses()
{
    // From the table these are the fixed-part offsets of the Password string (85), the
    // TLS_Client_Key address (149) and the TLS_Client_Key_Pass address (161).
    static const std::vector<qint64> addresses = [] {
        std::vector<qint64> out;
        for (const Area_Field& f : Fixed_Fields) {
            if (f.holds == Field_Kind::Secret)
                out.push_back(f.at);
        }
        return out;
    }();
    return addresses;
}

// Blocks are laid out in vector order with a running cursor. Each block is its records followed by
// its non-empty texts.
Area_Plan Plan_MQTT_Area(const TMQTT& mqtt)
{
    Area_Plan plan;
    const std::vector<Area_Record>& records = MQTT_Area_Records();
    // A list has as many rows as its first block.
    qsizetype list_rows[3] = {1, 0, 0};
    for (const Area_Record& record : records) {
        if (record.region == 0)
            list_rows[int(record.list)] = record.rows(mqtt);
    }
    qint64 c = 0;
    for (const Area_Record& record : records) {
        const int b = int(record.block);
        const qsizetype rows = list_rows[int(record.list)];
        const qsizetype own = record.rows(mqtt);
        // A block whose own list length differs from its list's count clears consistent. The
        // layout still uses the list's count for its records.
        plan.consistent = plan.consistent && own == rows;
        plan.start[b] = c;
        plan.rows[b] = rows;
        // The cursor is wider than the 32-bit addresses so that an oversized area is measured
        // correctly; such an area is refused before anything is written.
        c += record.size * rows;
        // Texts are only measured for rows the block really holds, so a shorter list is never
        // indexed past its end. Only Text and String fields are asked for a source, because Count
        // and Array fields have none.
        for (qsizetype row = 0; row < std::min(rows, own); ++row) {
            for (const Area_Field& f : record.fields) {
                if (f.kind != K::Text && f.kind != K::String)
                    continue;
                const qsizetype size = f.source(mqtt, row).text->size();
                // A non-empty text takes its bytes plus a zero terminator. An empty one takes
                // nothing: it points at the shared empty byte, or has addresses 0. For example,
                // with all fixed texts empty and one filter "a/b": Topic_Filters starts at 174 and
                // ends at 174 + 12 + 4 = 190. The QoS block ends at 194, the subscribe row at 221,
                // and the empty publish list leaves the size at 221.
                if (size > 0)
                    c += size + 1;
            }
        }
    }
    plan.size = c;
    return plan;
}

} // namespace kt
