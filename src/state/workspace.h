// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

namespace kt {

struct Program_State;

// String indices of the refusals of a new configuration name.
enum : int {
    Str_Name_Invalid = 105,
    Str_Name_Exists = 106,
    Str_Name_Empty = 107,
};

// A name that would reach outside PROJECTS: a path separator, ".", "..".
bool Is_Unsafe_Configuration_Name(const QString& name);

// Creates a new configuration named exactly as typed and makes it active. Returns 0 on success or
// the string index of the refusal (107 empty, 106 folder exists, 105 creation failed or unsafe).
int Create_Configuration(Program_State& state, const QString& name);

// The configuration folders below Projects_Dir: folders only, hidden ones and links (or
// junctions) left out, sorted without regard to case.
QStringList Load_Existing_Configuration(const QString& projects_dir);

// The position of name in list, compared without regard to case, or -1.
int Search_Open_Conf(const QStringList& list, const QString& name);

// The name to preselect when the open dialog is shown: the active one when listed, else the first;
// the index is -1 when the list is empty.
int Open_Preselection(const QStringList& list, const Program_State& state);

// Makes name the active configuration after the open dialog's OK; none when the name is empty,
// unsafe, its folder is gone or is a link.
void Open_Configuration(Program_State& state, const QString& name);

// At start-up: keeps the remembered configuration when its folder exists, is not a link and its
// name is safe.
void Restore_Configuration(Program_State& state);

} // namespace kt
