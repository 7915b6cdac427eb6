// SPDX-License-Identifier: MIT
#include "compiler/image_diff.h"
#include "text/text_ids.h"

#include <QJsonArray>
#include <QMap>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace kt {

namespace {

// Where a decoded field belongs: the fixed part, or a row of one of the two lists.
struct Field_Place final {
    std::optional<Row_Change::List> list;
    int row = 0;
    QString name; // within its row for row fields
};

Field_Place Place_Of(const QString& name)
{
    static const QRegularExpression row_field(
        QStringLiteral(R"(^(Publish_Data|Subscribe_Data|Topic_Filters|Topic_Filter_QoS)\[(\d+)\](.*)$)"));
    const QRegularExpressionMatch m = row_field.match(name);
    if (!m.hasMatch())
        return {std::nullopt, 0, name};
    const QString array = m.captured(1);
    const int row = m.captured(2).toInt();
    QString rest = m.captured(3);
    if (rest.startsWith(u'.'))
        rest.remove(0, 1);
    if (array == u"Publish_Data")
        return {Row_Change::List::Publish, row, rest};
    if (array == u"Subscribe_Data")
        return {Row_Change::List::Subscribe, row, rest};
    if (array == u"Topic_Filter_QoS")
        return {Row_Change::List::Subscribe, row, QStringLiteral("QoS")};
    return {Row_Change::List::Subscribe, row,
            rest.isEmpty() ? QStringLiteral("Topic_Filter") : QStringLiteral("Topic_Filter.") + rest};
}

// Fields that only follow from others: pointers, lengths of texts, counts of rows, the checksum.
bool Is_Derived(const QString& kind, const Dump_Field& field, const QString& name_in_row)
{
    if (kind == u"bank1")
        return field.name == u"Checksum";
    return field.hex || name_in_row.endsWith(u".Len") || name_in_row.endsWith(u"_Len") ||
           field.name == u"Topic_Filter_Count" || field.name == u"Publish_Topic_Count";
}

// The fields of one part (the fixed part or one row), by name, in the order of the dump.
struct Part final {
    QStringList order;
    QMap<QString, Dump_Field> fields;
    void Add(const QString& name, const Dump_Field& field)
    {
        if (!fields.contains(name))
            order.append(name);
        fields.insert(name, field);
    }
};

struct Parts final {
    Part fixed;
    QMap<int, Part> rows[2]; // by list: publish, subscribe
};

Parts Split(const Image_Dump& dump, bool with_derived)
{
    Parts parts;
    for (const Dump_Field& f : dump.fields) {
        const Field_Place place = Place_Of(f.name);
        if (!with_derived && Is_Derived(dump.kind, f, place.name))
            continue;
        if (place.list)
            parts.rows[int(*place.list)][place.row].Add(place.name, f);
        else
            parts.fixed.Add(place.name, f);
    }
    return parts;
}

// A secret on either side keeps the change hidden; a certificate on either side is compared by
// fingerprint.
Field_Kind Change_Kind(Field_Kind before, Field_Kind after)
{
    if (before == Field_Kind::Secret || after == Field_Kind::Secret)
        return Field_Kind::Secret;
    if (before == Field_Kind::Certificate || after == Field_Kind::Certificate)
        return Field_Kind::Certificate;
    return Field_Kind::Plain;
}

QList<Field_Change> Compare(const Part& before, const Part& after)
{
    QList<Field_Change> changes;
    QStringList names = after.order;
    for (const QString& name : before.order) {
        if (!after.fields.contains(name))
            names.append(name);
    }
    for (const QString& name : names) {
        const auto b = before.fields.constFind(name);
        const auto a = after.fields.constFind(name);
        const QJsonValue bv = b != before.fields.cend() ? b->value : QJsonValue(QJsonValue::Undefined);
        const QJsonValue av = a != after.fields.cend() ? a->value : QJsonValue(QJsonValue::Undefined);
        if (bv == av)
            continue;
        const Field_Kind kind = Change_Kind(b != before.fields.cend() ? b->kind : Field_Kind::Plain,
                                            a != after.fields.cend() ? a->kind : Field_Kind::Plain);
        changes.append({name, bv, av, (a != after.fields.cend() ? a->hex : b->hex), kind});
    }
    return changes;
}

void Compare_Parts(const Parts& before, const Parts& after, Image_Diff& diff)
{
    diff.fields = Compare(before.fixed, after.fixed);
    diff.rows.clear();
    for (const Row_Change::List list : {Row_Change::List::Publish, Row_Change::List::Subscribe}) {
        const QMap<int, Part>& b = before.rows[int(list)];
        const QMap<int, Part>& a = after.rows[int(list)];
        QList<int> keys = b.keys();
        for (int k : a.keys()) {
            if (!b.contains(k))
                keys.append(k);
        }
        std::sort(keys.begin(), keys.end());
        for (int row : keys) {
            Row_Change change;
            change.list = list;
            change.row = row;
            change.kind = !b.contains(row)   ? Row_Change::Kind::Added
                          : !a.contains(row) ? Row_Change::Kind::Removed
                                             : Row_Change::Kind::Changed;
            change.fields = Compare(b.value(row), a.value(row));
            if (!change.fields.isEmpty())
                diff.rows.append(change);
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
    Compare_Parts(Split(before, false), Split(after, false), diff);
    if (diff.fields.isEmpty() && diff.rows.isEmpty())
        Compare_Parts(Split(before, true), Split(after, true), diff);
    if (diff.fields.isEmpty() && diff.rows.isEmpty()) {
        // The bytes differ where no decoded field lies (padding, an undecodable tail).
        diff.fields.append({QStringLiteral("Size"), before.size, after.size, false});
        if (before.size == after.size)
            diff.fields.last().name = QStringLiteral("Undecoded_Bytes");
    }
    return diff;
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
    const auto change_text = [&output](const Field_Change& f) {
        if (Change_Hidden(f, output))
            return QStringLiteral("%1: %2").arg(f.name, Secret_Output_Text(text::Secret_Changed, output.strings));
        const auto side = [&](const QJsonValue& value) {
            const QString fingerprint = Fingerprint_Text(f, value, output);
            return fingerprint.isEmpty() ? Diff_Value_Text(value, f.hex) : fingerprint;
        };
        return QStringLiteral("%1: %2 -> %3").arg(f.name, side(f.before), side(f.after));
    };
    for (const Field_Change& f : diff.fields)
        lines.append(change_text(f));
    for (const Row_Change& r : diff.rows) {
        const QString row = QStringLiteral("%1 row %2").arg(List_Name(r.list)).arg(r.row + 1);
        if (r.kind == Row_Change::Kind::Changed) {
            for (const Field_Change& f : r.fields)
                lines.append(row + u' ' + change_text(f));
        } else {
            lines.append(row + u' ' + Kind_Name(r.kind));
        }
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
