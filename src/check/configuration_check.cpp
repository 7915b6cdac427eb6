// SPDX-License-Identifier: MIT
#include "check/configuration_check.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include "check/data_map.h"
#include "check/payload_preview.h"
#include "common/int_conversion.h"
#include "common/ip_address.h"
#include "common/xml_document.h"
#include "compiler/compile_error.h"
#include "compiler/mqtt_area.h"
#include "params/par_gen_validation.h"
#include "text/string_table.h"
#include "topics/topic_document.h"
#include "topics/topic_validation.h"

namespace kt {

namespace {

// The texts of the findings.
enum : int {
    Str_Past_End = 1110,
    Str_Overlap = 1111,
    Str_Overlap_More = 1112,
    Str_Publish_Wildcard = 1113,
    Str_Wildcard_Level = 1114,
    Str_Hash_Not_Last = 1115,
    Str_Dollar_Topic = 1116,
    Str_Empty_Level = 1117,
    Str_Topic_Too_Long = 1118,
    Str_Same_Publish = 1119,
    Str_Same_Subscribe = 1120,
    Str_Also_Subscribed = 1121,
    Str_Also_Published = 1122,
    Str_QoS_Empty = 1123,
    Str_QoS_Not_Number = 1124,
    Str_QoS_Range = 1125,
    Str_Timer_Without_Time = 1126,
    Str_Below_Empty_Topic = 1127,
    Str_Json_Invalid = 1128,
    Str_Value_Outside_Quotes = 1129,
    Str_Server_Empty = 1130,
    Str_Tls_Port_1883 = 1131,
    Str_Plain_Port_8883 = 1132,
    Str_Server_Cert_Empty = 1133,
    Str_Client_Cert_Empty = 1134,
    Str_Client_Key_Empty = 1135,
    Str_Will_Wildcard = 1136,
    Str_Server_Cert_Not_Pem = 1137,
    Str_Client_Cert_Not_Pem = 1138,
    Str_Client_Key_Not_Pem = 1139,
    Str_Area_Too_Large = 1140,
    Str_Topic_Blank_Ends = 1141,
    Str_No_Par_Gen = 1142,
};

constexpr qint64 Topic_Max_Bytes = 65535;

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
    if (!cell.contains(u'\r') && !cell.contains(u'\n'))
        return cell;
    QString topic = cell;
    return topic.remove(u'\r').remove(u'\n');
}

bool Has_Wildcard(QStringView topic)
{
    return topic.contains(u'+') || topic.contains(u'#');
}

void Check_Topic_Text(Findings& out, Topic_Table_Kind kind, int row, const QString& topic)
{
    const bool publish = kind == Topic_Table_Kind::Publish;
    constexpr int col = Publish_Col::Topic;
    if (publish) {
        if (Has_Wildcard(topic))
            out.push_back(Row_Finding(Finding_Severity::Error, kind, row, col, Str_Publish_Wildcard));
    } else {
        bool level_error = false;
        bool hash_error = false;
        const auto levels = QStringView(topic).split(u'/');
        for (qsizetype i = 0; i < levels.size(); ++i) {
            const QStringView level = levels[i];
            if (Has_Wildcard(level) && level != u"+" && level != u"#")
                level_error = true;
            else if (level == u"#" && i + 1 < levels.size())
                hash_error = true;
        }
        if (level_error)
            out.push_back(Row_Finding(Finding_Severity::Error, kind, row, col, Str_Wildcard_Level));
        if (hash_error)
            out.push_back(Row_Finding(Finding_Severity::Error, kind, row, col, Str_Hash_Not_Last));
    }
    if (topic.startsWith(u'$')) {
        out.push_back(Row_Finding(publish ? Finding_Severity::Warning : Finding_Severity::Note, kind, row, col,
                                  Str_Dollar_Topic));
    }
    if (topic.contains(QStringLiteral("//")))
        out.push_back(Row_Finding(Finding_Severity::Warning, kind, row, col, Str_Empty_Level));
    const qint64 bytes = Utf8_Size(topic);
    if (bytes > Topic_Max_Bytes) {
        out.push_back(
            Row_Finding(Finding_Severity::Error, kind, row, col, Str_Topic_Too_Long, {QString::number(bytes)}));
    }
    if (!topic.isEmpty() && (topic.front().unicode() <= 0x20 || topic.back().unicode() <= 0x20))
        out.push_back(Row_Finding(Finding_Severity::Note, kind, row, col, Str_Topic_Blank_Ends));
}

void Check_QoS(Findings& out, Topic_Table_Kind kind, int row, const QString& qos)
{
    constexpr int col = Publish_Col::QoS;
    int value = 0;
    if (qos.isEmpty())
        out.push_back(Row_Finding(Finding_Severity::Error, kind, row, col, Str_QoS_Empty));
    else if (!Str_To_Int(qos, value))
        out.push_back(Row_Finding(Finding_Severity::Error, kind, row, col, Str_QoS_Not_Number, {qos}));
    else if (value < 0 || value > 2)
        out.push_back(Row_Finding(Finding_Severity::Error, kind, row, col, Str_QoS_Range, {QString::number(value)}));
}

void Check_Template(Findings& out, const Topic_Table_Data& table, int row)
{
    const Topic_Table_Kind kind = table.Kind();
    const bool publish = kind == Topic_Table_Kind::Publish;
    const int col = publish ? Publish_Template_Column : Subscribe_Template_Column;
    const QString& text = table.Cell(row, col);
    if (!Meant_As_Json(text))
        return;
    const Payload_Preview preview = Preview_Payload(text, table.Cell(row, Publish_Col::Data_Type),
                                                    table.Cell(row, Publish_Col::Dimension), publish);
    if (preview.value_outside_quotes) {
        out.push_back(Row_Finding(Finding_Severity::Warning, kind, row, col, Str_Value_Outside_Quotes,
                                  {Trim_Controls(table.Cell(row, Publish_Col::Data_Type))}));
    } else if (!preview.valid) {
        out.push_back(Row_Finding(Finding_Severity::Warning, kind, row, col, Str_Json_Invalid, {preview.json_error}));
    }
}

// Whether a row below the stored list holds something that would be lost: a stored text that is
// not blank, or a ticked box.
bool Row_Has_Content(const Topic_Table_Data& table, int row)
{
    const QList<Topic_Column>& columns = Topic_Columns(table.Kind());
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

void Check_Ranges(Findings& out, const Topic_Table_Data& table)
{
    const Data_Map map(table);
    const Topic_Table_Kind kind = table.Kind();
    constexpr int col = Publish_Col::Position;
    for (const Data_Map_Range& range : map.Ranges()) {
        if (range.Past_End()) {
            const qint64 last = qint64(range.start) + range.dimension - 1;
            out.push_back(
                Row_Finding(Finding_Severity::Error, kind, range.row, col, Str_Past_End,
                            {QString::number(range.start), QString::number(last), QString::number(map.Size())}));
        }
        const Data_Map::Overlap overlap = map.Overlap_Of(range.row);
        if (overlap.count == 0)
            continue;
        const Data_Map_Range* other = map.Range_Of(overlap.other);
        QStringList args{QString::number(range.start), QString::number(range.End() - 1), QString::number(overlap.other),
                         QString::number(other->start), QString::number(other->End() - 1)};
        if (overlap.count > 1)
            args << QString::number(overlap.count - 1);
        out.push_back(Row_Finding(Finding_Severity::Warning, kind, range.row, col,
                                  overlap.count > 1 ? Str_Overlap_More : Str_Overlap, std::move(args)));
    }
}

// Per table: the rows of each sent topic, first row first.
using Topic_Rows = QHash<QString, int>;

void Check_Table(Findings& out, const Topic_Table_Data& table, Topic_Rows& first_rows)
{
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
                                      publish ? Str_Same_Publish : Str_Same_Subscribe, {QString::number(*it)}));
        }
        Check_QoS(out, kind, row, table.Cell(row, Publish_Col::QoS));
        if (publish && Topic_Flag_Checked(table.Cell(row, Publish_Col::On_Timer)) &&
            Str_To_Int_Def(Trim_Controls(table.Cell(row, Publish_Col::Time)), 0) == 0) {
            out.push_back(Row_Finding(Finding_Severity::Error, kind, row, Publish_Col::Time, Str_Timer_Without_Time));
        }
        Check_Template(out, table, row);
    }
    Check_Ranges(out, table);
    for (int row = rows + 1; row <= Topic_Data_Rows; ++row) {
        if (Row_Has_Content(table, row)) {
            out.push_back(Row_Finding(Finding_Severity::Warning, kind, row, Publish_Col::Topic, Str_Below_Empty_Topic,
                                      {QString::number(rows + 1)}));
        }
    }
}

bool Is_Pem(const QString& text)
{
    const qsizetype begin = text.indexOf(QStringLiteral("-----BEGIN"));
    return begin >= 0 && text.indexOf(QStringLiteral("-----END"), begin) > begin;
}

int Validation_Column(int rule_text)
{
    switch (rule_text) {
    case 752:
    case 757:
        return Publish_Col::Data_Type;
    case 753:
    case 754:
    case 755:
    case 758:
    case 759:
    case 760:
        return Publish_Col::Dimension;
    case 756:
    case 761:
        return Publish_Col::Position;
    case 778:
        return Publish_Template_Column;
    case 780:
        return Subscribe_Template_Column;
    case 789:
        return Publish_Col::Time;
    default:
        return 0;
    }
}

// The first rule the topic editor's OK refuses, as a finding.
void Add_Topic_Validation(Findings& out, const Topic_Table_Data& publish, const Topic_Table_Data& subscribe)
{
    const Topic_Check_Result refused = Check_Topic_Tables(publish, subscribe);
    if (refused.ok)
        return;
    Finding f = Row_Finding(Finding_Severity::Error, refused.table, refused.row, Validation_Column(refused.rule_text),
                            refused.rule_text);
    f.appended = refused.suffix;
    out.push_back(std::move(f));
}

void Add_Area_Limit(Findings& out, const Par_Gen_Values* params, const Topic_Table_Data& publish,
                    const Topic_Table_Data& subscribe)
{
    const qint64 size = MQTT_Area_Size(params, publish, subscribe);
    if (size <= MQTT_Area_Limit)
        return;
    Finding f;
    f.severity = Finding_Severity::Error;
    f.document = Finding_Document::Topics;
    f.text = Str_Area_Too_Large;
    f.args =
        QStringList{QString::number(size), QString::number(size - MQTT_Area_Limit), QString::number(MQTT_Area_Limit)};
    out.push_back(std::move(f));
}

// Whether the compile's refusal is already told by a finding (the same row, or the same area).
bool Already_Told(const Findings& findings, const Compile_Error& error)
{
    for (const Finding& f : findings) {
        if (f.severity != Finding_Severity::Error)
            continue;
        switch (error.kind) {
        case Compile_Error::Kind::Missing_Attribute:
        case Compile_Error::Kind::Not_Integer:
            if (f.document == Finding_Document::Topics && f.section == error.section && f.row == error.row)
                return true;
            break;
        case Compile_Error::Kind::Area_Too_Large:
            if (f.text == Str_Area_Too_Large)
                return true;
            break;
        case Compile_Error::Kind::Not_Xml:
        case Compile_Error::Kind::Unreadable:
            if (f.row == 0 && f.text == 0 &&
                (f.document == Finding_Document::Par_Gen) == (error.document == Compile_Document::Par_Gen))
                return true;
            break;
        default:
            break;
        }
    }
    return false;
}

std::optional<QByteArray> Read_File(const QString& path, Finding_Document document, Findings& out)
{
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    QFile file(path);
    // Only a regular file is read: a pipe or a device would keep the check waiting.
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        Finding f;
        f.severity = Finding_Severity::Error;
        f.document = document;
        f.raw_text = !info.isFile() ? QStringLiteral("%1 is not a regular file").arg(QDir::toNativeSeparators(path))
                                    : file.errorString();
        out.push_back(std::move(f));
        return std::nullopt;
    }
    return file.readAll();
}

} // namespace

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

Findings Check_Topic_Tables_Findings(const Topic_Table_Data& publish, const Topic_Table_Data& subscribe)
{
    Findings out;
    Topic_Rows published;
    Topic_Rows subscribed;
    Check_Table(out, publish, published);
    Check_Table(out, subscribe, subscribed);
    // A topic both published and subscribed: named on both rows.
    for (auto it = published.cbegin(); it != published.cend(); ++it) {
        const auto sub = subscribed.constFind(it.key());
        if (sub == subscribed.cend())
            continue;
        out.push_back(Row_Finding(Finding_Severity::Warning, Topic_Table_Kind::Publish, it.value(), Publish_Col::Topic,
                                  Str_Also_Subscribed, {QString::number(sub.value())}));
        out.push_back(Row_Finding(Finding_Severity::Warning, Topic_Table_Kind::Subscribe, sub.value(),
                                  Subscribe_Col::Topic, Str_Also_Published, {QString::number(it.value())}));
    }
    Sort_Findings(out);
    return out;
}

Findings Check_Parameter_Findings(const Par_Gen_Values& v)
{
    Findings out;
    if (Topic_Blank(v.MQTT_Server_URL))
        out.push_back(Parameter_Finding(Finding_Severity::Warning, "MQTT_Server_URL", Str_Server_Empty));
    const int port = Str_To_Int_Def(v.MQTT_Server_Port, -1);
    if (v.TLS_Enable && port == 1883)
        out.push_back(Parameter_Finding(Finding_Severity::Warning, "MQTT_Server_Port", Str_Tls_Port_1883));
    if (!v.TLS_Enable && port == 8883)
        out.push_back(Parameter_Finding(Finding_Severity::Warning, "MQTT_Server_Port", Str_Plain_Port_8883));
    if (v.TLS_Enable && v.TLS_En_Server_Auth) {
        if (Topic_Blank(v.TLS_Server_Auth_Certificate))
            out.push_back(
                Parameter_Finding(Finding_Severity::Error, "TLS_Server_Auth_Certificate", Str_Server_Cert_Empty));
        else if (!Is_Pem(v.TLS_Server_Auth_Certificate))
            out.push_back(
                Parameter_Finding(Finding_Severity::Warning, "TLS_Server_Auth_Certificate", Str_Server_Cert_Not_Pem));
    }
    if (v.TLS_Enable && v.TLS_En_Client_Auth) {
        if (Topic_Blank(v.TLS_Client_Auth_Certificate))
            out.push_back(
                Parameter_Finding(Finding_Severity::Error, "TLS_Client_Auth_Certificate", Str_Client_Cert_Empty));
        else if (!Is_Pem(v.TLS_Client_Auth_Certificate))
            out.push_back(
                Parameter_Finding(Finding_Severity::Warning, "TLS_Client_Auth_Certificate", Str_Client_Cert_Not_Pem));
        if (Topic_Blank(v.TLS_Client_Auth_Key))
            out.push_back(Parameter_Finding(Finding_Severity::Error, "TLS_Client_Auth_Key", Str_Client_Key_Empty));
        else if (!Is_Pem(v.TLS_Client_Auth_Key))
            out.push_back(Parameter_Finding(Finding_Severity::Warning, "TLS_Client_Auth_Key", Str_Client_Key_Not_Pem));
    }
    if (v.MQTT_WillFlag && Has_Wildcard(v.MQTT_Will_Topic_Name))
        out.push_back(Parameter_Finding(Finding_Severity::Error, "MQTT_Will_Topic_Name", Str_Will_Wildcard));
    return out;
}

qint64 MQTT_Area_Size(const Par_Gen_Values* params, const Topic_Table_Data& publish, const Topic_Table_Data& subscribe)
{
    qint64 size = MQTT_Fixed_Part_Size;
    const auto text = [&size](QStringView t) {
        if (!t.isEmpty())
            size += Utf8_Size(t) + 1;
    };
    if (params) {
        for (const QString* t :
             {&params->MQTT_Server_URL, &params->MQTT_Client_ID, &params->MQTT_Will_Topic_Name,
              &params->MQTT_Will_Message, &params->MQTT_Username, &params->MQTT_Password,
              &params->TLS_Server_Auth_Certificate, &params->TLS_Client_Auth_Certificate, &params->TLS_Client_Auth_Key,
              &params->TLS_Client_Auth_Key_Password, &params->NTP_Server_URL})
            text(*t);
    }
    // Without a parameter document the compile keeps only the first subscribe row.
    const int sub_rows = params ? Topic_List_Length(subscribe) : std::min(Topic_List_Length(subscribe), 1);
    size += (MQTT_String_Size + 4 + MQTT_Subscribe_Record_Size) * sub_rows;
    for (int row = 1; row <= sub_rows; ++row) {
        text(Sent_Topic(subscribe.Cell(row, Subscribe_Col::Topic)));
        text(subscribe.Cell(row, Subscribe_Col::Template));
    }
    const int pub_rows = Topic_List_Length(publish);
    size += MQTT_Publish_Record_Size * pub_rows;
    for (int row = 1; row <= pub_rows; ++row) {
        text(publish.Cell(row, Publish_Col::Mnemonic));
        text(Sent_Topic(publish.Cell(row, Publish_Col::Topic)));
        text(Sent_Topic(publish.Cell(row, Publish_Col::Template)));
    }
    return size;
}

Findings Check_Topic_Editor(const Par_Gen_Values* params, const Topic_Table_Data& publish,
                            const Topic_Table_Data& subscribe)
{
    Findings out = Check_Topic_Tables_Findings(publish, subscribe);
    Add_Topic_Validation(out, publish, subscribe);
    Add_Area_Limit(out, params, publish, subscribe);
    Sort_Findings(out);
    return out;
}

Findings Check_Documents(const Compile_Documents& documents, const String_Table& strings)
{
    Findings out;
    std::optional<Par_Gen_Values> params;
    if (documents.par_gen) {
        const Par_Gen_Read_Result read = Parse_Par_Gen(*documents.par_gen);
        if (!read.Error.isEmpty()) {
            Finding f;
            f.severity = Finding_Severity::Error;
            f.document = Finding_Document::Par_Gen;
            f.raw_text = read.Error;
            out.push_back(std::move(f));
        } else {
            params = read.Values;
            if (const auto refused = Controllo_Dati(read.Values)) {
                Finding f = Parameter_Finding(Finding_Severity::Error, "", refused->String_Index);
                f.element.clear();
                f.appended = refused->Appended;
                out.push_back(std::move(f));
            }
            const Findings found = Check_Parameter_Findings(read.Values);
            out.insert(out.end(), found.begin(), found.end());
        }
    }

    Topic_Table_Data publish(Topic_Table_Kind::Publish);
    Topic_Table_Data subscribe(Topic_Table_Kind::Subscribe);
    if (documents.topics) {
        pugi::xml_document doc;
        const Xml_Load_Result loaded = Load_Xml_Bytes(*documents.topics, doc);
        Topic_Read_Result read;
        if (loaded.ok)
            read = Read_Topic_Document(doc, publish, subscribe);
        else
            read.error = loaded.error;
        if (!read.Ok()) {
            Finding f;
            f.severity = Finding_Severity::Error;
            f.document = Finding_Document::Topics;
            f.raw_text = read.error;
            out.push_back(std::move(f));
        }
        for (const QString& warning : read.warnings) {
            Finding f;
            f.severity = Finding_Severity::Warning;
            f.document = Finding_Document::Topics;
            f.raw_text = warning;
            out.push_back(std::move(f));
        }
        if (!documents.par_gen && (Topic_List_Length(publish) > 0 || Topic_List_Length(subscribe) > 0)) {
            Finding f;
            f.severity = Finding_Severity::Warning;
            f.document = Finding_Document::Par_Gen;
            f.text = Str_No_Par_Gen;
            out.push_back(std::move(f));
        }
    }
    const Findings topic_findings = Check_Topic_Editor(params ? &*params : nullptr, publish, subscribe);
    out.insert(out.end(), topic_findings.begin(), topic_findings.end());

    // The compile's own refusal, unless a finding already tells it.
    const Build_Outcome built = Build_Bank_Images(documents);
    if (!built.ok && !Already_Told(out, built.error)) {
        Finding f;
        f.severity = Finding_Severity::Error;
        f.document =
            built.error.document == Compile_Document::Par_Gen ? Finding_Document::Par_Gen : Finding_Document::Topics;
        f.section = built.error.section;
        f.row = built.error.row;
        f.element = built.error.attribute;
        f.raw_text = Format_Compile_Error(built.error, strings, QStringLiteral("ParGen.xml"), Topic_Document_Name);
        out.push_back(std::move(f));
    }
    Sort_Findings(out);
    return out;
}

Findings Check_Configuration_Files(const QString& par_gen_file, const QString& topic_file, const String_Table& strings)
{
    Findings out;
    Compile_Documents documents;
    documents.par_gen = Read_File(par_gen_file, Finding_Document::Par_Gen, out);
    documents.topics = Read_File(topic_file, Finding_Document::Topics, out);
    if (!out.empty()) {
        // A document that cannot be read is not checked further: the compile would refuse it first.
        Sort_Findings(out);
        return out;
    }
    return Check_Documents(documents, strings);
}

} // namespace kt
