// SPDX-License-Identifier: MIT
#pragma once

// What update and fleet-update share: the program's folders, their options, the request of one
// device, the question before sending.

#include <QString>
#include <QStringList>

#include "state/program_folders.h"
#include "update/update_session.h"
#include "platform/programs.h"

namespace kt::cli {

struct Device_Update_Setup final {
    Program_Folders folders;
    Update_Option option = Update_Option::Firmware_And_Configuration;
    bool watch_broker = false;
    qint64 echo_limit_ms = Post_Flight_Echo_Limit_Ms;
    qint64 message_limit_ms = Post_Flight_Message_Limit_Ms;
    bool yes = false;
};

// The configurator's folders: those of the programs beside this one, or of the installed
// configurator when this program lives in the package's private program folder.
Program_Folders Configurator_Folders();

// Takes the option at args[i] when it is one of the shared ones (--option N, --watch-broker,
// --answer-within S, --message-within S, --yes), moving i past its value. Returns Exit_Usage after
// reporting a bad value, 0 when taken, -1 when args[i] is not one of them.
int Take_Update_Option(const QStringList& args, qsizetype& i, Device_Update_Setup& setup);

Update_Request Device_Request(const Device_Update_Setup& setup, const QString& conf_dir, const QString& host,
                              Message_Watch* watch);

// One pre-flight line as the command prints it: "pre-flight: ok|warning|error: text".
QString Preflight_Line_Text(const Preflight_Line& line);

// Asks on the terminal; true only for an answer of y or yes.
bool Ask_On_Terminal(const QString& question);

} // namespace kt::cli
