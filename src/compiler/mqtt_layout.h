// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <span>
#include <vector>

#include "compiler/mqtt_area.h"

namespace kt {

// The layout of the MQTT data area, described once: the emit writes the area by it, the dump
// decodes it by it, and both diffs compare by it.
//
// The area is a run of blocks: the fixed part, then the three arrays of the subscribe list, then
// the array of the publish list. A block is its records, one after the other, followed by the
// texts its records lead to, in the order of the records and of their fields. Every address is
// relative to the area base. The fixed part's last byte (MQTT_Empty_Text) is the shared empty
// text that an empty plain text leads to.

// How a field of a record is written.
enum class Area_Kind : quint8 {
    Number,      // unsigned, little-endian
    Signed,      // signed, little-endian
    Id,          // four characters
    Text,        // the address of a zero-terminated text; the shared empty text when it is empty
    String,      // an MQTT string (12 bytes): address, byte count, address again; addresses 0 when empty
    Text_Length, // the byte count of a text (the one its source gives)
    Count,       // the number of rows of the list of its block
    Array,       // the address of the records of its block (the area base when the list is empty)
};

// What a field holds, for how an output shows it.
enum class Field_Kind : quint8 {
    Plain,
    Secret,      // a password, a private key or a key password: hidden unless asked for
    Certificate, // certificate text: a change is shown by fingerprints
};

// The blocks of the area, in the order of the image.
enum class Area_Block : quint8 { Fixed, Topic_Filters, Topic_Filter_QoS, Subscribe_Data, Publish_Data };

// The list a block's rows belong to.
enum class Area_List : quint8 { None, Publish, Subscribe };

// A field's value in the record the compile fills: a number, a text or four characters.
struct Area_Value final {
    quint32 number = 0;
    int width = 0; // of the number's member, in bytes
    const QByteArray* text = nullptr;
    const char* id = nullptr;
};

// Where the emit takes a field's value from: the record and the row of the field's block.
using Area_Source = Area_Value (*)(const TMQTT& mqtt, qsizetype row);

struct Area_Field final {
    const char* name; // within its record; empty for the one field of a record that is the row itself
    qint64 at;        // from the start of the record
    int width;        // bytes
    Area_Kind kind;
    Area_Source source = nullptr;         // none for a Count or an Array
    Field_Kind holds = Field_Kind::Plain; // a secret or a certificate
    Area_Block block = Area_Block::Fixed; // of a Count or an Array: the block it counts or locates
    const char* address_name = nullptr;   // of a Text: the name of its address when not name + "_Add"
};

// How a decoder reads one value of a record: a field of kind Text or String is several.
enum class Area_Read : quint8 { Number, Signed, Hex, Latin1, Text };

struct Area_Item final {
    QString tail;     // the dump's name of it after the record's prefix ("Name[row]")
    QString row_name; // the diff's name of it within its row (in the fixed part: the dump's name)
    qint64 at = 0;    // from the start of the record; of a text, where its address lies
    int width = 4;
    Area_Read read = Area_Read::Number;
    bool first = false;                   // the first value of its field
    bool again = false;                   // a text of an MQTT string, whose address is repeated 8 bytes further
    bool derived = false;                 // only follows from other values: an address, a text length, a row count
    Field_Kind holds = Field_Kind::Plain; // of a text of the fixed part
};

struct Area_Record final {
    Area_Block block = Area_Block::Fixed;
    Area_List list = Area_List::None;
    QString name;         // the array's name in the dump; empty for the fixed part
    QString row_name;     // of a record that is one unnamed field: the diff's name of that field
    int region = 0;       // the place of the block among the blocks of its list
    qint64 size = 0;      // bytes of one record
    qint64 count_at = -1; // in the fixed part: where the row count of the block's list lies
    qint64 array_at = -1; // in the fixed part: where the address of the block's records lies
    std::span<const Area_Field> fields;
    std::vector<Area_Item> items;
    qsizetype (*rows)(const TMQTT& mqtt) = nullptr; // the rows the record holds of its list
};

// The blocks in the order of the image, the fixed part first.
const std::vector<Area_Record>& MQTT_Area_Records();

// The fixed part: its fields, and where the addresses of its secrets lie.
const Area_Record& MQTT_Fixed_Record();
const std::vector<qint64>& MQTT_Secret_Addresses();

// Where each block of an area lies, relative to the area start, and how many rows it has.
struct Area_Plan final {
    qint64 start[5] = {};
    qsizetype rows[5] = {};
    qint64 size = 0;
    bool consistent = true; // every block of a list has as many rows as its list counts
};

Area_Plan Plan_MQTT_Area(const TMQTT& mqtt);

} // namespace kt
