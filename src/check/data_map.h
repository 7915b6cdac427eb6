// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>
#include <vector>

#include "topics/topic_tables.h"

namespace kt {

// Bytes of the converter's internal data array, for publish and for subscribe positions.
inline constexpr int Data_Array_Size = 1440;

// The byte range a stored row uses: rows before the first empty Topic whose Position is a byte of
// the array and whose Dimension is at least 1. Ranges past the end are cut at the end.
struct Data_Map_Range final {
    int row = 0;
    int start = 0;
    int length = 0;                            // bytes inside the array
    int dimension = 0;                         // as typed; more than length when the value runs past the end
    int End() const { return start + length; } // one past the last byte inside the array
    bool Past_End() const { return dimension > length; }
};

// Which rows use which bytes of one data array: the model of the data map and of the overlap
// findings. Per byte it keeps the two lowest row numbers that use it and how many rows do.
class Data_Map final {
  public:
    explicit Data_Map(const Topic_Table_Data& table, int size = Data_Array_Size);

    int Size() const { return Array_Size; }
    Topic_Table_Kind Kind() const { return Table_Kind; }
    const std::vector<Data_Map_Range>& Ranges() const { return Row_Ranges; }
    // The range of a table row, nullptr when the row uses no byte.
    const Data_Map_Range* Range_Of(int row) const;

    // The lowest row using a byte, 0 when the byte is free.
    int Owner(int byte) const { return Bytes[static_cast<std::size_t>(byte)].first; }
    int Second_Owner(int byte) const { return Bytes[static_cast<std::size_t>(byte)].second; }
    int Owner_Count(int byte) const { return Bytes[static_cast<std::size_t>(byte)].count; }
    bool Overlapped(int byte) const { return Owner_Count(byte) > 1; }
    // Every row using a byte, lowest first.
    std::vector<int> Owners(int byte) const;

    // The lowest other row whose range overlaps the row's, 0 when none, and how many rows do.
    struct Overlap final {
        int other = 0;
        int count = 0;
    };
    Overlap Overlap_Of(int row) const;

    // The first position at which length bytes are free, the bytes of ignore_row counting as
    // free (the row that is being moved); nullopt when there is no such block.
    std::optional<int> Find_Free_Block(int length, int ignore_row = 0) const;

  private:
    struct Byte_Use final {
        int first = 0;
        int second = 0;
        int count = 0;
    };

    Topic_Table_Kind Table_Kind;
    int Array_Size;
    std::vector<Data_Map_Range> Row_Ranges; // in row order
    std::vector<int> Range_Index;           // table row -> index into Row_Ranges, -1 for none
    std::vector<Byte_Use> Bytes;
    std::vector<int> Starts_Upto; // prefix counts of range starts: starts at bytes < i
    std::vector<int> Ends_Upto;   // prefix counts of range ends: ends (exclusive) at <= i
};

} // namespace kt
