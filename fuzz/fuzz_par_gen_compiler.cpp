// SPDX-License-Identifier: MIT
// ParGen.xml as the compiler reads it, without a topic document.
#include "compiler/compile_pipeline.h"
#include "compiler/parameter_block.h"
#include "fuzz_support.h"

KT_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kt::Compile_Documents documents;
    documents.par_gen = kt::fuzz::Input_Bytes(data, size);
    const kt::Build_Outcome outcome = kt::Build_Bank_Images(documents);
    if (outcome.ok && outcome.images.bank1.size() != kt::Parameter_Block::Size)
        __builtin_trap();
    return 0;
}
