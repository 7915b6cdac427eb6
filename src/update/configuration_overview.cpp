// SPDX-License-Identifier: MIT
#include "update/configuration_overview.h"

#include <optional>

#include "check/configuration_check.h"
#include "common/escaped_text.h"
#include "common/xml_document.h"
#include "compiler/configuration.h"
#include "params/par_gen_document.h"
#include "state/program_state.h"
#include "storage/bounded_file.h"
#include "update/update_outcome.h"
#include "text/text_ids.h"
#include "update/preflight.h"
#include "update/update_history.h"

namespace kt {

namespace {

Step_State Documents_State(const Finding_Counts& counts, const Program_State& s)
{
    const QString count_text = counts.Text(s.Strings);
    if (counts.errors > 0)
        return {Step_Mark::Failed, s.Str(text::Main_State_Documents_Not_Valid).arg(count_text)};
    return {counts.warnings > 0 ? Step_Mark::Warning : Step_Mark::Done,
            s.Str(text::Main_State_Documents_Valid).arg(count_text)};
}

// Compiled: both images are there and none of them is older than a document that is there (an
// absent document is built from its defaults, so it cannot be newer than the images).
Step_State Images_State(const Program_State& s)
{
    const QString bin = Program_State::Join(s.Conf_Dir, QStringLiteral("bin"));
    const std::optional<QDateTime> bank1 = Regular_File_Time(Program_State::Join(bin, QStringLiteral("bank1.bin")));
    const std::optional<QDateTime> bank2 = Regular_File_Time(Program_State::Join(bin, QStringLiteral("bank2.bin")));
    if (!bank1 || !bank2)
        return {Step_Mark::None, s.Str(text::Main_State_Images_Missing)};
    const QDateTime oldest_image = std::min(*bank1, *bank2);
    for (const QString& document : {s.ParGen_File, s.MQTT_Set_Topic_File}) {
        // The file system keeps times in steps of a few milliseconds: an image written in the same
        // step as the document it was built from is not older than it.
        if (const std::optional<QDateTime> written = Regular_File_Time(document); written && *written > oldest_image)
            return {Step_Mark::Warning, s.Str(text::Main_State_Images_Older)};
    }
    return {Step_Mark::Done, s.Str(text::Main_State_Images_Compiled)};
}

Step_State Last_Update_State(const Program_State& s)
{
    const QList<History_Entry> entries = List_History(s.Conf_Dir);
    if (entries.isEmpty())
        return {Step_Mark::None, s.Str(text::Main_State_No_Update)};
    const History_Entry& last = entries.first();
    return {Update_Mark(last),
            s.Str(text::Main_State_Last_Update).arg(Outcome_Text(last, s.Strings), Local_Time_Text(last))};
}

QString Octets_Text(const Octet_Texts& octets)
{
    return QStringList(octets.begin(), octets.end()).join(u'.');
}

QList<Summary_Line> Summary(const Par_Gen_Values& v, const Program_State& s)
{
    QString broker = v.MQTT_Server_URL.trimmed().isEmpty() ? s.Str(text::Report_Empty) : v.MQTT_Server_URL.trimmed();
    if (!v.MQTT_Server_Port.trimmed().isEmpty())
        broker += u':' + v.MQTT_Server_Port.trimmed();
    if (v.TLS_Enable)
        broker += QStringLiteral(" (TLS)");
    return {{s.Str(text::Report_Broker), broker},
            {s.Str(text::Par_IP_Address), Octets_Text(v.Ethernet_IP)},
            {s.Str(text::Par_DeviceNet_ID), v.DNETS_ID_DEV},
            {s.Str(text::Par_Bytes_In), v.DNETS_NB_IN},
            {s.Str(text::Par_Bytes_Out), v.DNETS_NB_OUT}};
}

} // namespace

Step_Mark Update_Mark(const History_Entry& e)
{
    if (e.interrupted)
        return Step_Mark::Warning; // not known whether the device got the images
    switch (e.result) {
    case History_Entry::Result::Pending:
        return Step_Mark::None;
    case History_Entry::Result::Time_Limit:
        return Step_Mark::Warning;
    case History_Entry::Result::Not_Started:
        return Step_Mark::Failed;
    case History_Entry::Result::Ended:
        break;
    }
    // Ended without an exit code, with one other than 0, or the device did not come back: failed.
    return e.Passed() ? Step_Mark::Done : Step_Mark::Failed;
}

Configuration_Overview Read_Configuration_Overview(const Program_State& s, const QDateTime& now)
{
    Configuration_Overview overview;
    if (!s.Has_Configuration()) {
        overview.configuration = {Step_Mark::None, s.Str(text::Main_No_Configuration).trimmed()};
        return overview;
    }
    overview.configuration = {Step_Mark::Done,
                              s.Str(text::Main_State_Configuration_Open).arg(Escape_Control_Characters(s.Conf_Name))};

    const Loaded_Configuration loaded(s.ParGen_File, s.MQTT_Set_Topic_File);
    overview.counts = Count_Findings(Check_Configuration(loaded, s.Strings, now));
    overview.documents = Documents_State(overview.counts, s);
    if (const pugi::xml_document* tree = loaded.Par_Gen().Tree())
        overview.summary = Summary(Par_Gen_From_Root(Document_Root(*tree)), s);
    overview.images = Images_State(s);
    overview.last_update = Last_Update_State(s);
    return overview;
}

} // namespace kt
