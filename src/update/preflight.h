// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "compiler/image_diff.h"
#include "update/update_history.h"
#include "update/update_job.h"

namespace kt {

class Loaded_Configuration;
class String_Table;

// Loads a configuration's two documents; tests count the loads through one of their own.
using Configuration_Loader =
    std::function<std::unique_ptr<const Loaded_Configuration>(const QString& par_gen_file, const QString& topic_file)>;

// The loader of the storage layer: each document read and parsed once.
std::unique_ptr<const Loaded_Configuration> Load_Configuration(const QString& par_gen_file, const QString& topic_file);

// The checks shown in the update dialog before anything is sent, one line each with its mark.
// A cross stops the update before the echo check.
struct Preflight_Line final {
    enum class Mark { Ok, Warning, Error };
    enum class Topic { Documents, Findings, Files, Changes, Address };
    Mark mark = Mark::Ok;
    Topic topic = Topic::Documents;
    QString text;
};

struct Preflight_Input final {
    Update_Option option = Update_Option::Firmware_And_Configuration;
    QString target_ip;  // the address being updated, as typed
    QString master_dir; // holds the firmware
    // The folder whose bin/bank1.bin, bin/bank2.bin, ParGen.xml and MQTT_Set_Topic.xml are sent:
    // the configuration, or an entry of its history when it is sent again.
    QString source_dir;
    // The entry whose images were last sent from this configuration; none before the first update.
    std::optional<History_Entry> last_sent;
    // Certificates in the changes are named by these fingerprints; none: by their text.
    Fingerprint_Reader fingerprints;
    // source_dir is a history entry sent before (Send again): its images are sent as they were
    // archived, so the findings in its documents are told, not held against it.
    bool archived = false;
};

// The addresses the device will answer at after the update, read from the images sent: what the
// address line judges the typed address against.
struct Preflight_Addresses final {
    std::array<std::uint8_t, 4> ethernet{};
    std::optional<std::array<std::uint8_t, 4>> wifi; // where the device has a fixed Wi-Fi address
};

struct Preflight_Report final {
    QList<Preflight_Line> lines;
    // Whether a line carries a cross: the update does not start.
    bool Blocks() const;
    // The text of the first cross, empty when there is none.
    QString First_Error() const;
    // What the address line is judged against; none when the line is not shown (the option sends
    // no configuration, or the images cannot be sent).
    std::optional<Preflight_Addresses> addresses;
    // Judges another typed address: only the address line changes, nothing is read again.
    void Set_Target(const QString& target_ip, const String_Table& strings);
};

// The lines, in order: the documents' validation, the files the option sends, what changes
// against the images last sent, and where the device will answer afterwards. Each check is a
// step of its own, so further lines slot in between.
// The documents of source_dir are loaded once for every line, through loader (none:
// Load_Configuration).
Preflight_Report Run_Preflight(const Preflight_Input& input, const String_Table& strings,
                               const Configuration_Loader& loader = {});

// The differences of a pair of images as short named changes ("Server Port 1883 → 8883",
// "publish row 3 Position 10 → 12", "4 publish rows added"), rows numbered from 1. Each field is
// named by the caption of its control in the editors; a secret only says that it changed, a
// certificate is named by its fingerprints.
QStringList Describe_Changes(const Image_Diff& diff, const String_Table& strings,
                             const Fingerprint_Reader& fingerprints = {});

// The name of a field of the images (a name of the dump) as the editors caption its control:
// "DNet_ID_Device" is "ID Device"; where two fields share a caption, the panel's caption stands
// before it ("NTP (Network Time Protocol) Server URL"). A field without a control keeps its name.
QString Field_Caption(const QString& field, const String_Table& strings);
// The same for a field of a publish or subscribe row ("Position", "Time(ms)").
QString Row_Field_Caption(Row_Change::List list, const QString& field, const String_Table& strings);

// The line of what the images of source_dir change against the images last sent: "First update
// of this configuration", "No change since the update of ..." or "Changes since the update of
// ...: ...". Its mark is a warning when the images last sent cannot be read; nullopt when the
// images of source_dir cannot be read (the pre-flight names why).
std::optional<Preflight_Line> Changes_Since_Last_Sent(const QString& source_dir,
                                                      const std::optional<History_Entry>& last_sent,
                                                      const String_Table& strings,
                                                      const Fingerprint_Reader& fingerprints = {});

// The question "Send again" asks first: the entry's time and what the device gets that differs
// from the images last sent. nullopt when the entry's images cannot be read, so that the pre-flight
// refuses the resend with the reason instead.
std::optional<QString> Send_Again_Question(const History_Entry& entry, const std::optional<History_Entry>& last_sent,
                                           const String_Table& strings, const Fingerprint_Reader& fingerprints = {});

// How an entry's time is shown: local time, "yyyy-MM-dd HH:mm:ss".
QString Local_Time_Text(const History_Entry& entry);

} // namespace kt
