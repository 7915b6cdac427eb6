// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

namespace kt {

struct Program_State;

// The remembered values of the settings file Tessaro.xml.
struct Settings_Values final {
    QString projectname;
    QString ipaddress;
    QString language;
    bool enable_internet = false;
    bool enable_update = false;
    bool enable_jump_field_tables = false;
    bool Double_Click_Auto_Size = false;
};

// Reads the settings from a document's bytes; every missing value takes its default and a
// document that is not XML gives all the defaults.
Settings_Values Parse_Settings(const QByteArray& bytes);

// The defaults used when there is no settings file.
Settings_Values Default_Settings();

// The exact document written: root Conf_Settings and its four groups, no declaration, no indentation.
QByteArray Serialize_Settings(const Settings_Values& values);

QString Settings_Path(const Program_State& state);

// Reads Exe_Dir/Tessaro.xml into the program state (Conf_Name is only a candidate).
void Load_Setting(Program_State& state);

// Writes the program state to Exe_Dir/Tessaro.xml as one atomic save. Returns the error text, or
// empty on success; a failure never stops the program.
QString Save_Setting(const Program_State& state);

} // namespace kt
