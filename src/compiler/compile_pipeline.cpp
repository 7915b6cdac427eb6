// SPDX-License-Identifier: MIT
#include "compiler/compile_pipeline.h"

#include <QDir>

#include <algorithm>

#include "storage/bounded_file.h"
#include "storage/file_pair.h"
#include "common/xml_document.h"
#include "compiler/configuration.h"
#include "compiler/mqtt_area.h"
#include "compiler/parameter_block.h"
#include "text/string_table.h"

namespace kt {

Compile_Error Document_Parse_Error(Compile_Document document, const Xml_Load_Result& loaded)
{
    Compile_Error error;
    // A well-formed document with something before its root, or one in an encoding that is not
    // read, is not "not valid XML": it cannot be read, and the detail says why.
    const bool well_formed =
        loaded.fault == Xml_Load_Fault::Before_Root || loaded.fault == Xml_Load_Fault::Foreign_Encoding;
    // The path stays empty in both cases, so Format_Compile_Error uses the table's Unreadable text
    // and not Read_Refusal.
    error.kind = well_formed ? Compile_Error::Kind::Unreadable : Compile_Error::Kind::Not_Xml;
    error.document = document;
    error.detail = loaded.error;
    return error;
}

namespace {

Compile_Error File_Error(const QString& path, const QString& detail)
{
    Compile_Error error;
    error.kind = Compile_Error::Kind::File_Not_Written;
    error.path = path;
    error.detail = detail;
    return error;
}

} // namespace

// Parses each present document from its bytes. The parameter document is checked first, so when
// both are broken only its error is returned. An absent document becomes nullptr for the tree
// overload.
Build_Outcome Build_Bank_Images(const Compile_Documents& documents)
{
    pugi::xml_document par_gen;
    if (documents.par_gen) {
        const Xml_Load_Result loaded = Load_Xml_Bytes(*documents.par_gen, par_gen);
        if (!loaded.ok) {
            Build_Outcome outcome;
            outcome.error = Document_Parse_Error(Compile_Document::Par_Gen, loaded);
            return outcome;
        }
    }
    pugi::xml_document topics;
    if (documents.topics) {
        const Xml_Load_Result loaded = Load_Xml_Bytes(*documents.topics, topics);
        if (!loaded.ok) {
            Build_Outcome outcome;
            outcome.error = Document_Parse_Error(Compile_Document::Topics, loaded);
            return outcome;
        }
    }
    // Both trees live on this frame and are only borrowed for the length of the call.
    return Build_Bank_Images(documents.par_gen ? &par_gen : nullptr, documents.topics ? &topics : nullptr);
}

// The order matters. The records start fresh, the parameter root feeds both the block and the MQTT
// record, and then the topic lists load. The area address is set and the size is checked before
// any image memory is taken.
Build_Outcome Build_Bank_Images(const pugi::xml_document* par_gen, const pugi::xml_document* topics)
{
    Build_Outcome outcome;
    Parameter_Block block;
    TMQTT mqtt;
    block.Init_Parameter_Block();
    Init_MQTT_Record(mqtt);

    if (par_gen) {
        const pugi::xml_node root = Document_Root(*par_gen);
        block.Load_ParGen_Parameters(root);
        Load_MQTT_Parameters(mqtt, root);
    }
    // A topic refusal returns here, before the size check, so a broken row is reported rather than
    // an oversize area.
    if (Compile_Error error = Load_Topic_Lists(mqtt, topics)) {
        outcome.error = error;
        return outcome;
    }

    block.Set_MQTT_Area_Address(MQTT_Area_Base);

    // This compares the size before allocating bank2, so an oversize area never gets a buffer of
    // its full size.
    if (mqtt.Area_Size > MQTT_Area_Limit) {
        outcome.error.kind = Compile_Error::Kind::Area_Too_Large;
        outcome.error.document = Compile_Document::Topics;
        outcome.error.size = mqtt.Area_Size;
        outcome.error.limit = MQTT_Area_Limit;
        return outcome;
    }
    // The writer fills every byte of the area in order, so the buffer need not be cleared first.
    QByteArray bank2(mqtt.Area_Size, Qt::Uninitialized);
    const qint64 written = Emit_MQTT_Area(mqtt, MQTT_Area_Base, 0, bank2, MQTT_Area_Limit);
    Q_ASSERT(written == mqtt.Area_Size);
    // Where Q_ASSERT is compiled out, a short write trims the image to the bytes written, and a
    // negative count leaves it empty.
    bank2.truncate(std::max<qint64>(written, 0));

    // bank1 is zero-filled at its fixed size, so any byte the block leaves unwritten reads as
    // zero.
    QByteArray bank1(Parameter_Block::Size, '\0');
    block.Emit_Parameter_Block(bank1, 0);

    outcome.ok = true;
    outcome.images.bank1 = std::move(bank1);
    outcome.images.bank2 = std::move(bank2);
    return outcome;
}

namespace {

Compile_Error Folder_Error(Compile_Error::Kind kind, const QString& path, const QString& detail = {})
{
    Compile_Error error;
    error.kind = kind;
    error.path = path;
    error.detail = detail;
    return error;
}

} // namespace

// Each Pair_Write_Error kind maps onto the Compile_Error kind of the same name. File_Not_Written
// breaks out to the shared fallback, which also covers a kind value outside the enumerators.
Compile_Error Write_Bank_Files(const QString& out_dir, const Bank_Images& images, const Pair_Fault& fault)
{
    const Pair_Write_Error written =
        Write_File_Pair(out_dir, {"bank1.bin", &images.bank1}, {"bank2.bin", &images.bank2}, fault);
    switch (written.kind) {
    case Pair_Write_Error::Kind::None:
        return {};
    case Pair_Write_Error::Kind::Folder_Not_Created:
        return Folder_Error(Compile_Error::Kind::Folder_Not_Created, written.path, written.detail);
    case Pair_Write_Error::Kind::Folder_Refused:
        return Folder_Error(Compile_Error::Kind::Folder_Refused, written.path, written.detail);
    case Pair_Write_Error::Kind::File_Not_Written:
        break;
    }
    return File_Error(written.path, written.detail);
}

// A linked folder is refused before either file is read. The file paths are used as given and are
// not joined with conf_dir.
Compile_Outcome Compile_Configuration(const QString& conf_dir, const QString& pargen_file, const QString& topic_file,
                                      const kt::String_Table& strings, const QString& out_dir)
{
    // A configuration folder that is a link could lead anywhere: nothing is read from it or
    // written into it.
    if (QString refused = Linked_Folder_Refusal(conf_dir); !refused.isEmpty()) {
        Compile_Outcome outcome;
        outcome.error = std::move(refused);
        return outcome;
    }
    // Both files are read and parsed here. The images are built later, when First_Error asks for
    // them.
    const Loaded_Configuration configuration(pargen_file, topic_file);
    return Compile_Configuration(configuration, conf_dir, strings, out_dir);
}

Compile_Outcome Compile_Configuration(const Loaded_Configuration& configuration, const QString& conf_dir,
                                      const kt::String_Table& strings, const QString& out_dir)
{
    Compile_Outcome outcome;
    // Every refusal after the link check goes through this, with both documents named by
    // native-separator paths; ok stays false.
    const auto fail = [&](const Compile_Error& error) {
        outcome.error = Format_Compile_Error(error, strings, QDir::toNativeSeparators(configuration.Par_Gen().path),
                                             QDir::toNativeSeparators(configuration.Topics().path));
        return outcome;
    };
    // This check is repeated because this overload can be called directly with a configuration
    // loaded elsewhere.
    if (QString refused = Linked_Folder_Refusal(conf_dir); !refused.isEmpty()) {
        outcome.error = std::move(refused);
        return outcome;
    }

    // The images are built once; the first fault, if any, comes from the same build.
    if (Compile_Error error = configuration.First_Error())
        return fail(error);
    const Bank_Images& images = configuration.Built().images;

    // An empty out_dir writes next to the configuration: conf_dir "C:/cfg" gives "C:/cfg/bin".
    const QString target = out_dir.isEmpty() ? QDir(conf_dir).filePath(QStringLiteral("bin")) : out_dir;
    if (Compile_Error error = Write_Bank_Files(target, images))
        return fail(error);

    outcome.ok = true;
    // These are the same names Write_Bank_Files gives the pair, joined to the folder actually
    // written.
    outcome.bank1_path = QDir(target).filePath(QStringLiteral("bank1.bin"));
    outcome.bank2_path = QDir(target).filePath(QStringLiteral("bank2.bin"));
    return outcome;
}

} // namespace kt
