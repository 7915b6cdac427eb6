// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

namespace kt {

struct Program_State;

// A name the program refuses (Conf_Name_Invalid) wherever it takes one: one that would reach
// outside PROJECTS (a path separator, ".", ".."), one with a control character (a line break, a
// tab) or a line or paragraph separator, and one that begins or ends with a blank.
bool Is_Unsafe_Configuration_Name(const QString& name);

// Creates a new configuration named exactly as typed and makes it active. Returns 0 on success or
// the string index of the refusal: Conf_Name_Empty for a name empty or only blanks,
// Conf_Name_Exists when a folder of that name exists, Conf_Name_Invalid when the folder cannot be
// created (unsafe name, a file of that name, refused by the file system).
int Create_Configuration(Program_State& state, const QString& name);

// The configuration folders below Projects_Dir: folders only, hidden ones, links (or junctions)
// and those whose name Is_Unsafe_Configuration_Name refuses left out, sorted without regard to case.
QStringList Load_Existing_Configuration(const QString& projects_dir);

// How the file system compares configuration names: without regard to case where it ignores case
// (Windows, macOS), exactly elsewhere.
Qt::CaseSensitivity Configuration_Name_Case();

// The position of name in list, compared as the file system compares names, or -1. An exact match
// wins over one that differs only in case.
int Search_Open_Conf(const QStringList& list, const QString& name, Qt::CaseSensitivity cs = Configuration_Name_Case());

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
