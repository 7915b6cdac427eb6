// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include "compiler/mqtt_layout.h"
#include "compiler/secret_text.h"

namespace kt {

// One decoded field of an image: where it is, how wide, its name and its value (a number, or a
// text for addresses and strings).
struct Dump_Field final {
    qint64 offset = 0;
    qint64 size = 0;
    QString name;
    QJsonValue value;
    bool hex = false; // a device address, shown in hexadecimal
    Field_Kind kind = Field_Kind::Plain;
    bool derived = false; // only follows from other fields (an address, a length, a count, a checksum)
};

struct Image_Dump final {
    QString kind;      // "bank1" or "bank2"
    QString chosen_by; // "option", "name" or "content"; empty when not told
    qint64 size = 0;
    QList<Dump_Field> fields;
    QStringList problems; // what does not look like an image this program writes
};

enum class Bank_Kind { Bank1, Bank2 };

// What decided the kind of an image.
enum class Kind_Reason { Option, Name, Content };

struct Bank_Guess final {
    Bank_Kind kind = Bank_Kind::Bank2;
    Kind_Reason reason = Kind_Reason::Content;
};

// By the file name when it names exactly one of bank1 and bank2 (in any case), else by the
// content: 2048 bytes whose checksum holds are a parameter block, anything else an MQTT data area.
Bank_Guess Guess_Bank_Kind(const QString& file_name, const QByteArray& bytes);

// A text value as the dump and the diff show it: in double quotes, backslashes and quotes escaped,
// line ends and other control characters as \n, \xNN ..., so it always stays on its line.
QString Quoted_Text(QStringView text);

// "option", "name" or "content": the value of Image_Dump::chosen_by.
QString Kind_Reason_Name(Kind_Reason reason);

Image_Dump Dump_Bank1(const QByteArray& bytes);

// Decodes an MQTT data area; every pointer, count and text is checked against the image, so any
// bytes can be given.
Image_Dump Dump_Bank2(const QByteArray& bytes);

// How a dump is written out: secrets hidden unless asked for, in the texts of strings (null: the
// program's own texts).
struct Dump_Output final {
    Secrets secrets = Secrets::Hidden;
    const String_Table* strings = nullptr;
};

// A heading (kind, size and what chose the kind), then one line per field: offset, size, name,
// value; problems last. Texts are quoted with their control characters escaped, so no value can
// forge a line; a hidden secret shows as "(hidden, N characters)".
QString Dump_Text(const Image_Dump& dump, const Dump_Output& output = {});

// The same as JSON; a hidden secret's value is the same text, with "hidden": true beside it.
QByteArray Dump_Json(const Image_Dump& dump, const Dump_Output& output = {});

} // namespace kt
