// SPDX-License-Identifier: MIT
// A CSV sheet as the topic import and the fleet variants read it: whatever reads without a fault is
// written in its own layout and reads back to the same records; a table imported without problems
// is exported and imported again to the same sheet.
#include "fuzz_support.h"
#include "sheets/csv.h"
#include "sheets/topic_csv.h"

KT_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = kt::fuzz::Input_Bytes(data, size);
    const kt::Csv_Sheet sheet = kt::Read_Csv(bytes);
    if (sheet.Ok()) {
        QList<QStringList> records;
        for (const kt::Csv_Record& record : sheet.records)
            records.append(record.fields);
        const kt::Csv_Sheet again = kt::Read_Csv(kt::Write_Csv(records, sheet.style));
        if (!again.Ok() || again.records.size() != records.size() || again.style.separator != sheet.style.separator)
            __builtin_trap();
        for (qsizetype i = 0; i < records.size(); ++i) {
            if (again.records[i].fields != records[i])
                __builtin_trap();
        }
    }

    // Publish or subscribe by the input's first byte, so both tables are tried.
    const auto kind = size > 0 && (data[0] & 1) ? kt::Topic_Table_Kind::Subscribe : kt::Topic_Table_Kind::Publish;
    const kt::Topic_Csv_Import imported = kt::Import_Topic_Csv(bytes, kind);
    if (imported.Ok()) {
        const QByteArray exported = kt::Export_Topic_Csv(imported.table, imported.style);
        const kt::Topic_Csv_Import twice = kt::Import_Topic_Csv(exported, kind);
        if (!twice.Ok() || twice.rows != imported.rows || kt::Export_Topic_Csv(twice.table, twice.style) != exported)
            __builtin_trap();
    }
    return 0;
}
