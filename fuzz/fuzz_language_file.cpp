// SPDX-License-Identifier: MIT
// A language file: decoding its bytes, then applying its lines to the string table.
#include "fuzz_support.h"
#include "languages/language_file.h"

KT_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const kt::String_Table defaults;
    kt::String_Table table = defaults;
    kt::Apply_Language_Text(table, kt::Decode_Language_Bytes(kt::fuzz::Input_Bytes(data, size)));
    return 0;
}
