// SPDX-License-Identifier: MIT
#include "update/preflight.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

#include "check/configuration_check.h"
#include "check/finding.h"
#include "params/par_gen_document.h"
#include "params/par_gen_validation.h"
#include "text/string_table.h"
#include "topics/topic_document.h"
#include "topics/topic_validation.h"
#include "update/echo_client.h"
#include "update/job_check.h"

namespace kt {

namespace {

// How many named changes the line of changes shows before "and N more".
constexpr int Changes_Shown = 4;
// Texts longer than this are cut in a change line.
constexpr int Value_Width = 40;

using Mark = Preflight_Line::Mark;
using Topic = Preflight_Line::Topic;

QString Path_In(const QString& folder, const QString& name)
{
    return QDir::toNativeSeparators(QDir::cleanPath(QDir::fromNativeSeparators(folder) + u'/' + name));
}

std::optional<QByteArray> Read_Regular(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.isSymLink())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

bool Sends_Firmware(Update_Option option)
{
    return option != Update_Option::Configuration;
}

bool Sends_Configuration(Update_Option option)
{
    return option != Update_Option::Firmware;
}

QString Address_Text(const std::array<std::uint8_t, 4>& a)
{
    return QStringLiteral("%1.%2.%3.%4").arg(a[0]).arg(a[1]).arg(a[2]).arg(a[3]);
}

QString Octets_Text(const Octet_Texts& octets)
{
    return QStringList(octets.begin(), octets.end()).join(u'.');
}

// What the checks share: the input, the table, the images once read and the lines so far.
struct Preflight_Run final {
    const Preflight_Input& in;
    const String_Table& s;
    std::optional<QByteArray> bank1, bank2;
    bool images_sound = false;
    Preflight_Report report;

    void Add(Mark mark, Topic topic, const QString& text) { report.lines.append({mark, topic, text}); }
};

void Check_Document_Rules(Preflight_Run& r)
{
    if (!Sends_Configuration(r.in.option))
        return;
    bool all_pass = true;
    const QString par_gen_path = Path_In(r.in.source_dir, QStringLiteral("ParGen.xml"));
    const Par_Gen_Read_Result par_gen = Read_Par_Gen(par_gen_path);
    QString par_gen_problem = par_gen.Error;
    if (par_gen_problem.isEmpty()) {
        if (const std::optional<Validation_Message> m = Controllo_Dati(par_gen.Values))
            par_gen_problem = r.s[m->String_Index] + m->Appended;
    }
    if (!par_gen_problem.isEmpty()) {
        all_pass = false;
        r.Add(Mark::Warning, Topic::Documents, r.s[1057].arg(QStringLiteral("ParGen.xml"), par_gen_problem));
    }
    Topic_Table_Data publish(Topic_Table_Kind::Publish);
    Topic_Table_Data subscribe(Topic_Table_Kind::Subscribe);
    const Topic_Read_Result topics = Load_Topic_File(Path_In(r.in.source_dir, Topic_Document_Name), publish, subscribe);
    QString topic_problem = topics.error;
    if (topic_problem.isEmpty()) {
        if (const Topic_Check_Result check = Check_Topic_Tables(publish, subscribe); !check.ok)
            topic_problem = check.Message(r.s);
    }
    if (!topic_problem.isEmpty()) {
        all_pass = false;
        r.Add(Mark::Warning, Topic::Documents, r.s[1057].arg(Topic_Document_Name, topic_problem));
    }
    if (all_pass)
        r.Add(Mark::Ok, Topic::Documents, r.s[1056]);
}

// How many findings on what the device will do remain in the documents sent; they never stop an
// update, the user decides (the topic editor and kt40518-cli check name them).
void Check_Findings(Preflight_Run& r)
{
    if (!Sends_Configuration(r.in.option))
        return;
    const Finding_Counts counts = Count_Findings(Check_Configuration_Files(
        Path_In(r.in.source_dir, QStringLiteral("ParGen.xml")), Path_In(r.in.source_dir, Topic_Document_Name), r.s));
    if (counts.Total() == 0)
        r.Add(Mark::Ok, Topic::Findings, r.s[1094]);
    else
        r.Add(Mark::Warning, Topic::Findings,
              r.s[1095].arg(QString::number(counts.Total()), QString::number(counts.errors),
                            QString::number(counts.warnings), QString::number(counts.notes)));
}

void Check_Files(Preflight_Run& r)
{
    if (Sends_Firmware(r.in.option)) {
        const QString path = Path_In(r.in.master_dir, Firmware_File_Name);
        const QFileInfo info(path);
        if (!info.exists())
            r.Add(Mark::Error, Topic::Files, r.s[1059].arg(path));
        else if (!info.isFile() || info.size() == 0)
            r.Add(Mark::Error, Topic::Files, r.s[1060].arg(path));
        else
            r.Add(Mark::Ok, Topic::Files, r.s[1058].arg(path));
    }
    if (!Sends_Configuration(r.in.option))
        return;
    const QString bank1_path = Path_In(r.in.source_dir, QStringLiteral("bin/bank1.bin"));
    const QString bank2_path = Path_In(r.in.source_dir, QStringLiteral("bin/bank2.bin"));
    r.bank1 = Read_Regular(bank1_path);
    r.bank2 = Read_Regular(bank2_path);
    bool sound = true;
    if (!r.bank1) {
        sound = false;
        r.Add(Mark::Error, Topic::Files, r.s[1061].arg(bank1_path));
    } else if (!Bank1_Checksum_Ok(*r.bank1)) {
        sound = false;
        r.Add(Mark::Error, Topic::Files, r.s[1062].arg(bank1_path));
    }
    if (!r.bank2) {
        sound = false;
        r.Add(Mark::Error, Topic::Files, r.s[1061].arg(bank2_path));
    } else if (r.bank2->size() < Bank2_Fixed_Part_Size || r.bank2->size() > Bank2_Area_Limit) {
        sound = false;
        r.Add(Mark::Error, Topic::Files, r.s[1063].arg(bank2_path, QString::number(r.bank2->size())));
    }
    if (sound)
        r.Add(Mark::Ok, Topic::Files, r.s[1064]);
    r.images_sound = sound;
}

void Check_Changes(Preflight_Run& r)
{
    if (!Sends_Configuration(r.in.option) || !r.images_sound)
        return;
    if (!r.in.last_sent) {
        r.Add(Mark::Ok, Topic::Changes, r.s[1065]);
        return;
    }
    const History_Entry& last = *r.in.last_sent;
    const QString when = last.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QStringList changes;
    changes += Describe_Changes(Diff_Bank1(Read_Regular(last.Bank1_Path()).value_or(QByteArray()), *r.bank1), r.s);
    changes += Describe_Changes(Diff_Bank2(Read_Regular(last.Bank2_Path()).value_or(QByteArray()), *r.bank2), r.s);
    if (changes.isEmpty()) {
        r.Add(Mark::Ok, Topic::Changes, r.s[1066].arg(when));
        return;
    }
    QStringList shown = changes.mid(0, Changes_Shown);
    if (changes.size() > Changes_Shown)
        shown.append(r.s[1068].arg(changes.size() - Changes_Shown));
    r.Add(Mark::Ok, Topic::Changes, r.s[1067].arg(when, shown.join(QStringLiteral("; "))));
}

void Check_Address(Preflight_Run& r)
{
    if (!Sends_Configuration(r.in.option) || !r.images_sound)
        return;
    const auto target = Parse_Numeric_IPv4(r.in.target_ip);
    if (!target)
        return; // the echo check reports a wrong address
    const QByteArray& bank1 = *r.bank1;
    const std::array<std::uint8_t, 4> ethernet{std::uint8_t(bank1[0x028]), std::uint8_t(bank1[0x029]),
                                               std::uint8_t(bank1[0x02A]), std::uint8_t(bank1[0x02B])};
    // The Wi-Fi address counts where the device has a fixed one.
    std::optional<std::array<std::uint8_t, 4>> wifi;
    const Par_Gen_Read_Result par_gen = Read_Par_Gen(Path_In(r.in.source_dir, QStringLiteral("ParGen.xml")));
    if (par_gen.Exists && par_gen.Error.isEmpty() && WiFi_Address_Block_Checked(par_gen.Values))
        wifi = Parse_Numeric_IPv4(Octets_Text(par_gen.Values.WiFi_IP));
    if (*target == ethernet || (wifi && *target == *wifi)) {
        r.Add(Mark::Ok, Topic::Address, r.s[1077].arg(Address_Text(*target)));
        return;
    }
    if (wifi && *wifi != ethernet)
        r.Add(Mark::Warning, Topic::Address, r.s[1076].arg(Address_Text(ethernet), Address_Text(*wifi)));
    else
        r.Add(Mark::Warning, Topic::Address, r.s[1075].arg(Address_Text(ethernet)));
}

QString Field_Label(const QString& name, const String_Table& s)
{
    static const std::pair<const char*, int> labels[] = {
        {"Server_Address", 1088}, {"Server_Port", 1089},    {"ClientID", 1090},
        {"Eth_IP_Address", 1091}, {"DNet_ID_Device", 1092}, {"DNet_Baudrate", 1093},
    };
    for (const auto& [field, index] : labels) {
        if (name == QLatin1StringView(field))
            return s[index];
    }
    return name;
}

QString Short_Value(const Field_Change& f, const QJsonValue& value)
{
    if (value.isString() && !f.hex) {
        QString text = value.toString();
        if (text.isEmpty())
            return QStringLiteral("\"\"");
        text.replace(u'\r', u' ').replace(u'\n', u' ');
        return text.size() > Value_Width ? text.left(Value_Width - 1) + QChar(0x2026) : text;
    }
    return Diff_Value_Text(value, f.hex);
}

} // namespace

bool Preflight_Report::Blocks() const
{
    return !First_Error().isEmpty();
}

QString Preflight_Report::First_Error() const
{
    for (const Preflight_Line& line : lines) {
        if (line.mark == Mark::Error)
            return line.text;
    }
    return {};
}

Preflight_Report Run_Preflight(const Preflight_Input& input, const String_Table& strings)
{
    Preflight_Run run{input, strings, {}, {}, false, {}};
    // One step per line topic, in the order they are shown.
    const std::function<void(Preflight_Run&)> steps[] = {Check_Document_Rules, Check_Findings, Check_Files,
                                                         Check_Changes, Check_Address};
    for (const auto& step : steps)
        step(run);
    return run.report;
}

QStringList Describe_Changes(const Image_Diff& diff, const String_Table& s)
{
    QStringList out;
    for (const Field_Change& f : diff.fields)
        out.append(s[1069].arg(Field_Label(f.name, s), Short_Value(f, f.before), Short_Value(f, f.after)));
    int added[2] = {0, 0};
    int removed[2] = {0, 0};
    for (const Row_Change& r : diff.rows) {
        const int list = r.list == Row_Change::List::Publish ? 0 : 1;
        if (r.kind == Row_Change::Kind::Added) {
            ++added[list];
            continue;
        }
        if (r.kind == Row_Change::Kind::Removed) {
            ++removed[list];
            continue;
        }
        for (const Field_Change& f : r.fields) {
            out.append(s[1070].arg(s[1071 + list], QString::number(r.row + 1), f.name, Short_Value(f, f.before),
                                   Short_Value(f, f.after)));
        }
    }
    for (int list = 0; list < 2; ++list) {
        if (added[list] > 0)
            out.append(s[1073].arg(QString::number(added[list]), s[1071 + list]));
        if (removed[list] > 0)
            out.append(s[1074].arg(QString::number(removed[list]), s[1071 + list]));
    }
    return out;
}

} // namespace kt
