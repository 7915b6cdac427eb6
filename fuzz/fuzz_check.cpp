// SPDX-License-Identifier: MIT
// The findings of a configuration: the input is ParGen.xml, the separator "\n@@@@\n", then
// MQTT_Set_Topic.xml (no separator: only the topic document). Every finding must name a row of a
// table, a column of it and a text that fills without failing.
#include "check/configuration_check.h"
#include "fuzz_support.h"
#include "text/string_table.h"

KT_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const kt::String_Table strings;
    const QByteArray input = kt::fuzz::Input_Bytes(data, size);
    static const QByteArray separator("\n@@@@\n");
    kt::Compile_Documents documents;
    if (const qsizetype at = input.indexOf(separator); at >= 0) {
        documents.par_gen = input.left(at);
        documents.topics = input.mid(at + separator.size());
    } else {
        documents.topics = input;
    }
    for (const kt::Finding& f : kt::Check_Documents(documents, strings)) {
        if (f.row < 0 || f.row > kt::Topic_Data_Rows || f.column < 0 || f.column >= kt::Publish_Col::Count)
            __builtin_trap();
        if (f.text == 0 && f.raw_text.isEmpty())
            __builtin_trap();
        (void)kt::Finding_Line(f, strings, QStringLiteral("ParGen.xml"), QStringLiteral("MQTT_Set_Topic.xml"));
    }
    return 0;
}
