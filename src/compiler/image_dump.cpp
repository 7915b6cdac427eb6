// SPDX-License-Identifier: MIT
#include "compiler/image_dump.h"

#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>
#include <iterator>
#include <map>

#include "common/escaped_text.h"
#include "compiler/mqtt_area.h"
#include "compiler/mqtt_layout.h"
#include "compiler/parameter_block.h"

namespace kt {

namespace {

// Bounds-checked little-endian reads.
class Image_Reader final {
  public:
    explicit Image_Reader(const QByteArray& bytes) : Bytes(bytes) {}

    bool Has(qint64 offset, qint64 size) const
    {
        return offset >= 0 && size >= 0 && offset <= Bytes.size() && size <= Bytes.size() - offset;
    }

    quint32 U(qint64 offset, int width) const
    {
        quint32 v = 0;
        for (int i = width - 1; i >= 0; --i)
            v = (v << 8) | static_cast<quint8>(Bytes[offset + i]);
        return v;
    }

    const QByteArray& Bytes;
};

QString Ip_Text(const Image_Reader& r, qint64 offset)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(r.U(offset, 1))
        .arg(r.U(offset + 1, 1))
        .arg(r.U(offset + 2, 1))
        .arg(r.U(offset + 3, 1));
}

QString Hex_Bytes(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex(' ')).toUpper();
}

class Bank2_Decoder final {
  public:
    Bank2_Decoder(const QByteArray& bytes, Image_Dump& dump) : R(bytes), Dump(dump) {}

    // Position of the first zero byte at or after offset, -1 when there is none. Each answer is
    // remembered by its offset, and a later question is answered from the nearest earlier one
    // when no zero lies between them, so that many pointers into one long unterminated text stay
    // cheap while the memory kept grows with the pointers followed, not with the image.
    qint64 Next_Zero(qint64 offset)
    {
        auto after = Zero_After.lower_bound(offset);
        if (after != Zero_After.end() && after->first == offset)
            return after->second;
        if (after != Zero_After.begin()) {
            const auto before = std::prev(after);
            if (before->second < 0 || before->second >= offset)
                return before->second; // no zero between the earlier offset and this one
        }
        // Scan up to the next remembered offset at most: beyond it the answer is known.
        const qint64 stop = after != Zero_After.end() ? after->first : R.Bytes.size();
        const char* begin = R.Bytes.constData();
        const void* zero = std::memchr(begin + offset, 0, static_cast<size_t>(stop - offset));
        const qint64 found =
            zero ? static_cast<const char*>(zero) - begin : (after != Zero_After.end() ? after->second : qint64(-1));
        Zero_After.emplace_hint(after, offset, found);
        return found;
    }

    // A field of the fixed part or of a record; false when the image ends before it.
    bool Number(qint64 offset, int width, const QString& name, bool is_signed = false, bool hex = false)
    {
        if (!R.Has(offset, width)) {
            Problem(QStringLiteral("%1 at 0x%2 lies beyond the end of the image").arg(name, Hex(offset)));
            return false;
        }
        quint32 v = R.U(offset, width);
        QJsonValue value = is_signed && width == 4 ? QJsonValue(static_cast<qint32>(v)) : QJsonValue(qint64(v));
        Dump.fields.append({offset, width, name, value, hex});
        return true;
    }

    quint32 Value(qint64 offset, int width) const { return R.Has(offset, width) ? R.U(offset, width) : 0; }

    // The text a pointer leads to, as a field of its own at the text's offset.
    void Text_At(quint32 pointer, const QString& name)
    {
        if (pointer == 0)
            return;
        const qint64 offset = qint64(pointer) - MQTT_Area_Base;
        if (!R.Has(offset, 1)) {
            Problem(QStringLiteral("%1 points to 0x%2, outside the image").arg(name, Hex(pointer)));
            return;
        }
        const qint64 end = Next_Zero(offset);
        if (end < 0) {
            Problem(QStringLiteral("%1 at 0x%2 has no terminating zero").arg(name, Hex(offset)));
            return;
        }
        // Every non-empty text this program writes has bytes of its own. Texts that share bytes (two
        // pointers to one text, or one into the middle of another) end at the same zero; only the
        // first is decoded, so a damaged image cannot make the dump grow with the square of its size.
        if (end > offset) {
            if (const auto first = Text_Ends.constFind(end); first != Text_Ends.cend()) {
                Problem(QStringLiteral("%1 at 0x%2 shares its bytes with %3").arg(name, Hex(offset), *first));
                return;
            }
            Text_Ends.insert(end, name);
        }
        const QByteArray text = R.Bytes.mid(offset, end - offset);
        Dump.fields.append({offset, end - offset + 1, name, QString::fromUtf8(text), false});
    }

    // The values of one record at offset, each named prefix + its tail.
    void Record(const Area_Record& record, qint64 offset, const QString& prefix)
    {
        bool ok = true; // every value of the field so far lies in the image
        for (const Area_Item& item : record.items) {
            if (item.first)
                ok = true;
            else if (!ok)
                continue;
            const qint64 at = offset + item.at;
            const QString name = prefix + item.tail;
            switch (item.read) {
            case Area_Read::Text: {
                const quint32 pointer = Value(at, 4);
                if (item.again && pointer != Value(at + 8, 4))
                    Problem(QStringLiteral("%1: the two pointers differ").arg(name));
                const qsizetype before = Dump.fields.size();
                Text_At(pointer, name);
                if (Dump.fields.size() > before)
                    Dump.fields.last().kind = item.holds;
                break;
            }
            case Area_Read::Latin1:
                ok = R.Has(at, item.width);
                if (ok)
                    Dump.fields.append({at, item.width, name, QString::fromLatin1(R.Bytes.mid(at, item.width)), false});
                else
                    Problem(QStringLiteral("%1 at 0x%2 lies beyond the end of the image").arg(name, Hex(at)));
                break;
            default:
                ok = Number(at, item.width, name, item.read == Area_Read::Signed, item.read == Area_Read::Hex);
                break;
            }
            if (ok && item.read != Area_Read::Text)
                Dump.fields.last().derived = item.derived;
        }
    }

    // The offset of an array of count elements of size bytes, or -1 when it does not fit.
    qint64 Array(quint32 pointer, qint64 count, qint64 size, const QString& name)
    {
        const qint64 offset = qint64(pointer) - MQTT_Area_Base;
        if (count < 0 || !R.Has(offset, count * size)) {
            Problem(QStringLiteral("%1 (%2 entries at 0x%3) does not fit in the image")
                        .arg(name)
                        .arg(count)
                        .arg(Hex(pointer)));
            return -1;
        }
        return offset;
    }

    void Problem(const QString& text) { Dump.problems.append(text); }

    static QString Hex(qint64 v) { return QString::number(v, 16).toUpper(); }

  private:
    Image_Reader R;
    Image_Dump& Dump;
    std::map<qint64, qint64> Zero_After; // offset asked -> first zero at or after it, or -1
    QHash<qint64, QString> Text_Ends;    // terminating zero -> the text decoded up to it
};

bool Hidden(const Dump_Field& field, const Dump_Output& output)
{
    return field.kind == Field_Kind::Secret && output.secrets == Secrets::Hidden;
}

QString Text_Value(const Dump_Field& field, const Dump_Output& output)
{
    const QJsonValue& value = field.value;
    if (Hidden(field, output))
        return Hidden_Secret_Text(value.toString(), output.strings);
    if (field.hex)
        return QStringLiteral("0x") + QString::number(value.toInteger(), 16).toUpper();
    if (value.isString())
        return Quoted_Text(value.toString());
    return QString::number(value.toInteger());
}

} // namespace

namespace {

bool Checksum_Holds(const QByteArray& bytes)
{
    if (bytes.size() != Parameter_Block::Size)
        return false;
    quint32 sum = 0;
    for (int i = 0; i < Parameter_Block::Off_Checksum; ++i)
        sum += static_cast<quint8>(bytes[i]);
    return sum == Image_Reader(bytes).U(Parameter_Block::Off_Checksum, 4);
}

} // namespace

QString Quoted_Text(QStringView text)
{
    // Backslashes doubled, so that an escaped character and the same letters typed can never look
    // alike; then the quotes that delimit the text.
    return u'"' + Escape_Control_Characters(text, Backslash::Escape).replace(u'"', QStringLiteral("\\\"")) + u'"';
}

Bank_Guess Guess_Bank_Kind(const QString& file_name, const QByteArray& bytes)
{
    const QString base = QFileInfo(file_name).fileName();
    const bool says1 = base.contains(u"bank1", Qt::CaseInsensitive);
    const bool says2 = base.contains(u"bank2", Qt::CaseInsensitive);
    if (says1 != says2)
        return {says1 ? Bank_Kind::Bank1 : Bank_Kind::Bank2, Kind_Reason::Name};
    return {Checksum_Holds(bytes) ? Bank_Kind::Bank1 : Bank_Kind::Bank2, Kind_Reason::Content};
}

QString Kind_Reason_Name(Kind_Reason reason)
{
    switch (reason) {
    case Kind_Reason::Option:
        return QStringLiteral("option");
    case Kind_Reason::Name:
        return QStringLiteral("name");
    case Kind_Reason::Content:
        break;
    }
    return QStringLiteral("content");
}

Image_Dump Dump_Bank1(const QByteArray& bytes)
{
    Image_Dump dump;
    dump.kind = QStringLiteral("bank1");
    dump.size = bytes.size();
    if (bytes.size() != Parameter_Block::Size) {
        dump.problems.append(QStringLiteral("a parameter block has 2048 bytes, this file %1").arg(bytes.size()));
        return dump;
    }
    const Image_Reader r(bytes);
    const auto number = [&](qint64 offset, int width, const char* name, bool is_signed = false) {
        const quint32 v = r.U(offset, width);
        dump.fields.append({offset, width, QString::fromLatin1(name),
                            is_signed ? QJsonValue(static_cast<qint32>(v)) : QJsonValue(qint64(v)), false});
    };
    const auto ip = [&](qint64 offset, const char* name) {
        dump.fields.append({offset, 4, QString::fromLatin1(name), Ip_Text(r, offset), false});
    };
    number(0x000, 4, "DNet_Baudrate");
    number(0x004, 4, "Fixed_004");
    number(0x008, 4, "Fixed_008");
    number(0x00C, 4, "Fixed_00C");
    number(0x01C, 4, "DNet_ID_Device", true);
    ip(0x028, "Eth_IP_Address");
    ip(0x02C, "Eth_Subnet_Mask");
    ip(0x030, "Eth_Gateway");
    number(0x034, 2, "Fixed_034");
    number(0x036, 2, "Fixed_036");
    number(0x038, 2, "Fixed_038");
    number(0x074, 4, "DNet_Num_Byte_In", true);
    number(0x078, 4, "DNet_Num_Byte_Out", true);
    dump.fields.append({0x1B4, 8, QStringLiteral("Fixed_1B4"), Hex_Bytes(bytes.mid(0x1B4, 8)), false});
    ip(0x58C, "Eth_DNS_Server");
    const quint32 area = r.U(Parameter_Block::Off_MQTT_Area_Address, 4);
    dump.fields.append(
        {Parameter_Block::Off_MQTT_Area_Address, 4, QStringLiteral("MQTT_Area_Address"), qint64(area), true});
    number(Parameter_Block::Off_Checksum, 4, "Checksum");
    dump.fields.last().derived = true;

    if (!Checksum_Holds(bytes)) {
        quint32 sum = 0;
        for (int i = 0; i < Parameter_Block::Off_Checksum; ++i)
            sum += static_cast<quint8>(bytes[i]);
        dump.problems.append(QStringLiteral("the checksum does not match the bytes (their sum is %1)").arg(sum));
    }
    return dump;
}

Image_Dump Dump_Bank2(const QByteArray& bytes)
{
    Image_Dump dump;
    dump.kind = QStringLiteral("bank2");
    dump.size = bytes.size();
    Bank2_Decoder d(bytes, dump);
    if (bytes.size() < MQTT_Fixed_Part_Size) {
        d.Problem(QStringLiteral("an MQTT data area has at least %1 bytes, this file %2")
                      .arg(MQTT_Fixed_Part_Size)
                      .arg(bytes.size()));
        return dump;
    }
    for (const Area_Record& record : MQTT_Area_Records()) {
        if (record.block == Area_Block::Fixed) {
            d.Record(record, 0, {});
            continue;
        }
        const qint64 rows = static_cast<qint32>(d.Value(record.count_at, 4));
        if (rows <= 0)
            continue;
        const qint64 records = d.Array(d.Value(record.array_at, 4), rows, record.size, record.name);
        if (records < 0)
            continue;
        for (qint64 i = 0; i < rows; ++i)
            d.Record(record, records + i * record.size, QStringLiteral("%1[%2]").arg(record.name).arg(i));
    }
    // The bytes of the secrets, from their pointers: a text of a damaged image that shares them
    // (another pointer into a password) is hidden like the secret itself.
    QList<std::pair<qint64, qint64>> secret_bytes; // first and last byte
    for (const qint64 address_at : MQTT_Secret_Addresses()) {
        const qint64 offset = qint64(d.Value(address_at, 4)) - MQTT_Area_Base;
        if (offset < 0 || offset >= bytes.size())
            continue;
        // An empty secret (the shared empty text) has no bytes to give away.
        const qint64 end = d.Next_Zero(offset);
        if (end != offset)
            secret_bytes.append({offset, end >= 0 ? end - 1 : bytes.size() - 1});
    }
    for (Dump_Field& field : dump.fields) {
        // The text is taken out of the value once: each time costs a copy.
        const QString text = field.value.isString() ? field.value.toString() : QString();
        if (Holds_Private_Key(text))
            field.kind = Field_Kind::Secret;
        if (!field.value.isString() || field.hex || text.isEmpty())
            continue;
        for (const auto& [first, last] : secret_bytes) {
            if (field.offset <= last && field.offset + field.size - 1 >= first)
                field.kind = Field_Kind::Secret;
        }
    }
    return dump;
}

QString Dump_Text(const Image_Dump& dump, const Dump_Output& output)
{
    QString out = QStringLiteral("%1, %2 bytes").arg(dump.kind).arg(dump.size);
    if (dump.chosen_by == u"option")
        out += QStringLiteral(" (kind chosen by the option)");
    else if (dump.chosen_by == u"name")
        out += QStringLiteral(" (kind chosen by the file name)");
    else if (dump.chosen_by == u"content")
        out += dump.kind == u"bank1"
                   ? QStringLiteral(" (kind chosen by the content: 2048 bytes with a valid checksum)")
                   : QStringLiteral(" (kind chosen by the content: not 2048 bytes with a valid checksum)");
    out += u'\n';
    const int width = dump.kind == u"bank1" ? 3 : 5;
    for (const Dump_Field& f : dump.fields) {
        out += QStringLiteral("0x%1  %2  %3 = %4\n")
                   .arg(QString::number(f.offset, 16).toUpper().rightJustified(width, u'0'))
                   .arg(f.size, 3)
                   .arg(f.name, Text_Value(f, output));
    }
    for (const QString& problem : dump.problems)
        out += QStringLiteral("problem: %1\n").arg(problem);
    return out;
}

QByteArray Dump_Json(const Image_Dump& dump, const Dump_Output& output)
{
    QJsonArray fields;
    for (const Dump_Field& f : dump.fields) {
        QJsonObject field{{QStringLiteral("offset"), f.offset},
                          {QStringLiteral("size"), f.size},
                          {QStringLiteral("name"), f.name},
                          {QStringLiteral("value"), f.value}};
        if (Hidden(f, output)) {
            field.insert(QStringLiteral("value"), Hidden_Secret_Text(f.value.toString(), output.strings));
            field.insert(QStringLiteral("hidden"), true);
        }
        fields.append(field);
    }
    QJsonObject root{{QStringLiteral("kind"), dump.kind},
                     {QStringLiteral("chosen_by"), dump.chosen_by},
                     {QStringLiteral("size"), dump.size},
                     {QStringLiteral("fields"), fields},
                     {QStringLiteral("problems"), QJsonArray::fromStringList(dump.problems)}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

} // namespace kt
