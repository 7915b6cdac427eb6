// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include "compiler/image_dump.h"

namespace kt {

// One named field whose value differs; a value that is absent on one side is undefined.
struct Field_Change final {
    QString name;
    QJsonValue before;
    QJsonValue after;
    bool hex = false; // a device address, shown in hexadecimal
};

// A publish or subscribe row of an MQTT data area, matched with the other image by its position
// in the list.
struct Row_Change final {
    enum class Kind { Added, Removed, Changed };
    enum class List { Publish, Subscribe };
    Kind kind = Kind::Changed;
    List list = List::Publish;
    int row = 0;                // position in the list, from 0
    QList<Field_Change> fields; // the differing fields; every field of an added or removed row
};

// The differences by field between two images of one kind. Fields that only follow from others
// (pointers into the area, text lengths, row counts, the parameter block's checksum) are left out
// while a field they follow from differs; when nothing else differs but the bytes do, they are
// listed after all, so two images with different bytes never count as equal.
struct Image_Diff final {
    QString kind; // "bank1" or "bank2"
    QList<Field_Change> fields;
    QList<Row_Change> rows;
    QStringList problems; // what one of the images does not decode, prefixed "before: " or "after: "
    bool bytes_equal = true;

    bool Equal() const { return bytes_equal; }
};

Image_Diff Diff_Bank1(const QByteArray& before, const QByteArray& after);
Image_Diff Diff_Bank2(const QByteArray& before, const QByteArray& after);
Image_Diff Diff_Images(Bank_Kind kind, const QByteArray& before, const QByteArray& after);

// A field value as the dump shows it: a number, 0x... for addresses, a quoted text, "-" when absent.
QString Diff_Value_Text(const QJsonValue& value, bool hex);

// One line per difference: "Server_Port: 1883 -> 8883", "publish row 3 Position: 10 -> 12",
// "publish row 5 added", ...; rows are numbered from 1. Nothing when the images are equal.
QStringList Diff_Lines(const Image_Diff& diff);

QJsonObject Diff_Json(const Image_Diff& diff);

} // namespace kt
