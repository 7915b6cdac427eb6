// SPDX-License-Identifier: MIT
#include "compiler/image_diff.h"
#include "compiler/secret_text.h"
#include "text/text_ids.h"

#include <QJsonArray>

#include <algorithm>
#include <iterator>
#include <limits>
#include <optional>
#include <vector>

namespace kt {

namespace {

// Where a decoded field belongs: the fixed part, or a row of one of the two lists. The name within
// its part is a view into the dump's own name where it can be, so that splitting a large image
// does not copy every name.
struct Field_Place final {
    std::optional<Row_Change::List> list;
    int row = 0;
    QStringView name;
    QString owned; // the name within the row when it is not a part of the dump's name
};

// "Array[row]" at the start of name: the row, and where the rest of the name starts; -1 when name
// does not start so.
int Row_Index(QStringView name, QStringView array, qsizetype& rest)
{
    if (name.size() <= array.size() || name[array.size()] != u'[' || !name.startsWith(array))
        return -1;
    qsizetype i = array.size() + 1;
    const qsizetype digits = i;
    qint64 row = 0;
    while (i < name.size() && name[i] >= u'0' && name[i] <= u'9') {
        row = row * 10 + (name[i].unicode() - u'0');
        if (row > std::numeric_limits<int>::max())
            return -1;
        ++i;
    }
    if (i == digits || i >= name.size() || name[i] != u']')
        return -1;
    rest = i + 1;
    return int(row);
}

// The list a block of the MQTT data area belongs to.
Row_Change::List List_Of(Area_List list)
{
    return list == Area_List::Publish ? Row_Change::List::Publish : Row_Change::List::Subscribe;
}

Field_Place Place_Of(QStringView name)
{
    for (const Area_Record& record : MQTT_Area_Records()) {
        if (record.list == Area_List::None)
            continue;
        qsizetype at = 0;
        const int row = Row_Index(name, record.name, at);
        if (row < 0)
            continue;
        QStringView rest = name.mid(at);
        if (rest.startsWith(u'.'))
            rest = rest.mid(1);
        if (record.row_name.isEmpty())
            return {List_Of(record.list), row, rest, {}};
        // A record of one unnamed field: the field takes the record's row name.
        return {
            List_Of(record.list), row, {}, rest.isEmpty() ? record.row_name : record.row_name + u'.' + rest.toString()};
    }
    return {std::nullopt, 0, name, {}};
}

// One field of a part, by its name within the part.
struct Entry final {
    QStringView name;
    QString owned; // holds the name when it is not a view into the dump
    const Dump_Field* field = nullptr;
    bool derived = false;
};

// The fields of one part (the fixed part or one row) in the order of the dump; a name given twice
// keeps its first place and its last field.
struct Part final {
    std::vector<Entry> entries;
    int plain = 0; // entries that do not only follow from others
    bool present = false;

    void Add(Field_Place&& place, const Dump_Field& field, bool derived)
    {
        present = true;
        const QStringView name = place.owned.isNull() ? place.name : QStringView(place.owned);
        for (Entry& e : entries) {
            if (e.name == name) {
                if (e.derived != derived)
                    plain += derived ? -1 : 1;
                e.field = &field;
                e.derived = derived;
                return;
            }
        }
        Entry e;
        e.owned = std::move(place.owned);
        e.name = e.owned.isNull() ? place.name : QStringView(e.owned);
        e.field = &field;
        e.derived = derived;
        entries.push_back(std::move(e));
        if (!derived)
            ++plain;
    }

    // Whether the part holds a field in a comparison with or without the derived fields.
    bool Present(bool with_derived) const { return with_derived ? present : plain > 0; }

    const Entry* Find(QStringView name, bool with_derived) const
    {
        for (const Entry& e : entries) {
            if (e.name == name)
                return with_derived || !e.derived ? &e : nullptr;
        }
        return nullptr;
    }
};

struct Parts final {
    Part fixed;
    std::vector<Part> rows[2]; // by list (publish, subscribe), by position in the list
};

// The dump's fields by part, each marked whether it only follows from others; the entries point
// into the dump, which must outlive the parts.
Parts Split(const Image_Dump& dump)
{
    Parts parts;
    for (const Dump_Field& f : dump.fields) {
        Field_Place place = Place_Of(f.name);
        const bool derived = f.derived;
        if (place.list) {
            std::vector<Part>& rows = parts.rows[int(*place.list)];
            if (std::size_t(place.row) >= rows.size())
                rows.resize(std::size_t(place.row) + 1);
            rows[std::size_t(place.row)].Add(std::move(place), f, derived);
        } else {
            parts.fixed.Add(std::move(place), f, derived);
        }
    }
    return parts;
}

void Append_Change(QList<Field_Change>& changes, QStringView name, const Entry* b, const Entry* a)
{
    static const QJsonValue absent(QJsonValue::Undefined);
    const QJsonValue& bv = b ? b->field->value : absent;
    const QJsonValue& av = a ? a->field->value : absent;
    if (bv == av)
        return;
    const Field_Kind kind = Change_Kind(b ? b->field->kind : Field_Kind::Plain, a ? a->field->kind : Field_Kind::Plain);
    changes.append({name.toString(), bv, av, (a ? a->field->hex : b->field->hex), kind});
}

// The differing fields of one part: in the order of the image after, then the fields only the
// image before holds.
QList<Field_Change> Compare(const Part* before, const Part* after, bool with_derived)
{
    static const Part none;
    const Part& b = before ? *before : none;
    const Part& a = after ? *after : none;
    QList<Field_Change> changes;
    // Both images of one kind usually hold the same fields in the same order: then each field is
    // paired with the one at its place, without searching.
    const bool aligned = b.entries.size() == a.entries.size() &&
                         std::equal(b.entries.begin(), b.entries.end(), a.entries.begin(),
                                    [](const Entry& x, const Entry& y) { return x.name == y.name; });
    if (aligned) {
        for (std::size_t i = 0; i < a.entries.size(); ++i) {
            if (!with_derived && a.entries[i].derived && b.entries[i].derived)
                continue;
            const Entry* be = with_derived || !b.entries[i].derived ? &b.entries[i] : nullptr;
            const Entry* ae = with_derived || !a.entries[i].derived ? &a.entries[i] : nullptr;
            Append_Change(changes, a.entries[i].name, be, ae);
        }
        return changes;
    }
    for (const Entry& e : a.entries) {
        if (with_derived || !e.derived)
            Append_Change(changes, e.name, b.Find(e.name, with_derived), &e);
    }
    for (const Entry& e : b.entries) {
        if ((with_derived || !e.derived) && !a.Find(e.name, with_derived))
            Append_Change(changes, e.name, &e, nullptr);
    }
    return changes;
}

void Compare_Parts(const Parts& before, const Parts& after, bool with_derived, Image_Diff& diff)
{
    diff.fields = Compare(&before.fixed, &after.fixed, with_derived);
    diff.rows.clear();
    for (const Row_Change::List list : {Row_Change::List::Publish, Row_Change::List::Subscribe}) {
        const std::vector<Part>& b = before.rows[int(list)];
        const std::vector<Part>& a = after.rows[int(list)];
        const std::size_t count = std::max(b.size(), a.size());
        for (std::size_t row = 0; row < count; ++row) {
            const Part* bp = row < b.size() && b[row].Present(with_derived) ? &b[row] : nullptr;
            const Part* ap = row < a.size() && a[row].Present(with_derived) ? &a[row] : nullptr;
            if (!bp && !ap)
                continue;
            Row_Change change;
            change.list = list;
            change.row = int(row);
            change.kind = !bp ? Row_Change::Kind::Added : !ap ? Row_Change::Kind::Removed : Row_Change::Kind::Changed;
            change.fields = Compare(bp, ap, with_derived);
            if (!change.fields.isEmpty())
                diff.rows.append(std::move(change));
        }
    }
}

Image_Diff Diff_Dumps(const Image_Dump& before, const Image_Dump& after, bool bytes_equal)
{
    Image_Diff diff;
    diff.kind = after.kind;
    diff.bytes_equal = bytes_equal;
    for (const QString& p : before.problems)
        diff.problems.append(QStringLiteral("before: ") + p);
    for (const QString& p : after.problems)
        diff.problems.append(QStringLiteral("after: ") + p);
    if (bytes_equal)
        return diff;
    const Parts b = Split(before);
    const Parts a = Split(after);
    Compare_Parts(b, a, false, diff);
    if (diff.fields.isEmpty() && diff.rows.isEmpty())
        Compare_Parts(b, a, true, diff);
    if (diff.fields.isEmpty() && diff.rows.isEmpty()) {
        // The bytes differ where no decoded field lies (padding, an undecodable tail).
        diff.fields.append({QStringLiteral("Size"), before.size, after.size, false});
        if (before.size == after.size)
            diff.fields.last().name = QStringLiteral("Undecoded_Bytes");
    }
    return diff;
}

// The fields of the images with a control in the parameter editor: the control's caption and the
// caption of its panel.
struct Field_Caption_Entry final {
    const char* field;
    int caption;
    int panel;
};

constexpr Field_Caption_Entry Fixed_Field_Captions[] = {
    {"DNet_Baudrate", text::Par_Baudrate, text::Par_DeviceNet},
    {"DNet_ID_Device", text::Par_DeviceNet_ID, text::Par_DeviceNet},
    {"DNet_Num_Byte_In", text::Par_Bytes_In, text::Par_DeviceNet},
    {"DNet_Num_Byte_Out", text::Par_Bytes_Out, text::Par_DeviceNet},
    {"Eth_IP_Address", text::Par_IP_Address, text::Par_Ethernet},
    {"Eth_Subnet_Mask", text::Par_Subnet_Mask, text::Par_Ethernet},
    {"Eth_Gateway", text::Par_Gateway, text::Par_Ethernet},
    {"Eth_DNS_Server", text::Par_DNS, text::Par_Ethernet},
    {"Server_Address", text::Par_Server_URL, text::Par_MQTT},
    {"Server_Port", text::Par_Server_Port, text::Par_MQTT},
    {"ClientID", text::Par_Client_ID, text::Par_MQTT},
    {"KeepAliveInterval", text::Par_Keep_Alive, text::Par_MQTT},
    {"CleanSession", text::Par_Clean_Session, text::Par_MQTT},
    {"WillFlag", text::Par_Will_Flag, text::Par_MQTT},
    {"Will.TopicName", text::Par_Will_Topic, text::Par_MQTT},
    {"Will.WillMessage", text::Par_Will_Message, text::Par_MQTT},
    {"Will.Retained", text::Par_Will_Retained, text::Par_MQTT},
    {"Will.QoS", text::Par_Will_QoS, text::Par_MQTT},
    {"Username", text::Par_Username, text::Par_MQTT},
    {"Password", text::Par_Password, text::Par_MQTT},
    {"Time_Poll", text::Par_Send_Time, text::Par_MQTT},
    {"TLS_Flag", text::Par_TLS_Enable, text::Par_TLS},
    {"TLS_Server_Authentication", text::Par_Server_Auth, text::Par_TLS},
    {"TLS_Server_Cert", text::Par_Server_Certificate, text::Par_TLS},
    {"TLS_Client_Authentication", text::Par_Client_Auth, text::Par_TLS},
    {"TLS_Client_Cert", text::Par_Client_Certificate, text::Par_TLS},
    {"TLS_Client_Key", text::Par_Client_Key, text::Par_TLS},
    {"TLS_Client_Key_Pass", text::Par_Key_Password, text::Par_TLS},
    {"NTP_Server_Address", text::Par_NTP_Server, text::Par_NTP},
    {"NTP_Server_Poll", text::Par_NTP_Poll, text::Par_NTP},
};

// The fields of a row and the column headers of the topic editor.
constexpr std::pair<const char*, int> Publish_Field_Captions[] = {
    {"Publish_Topic", text::Publish_Topic},
    {"Retained", text::Publish_Retained},
    {"QoS", text::Publish_QoS},
    {"Type_Data", text::Publish_Data_Type},
    {"Length", text::Publish_Dimension},
    {"Position", text::Publish_Position},
    {"Source_IP_Address", text::Publish_IP_Address},
    {"Input_Template", text::Publish_Input_Template},
    {"Output_Template", text::Publish_Template},
    {"Timer", text::Publish_Time},
    {"Desc", text::Publish_Mnemonic},
};
constexpr std::pair<const char*, int> Subscribe_Field_Captions[] = {
    {"Topic_Filter", text::Subscribe_Topic},
    {"QoS", text::Subscribe_QoS},
    {"Type_SubData", text::Subscribe_Data_Type},
    {"Length", text::Subscribe_Dimension},
    {"Position", text::Subscribe_Position},
    {"IP_Address", text::Subscribe_IP_Address},
    {"Port", text::Subscribe_Port},
    {"Proto", text::Subscribe_Protocol},
    {"Input_Template", text::Subscribe_Template},
};

// The field of a row that names it: its topic.
QString Row_Topic_Field(Row_Change::List list)
{
    return list == Row_Change::List::Publish ? QStringLiteral("Publish_Topic") : QStringLiteral("Topic_Filter");
}

QString List_Name(Row_Change::List list)
{
    return list == Row_Change::List::Publish ? QStringLiteral("publish") : QStringLiteral("subscribe");
}

QString Kind_Name(Row_Change::Kind kind)
{
    switch (kind) {
    case Row_Change::Kind::Added:
        return QStringLiteral("added");
    case Row_Change::Kind::Removed:
        return QStringLiteral("removed");
    case Row_Change::Kind::Changed:
        break;
    }
    return QStringLiteral("changed");
}

QStringList Fingerprints_Of(const Field_Change& change, const QJsonValue& value, const Diff_Output& output)
{
    if (change.kind != Field_Kind::Certificate || !output.fingerprints || !value.isString())
        return {};
    return output.fingerprints(value.toString());
}

QJsonArray Fields_Json(const QList<Field_Change>& fields, const Diff_Output& output)
{
    QJsonArray out;
    for (const Field_Change& f : fields) {
        QJsonObject o{{QStringLiteral("name"), f.name}};
        if (Change_Hidden(f, output)) {
            o.insert(QStringLiteral("hidden"), true);
            o.insert(QStringLiteral("change"), QStringLiteral("changed"));
            out.append(o);
            continue;
        }
        if (!f.before.isUndefined())
            o.insert(QStringLiteral("before"), f.before);
        if (!f.after.isUndefined())
            o.insert(QStringLiteral("after"), f.after);
        if (f.kind == Field_Kind::Certificate && output.fingerprints) {
            o.insert(QStringLiteral("before_sha256"), QJsonArray::fromStringList(Fingerprints_Of(f, f.before, output)));
            o.insert(QStringLiteral("after_sha256"), QJsonArray::fromStringList(Fingerprints_Of(f, f.after, output)));
        }
        out.append(o);
    }
    return out;
}

} // namespace

Field_Kind Change_Kind(Field_Kind before, Field_Kind after)
{
    if (before == Field_Kind::Secret || after == Field_Kind::Secret)
        return Field_Kind::Secret;
    if (before == Field_Kind::Certificate || after == Field_Kind::Certificate)
        return Field_Kind::Certificate;
    return Field_Kind::Plain;
}

Image_Diff Diff_Bank1(const QByteArray& before, const QByteArray& after)
{
    return Diff_Dumps(Dump_Bank1(before), Dump_Bank1(after), before == after);
}

Image_Diff Diff_Bank2(const QByteArray& before, const QByteArray& after)
{
    return Diff_Dumps(Dump_Bank2(before), Dump_Bank2(after), before == after);
}

Image_Diff Diff_Images(Bank_Kind kind, const QByteArray& before, const QByteArray& after)
{
    return kind == Bank_Kind::Bank1 ? Diff_Bank1(before, after) : Diff_Bank2(before, after);
}

bool Change_Hidden(const Field_Change& change, const Diff_Output& output)
{
    return change.kind == Field_Kind::Secret && output.secrets == Secrets::Hidden;
}

QString Fingerprint_Text(const Field_Change& change, const QJsonValue& value, const Diff_Output& output)
{
    const QStringList fingerprints = Fingerprints_Of(change, value, output);
    if (fingerprints.isEmpty())
        return {};
    return Secret_Output_Text(text::Secret_Fingerprint, output.strings).arg(fingerprints.join(QStringLiteral(", ")));
}

QString Diff_Field_Caption(const QString& field, const String_Table* strings)
{
    const auto text = [strings](int index) -> const QString& { return Secret_Output_Text(index, strings); };
    for (const Field_Caption_Entry& entry : Fixed_Field_Captions) {
        if (field != QLatin1StringView(entry.field))
            continue;
        const QString& caption = text(entry.caption);
        // Two fields of one caption ("Server URL" of MQTT and of NTP) are told apart by their panels.
        for (const Field_Caption_Entry& other : Fixed_Field_Captions) {
            if (&other != &entry && text(other.caption) == caption)
                return text(text::Change_Panel_Field).arg(text(entry.panel), caption);
        }
        return caption;
    }
    return field;
}

QString Diff_Row_Field_Caption(Row_Change::List list, const QString& field, const String_Table* strings)
{
    const auto find = [&](const auto& captions) {
        for (const auto& [name, caption] : captions) {
            if (field == QLatin1StringView(name))
                return Secret_Output_Text(caption, strings);
        }
        return field;
    };
    return list == Row_Change::List::Publish ? find(Publish_Field_Captions) : find(Subscribe_Field_Captions);
}

QString Diff_Value_Text(const QJsonValue& value, bool hex)
{
    if (value.isUndefined())
        return QStringLiteral("-");
    if (hex)
        return QStringLiteral("0x") + QString::number(value.toInteger(), 16).toUpper();
    if (value.isString())
        return Quoted_Text(value.toString());
    return QString::number(value.toInteger());
}

QStringList Diff_Lines(const Image_Diff& diff, const Diff_Output& output)
{
    QStringList lines;
    const auto change_text = [&output](const QString& caption, const Field_Change& f) {
        if (Change_Hidden(f, output))
            return QStringLiteral("%1: %2").arg(caption, Secret_Output_Text(text::Secret_Changed, output.strings));
        const auto side = [&](const QJsonValue& value) {
            const QString fingerprint = Fingerprint_Text(f, value, output);
            return fingerprint.isEmpty() ? Diff_Value_Text(value, f.hex) : fingerprint;
        };
        return QStringLiteral("%1: %2 -> %3").arg(caption, side(f.before), side(f.after));
    };
    for (const Field_Change& f : diff.fields)
        lines.append(change_text(Diff_Field_Caption(f.name, output.strings), f));
    for (const Row_Change& r : diff.rows) {
        const QString row = QStringLiteral("%1 row %2").arg(List_Name(r.list)).arg(r.row + 1);
        if (r.kind == Row_Change::Kind::Changed) {
            for (const Field_Change& f : r.fields)
                lines.append(row + u' ' + change_text(Diff_Row_Field_Caption(r.list, f.name, output.strings), f));
            continue;
        }
        // An added or removed row is named by its topic.
        QString line = row + u' ' + Kind_Name(r.kind);
        const QString topic_field = Row_Topic_Field(r.list);
        for (const Field_Change& f : r.fields) {
            if (f.name == topic_field) {
                line += QStringLiteral(": ") +
                        Diff_Value_Text(r.kind == Row_Change::Kind::Added ? f.after : f.before, false);
                break;
            }
        }
        lines.append(line);
    }
    return lines;
}

QJsonObject Diff_Json(const Image_Diff& diff, const Diff_Output& output)
{
    QJsonArray rows;
    for (const Row_Change& r : diff.rows) {
        rows.append(QJsonObject{{QStringLiteral("list"), List_Name(r.list)},
                                {QStringLiteral("row"), r.row + 1},
                                {QStringLiteral("change"), Kind_Name(r.kind)},
                                {QStringLiteral("fields"), Fields_Json(r.fields, output)}});
    }
    return QJsonObject{{QStringLiteral("kind"), diff.kind},
                       {QStringLiteral("equal"), diff.Equal()},
                       {QStringLiteral("fields"), Fields_Json(diff.fields, output)},
                       {QStringLiteral("rows"), rows},
                       {QStringLiteral("problems"), QJsonArray::fromStringList(diff.problems)}};
}

} // namespace kt
