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
    QString kind; // "bank1" or "bank2"
    qint64 size = 0;
    QList<Dump_Field> fields;
    QStringList problems; // what does not look like an image this program writes
};

enum class Bank_Kind { Bank1, Bank2 };

// By the file name when it says bank1 or bank2, else by the content: 2048 bytes whose checksum
// holds are a parameter block.
Bank_Kind Guess_Bank_Kind(const QString& file_name, const QByteArray& bytes);

Image_Dump Dump_Bank1(const QByteArray& bytes);

// Decodes an MQTT data area; every pointer, count and text is checked against the image, so any
// bytes can be given.
Image_Dump Dump_Bank2(const QByteArray& bytes);

// One line per field: offset, size, name, value; problems last.
QString Dump_Text(const Image_Dump& dump);

QByteArray Dump_Json(const Image_Dump& dump);

} // namespace kt
