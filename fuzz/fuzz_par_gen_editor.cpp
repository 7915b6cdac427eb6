// SPDX-License-Identifier: MIT
// ParGen.xml as the parameter editor reads it; what it read must survive a write and a read.
#include "fuzz_support.h"
#include "params/par_gen_document.h"

KT_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const kt::Par_Gen_Read_Result read = kt::Parse_Par_Gen(kt::fuzz::Input_Bytes(data, size));
    if (!read.Error.isEmpty())
        return 0;
    const QByteArray written = kt::Serialize_Par_Gen(read.Values);
    const kt::Par_Gen_Read_Result again = kt::Parse_Par_Gen(written);
    if (!again.Error.isEmpty() || !(again.Values == read.Values))
        __builtin_trap();
    // Writing is stable from the first write on.
    if (kt::Serialize_Par_Gen(again.Values) != written)
        __builtin_trap();
    return 0;
}
