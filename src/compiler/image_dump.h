// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

namespace kt {

// One decoded field of an image: where it is, how wide, its name and its value (a number, or a
// text for addresses and strings).
struct Dump_Field final {
    qint64 offset = 0;
    qint64 size = 0;
    QString name;
    QJsonValue value;
    bool hex = false; // a device address, shown in hexadecimal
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

// "option", "name" or "content": the value of Image_Dump::chosen_by.
QString Kind_Reason_Name(Kind_Reason reason);

Image_Dump Dump_Bank1(const QByteArray& bytes);

// Decodes an MQTT data area; every pointer, count and text is checked against the image, so any
// bytes can be given.
Image_Dump Dump_Bank2(const QByteArray& bytes);

// A heading (kind, size and what chose the kind), then one line per field: offset, size, name,
// value; problems last.
QString Dump_Text(const Image_Dump& dump);

QByteArray Dump_Json(const Image_Dump& dump);

} // namespace kt
