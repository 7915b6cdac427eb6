// SPDX-License-Identifier: MIT
// Differences by field between two images of any bytes: the first input byte chooses the kind
// (even: parameter block, odd: MQTT data area), the rest is split in two at the first "\n@@@@\n"
// (or in the middle). Equal bytes must give an equal result, different bytes a difference.
#include <cstdlib>

#include "compiler/image_diff.h"
#include "fuzz_support.h"
#include "update/update_history.h"

KT_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const kt::Bank_Kind kind = data[0] % 2 == 0 ? kt::Bank_Kind::Bank1 : kt::Bank_Kind::Bank2;
    const QByteArray input = kt::fuzz::Input_Bytes(data + 1, size - 1);
    static const QByteArray separator("\n@@@@\n");
    QByteArray before, after;
    if (const qsizetype at = input.indexOf(separator); at >= 0) {
        before = input.left(at);
        after = input.mid(at + separator.size());
    } else {
        before = input.left(input.size() / 2);
        after = input.mid(input.size() / 2);
    }
    const kt::Image_Diff diff = kt::Diff_Images(kind, before, after);
    if (diff.Equal() != (before == after) || (!diff.Equal() && kt::Diff_Lines(diff).isEmpty()))
        std::abort();
    (void)kt::Diff_Json(diff);
    if (!kt::Diff_Images(kind, before, before).Equal())
        std::abort();
    // The same bytes read as a history entry.
    (void)kt::Parse_History_Entry(input);
    return 0;
}
