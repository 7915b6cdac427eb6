// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "update/update_history.h"

namespace kt {

// One configuration of a fleet folder (the output of variants, or PROJECTS) as a fleet update
// sees it: where its device answers, how its last update went, whether it changed since.
struct Fleet_Device final {
    enum class Address_Source { Sheet, History, Missing };
    enum class Change {
        First_Update, // never sent: its images are new to the device
        Changed,      // its images differ by field from those of its last update that passed
        Not_Passed,   // its last update failed or was interrupted: the device may hold anything
        Unchanged,
        Unknown, // the images cannot be read or compared (change_note says why)
    };
    QString name;     // the configuration's folder name
    QString conf_dir; // its folder
    QString address;  // numeric IPv4; empty when missing
    Address_Source address_source = Address_Source::Missing;
    std::optional<History_Entry> last; // the newest entry of its history
    // Its newest update of the images is interrupted: not known whether the device got them.
    bool interrupted = false;
    // The SHA-256 of the two images freshly compiled from its documents (bank1 then bank2); empty
    // when the compile refused them (change_note says why).
    QByteArray images_digest;
    // The same digest of the images of its newest update when that update passed; empty otherwise.
    QByteArray passed_digest;
    Change change = Change::Unknown;
    int changes = 0;             // fields and rows that differ, when Changed
    QString change_note;         // why Unknown
    std::optional<bool> answers; // whether it answered an echo just now; none: not asked

    bool Needs_Update() const { return change != Change::Unchanged; }
};

struct Fleet_Plan final {
    QList<Fleet_Device> devices; // by name, as the file system's folder list sorts them
    QStringList problems;        // the sheet's, one line each
};

// The sheet's column with the device's address; its "name" column names the configuration.
inline const QString Fleet_Address_Column = QStringLiteral("address");

// Lists the configurations below folder (each sub-folder holding ParGen.xml; hidden folders are
// left out) with their address, their last update and whether they changed since: the field diff
// of the images compiled afresh in memory from its documents (what an update would send) against
// those of the newest history entry that passed (History_Entry::Passed); a newer entry that failed
// or was interrupted leaves it changed. The address comes from the sheet's "address" column for the
// line whose "name" is the configuration's, else from the newest history entry that names where the
// device answers, else it is missing. The sheet is checked whole first: a configuration named on
// two lines, or an address that cannot be one device's, is a problem naming the file and the line.
// sheet_path empty: no sheet. alive: see Read_History.
Fleet_Plan List_Fleet(const QString& folder, const QString& sheet_path = {}, const Live_Update_Check& alive = {});

// The SHA-256 of the images a configuration's documents compile to now, in memory (bank1 then
// bank2); empty with note set when the compile refuses them.
QByteArray Fresh_Images_Digest(const QString& conf_dir, QString& note);

// Asks every device with an address whether it answers now: the update's echo check, at most
// parallel at a time. answers does one check (the real one by default: echo requests for about
// 5 s through the system's echo client).
using Answer_Check = std::function<bool(const QString& address)>;
void Check_Answers(QList<Fleet_Device>& devices, int parallel = 8, const Answer_Check& answers = {});

// "sheet", "history", "missing"; "first update", "changed (3)", "unchanged", "unknown: why".
QString Address_Source_Name(Fleet_Device::Address_Source source);
QString Change_Text(const Fleet_Device& device);

} // namespace kt
