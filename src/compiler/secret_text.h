// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringView>

namespace kt {

class String_Table;

// Whether an output shows passwords, private keys and key passwords, or hides them. Every output
// hides them unless the user asks for them by an explicit option.
enum class Secrets { Hidden, Shown };

// "(hidden, 11 characters)": what an output shows in place of a secret. strings null: the
// program's own (English) texts.
QString Hidden_Secret_Text(QStringView secret, const String_Table* strings = nullptr);

// The text of an index from strings, or from the program's own texts when strings is null.
const QString& Secret_Output_Text(int index, const String_Table* strings);

// Whether a text holds a PEM private key: a key pasted into a box meant for something else (a
// certificate, a template) stays as hidden as the client key itself.
bool Holds_Private_Key(QStringView text);

} // namespace kt
