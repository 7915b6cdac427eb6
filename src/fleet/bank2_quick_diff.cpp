// SPDX-License-Identifier: MIT
#include "fleet/bank2_quick_diff.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "compiler/mqtt_area.h"
#include "compiler/secret_text.h"

namespace kt {

namespace {

// How a field's bytes read: a number (unsigned, signed, or a device address shown in hexadecimal),
// four characters, or the zero-terminated text a pointer leads to.
enum class Slot_Type : quint8 { Number, Signed, Hex, Latin1, Text };

// One field of a part of the area (its fixed part, a publish row, a subscribe row) in the order
// Dump_Bank2 lists it, named as the diff names it within its part; the fleet tests hold this walk
// and the full decode to the same diff for every byte of an area changed. A subscribe row spans three records:
// its topic filter string (region 0), its QoS (1) and its subscribe record (2).
struct Slot_Row final {
    const char* name;
    int region;
    qint64 at; // from the start of the record; for a text, where its pointer lies
    int width; // of a number
    Slot_Type type;
    bool again; // a text of an MQTT string, whose pointer is repeated 8 bytes further
};

struct Slot final {
    QLatin1StringView name;
    int region = 0;
    qint64 at = 0;
    int width = 4;
    Slot_Type type = Slot_Type::Number;
    bool again = false;
    bool derived = false; // only follows from other fields: a pointer, a text length, a row count
};

constexpr Slot_Type N = Slot_Type::Number;
constexpr Slot_Type S = Slot_Type::Signed;
constexpr Slot_Type H = Slot_Type::Hex;
constexpr Slot_Type L = Slot_Type::Latin1;
constexpr Slot_Type T = Slot_Type::Text;

// An MQTT string at at: pointer, length, the pointer again, then its text.
#define KT_MQTT_STRING(NAME, REGION, AT)                                                                               \
    {NAME ".Address", REGION, AT, 4, H, false}, {NAME ".Len", REGION, (AT) + 4, 4, S, false},                          \
        {NAME ".Address_Again", REGION, (AT) + 8, 4, H, false},                                                        \
    {                                                                                                                  \
        NAME, REGION, AT, 4, T, true                                                                                   \
    }

constexpr Slot_Row Fixed_Rows[] = {
    {"Mode", 0, 0, 4, N, false},
    {"Time_Poll", 0, 4, 4, N, false},
    {"Server_Address_Add", 0, 8, 4, H, false},
    {"Server_Address", 0, 8, 4, T, false},
    {"Server_Port", 0, 12, 2, N, false},
    {"Connect_Data.Struct_ID", 0, 14, 4, L, false},
    {"Connect_Data.Struct_Version", 0, 18, 4, S, false},
    {"MQTTVersion", 0, 22, 1, N, false},
    KT_MQTT_STRING("ClientID", 0, 23),
    {"KeepAliveInterval", 0, 35, 2, N, false},
    {"CleanSession", 0, 37, 1, N, false},
    {"WillFlag", 0, 38, 1, N, false},
    {"Will.Struct_ID", 0, 39, 4, L, false},
    {"Will.Struct_Version", 0, 43, 4, S, false},
    KT_MQTT_STRING("Will.TopicName", 0, 47),
    KT_MQTT_STRING("Will.WillMessage", 0, 59),
    {"Will.Retained", 0, 71, 1, N, false},
    {"Will.QoS", 0, 72, 1, N, false},
    KT_MQTT_STRING("Username", 0, 73),
    KT_MQTT_STRING("Password", 0, 85),
    {"Topic_Filter_Count", 0, 97, 4, S, false},
    {"Topic_Filters_Add", 0, 101, 4, H, false},
    {"Topic_Filter_QoS_Add", 0, 105, 4, H, false},
    {"Subscribe_Data_Add", 0, 109, 4, H, false},
    {"Publish_Topic_Count", 0, 113, 4, S, false},
    {"Publish_Data_Add", 0, 117, 4, H, false},
    {"TLS_Flag", 0, 121, 4, N, false},
    {"TLS_Server_Authentication", 0, 125, 4, N, false},
    {"TLS_Server_Cert_Add", 0, 129, 4, H, false},
    {"TLS_Server_Cert", 0, 129, 4, T, false},
    {"TLS_Server_Cert_Len", 0, 133, 4, N, false},
    {"TLS_Client_Authentication", 0, 137, 4, N, false},
    {"TLS_Client_Cert_Add", 0, 141, 4, H, false},
    {"TLS_Client_Cert", 0, 141, 4, T, false},
    {"TLS_Client_Cert_Len", 0, 145, 4, N, false},
    {"TLS_Client_Key_Add", 0, 149, 4, H, false},
    {"TLS_Client_Key", 0, 149, 4, T, false},
    {"TLS_Client_Key_Len", 0, 153, 4, N, false},
    {"TLS_Client_Key_Password", 0, 157, 4, N, false},
    {"TLS_Client_Key_Add_Pass", 0, 161, 4, H, false},
    {"TLS_Client_Key_Pass", 0, 161, 4, T, false},
    {"NTP_Server_Address_Add", 0, 165, 4, H, false},
    {"NTP_Server_Address", 0, 165, 4, T, false},
    {"NTP_Server_Poll", 0, 169, 4, N, false},
};

constexpr Slot_Row Subscribe_Rows[] = {
    KT_MQTT_STRING("Topic_Filter", 0, 0),
    {"QoS", 1, 0, 4, S, false},
    {"Position", 2, 0, 4, N, false},
    {"Length", 2, 4, 4, N, false},
    {"Type_SubData", 2, 8, 4, N, false},
    {"Input_Template_Add", 2, 12, 4, H, false},
    {"Input_Template", 2, 12, 4, T, false},
    {"Output_Template_Add", 2, 16, 4, H, false},
    {"Output_Template", 2, 16, 4, T, false},
    {"IP_Address", 2, 20, 4, N, false},
    {"Port", 2, 24, 2, N, false},
    {"Proto", 2, 26, 1, N, false},
};

constexpr Slot_Row Publish_Rows[] = {
    {"Desc_Add", 0, 0, 4, H, false},
    {"Desc", 0, 0, 4, T, false},
    KT_MQTT_STRING("Publish_Topic", 0, 4),
    {"Retained", 0, 16, 1, N, false},
    {"QoS", 0, 17, 4, S, false},
    {"Input_Template_Add", 0, 21, 4, H, false},
    {"Input_Template", 0, 21, 4, T, false},
    {"Output_Template_Add", 0, 25, 4, H, false},
    {"Output_Template", 0, 25, 4, T, false},
    {"Source_IP_Address", 0, 29, 4, N, false},
    {"Position", 0, 33, 4, N, false},
    {"Length", 0, 37, 2, N, false},
    {"Type_Data", 0, 39, 2, N, false},
    {"Timer", 0, 41, 4, N, false},
    {"Options", 0, 45, 4, N, false},
};

#undef KT_MQTT_STRING

template <std::size_t Count> std::vector<Slot> Slots_Of(const Slot_Row (&rows)[Count])
{
    std::vector<Slot> slots;
    for (const Slot_Row& r : rows) {
        Slot s;
        s.name = QLatin1StringView(r.name);
        s.region = r.region;
        s.at = r.at;
        s.width = r.width;
        s.type = r.type;
        s.again = r.again;
        s.derived = r.type == Slot_Type::Hex || s.name.endsWith(QLatin1StringView(".Len")) ||
                    s.name.endsWith(QLatin1StringView("_Len")) || s.name == QLatin1StringView("Topic_Filter_Count") ||
                    s.name == QLatin1StringView("Publish_Topic_Count");
        slots.push_back(s);
    }
    return slots;
}

const std::vector<Slot>& Fixed_Slots()
{
    static const std::vector<Slot> slots = Slots_Of(Fixed_Rows);
    return slots;
}

const std::vector<Slot>& Subscribe_Slots()
{
    static const std::vector<Slot> slots = Slots_Of(Subscribe_Rows);
    return slots;
}

const std::vector<Slot>& Publish_Slots()
{
    static const std::vector<Slot> slots = Slots_Of(Publish_Rows);
    return slots;
}

using Bases = std::array<qint64, 3>;

// One image, once it was found to decode without a problem: where its arrays lie, how many rows
// each list has, which bytes hold its secrets.
class Area final {
  public:
    explicit Area(const QByteArray& bytes) : Data(bytes.constData()), Size(bytes.size()) {}

    quint32 U(qint64 offset, int width) const
    {
        quint32 v = 0;
        for (int i = width - 1; i >= 0; --i)
            v = (v << 8) | static_cast<quint8>(Data[offset + i]);
        return v;
    }

    // The first zero at or after offset, -1 when there is none.
    qint64 Zero(qint64 offset) const
    {
        const void* zero = std::memchr(Data + offset, 0, static_cast<std::size_t>(Size - offset));
        return zero ? static_cast<const char*>(zero) - Data : qint64(-1);
    }

    // Whether the full decode reports no problem: every pointer leads into the image to a
    // terminated text, no two non-empty texts end at one zero, the two pointers of each MQTT
    // string agree, and every array of rows fits.
    bool Decodes_Cleanly()
    {
        if (Size < MQTT_Fixed_Part_Size)
            return false;
        std::vector<bool> ends(static_cast<std::size_t>(Size), false); // zeros ending a non-empty text
        const auto texts_ok = [&](const std::vector<Slot>& slots, const Bases& bases) {
            for (const Slot& slot : slots) {
                if (slot.type != Slot_Type::Text)
                    continue;
                const qint64 at = bases[std::size_t(slot.region)] + slot.at;
                const quint32 pointer = U(at, 4);
                if (slot.again && pointer != U(at + 8, 4))
                    return false;
                if (pointer == 0)
                    continue;
                const qint64 offset = qint64(pointer) - MQTT_Area_Base;
                if (offset < 0 || offset >= Size)
                    return false;
                const qint64 end = Zero(offset);
                if (end < 0)
                    return false;
                if (end > offset) {
                    if (ends[std::size_t(end)])
                        return false;
                    ends[std::size_t(end)] = true;
                }
            }
            return true;
        };
        if (!texts_ok(Fixed_Slots(), Bases{0, 0, 0}))
            return false;
        const auto count_at = [&](qint64 offset) { return static_cast<qint64>(static_cast<qint32>(U(offset, 4))); };
        const auto array = [&](qint64 pointer_at, qint64 count, qint64 size) {
            const qint64 offset = qint64(U(pointer_at, 4)) - MQTT_Area_Base;
            return offset >= 0 && offset <= Size && count * size <= Size - offset ? offset : qint64(-1);
        };
        if (const qint64 n = count_at(97); n > 0) {
            Filters = array(101, n, MQTT_String_Size);
            QoS = array(105, n, 4);
            Subscribes = array(109, n, MQTT_Subscribe_Record_Size);
            if (Filters < 0 || QoS < 0 || Subscribes < 0)
                return false;
            Subscribe_Count = n;
            for (qint64 i = 0; i < n; ++i) {
                if (!texts_ok(Subscribe_Slots(), Subscribe_Bases(i)))
                    return false;
            }
        }
        if (const qint64 m = count_at(113); m > 0) {
            Publishes = array(117, m, MQTT_Publish_Record_Size);
            if (Publishes < 0)
                return false;
            Publish_Count = m;
            for (qint64 i = 0; i < m; ++i) {
                if (!texts_ok(Publish_Slots(), Publish_Bases(i)))
                    return false;
            }
        }
        // The bytes of the secrets, from the pointers of the password, the key and its password: a
        // text that shares them is a secret too.
        for (const qint64 pointer_at : {qint64(85), qint64(149), qint64(161)}) {
            const qint64 offset = qint64(U(pointer_at, 4)) - MQTT_Area_Base;
            if (offset < 0 || offset >= Size)
                continue;
            const qint64 end = Zero(offset);
            if (end != offset)
                Secret_Bytes.push_back({offset, end >= 0 ? end - 1 : Size - 1});
        }
        return true;
    }

    Bases Subscribe_Bases(qint64 row) const
    {
        return {Filters + row * MQTT_String_Size, QoS + row * 4, Subscribes + row * MQTT_Subscribe_Record_Size};
    }
    Bases Publish_Bases(qint64 row) const { return {Publishes + row * MQTT_Publish_Record_Size, 0, 0}; }

    const char* Data;
    qint64 Size;
    qint64 Filters = -1, QoS = -1, Subscribes = -1, Publishes = -1;
    qint64 Subscribe_Count = 0, Publish_Count = 0;
    std::vector<std::pair<qint64, qint64>> Secret_Bytes; // first and last byte
};

// A field's raw value in one image: where its bytes lie and, for a number, the number.
struct Raw final {
    bool present = false; // a text whose pointer is 0 is absent
    quint32 number = 0;
    qint64 offset = 0;
    qint64 length = 0; // of a text, without its zero
};

Raw Read(const Area& area, const Slot& slot, const Bases& bases)
{
    const qint64 at = bases[std::size_t(slot.region)] + slot.at;
    switch (slot.type) {
    case Slot_Type::Text: {
        const quint32 pointer = area.U(at, 4);
        if (pointer == 0)
            return {};
        const qint64 offset = qint64(pointer) - MQTT_Area_Base;
        return {true, 0, offset, area.Zero(offset) - offset};
    }
    case Slot_Type::Latin1:
        return {true, 0, at, 4};
    default:
        break;
    }
    return {true, area.U(at, slot.width), at, slot.width};
}

// The value as the dump decodes it.
QJsonValue Value_Of(const Area& area, const Slot& slot, const Raw& raw)
{
    switch (slot.type) {
    case Slot_Type::Text:
        return QString::fromUtf8(area.Data + raw.offset, raw.length);
    case Slot_Type::Latin1:
        return QString::fromLatin1(area.Data + raw.offset, raw.length);
    case Slot_Type::Signed:
        if (slot.width == 4)
            return QJsonValue(static_cast<qint32>(raw.number));
        break;
    default:
        break;
    }
    return QJsonValue(qint64(raw.number));
}

bool Same(const Area& b, const Raw& rb, const Area& a, const Raw& ra, const Slot& slot)
{
    switch (slot.type) {
    case Slot_Type::Text:
        if (rb.length == ra.length && std::memcmp(b.Data + rb.offset, a.Data + ra.offset, std::size_t(ra.length)) == 0)
            return true;
        // Different bytes can still decode to one text (each malformed sequence reads as U+FFFD).
        return Value_Of(b, slot, rb) == Value_Of(a, slot, ra);
    case Slot_Type::Latin1:
        return std::memcmp(b.Data + rb.offset, a.Data + ra.offset, 4) == 0;
    default:
        break;
    }
    return rb.number == ra.number;
}

// How the dump marks the field in its image: a secret by its name, by holding a private key or by
// sharing a secret's bytes; a certificate by its name.
Field_Kind Kind_In(const Area& area, const Slot& slot, bool fixed_part, const Raw& raw, const QJsonValue& value)
{
    const QString text = value.isString() ? value.toString() : QString();
    Field_Kind kind = Field_Kind::Plain;
    const auto named = [&](std::initializer_list<const char*> names) {
        return fixed_part && std::any_of(names.begin(), names.end(),
                                         [&](const char* name) { return slot.name == QLatin1StringView(name); });
    };
    if (named({"Password", "TLS_Client_Key", "TLS_Client_Key_Pass"}) || Holds_Private_Key(text))
        kind = Field_Kind::Secret;
    else if (named({"TLS_Server_Cert", "TLS_Client_Cert"}))
        kind = Field_Kind::Certificate;
    if (value.isString() && slot.type != Slot_Type::Hex && !text.isEmpty()) {
        const qint64 size = slot.type == Slot_Type::Text ? raw.length + 1 : raw.length;
        for (const auto& [first, last] : area.Secret_Bytes) {
            if (raw.offset <= last && raw.offset + size - 1 >= first)
                kind = Field_Kind::Secret;
        }
    }
    return kind;
}

// One side of a part: its image and where its records lie, or none when the part is absent there.
struct Side final {
    const Area* area = nullptr;
    Bases bases{0, 0, 0};
};

void Append_Change(QList<Field_Change>& changes, const Slot& slot, bool fixed_part, const Side& b, const Raw& rb,
                   const Side& a, const Raw& ra)
{
    Field_Change change;
    change.name = slot.name;
    // A field one image does not hold is undefined there, as in the full diff.
    change.before = QJsonValue(QJsonValue::Undefined);
    change.after = QJsonValue(QJsonValue::Undefined);
    Field_Kind before_kind = Field_Kind::Plain;
    Field_Kind after_kind = Field_Kind::Plain;
    if (rb.present) {
        change.before = Value_Of(*b.area, slot, rb);
        before_kind = Kind_In(*b.area, slot, fixed_part, rb, change.before);
    }
    if (ra.present) {
        change.after = Value_Of(*a.area, slot, ra);
        after_kind = Kind_In(*a.area, slot, fixed_part, ra, change.after);
    }
    change.hex = slot.type == Slot_Type::Hex;
    change.kind = Change_Kind(before_kind, after_kind);
    changes.append(std::move(change));
}

// The differing fields of one part: in the order of the image after, then the fields only the image
// before holds; without the derived fields unless with_derived.
QList<Field_Change> Compare_Part(const std::vector<Slot>& slots, bool fixed_part, const Side& b, const Side& a,
                                 bool with_derived)
{
    QList<Field_Change> changes;
    std::vector<std::pair<std::size_t, Raw>> before_only;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const Slot& slot = slots[i];
        if (!with_derived && slot.derived)
            continue;
        const Raw rb = b.area ? Read(*b.area, slot, b.bases) : Raw{};
        const Raw ra = a.area ? Read(*a.area, slot, a.bases) : Raw{};
        if (!ra.present) {
            if (rb.present)
                before_only.push_back({i, rb});
            continue;
        }
        if (rb.present && Same(*b.area, rb, *a.area, ra, slot))
            continue;
        Append_Change(changes, slot, fixed_part, b, rb, a, ra);
    }
    for (const auto& [i, rb] : before_only)
        Append_Change(changes, slots[i], fixed_part, b, rb, a, Raw{});
    return changes;
}

void Compare_Areas(const Area& before, const Area& after, bool with_derived, Image_Diff& diff)
{
    diff.fields = Compare_Part(Fixed_Slots(), true, {&before, {0, 0, 0}}, {&after, {0, 0, 0}}, with_derived);
    diff.rows.clear();
    for (const Row_Change::List list : {Row_Change::List::Publish, Row_Change::List::Subscribe}) {
        const bool publish = list == Row_Change::List::Publish;
        const qint64 before_rows = publish ? before.Publish_Count : before.Subscribe_Count;
        const qint64 after_rows = publish ? after.Publish_Count : after.Subscribe_Count;
        const std::vector<Slot>& slots = publish ? Publish_Slots() : Subscribe_Slots();
        for (qint64 row = 0; row < std::max(before_rows, after_rows); ++row) {
            Side b;
            Side a;
            if (row < before_rows)
                b = {&before, publish ? before.Publish_Bases(row) : before.Subscribe_Bases(row)};
            if (row < after_rows)
                a = {&after, publish ? after.Publish_Bases(row) : after.Subscribe_Bases(row)};
            Row_Change change;
            change.list = list;
            change.row = int(row);
            change.kind = !b.area   ? Row_Change::Kind::Added
                          : !a.area ? Row_Change::Kind::Removed
                                    : Row_Change::Kind::Changed;
            change.fields = Compare_Part(slots, false, b, a, with_derived);
            if (!change.fields.isEmpty())
                diff.rows.append(std::move(change));
        }
    }
}

} // namespace

Image_Diff Diff_Bank2_Quick(const QByteArray& before, const QByteArray& after)
{
    Area b(before);
    Area a(after);
    const bool bytes_equal = before == after;
    if (!b.Decodes_Cleanly() || (!bytes_equal && !a.Decodes_Cleanly()))
        return Diff_Bank2(before, after);
    Image_Diff diff;
    diff.kind = QStringLiteral("bank2");
    diff.bytes_equal = bytes_equal;
    if (bytes_equal)
        return diff;
    Compare_Areas(b, a, false, diff);
    if (diff.fields.isEmpty() && diff.rows.isEmpty())
        Compare_Areas(b, a, true, diff);
    if (diff.fields.isEmpty() && diff.rows.isEmpty()) {
        // The bytes differ where no decoded field lies (padding, an undecodable tail).
        diff.fields.append({QStringLiteral("Size"), qint64(before.size()), qint64(after.size()), false});
        if (before.size() == after.size())
            diff.fields.last().name = QStringLiteral("Undecoded_Bytes");
    }
    return diff;
}

} // namespace kt
