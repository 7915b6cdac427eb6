// SPDX-License-Identifier: MIT
#include "compiler/compile_error.h"

#include <QDir>

#include "storage/bounded_file.h"
#include "text/string_table.h"
#include "text/text_ids.h"

namespace kt {

// The document name is chosen first, then each kind fills its own table text in one arg() call.
// Area_Too_Large and the folder and file kinds ignore that name.
QString Format_Compile_Error(const Compile_Error& error, const String_Table& strings, const QString& par_gen_name,
                             const QString& topic_name)
{
    const QString document = error.document == Compile_Document::Par_Gen ? par_gen_name : topic_name;
    const QString row = QString::number(error.row);
    // One multi-argument arg() call each, so a placeholder inside a value is never expanded again.
    switch (error.kind) {
    case Compile_Error::Kind::None:
        return {};
    case Compile_Error::Kind::Not_Xml:
        return strings[text::Compile_Not_Xml].arg(document, error.detail);
    case Compile_Error::Kind::Unreadable:
        // A file the storage layer refused reads as every refused read does.
        if (!error.path.isEmpty())
            return Read_Refusal(error.path, error.detail);
        return strings[text::Compile_Unreadable].arg(document, error.detail);
    case Compile_Error::Kind::Missing_Attribute:
        return strings[text::Compile_Missing_Attribute].arg(document, error.section, row, error.attribute);
    case Compile_Error::Kind::Not_Integer:
        return strings[text::Compile_Not_Integer].arg(document, error.section, row, error.attribute, error.value);
    case Compile_Error::Kind::Area_Too_Large:
        // The limit appears twice, once in decimal and once in upper-case hex: a limit of 4096
        // gives "4096" and "0x1000".
        return strings[text::Compile_Area_Too_Large].arg(QString::number(error.size), QString::number(error.limit),
                                                         QStringLiteral("0x") +
                                                             QString::number(error.limit, 16).toUpper());
    case Compile_Error::Kind::Folder_Not_Created:
        return strings[text::Folder_Not_Created].arg(QDir::toNativeSeparators(error.path));
    case Compile_Error::Kind::File_Not_Written:
        return Write_Refusal(error.path, error.detail);
    // Folder_Refused gives the same text as File_Not_Written; only the path and detail differ.
    case Compile_Error::Kind::Folder_Refused:
        return Write_Refusal(error.path, error.detail);
    }
    // This is reached only by a kind value outside the enumerators, and it yields an empty
    // message.
    return {};
}

} // namespace kt
