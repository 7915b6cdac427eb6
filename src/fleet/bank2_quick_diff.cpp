// SPDX-License-Identifier: MIT
#include "fleet/bank2_quick_diff.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "compiler/mqtt_area.h"
#include "compiler/mqtt_layout.h"
#include "compiler/secret_text.h"

namespace kt {

namespace {

// One value of a part of the area (its fixed part, a publish row, a subscribe row) in the order
// Dump_Bank2 lists it, named as the diff names it within its part, as the layout of the area gives
// it; the fleet tests hold this walk and the full decode to the same diff for every byte of an area
// changed. A subscribe row spans three records: its topic filter string (region 0), its QoS (1)
// and its subscribe record (2).
struct Slot final {
    qint64 at = 0; // from the start of the record; for a text, where its pointer lies
    int region = 0;
    int width = 4; // of a number
    Area_Read type = Area_Read::Number;
    bool again = false;                   // a text of an MQTT string, whose pointer is repeated 8 bytes further
    bool derived = false;                 // only follows from other fields: a pointer, a text length, a row count
    Field_Kind holds = Field_Kind::Plain; // by its name: a secret or a certificate of the fixed part
    const QString* name = nullptr;        // in the layout, which lives as long as the program
};

// The slots of the blocks of one list (of the fixed part for None), in the order of the image, and
// those of them that are texts (each image is checked text by text before it is walked).
struct List_Slots final {
    std::vector<Slot> all;
    std::vector<Slot> texts;
};

List_Slots Slots_Of(Area_List list)
{
    List_Slots slots;
    for (const Area_Record& record : MQTT_Area_Records()) {
        if (record.list != list)
            continue;
        for (const Area_Item& item : record.items) {
            Slot s;
            s.name = &item.row_name;
            s.region = record.region;
            s.at = item.at;
            s.width = item.width;
            s.type = item.read;
            s.again = item.again;
            s.derived = item.derived;
            s.holds = item.holds;
            if (s.type == Area_Read::Text)
                slots.texts.push_back(s);
            slots.all.push_back(s);
        }
    }
    return slots;
}

const List_Slots& Fixed_Slots()
{
    static const List_Slots slots = Slots_Of(Area_List::None);
    return slots;
}

const List_Slots& Subscribe_Slots()
{
    static const List_Slots slots = Slots_Of(Area_List::Subscribe);
    return slots;
}

const List_Slots& Publish_Slots()
{
    static const List_Slots slots = Slots_Of(Area_List::Publish);
    return slots;
}

// The records of a list's blocks, by region: where the fixed part holds the row count and the
// address of each block, and the size of a block's record (0 past the list's blocks).
struct List_Records final {
    qint64 count_at = -1;
    int regions = 0;
    std::array<qint64, 3> array_at{};
    std::array<qint64, 3> size{};
};

List_Records Records_Of(Area_List list)
{
    List_Records out;
    for (const Area_Record& record : MQTT_Area_Records()) {
        if (record.list == list) {
            out.count_at = record.count_at;
            out.array_at[std::size_t(record.region)] = record.array_at;
            out.size[std::size_t(record.region)] = record.size;
            out.regions = std::max(out.regions, record.region + 1);
        }
    }
    return out;
}

const List_Records& Subscribe_Records()
{
    static const List_Records records = Records_Of(Area_List::Subscribe);
    return records;
}

const List_Records& Publish_Records()
{
    static const List_Records records = Records_Of(Area_List::Publish);
    return records;
}

using Bases = std::array<qint64, 3>;

// One image, once it was found to decode without a problem: where its arrays lie, how many rows
// each list has, which bytes hold its secrets.
class Area final {
    static Bases Bases_Of(const List_Records& list, const Bases& starts, qint64 row)
    {
        return {starts[0] + row * list.size[0], starts[1] + row * list.size[1], starts[2] + row * list.size[2]};
    }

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
        const auto texts_ok = [&](const std::vector<Slot>& texts, const Bases& bases) {
            for (const Slot& slot : texts) {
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
        if (!texts_ok(Fixed_Slots().texts, Bases{0, 0, 0}))
            return false;
        // Each list's blocks: its row count, then where each block's records lie.
        const auto rows_of = [&](const List_Records& list, Bases& starts) {
            const qint64 rows = static_cast<qint32>(U(list.count_at, 4));
            if (rows <= 0)
                return qint64(0);
            for (std::size_t r = 0; r < std::size_t(list.regions); ++r) {
                const qint64 offset = qint64(U(list.array_at[r], 4)) - MQTT_Area_Base;
                if (offset < 0 || offset > Size || rows * list.size[r] > Size - offset)
                    return qint64(-1);
                starts[r] = offset;
            }
            return rows;
        };
        Subscribe_Count = rows_of(Subscribe_Records(), Subscribe_Starts);
        Publish_Count = rows_of(Publish_Records(), Publish_Starts);
        if (Subscribe_Count < 0 || Publish_Count < 0)
            return false;
        for (qint64 i = 0; i < Subscribe_Count; ++i) {
            if (!texts_ok(Subscribe_Slots().texts, Subscribe_Bases(i)))
                return false;
        }
        for (qint64 i = 0; i < Publish_Count; ++i) {
            if (!texts_ok(Publish_Slots().texts, Publish_Bases(i)))
                return false;
        }
        // The bytes of the secrets, from the pointers of the password, the key and its password: a
        // text that shares them is a secret too.
        for (const qint64 pointer_at : MQTT_Secret_Addresses()) {
            const qint64 offset = qint64(U(pointer_at, 4)) - MQTT_Area_Base;
            if (offset < 0 || offset >= Size)
                continue;
            const qint64 end = Zero(offset);
            if (end != offset)
                Secret_Bytes.push_back({offset, end >= 0 ? end - 1 : Size - 1});
        }
        return true;
    }

    Bases Subscribe_Bases(qint64 row) const { return Bases_Of(Subscribe_Records(), Subscribe_Starts, row); }
    Bases Publish_Bases(qint64 row) const { return Bases_Of(Publish_Records(), Publish_Starts, row); }

    const char* Data;
    qint64 Size;
    Bases Subscribe_Starts{0, 0, 0}; // where the records of each region lie
    Bases Publish_Starts{0, 0, 0};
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
    case Area_Read::Text: {
        const quint32 pointer = area.U(at, 4);
        if (pointer == 0)
            return {};
        const qint64 offset = qint64(pointer) - MQTT_Area_Base;
        return {true, 0, offset, area.Zero(offset) - offset};
    }
    case Area_Read::Latin1:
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
    case Area_Read::Text:
        return QString::fromUtf8(area.Data + raw.offset, raw.length);
    case Area_Read::Latin1:
        return QString::fromLatin1(area.Data + raw.offset, raw.length);
    case Area_Read::Signed:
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
    case Area_Read::Text:
        if (rb.length == ra.length && std::memcmp(b.Data + rb.offset, a.Data + ra.offset, std::size_t(ra.length)) == 0)
            return true;
        // Different bytes can still decode to one text (each malformed sequence reads as U+FFFD).
        return Value_Of(b, slot, rb) == Value_Of(a, slot, ra);
    case Area_Read::Latin1:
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
    Field_Kind kind = fixed_part ? slot.holds : Field_Kind::Plain;
    if (kind != Field_Kind::Secret && Holds_Private_Key(text))
        kind = Field_Kind::Secret;
    if (value.isString() && slot.type != Area_Read::Hex && !text.isEmpty()) {
        const qint64 size = slot.type == Area_Read::Text ? raw.length + 1 : raw.length;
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
    change.name = *slot.name;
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
    change.hex = slot.type == Area_Read::Hex;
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
    diff.fields = Compare_Part(Fixed_Slots().all, true, {&before, {0, 0, 0}}, {&after, {0, 0, 0}}, with_derived);
    diff.rows.clear();
    for (const Row_Change::List list : {Row_Change::List::Publish, Row_Change::List::Subscribe}) {
        const bool publish = list == Row_Change::List::Publish;
        const qint64 before_rows = publish ? before.Publish_Count : before.Subscribe_Count;
        const qint64 after_rows = publish ? after.Publish_Count : after.Subscribe_Count;
        const std::vector<Slot>& slots = publish ? Publish_Slots().all : Subscribe_Slots().all;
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
