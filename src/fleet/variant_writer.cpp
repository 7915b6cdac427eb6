// SPDX-License-Identifier: MIT
#include "fleet/variant_writer.h"

#include <QDir>

#include <cerrno>

#include "common/xml_document.h"
#include "compiler/compile_pipeline.h"
#include "fleet/variants.h"
#include "state/workspace.h"
#include "storage/os_error.h"
#include "storage/staged_folder.h"
#include "storage/xml_writer.h"
#include "text/string_table.h"
#include "text/text_ids.h"
#include "topics/topic_document.h"

namespace kt::fleet {

namespace {

const QString Par_Gen_Name = QStringLiteral("ParGen.xml");

} // namespace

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
                   ? strings[text::Conf_Name_Invalid]
                   : strings[text::Folder_Not_Created].arg(QDir::toNativeSeparators(shown.path()));
    if (staging.Make_Folder(name + u'/' + bin) != 0)
        return strings[text::Folder_Not_Created].arg(QDir::toNativeSeparators(shown.filePath(bin)));
    const auto write = [&](const QString& file, const QByteArray& bytes) -> QString {
        if (const int error = staging.Write_File(name + u'/' + file, bytes.constData(),
                                                 static_cast<std::size_t>(bytes.size()), Staged_Flush::Whole_Run))
            return strings[text::File_Not_Written].arg(QDir::toNativeSeparators(shown.filePath(file)),
                                                       Os_Error_Text(error));
        return {};
    };
    // A document is the template's own bytes when nothing was replaced in it; otherwise it is
    // streamed into its file, a carriage return in element text written as a reference so that it
    // reads back as itself.
    const auto write_document = [&](const QString& file, const Worker_Document& document,
                                    const QByteArray& template_bytes) -> QString {
        if (document.slots.empty())
            return write(file, template_bytes);
        Staging_Area::File out(staging, name + u'/' + file, Staged_Flush::Whole_Run);
        Xml_Writer writer([&out](const char* data, std::size_t size) { out.Write(data, size); },
                          Xml_Carriage_Return::Escaped);
        document.doc.save(writer, "", Xml_Save_Flags, pugi::encoding_utf8);
        if (const int error = out.Close())
            return strings[text::File_Not_Written].arg(QDir::toNativeSeparators(shown.filePath(file)),
                                                       Os_Error_Text(error));
        return {};
    };
    if (par_gen.present) {
        if (QString error = write_document(Par_Gen_Name, par_gen, *templ.par_gen); !error.isEmpty())
            return error;
    }
    if (topics.present) {
        if (QString error = write_document(Topic_Document_Name, topics, *templ.topics); !error.isEmpty())
            return error;
    }
    if (QString error = write(QStringLiteral("bin/bank1.bin"), images.bank1); !error.isEmpty())
        return error;
    return write(QStringLiteral("bin/bank2.bin"), images.bank2);
}

} // namespace kt::fleet
