// SPDX-License-Identifier: MIT
#include "check/certificate_expiry.h"

#include <QDir>

#include "params/par_gen_document.h"
#include "storage/bounded_file.h"
#include "text/string_table.h"
#include "text/text_ids.h"

namespace kt {

Folder_Certificates Read_Folder_Certificates(const QString& conf_dir, const String_Table& strings, const QDateTime& now)
{
    Folder_Certificates out;
    // The folder's ParGen.xml is read through the bounded reader, which is given conf_dir as the
    // folder the path must lie below.
    const QString path = QDir(conf_dir).filePath(QStringLiteral("ParGen.xml"));
    const File_Read file = Read_Bounded_File_Below(conf_dir, path);
    // A missing ParGen.xml is not an error: has_par_gen stays false, with no records and an empty
    // error.
    if (file.status == File_Read_Status::Absent)
        return out;
    // From here on the file exists, so every later return reports has_par_gen true, even when
    // reading or parsing fails.
    out.has_par_gen = true;
    if (file.status == File_Read_Status::Failed) {
        out.error = Read_Refusal(path, file.error);
        return out;
    }
    const Par_Gen_Read_Result read = Parse_Par_Gen(file.bytes);
    if (!read.Error.isEmpty()) {
        out.error = Read_Refusal(path, read.Error);
        return out;
    }
    out.records = Configuration_Certificates(read.Values, strings, now);
    return out;
}

QString Days_Left_Text(const QDateTime& now, const QDateTime& until, const String_Table& strings)
{
    // Zero or more days counts as still valid. A negative count is shown as its absolute value, so
    // -3 gives the expired text with 3.
    const qint64 days = Days_Left(now, until);
    return days >= 0 ? strings[text::Days_Left].arg(days) : strings[text::Expired_Days_Ago].arg(-days);
}

} // namespace kt
