// SPDX-License-Identifier: MIT
// The whole compile: the input is ParGen.xml, the separator "\n@@@@\n", then MQTT_Set_Topic.xml
// (no separator: only the parameter document). The images built are dumped, and must dump
// without a problem; the input itself is also dumped as an image, which accepts any bytes, and
// that dump is rendered as text and JSON. The built images' dumps are not rendered: thousands of
// well-formed fields each time would spend the run on formatting what the input's dump already
// covers.
#include "compiler/compile_pipeline.h"
#include "compiler/image_dump.h"
#include "fuzz_support.h"

KT_FUZZ_INITIALIZE

namespace {

void Dump(const kt::Image_Dump& dump)
{
    (void)kt::Dump_Text(dump);
    (void)kt::Dump_Json(dump);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input = kt::fuzz::Input_Bytes(data, size);
    static const QByteArray separator("\n@@@@\n");
    kt::Compile_Documents documents;
    if (const qsizetype at = input.indexOf(separator); at >= 0) {
        documents.par_gen = input.left(at);
        documents.topics = input.mid(at + separator.size());
    } else {
        documents.par_gen = input;
    }
    const kt::Build_Outcome outcome = kt::Build_Bank_Images(documents);
    if (outcome.ok) {
        const kt::Image_Dump bank1 = kt::Dump_Bank1(outcome.images.bank1);
        const kt::Image_Dump bank2 = kt::Dump_Bank2(outcome.images.bank2);
        if (!bank1.problems.isEmpty() || !bank2.problems.isEmpty())
            __builtin_trap();
    }
    Dump(kt::Dump_Bank1(input));
    Dump(kt::Dump_Bank2(input));
    return 0;
}
