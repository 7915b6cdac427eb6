// SPDX-License-Identifier: MIT
#include "fleet/variant_writer.h"

#include <QDir>

#include <cerrno>

#include "common/xml_document.h"
#include "compiler/compile_pipeline.h"
#include "sheets/variants.h"
#include "state/workspace.h"
#include "storage/os_error.h"
#include "storage/staged_folder.h"
#include "text/string_table.h"
#include "topics/topic_document.h"

namespace kt::fleet {

namespace {

const QString Par_Gen_Name = QStringLiteral("ParGen.xml");

} // namespace

// The bytes of a worker's document: the template's own when nothing was replaced in it. A carriage
// return in element text is written as a reference, so that it reads back as itself.
QByteArray Document_Bytes(const Worker_Document& document, const QByteArray& template_bytes)
{
    if (document.slots.empty())
        return template_bytes;
    return Serialize_Xml(document.doc, Xml_Carriage_Return::Escaped);
}

// Writes a device's folder inside the staging folder: both documents, and bin/ with the images.
// Errors name the files where they will stand, in the device's folder. The files are flushed once
// for the whole run, at its end.
QString Write_Staged_Variant(const Staging_Area& staging, const QString& shown_folder, const QString& name,
                             const Worker_Document& par_gen, const Worker_Document& topics,
                             const Variant_Template& templ, const Bank_Images& images, const String_Table& strings)
{
    const QDir shown(shown_folder);
    const QString bin = QStringLiteral("bin");
    if (const int error = staging.Make_Folder(name))
        return error == ENAMETOOLONG || error == EINVAL || error == EILSEQ
                   ? strings[Str_Name_Invalid]
                   : strings[78].arg(QDir::toNativeSeparators(shown.path()));
    if (staging.Make_Folder(name + u'/' + bin) != 0)
        return strings[78].arg(QDir::toNativeSeparators(shown.filePath(bin)));
    const auto write = [&](const QString& file, const QByteArray& bytes) -> QString {
        if (const int error = staging.Write_File(name + u'/' + file, bytes.constData(),
                                                 static_cast<std::size_t>(bytes.size()), Staged_Flush::Whole_Run))
            return strings[79].arg(QDir::toNativeSeparators(shown.filePath(file)), Os_Error_Text(error));
        return {};
    };
    if (par_gen.present) {
        if (QString error = write(Par_Gen_Name, Document_Bytes(par_gen, *templ.par_gen)); !error.isEmpty())
            return error;
    }
    if (topics.present) {
        if (QString error = write(Topic_Document_Name, Document_Bytes(topics, *templ.topics)); !error.isEmpty())
            return error;
    }
    if (QString error = write(QStringLiteral("bin/bank1.bin"), images.bank1); !error.isEmpty())
        return error;
    return write(QStringLiteral("bin/bank2.bin"), images.bank2);
}

} // namespace kt::fleet
