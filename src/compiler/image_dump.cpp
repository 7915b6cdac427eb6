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

    // A pointer field and the text it leads to; the pointer is named add_name, or name + "_Add".
    void Pointer_And_Text(qint64 offset, const QString& name, const QString& add_name = {})
    {
        if (Number(offset, 4, add_name.isEmpty() ? name + QStringLiteral("_Add") : add_name, false, true))
            Text_At(Value(offset, 4), name);
    }

    // An MQTT string: pointer, length, pointer again.
    void String(qint64 offset, const QString& name)
    {
        const bool ok = Number(offset, 4, name + QStringLiteral(".Address"), false, true) &&
                        Number(offset + 4, 4, name + QStringLiteral(".Len"), true) &&
                        Number(offset + 8, 4, name + QStringLiteral(".Address_Again"), false, true);
        if (!ok)
            return;
        const quint32 pointer = Value(offset, 4);
        if (pointer != Value(offset + 8, 4))
            Problem(QStringLiteral("%1: the two pointers differ").arg(name));
        Text_At(pointer, name);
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

// The fields of an MQTT data area that hold secrets, and those that hold certificates.
const char* const Secret_Fields[] = {"Password", "TLS_Client_Key", "TLS_Client_Key_Pass"};
const char* const Certificate_Fields[] = {"TLS_Server_Cert", "TLS_Client_Cert"};

// text: the field's value when it is a text, empty otherwise.
Field_Kind Kind_Of(const Dump_Field& field, const QString& text)
{
    for (const char* name : Secret_Fields) {
        if (field.name == QLatin1StringView(name))
            return Field_Kind::Secret;
    }
    if (Holds_Private_Key(text))
        return Field_Kind::Secret;
    for (const char* name : Certificate_Fields) {
        if (field.name == QLatin1StringView(name))
            return Field_Kind::Certificate;
    }
    return Field_Kind::Plain;
}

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
        d.Problem(QStringLiteral("an MQTT data area has at least 174 bytes, this file %1").arg(bytes.size()));
        return dump;
    }
    d.Number(0, 4, QStringLiteral("Mode"));
    d.Number(4, 4, QStringLiteral("Time_Poll"));
    d.Pointer_And_Text(8, QStringLiteral("Server_Address"));
    d.Number(12, 2, QStringLiteral("Server_Port"));
    dump.fields.append({14, 4, QStringLiteral("Connect_Data.Struct_ID"), QString::fromLatin1(bytes.mid(14, 4)), false});
    d.Number(18, 4, QStringLiteral("Connect_Data.Struct_Version"), true);
    d.Number(22, 1, QStringLiteral("MQTTVersion"));
    d.String(23, QStringLiteral("ClientID"));
    d.Number(35, 2, QStringLiteral("KeepAliveInterval"));
    d.Number(37, 1, QStringLiteral("CleanSession"));
    d.Number(38, 1, QStringLiteral("WillFlag"));
    dump.fields.append({39, 4, QStringLiteral("Will.Struct_ID"), QString::fromLatin1(bytes.mid(39, 4)), false});
    d.Number(43, 4, QStringLiteral("Will.Struct_Version"), true);
    d.String(47, QStringLiteral("Will.TopicName"));
    d.String(59, QStringLiteral("Will.WillMessage"));
    d.Number(71, 1, QStringLiteral("Will.Retained"));
    d.Number(72, 1, QStringLiteral("Will.QoS"));
    d.String(73, QStringLiteral("Username"));
    d.String(85, QStringLiteral("Password"));
    d.Number(97, 4, QStringLiteral("Topic_Filter_Count"), true);
    d.Number(101, 4, QStringLiteral("Topic_Filters_Add"), false, true);
    d.Number(105, 4, QStringLiteral("Topic_Filter_QoS_Add"), false, true);
    d.Number(109, 4, QStringLiteral("Subscribe_Data_Add"), false, true);
    d.Number(113, 4, QStringLiteral("Publish_Topic_Count"), true);
    d.Number(117, 4, QStringLiteral("Publish_Data_Add"), false, true);
    d.Number(121, 4, QStringLiteral("TLS_Flag"));
    d.Number(125, 4, QStringLiteral("TLS_Server_Authentication"));
    d.Pointer_And_Text(129, QStringLiteral("TLS_Server_Cert"));
    d.Number(133, 4, QStringLiteral("TLS_Server_Cert_Len"));
    d.Number(137, 4, QStringLiteral("TLS_Client_Authentication"));
    d.Pointer_And_Text(141, QStringLiteral("TLS_Client_Cert"));
    d.Number(145, 4, QStringLiteral("TLS_Client_Cert_Len"));
    d.Pointer_And_Text(149, QStringLiteral("TLS_Client_Key"));
    d.Number(153, 4, QStringLiteral("TLS_Client_Key_Len"));
    d.Number(157, 4, QStringLiteral("TLS_Client_Key_Password"));
    d.Pointer_And_Text(161, QStringLiteral("TLS_Client_Key_Pass"), QStringLiteral("TLS_Client_Key_Add_Pass"));
    d.Pointer_And_Text(165, QStringLiteral("NTP_Server_Address"));
    d.Number(169, 4, QStringLiteral("NTP_Server_Poll"));

    const auto count_at = [&](qint64 offset) { return static_cast<qint64>(static_cast<qint32>(d.Value(offset, 4))); };
    const qint64 n = count_at(97);
    if (n > 0) {
        const qint64 filters = d.Array(d.Value(101, 4), n, MQTT_String_Size, QStringLiteral("Topic_Filters"));
        if (filters >= 0) {
            for (qint64 i = 0; i < n; ++i)
                d.String(filters + i * MQTT_String_Size, QStringLiteral("Topic_Filters[%1]").arg(i));
        }
        const qint64 qos = d.Array(d.Value(105, 4), n, 4, QStringLiteral("Topic_Filter_QoS"));
        if (qos >= 0) {
            for (qint64 i = 0; i < n; ++i)
                d.Number(qos + 4 * i, 4, QStringLiteral("Topic_Filter_QoS[%1]").arg(i), true);
        }
        const qint64 records =
            d.Array(d.Value(109, 4), n, MQTT_Subscribe_Record_Size, QStringLiteral("Subscribe_Data"));
        if (records >= 0) {
            for (qint64 i = 0; i < n; ++i) {
                const qint64 at = records + i * MQTT_Subscribe_Record_Size;
                const QString p = QStringLiteral("Subscribe_Data[%1].").arg(i);
                d.Number(at, 4, p + QStringLiteral("Position"));
                d.Number(at + 4, 4, p + QStringLiteral("Length"));
                d.Number(at + 8, 4, p + QStringLiteral("Type_SubData"));
                d.Pointer_And_Text(at + 12, p + QStringLiteral("Input_Template"));
                d.Pointer_And_Text(at + 16, p + QStringLiteral("Output_Template"));
                d.Number(at + 20, 4, p + QStringLiteral("IP_Address"));
                d.Number(at + 24, 2, p + QStringLiteral("Port"));
                d.Number(at + 26, 1, p + QStringLiteral("Proto"));
            }
        }
    }
    const qint64 m = count_at(113);
    if (m > 0) {
        const qint64 records = d.Array(d.Value(117, 4), m, MQTT_Publish_Record_Size, QStringLiteral("Publish_Data"));
        if (records >= 0) {
            for (qint64 i = 0; i < m; ++i) {
                const qint64 at = records + i * MQTT_Publish_Record_Size;
                const QString p = QStringLiteral("Publish_Data[%1].").arg(i);
                d.Pointer_And_Text(at, p + QStringLiteral("Desc"));
                d.String(at + 4, p + QStringLiteral("Publish_Topic"));
                d.Number(at + 16, 1, p + QStringLiteral("Retained"));
                d.Number(at + 17, 4, p + QStringLiteral("QoS"), true);
                d.Pointer_And_Text(at + 21, p + QStringLiteral("Input_Template"));
                d.Pointer_And_Text(at + 25, p + QStringLiteral("Output_Template"));
                d.Number(at + 29, 4, p + QStringLiteral("Source_IP_Address"));
                d.Number(at + 33, 4, p + QStringLiteral("Position"));
                d.Number(at + 37, 2, p + QStringLiteral("Length"));
                d.Number(at + 39, 2, p + QStringLiteral("Type_Data"));
                d.Number(at + 41, 4, p + QStringLiteral("Timer"));
                d.Number(at + 45, 4, p + QStringLiteral("Options"));
            }
        }
    }
    // The bytes of the secrets, from their pointers: a text of a damaged image that shares them
    // (another pointer into a password) is hidden like the secret itself.
    QList<std::pair<qint64, qint64>> secret_bytes; // first and last byte
    for (const Dump_Field& field : dump.fields) {
        if (field.name != u"Password.Address" && field.name != u"TLS_Client_Key_Add" &&
            field.name != u"TLS_Client_Key_Add_Pass")
            continue;
        const qint64 offset = field.value.toInteger() - MQTT_Area_Base;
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
        field.kind = Kind_Of(field, text);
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
