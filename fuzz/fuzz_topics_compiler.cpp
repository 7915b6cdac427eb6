// SPDX-License-Identifier: MIT
// MQTT_Set_Topic.xml as the compiler reads it, without a parameter document.
#include "compiler/compile_pipeline.h"
#include "fuzz_support.h"

KT_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kt::Compile_Documents documents;
    documents.topics = kt::fuzz::Input_Bytes(data, size);
    (void)kt::Build_Bank_Images(documents);
    return 0;
}
