// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

#include "compiler/image_dump.h"

namespace kt {

// One named field whose value differs; a value that is absent on one side is undefined.
struct Field_Change final {
    QString name;
    QJsonValue before;
    QJsonValue after;
    bool hex = false;                    // a device address, shown in hexadecimal
    Field_Kind kind = Field_Kind::Plain; // Secret when either side holds a secret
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

// The kind of a change between a field of one kind and a field of another: a secret on either side
// keeps the change hidden; a certificate on either side is compared by fingerprint.
Field_Kind Change_Kind(Field_Kind before, Field_Kind after);

Image_Diff Diff_Bank1(const QByteArray& before, const QByteArray& after);
Image_Diff Diff_Bank2(const QByteArray& before, const QByteArray& after);
Image_Diff Diff_Images(Bank_Kind kind, const QByteArray& before, const QByteArray& after);

// The SHA-256 fingerprints ("AB:CD:...") of the certificates a text holds, in order; empty when it
// holds none. Certificates are read by the TLS library, which the diff itself does not link: the
// caller that has it hands this in.
using Fingerprint_Reader = std::function<QStringList(const QString& pem)>;

// How a diff is written out: secrets hidden unless asked for, certificate changes by fingerprint
// when fingerprints are given, in the texts of strings (null: the program's own texts).
struct Diff_Output final {
    Secrets secrets = Secrets::Hidden;
    const String_Table* strings = nullptr;
    Fingerprint_Reader fingerprints;
};

// Whether a change is shown as "changed" only: a secret, unless secrets are asked for.
bool Change_Hidden(const Field_Change& change, const Diff_Output& output);

// A certificate field's value by its fingerprints ("SHA-256 AB:CD:..."); empty when no fingerprints
// are given or the value holds no certificate.
QString Fingerprint_Text(const Field_Change& change, const QJsonValue& value, const Diff_Output& output);

// A field value as the dump shows it: a number, 0x... for addresses, a quoted text with its control
// characters escaped, "-" when absent.
QString Diff_Value_Text(const QJsonValue& value, bool hex);

// The name of a field of the images (a name of the dump) as the editors caption its control, in
// the texts of strings (null: the program's own texts): "DNet_ID_Device" is "ID Device"; where two
// fields share a caption, the panel's caption stands before it ("NTP (Network Time Protocol)
// Server URL"). A field without a control keeps its name.
QString Diff_Field_Caption(const QString& field, const String_Table* strings = nullptr);
// The same for a field of a publish or subscribe row: the topic editor's column header ("Position",
// "Time(ms)", "Mnemonic").
QString Diff_Row_Field_Caption(Row_Change::List list, const QString& field, const String_Table* strings = nullptr);

// One line per difference, each field named by its caption in the editors: "Server Port: 1883 ->
// 8883", "publish row 3 Position: 10 -> 12", "publish row 5 added: "plant/line/5"" (an added or
// removed row with its topic), "Password: changed", "Server certificate (CA): SHA-256 AB:... ->
// SHA-256 CD:..."; rows are numbered from 1. Nothing when the images are equal.
QStringList Diff_Lines(const Image_Diff& diff, const Diff_Output& output = {});

// The same as JSON: a hidden secret has neither "before" nor "after", but "hidden": true and
// "change": "changed"; a certificate has "before_sha256" and "after_sha256" beside its texts when
// fingerprints are given.
QJsonObject Diff_Json(const Image_Diff& diff, const Diff_Output& output = {});

} // namespace kt
