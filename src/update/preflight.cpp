// SPDX-License-Identifier: MIT
#include "update/preflight.h"

#include <QDir>
#include <QFileInfo>

#include <functional>
#include <utility>

#include "check/configuration_check.h"
#include "certificates/cert_doctor.h"
#include "certificates/certificate_inventory.h"
#include "check/finding.h"
#include "compiler/configuration.h"
#include "storage/bounded_file.h"
#include "common/escaped_text.h"
#include "params/par_gen_document.h"
#include "params/par_gen_validation.h"
#include "text/string_table.h"
#include "text/text_ids.h"
#include "topics/topic_document.h"
#include "topics/topic_validation.h"
#include "platform/echo_client.h"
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

// An image read through the storage layer; problem holds why it cannot be sent or compared when
// it is absent or refused (a link, a pipe, a folder ...), in the words of that layer.
struct Image_Read final {
    std::optional<QByteArray> bytes;
    QString problem;
};

Image_Read Read_Image(const QString& folder, const QString& path, const String_Table& s)
{
    File_Read read = Read_Bounded_File_Below(folder, path);
    if (read.status == File_Read_Status::Ok)
        return {std::move(read.bytes), {}};
    if (read.status == File_Read_Status::Absent)
        return {std::nullopt, s[text::File_Missing].arg(path)};
    return {std::nullopt, Read_Refusal(path, read.error)};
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

// What the checks share: the input, the table, the images once read and the lines so far.
struct Preflight_Run final {
    const Preflight_Input& in;
    const String_Table& s;
    std::optional<QByteArray> bank1, bank2;
    bool images_sound = false;
    Preflight_Report report;
    // The documents of source_dir, loaded once when the option sends them.
    std::unique_ptr<const Loaded_Configuration> configuration;
    std::optional<Par_Gen_Values> par_gen; // the parameter values, when the document is sound

    void Add(Mark mark, Topic topic, const QString& text) { report.lines.append({mark, topic, text}); }
};

// A document's problem as the editors name it: the file, then why.
QString Document_Problem(const Configuration_Document& document)
{
    const QString problem = document.Problem();
    return problem.isEmpty() ? problem : QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(document.path), problem);
}

void Check_Document_Rules(Preflight_Run& r)
{
    if (!Sends_Configuration(r.in.option))
        return;
    bool all_pass = true;
    const Loaded_Configuration& configuration = *r.configuration;
    QString par_gen_problem = Document_Problem(configuration.Par_Gen());
    // A document the compile cannot read stops the update; a value its editor would refuse is the
    // user's to judge.
    const Mark par_gen_mark = par_gen_problem.isEmpty() ? Mark::Warning : Mark::Error;
    if (par_gen_problem.isEmpty()) {
        // An absent document is checked as a new configuration's.
        const Par_Gen_Values values = configuration.Par_Gen().Present()
                                          ? Par_Gen_From_Root(Document_Root(configuration.Par_Gen().tree))
                                          : Par_Gen_New_Configuration();
        if (configuration.Par_Gen().Present())
            r.par_gen = values;
        if (const std::optional<Validation_Message> m = Controllo_Dati(values))
            par_gen_problem = r.s[m->String_Index] + m->Appended;
    }
    if (!par_gen_problem.isEmpty()) {
        all_pass = false;
        r.Add(par_gen_mark, Topic::Documents,
              r.s[text::Preflight_Document_Invalid].arg(QStringLiteral("ParGen.xml"), par_gen_problem));
    }
    Topic_Table_Data publish(Topic_Table_Kind::Publish);
    Topic_Table_Data subscribe(Topic_Table_Kind::Subscribe);
    QString topic_problem = Document_Problem(configuration.Topics());
    if (topic_problem.isEmpty()) {
        const pugi::xml_document none;
        const Topic_Read_Result topics = Read_Topic_Document(
            configuration.Topics().Present() ? configuration.Topics().tree : none, publish, subscribe);
        topic_problem = topics.error;
    }
    // A topic document that cannot be read stops the update; a row its editor would refuse is
    // judged with the findings.
    const Mark topic_mark = topic_problem.isEmpty() ? Mark::Warning : Mark::Error;
    if (topic_problem.isEmpty()) {
        if (const Topic_Check_Result check = Check_Topic_Tables(publish, subscribe); !check.ok)
            topic_problem = check.Message(r.s);
    }
    if (!topic_problem.isEmpty()) {
        all_pass = false;
        r.Add(topic_mark, Topic::Documents,
              r.s[text::Preflight_Document_Invalid].arg(Topic_Document_Name, topic_problem));
    }
    if (all_pass)
        r.Add(Mark::Ok, Topic::Documents, r.s[text::Preflight_Documents_Valid]);
}

// How many findings on what the device will do remain in the documents sent. An error among them
// (a value the device cannot use, such as port 99999) stops the update as it fails check; warnings
// and notes are the user's to judge (the topic editor and kt40518-cli check name them).
void Check_Findings(Preflight_Run& r)
{
    if (!Sends_Configuration(r.in.option))
        return;
    const Finding_Counts counts = Count_Findings(Check_Configuration(*r.configuration, r.s));
    if (counts.Total() == 0)
        r.Add(Mark::Ok, Topic::Findings, r.s[text::Preflight_No_Findings]);
    else
        r.Add(counts.errors > 0 && !r.in.archived ? Mark::Error : Mark::Warning, Topic::Findings,
              r.s[text::Preflight_Findings_Remain].arg(QString::number(counts.Total()), QString::number(counts.errors),
                                                       QString::number(counts.warnings),
                                                       QString::number(counts.notes)));
}

// A certificate the device will use that expires within the warning period: a warning, with its
// date, so that it is renewed before the device stops connecting (an expired one is an error among
// the findings).
void Check_Certificate_Expiry(Preflight_Run& r)
{
    if (!Sends_Configuration(r.in.option) || !r.par_gen)
        return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const Certificate_Record& record : Configuration_Certificates(*r.par_gen, r.s, now)) {
        if (!record.expired && record.not_after.isValid() && record.not_after < now.addDays(Expiry_Warning_Days))
            r.Add(Mark::Warning, Topic::Findings,
                  r.s[text::Preflight_Certificate_Expiring].arg(record.subject,
                                                                record.not_after.toString(QStringLiteral("yyyy-MM-dd")),
                                                                QString::number(Days_Left(now, record.not_after))));
    }
}

void Check_Files(Preflight_Run& r)
{
    if (Sends_Firmware(r.in.option)) {
        const QString path = Path_In(r.in.master_dir, Firmware_File_Name);
        const QFileInfo info(path);
        if (!info.exists())
            r.Add(Mark::Error, Topic::Files,
                  r.s[text::Preflight_Firmware_Missing_Where].arg(
                      path, Firmware_File_Name, QDir::toNativeSeparators(QDir::cleanPath(r.in.master_dir))));
        else if (!info.isFile() || info.size() == 0)
            r.Add(Mark::Error, Topic::Files, r.s[text::Preflight_Firmware_Empty].arg(path));
        else
            r.Add(Mark::Ok, Topic::Files, r.s[text::Preflight_Firmware_Present].arg(path));
    }
    if (!Sends_Configuration(r.in.option))
        return;
    const QString bank1_path = Path_In(r.in.source_dir, QStringLiteral("bin/bank1.bin"));
    const QString bank2_path = Path_In(r.in.source_dir, QStringLiteral("bin/bank2.bin"));
    bool sound = true;
    // Absent is "missing"; a file the storage layer refuses is named with its reason.
    const auto read = [&](const QString& path) -> std::optional<QByteArray> {
        File_Read file = Read_Bounded_File_Below(r.in.source_dir, path);
        if (file.status == File_Read_Status::Ok)
            return std::move(file.bytes);
        sound = false;
        if (file.status == File_Read_Status::Absent)
            r.Add(Mark::Error, Topic::Files, r.s[text::Preflight_Image_Missing].arg(path));
        else
            r.Add(Mark::Error, Topic::Files, Read_Refusal(path, file.error));
        return std::nullopt;
    };
    r.bank1 = read(bank1_path);
    if (r.bank1 && !Bank1_Checksum_Ok(*r.bank1)) {
        sound = false;
        r.Add(Mark::Error, Topic::Files, r.s[text::Preflight_Bank1_Unsound].arg(bank1_path));
    }
    r.bank2 = read(bank2_path);
    if (r.bank2 && (r.bank2->size() < Bank2_Fixed_Part_Size || r.bank2->size() > Bank2_Area_Limit)) {
        sound = false;
        r.Add(Mark::Error, Topic::Files,
              r.s[text::Preflight_Bank2_Unsound].arg(bank2_path, QString::number(r.bank2->size())));
    }
    if (sound)
        r.Add(Mark::Ok, Topic::Files, r.s[text::Preflight_Images_Sound]);
    r.images_sound = sound;
}

// What the images bank1 and bank2 change against the images of last_sent, as one line.
Preflight_Line Changes_Line(const std::optional<History_Entry>& last_sent, const QByteArray& bank1,
                            const QByteArray& bank2, const String_Table& s, const Fingerprint_Reader& fingerprints)
{
    if (!last_sent)
        return {Mark::Ok, Topic::Changes, s[text::Preflight_First_Update]};
    const QString when = Local_Time_Text(*last_sent);
    const Image_Read last1 = Read_Image(last_sent->folder, last_sent->Bank1_Path(), s);
    const Image_Read last2 = Read_Image(last_sent->folder, last_sent->Bank2_Path(), s);
    if (!last1.bytes || !last2.bytes)
        return {Mark::Warning, Topic::Changes,
                s[text::Preflight_Changes_Unknown].arg(when, !last1.bytes ? last1.problem : last2.problem)};
    QStringList changes;
    changes += Describe_Changes(Diff_Bank1(*last1.bytes, bank1), s, fingerprints);
    changes += Describe_Changes(Diff_Bank2(*last2.bytes, bank2), s, fingerprints);
    if (changes.isEmpty())
        return {Mark::Ok, Topic::Changes, s[text::Preflight_No_Change].arg(when)};
    QStringList shown = changes.mid(0, Changes_Shown);
    if (changes.size() > Changes_Shown)
        shown.append(s[text::Preflight_More_Changes].arg(changes.size() - Changes_Shown));
    return {Mark::Ok, Topic::Changes, s[text::Preflight_Changes].arg(when, shown.join(QStringLiteral("; ")))};
}

void Check_Changes(Preflight_Run& r)
{
    if (!Sends_Configuration(r.in.option) || !r.images_sound)
        return;
    const Preflight_Line line = Changes_Line(r.in.last_sent, *r.bank1, *r.bank2, r.s, r.in.fingerprints);
    r.Add(line.mark, line.topic, line.text);
}

// The address line of a typed address; none when the address is not a numeric one (the echo check
// reports it).
std::optional<Preflight_Line> Address_Line(const Preflight_Addresses& addresses, const QString& target_ip,
                                           const String_Table& s)
{
    const auto target = Parse_Numeric_IPv4(target_ip);
    if (!target)
        return std::nullopt;
    const auto& ethernet = addresses.ethernet;
    const auto& wifi = addresses.wifi;
    if (*target == ethernet || (wifi && *target == *wifi))
        return Preflight_Line{Mark::Ok, Topic::Address, s[text::Preflight_Same_Address].arg(Address_Text(*target))};
    if (wifi && *wifi != ethernet)
        return Preflight_Line{Mark::Warning, Topic::Address,
                              s[text::Preflight_New_Addresses].arg(Address_Text(ethernet), Address_Text(*wifi))};
    return Preflight_Line{Mark::Warning, Topic::Address, s[text::Preflight_New_Address].arg(Address_Text(ethernet))};
}

void Check_Address(Preflight_Run& r)
{
    if (!Sends_Configuration(r.in.option) || !r.images_sound)
        return;
    const QByteArray& bank1 = *r.bank1;
    Preflight_Addresses addresses;
    addresses.ethernet = {std::uint8_t(bank1[0x028]), std::uint8_t(bank1[0x029]), std::uint8_t(bank1[0x02A]),
                          std::uint8_t(bank1[0x02B])};
    // Only the Ethernet address: the Wi-Fi settings never reach the images.
    r.report.addresses = addresses;
    if (const std::optional<Preflight_Line> line = Address_Line(addresses, r.in.target_ip, r.s))
        r.report.lines.append(*line);
}

// A text value for a line of its own: control characters escaped (no value forges a line), long
// texts cut.
QString Short_Value(const Field_Change& f, const QJsonValue& value)
{
    if (value.isString() && !f.hex) {
        const QString text = Escape_Control_Characters(value.toString());
        if (text.isEmpty())
            return QStringLiteral("\"\"");
        return text.size() > Value_Width ? text.left(Value_Width - 1) + QChar(0x2026) : text;
    }
    return Diff_Value_Text(value, f.hex);
}

// A value of a change: a certificate by its fingerprints, anything else as a short text.
QString Change_Value(const Field_Change& f, const QJsonValue& value, const Diff_Output& output)
{
    const QString fingerprint = Fingerprint_Text(f, value, output);
    return fingerprint.isEmpty() ? Short_Value(f, value) : fingerprint;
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

void Preflight_Report::Set_Target(const QString& target_ip, const String_Table& strings)
{
    if (!addresses)
        return;
    // The address line is the last one.
    lines.removeIf([](const Preflight_Line& line) { return line.topic == Topic::Address; });
    if (const std::optional<Preflight_Line> line = Address_Line(*addresses, target_ip, strings))
        lines.append(*line);
}

std::unique_ptr<const Loaded_Configuration> Load_Configuration(const QString& par_gen_file, const QString& topic_file)
{
    return std::make_unique<const Loaded_Configuration>(par_gen_file, topic_file);
}

Preflight_Report Run_Preflight(const Preflight_Input& input, const String_Table& strings,
                               const Configuration_Loader& loader)
{
    Preflight_Run run{input, strings, {}, {}, false, {}, {}, {}};
    if (Sends_Configuration(input.option)) {
        const QString par_gen_file = Path_In(input.source_dir, QStringLiteral("ParGen.xml"));
        const QString topic_file = Path_In(input.source_dir, Topic_Document_Name);
        run.configuration = loader ? loader(par_gen_file, topic_file) : Load_Configuration(par_gen_file, topic_file);
    }
    // One step per line topic, in the order they are shown.
    const std::function<void(Preflight_Run&)> steps[] = {Check_Document_Rules, Check_Findings, Check_Certificate_Expiry,
                                                         Check_Files,          Check_Changes,  Check_Address};
    for (const auto& step : steps)
        step(run);
    return run.report;
}

// The editors' captions, as the diff names fields.
QString Field_Caption(const QString& field, const String_Table& s)
{
    return Diff_Field_Caption(field, &s);
}

QString Row_Field_Caption(Row_Change::List list, const QString& field, const String_Table& s)
{
    return Diff_Row_Field_Caption(list, field, &s);
}

QStringList Describe_Changes(const Image_Diff& diff, const String_Table& s, const Fingerprint_Reader& fingerprints)
{
    const Diff_Output output{Secrets::Hidden, &s, fingerprints};
    QStringList out;
    for (const Field_Change& f : diff.fields) {
        const QString caption = Field_Caption(f.name, s);
        if (Change_Hidden(f, output))
            out.append(s[text::Change_Field_Changed].arg(caption));
        else
            out.append(s[text::Change_Field].arg(caption, Change_Value(f, f.before, output),
                                                 Change_Value(f, f.after, output)));
    }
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
            const QString caption = Row_Field_Caption(r.list, f.name, s);
            if (Change_Hidden(f, output))
                out.append(s[text::Change_Row_Changed].arg(s[text::Change_List_Publish + list],
                                                           QString::number(r.row + 1), caption));
            else
                out.append(s[text::Change_Row_Field].arg(
                    s[text::Change_List_Publish + list], QString::number(r.row + 1), caption,
                    Change_Value(f, f.before, output), Change_Value(f, f.after, output)));
        }
    }
    for (int list = 0; list < 2; ++list) {
        if (added[list] > 0)
            out.append(
                s[text::Change_Rows_Added].arg(QString::number(added[list]), s[text::Change_List_Publish + list]));
        if (removed[list] > 0)
            out.append(
                s[text::Change_Rows_Removed].arg(QString::number(removed[list]), s[text::Change_List_Publish + list]));
    }
    return out;
}

std::optional<Preflight_Line> Changes_Since_Last_Sent(const QString& source_dir,
                                                      const std::optional<History_Entry>& last_sent,
                                                      const String_Table& s, const Fingerprint_Reader& fingerprints)
{
    const Image_Read bank1 = Read_Image(source_dir, Path_In(source_dir, QStringLiteral("bin/bank1.bin")), s);
    const Image_Read bank2 = Read_Image(source_dir, Path_In(source_dir, QStringLiteral("bin/bank2.bin")), s);
    if (!bank1.bytes || !bank2.bytes)
        return std::nullopt;
    return Changes_Line(last_sent, *bank1.bytes, *bank2.bytes, s, fingerprints);
}

std::optional<QString> Send_Again_Question(const History_Entry& entry, const std::optional<History_Entry>& last_sent,
                                           const String_Table& s, const Fingerprint_Reader& fingerprints)
{
    const std::optional<Preflight_Line> changes = Changes_Since_Last_Sent(entry.folder, last_sent, s, fingerprints);
    if (!changes)
        return std::nullopt;
    return s[text::History_Send_Again_Question].arg(Local_Time_Text(entry), changes->text);
}

QString Local_Time_Text(const History_Entry& entry)
{
    return entry.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace kt
