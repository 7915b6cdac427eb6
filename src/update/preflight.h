// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "compiler/image_diff.h"
#include "update/update_history.h"
#include "update/update_job.h"

namespace kt {

class String_Table;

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
};

struct Preflight_Report final {
    QList<Preflight_Line> lines;
    // Whether a line carries a cross: the update does not start.
    bool Blocks() const;
    // The text of the first cross, empty when there is none.
    QString First_Error() const;
};

// The lines, in order: the documents' validation, the files the option sends, what changes
// against the images last sent, and where the device will answer afterwards. Each check is a
// step of its own, so further lines slot in between.
Preflight_Report Run_Preflight(const Preflight_Input& input, const String_Table& strings);

// The differences of a pair of images as short named changes ("MQTT server port 1883 → 8883",
// "publish row 3 Position 10 → 12", "4 publish rows added"), rows numbered from 1.
QStringList Describe_Changes(const Image_Diff& diff, const String_Table& strings);

} // namespace kt
