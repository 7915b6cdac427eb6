// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace kt {

// Makes folder and every missing folder between base and it. base is the caller's own place (the
// program's folder, the user's data or configuration place, a configuration folder): it is taken
// as it is found, and made with its parents when it is missing. Below base nothing is followed:
// an existing part of the chain that is a symbolic link (or a junction) is refused with ELOOP, one
// that is not a folder with ENOTDIR, and nothing is made beyond it. folder must be base or lie
// below it (EINVAL otherwise). 0, or the system error (errno's numbering).
int Make_Folder_Chain(const QString& base, const QString& folder);

// The same for a folder a person named (an output folder on the command line): the nearest folder
// above it that exists is the base, taken as it is found; the folder and the missing ones between
// are made as above, none of them followed (a link in the folder's own place is refused).
int Make_Folder_Chain(const QString& folder);

// Removes a folder the program made and everything in it. A link inside it is removed as a link,
// never followed; a folder that is itself a link is refused with ELOOP and nothing is removed. A
// folder that does not exist counts as removed. 0, or the first system error (errno's numbering).
int Remove_Folder_Tree(const QString& folder);

// Moves the folder from to the new path to, whose parent exists: in one rename on the same volume;
// on another one (EXDEV) its tree is copied into a staging folder beside to, published under to in
// one rename, and only then is from removed, so that to is never seen half made. Never over an
// existing entry (EEXIST) and never a link: from itself being a symbolic link (or a junction) is
// refused with ELOOP, and a copy meets a link inside it with ELOOP before anything is published.
// 0, or the system error (errno's numbering).
int Move_Folder(const QString& from, const QString& to);

// Makes a new folder inside parent, named prefix and a random part, that only this user may enter
// (mode 0700 where modes exist); nothing is ever taken over that was there before. Its path, or
// empty with error set (errno's numbering).
QString Make_Private_Folder(const QString& parent, const QString& prefix, int& error);

} // namespace kt
