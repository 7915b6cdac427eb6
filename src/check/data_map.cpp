// SPDX-License-Identifier: MIT
#include "check/data_map.h"

#include <algorithm>

#include "common/int_conversion.h"
#include "topics/topic_document.h"

namespace kt {

// Negative sizes become an empty array. Range_Index gets Topic_Data_Rows + 1 entries, so a row
// number from 1 indexes it directly. The two prefix vectors get Array_Size + 2 entries, so the
// indices start + 1 and End() (at most Array_Size) both fit.
Data_Map::Data_Map(const Topic_Table_Data& table, int size)
    : Table_Kind(table.Kind()), Array_Size(std::max(size, 0)), Range_Index(Topic_Data_Rows + 1, -1),
      Bytes(static_cast<std::size_t>(Array_Size)), Starts_Upto(static_cast<std::size_t>(Array_Size) + 2, 0),
      Ends_Upto(static_cast<std::size_t>(Array_Size) + 2, 0)
{
    // Both tables keep dimension and position in the same columns.
    static_assert(int(Publish_Col::Dimension) == int(Subscribe_Col::Dimension) &&
                  int(Publish_Col::Position) == int(Subscribe_Col::Position));
    // Only the rows Topic_List_Length counts are read; rows after it get no range even when their
    // cells are filled.
    const int rows = Topic_List_Length(table);
    Row_Ranges.reserve(static_cast<std::size_t>(rows));
    for (int row = 1; row <= rows; ++row) {
        // Text that does not convert gives -1, so the row is skipped like a negative position; a
        // dimension of 0 or unreadable is skipped too.
        const int position = Str_To_Int_Def(table.Cell(row, Publish_Col::Position), -1);
        const int dimension = Str_To_Int_Def(table.Cell(row, Publish_Col::Dimension), -1);
        if (position < 0 || position >= Array_Size || dimension < 1)
            continue;
        Data_Map_Range range;
        range.row = row;
        range.start = position;
        range.dimension = dimension;
        // Worked example: position 1438, dimension 4, array 1440 gives length 2, and Past_End() is
        // true.
        range.length = std::min(dimension, Array_Size - position);
        // The index is taken before push_back, so it is the position the range is about to take.
        Range_Index[static_cast<std::size_t>(row)] = static_cast<int>(Row_Ranges.size());
        Row_Ranges.push_back(range);
        // Rows come in increasing order, so the first two owners are the two lowest.
        for (int b = range.start; b < range.End(); ++b) {
            Byte_Use& use = Bytes[static_cast<std::size_t>(b)];
            if (use.count == 0)
                use.first = row;
            else if (use.count == 1)
                use.second = row;
            // count keeps rising past two, while first and second keep only the two lowest rows.
            ++use.count;
        }
        // A start at s is counted at s + 1 and an end at e at e; after the prefix sums,
        // Starts_Upto[i] counts starts below i and Ends_Upto[i] counts ends at or below i.
        ++Starts_Upto[static_cast<std::size_t>(range.start) + 1];
        ++Ends_Upto[static_cast<std::size_t>(range.End())];
    }
    for (std::size_t i = 1; i < Starts_Upto.size(); ++i)
        Starts_Upto[i] += Starts_Upto[i - 1];
    for (std::size_t i = 1; i < Ends_Upto.size(); ++i)
        Ends_Upto[i] += Ends_Upto[i - 1];
}

// Rows outside 1..Topic_Data_Rows would index past Range_Index, so they give nullptr.
const Data_Map_Range* Data_Map::Range_Of(int row) const
{
    if (row < 1 || row > Topic_Data_Rows)
        return nullptr;
    const int index = Range_Index[static_cast<std::size_t>(row)];
    return index < 0 ? nullptr : &Row_Ranges[static_cast<std::size_t>(index)];
}

std::vector<int> Data_Map::Owners(int byte) const
{
    std::vector<int> rows;
    // An unused byte skips the scan; Row_Ranges is in row order, so the result comes lowest first.
    if (byte < 0 || byte >= Array_Size || Owner_Count(byte) == 0)
        return rows;
    for (const Data_Map_Range& r : Row_Ranges) {
        if (r.start <= byte && byte < r.End())
            rows.push_back(r.row);
    }
    return rows;
}

Data_Map::Overlap Data_Map::Overlap_Of(int row) const
{
    Overlap overlap;
    const Data_Map_Range* range = Range_Of(row);
    if (!range)
        return overlap;
    // Ranges overlapping [s, e): those starting before e, less those ending at or before s.
    const auto starts_before = Starts_Upto[static_cast<std::size_t>(range->End())];
    const auto ended_by = Ends_Upto[static_cast<std::size_t>(range->start)];
    overlap.count = starts_before - ended_by - 1;
    // No other range overlaps, so other stays 0.
    if (overlap.count <= 0) {
        overlap.count = 0;
        return overlap;
    }
    int lowest = 0;
    // On a shared byte, every owner below the lowest other row can only be this row. So that
    // lowest other row is always first or second there, and these two fields are enough.
    for (int b = range->start; b < range->End(); ++b) {
        const Byte_Use& use = Bytes[static_cast<std::size_t>(b)];
        const int other = use.first != row ? use.first : use.second;
        if (other != 0 && (lowest == 0 || other < lowest))
            lowest = other;
    }
    overlap.other = lowest;
    return overlap;
}

std::optional<int> Data_Map::Find_Free_Block(int length, int ignore_row) const
{
    if (length < 1 || length > Array_Size)
        return std::nullopt;
    int run = 0;
    for (int b = 0; b < Array_Size; ++b) {
        const Byte_Use& use = Bytes[static_cast<std::size_t>(b)];
        // With ignore_row 0, no byte counts as free through it: rows start at 1, and a used byte's
        // first is never 0.
        const bool free = use.count == 0 || (use.count == 1 && ignore_row != 0 && use.first == ignore_row);
        run = free ? run + 1 : 0;
        // First fit. Worked example: length 3 with bytes 5, 6 and 7 free returns 5 when b reaches
        // 7.
        if (run == length)
            return b - length + 1;
    }
    return std::nullopt;
}

} // namespace kt
