// SPDX-License-Identifier: MIT
// The settings file Tessaro.xml.
#include "state/settings_file.h"
#include "fuzz_support.h"

KT_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const kt::Settings_Values values = kt::Parse_Settings(kt::fuzz::Input_Bytes(data, size));
    // What was read is written back and read again to the same flags.
    const kt::Settings_Values again = kt::Parse_Settings(kt::Serialize_Settings(values));
    if (again.enable_internet != values.enable_internet || again.enable_update != values.enable_update ||
        again.enable_jump_field_tables != values.enable_jump_field_tables ||
        again.Double_Click_Auto_Size != values.Double_Click_Auto_Size)
        __builtin_trap();
    return 0;
}
