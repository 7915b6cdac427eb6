// SPDX-License-Identifier: MIT
#include "compiler/compile_pipeline.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "common/atomic_save.h"
#include "common/xml_document.h"
#include "compiler/mqtt_area.h"
#include "compiler/parameter_block.h"
#include "text/string_table.h"

namespace kt {

namespace {

Compile_Error Parse_Error(Compile_Document document, const QString& detail)
{
    Compile_Error error;
    error.kind = Compile_Error::Kind::Not_Xml;
    error.document = document;
    error.detail = detail;
    return error;
}

Compile_Error File_Error(const QString& path, const QString& detail)
{
    Compile_Error error;
    error.kind = Compile_Error::Kind::File_Not_Written;
    error.path = path;
    error.detail = detail;
    return error;
}

// A document file: absent gives nullopt; one that exists but cannot be read is an error.
std::optional<QByteArray> Read_Document(const QString& path, Compile_Document document, Compile_Error& error)
{
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    QFile file(path);
    if (info.isDir() || !file.open(QIODevice::ReadOnly)) {
        error.kind = Compile_Error::Kind::Unreadable;
        error.document = document;
        error.detail = info.isDir() ? QStringLiteral("it is a folder") : file.errorString();
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        error.kind = Compile_Error::Kind::Unreadable;
        error.document = document;
        error.detail = file.errorString();
        return std::nullopt;
    }
    return bytes;
}

} // namespace

Build_Outcome Build_Bank_Images(const Compile_Documents& documents)
{
    pugi::xml_document par_gen;
    if (documents.par_gen) {
        const Xml_Load_Result loaded = Load_Xml_Bytes(*documents.par_gen, par_gen);
        if (!loaded.ok) {
            Build_Outcome outcome;
            outcome.error = Parse_Error(Compile_Document::Par_Gen, loaded.error);
            return outcome;
        }
    }
    pugi::xml_document topics;
    if (documents.topics) {
        const Xml_Load_Result loaded = Load_Xml_Bytes(*documents.topics, topics);
        if (!loaded.ok) {
            Build_Outcome outcome;
            outcome.error = Parse_Error(Compile_Document::Topics, loaded.error);
            return outcome;
        }
    }
    return Build_Bank_Images(documents.par_gen ? &par_gen : nullptr, documents.topics ? &topics : nullptr);
}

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
    if (Compile_Error error = Load_Topic_Lists(mqtt, topics)) {
        outcome.error = error;
        return outcome;
    }

    block.Set_MQTT_Area_Address(MQTT_Area_Base);

    if (mqtt.Area_Size > MQTT_Area_Limit) {
        outcome.error.kind = Compile_Error::Kind::Area_Too_Large;
        outcome.error.document = Compile_Document::Topics;
        outcome.error.size = mqtt.Area_Size;
        outcome.error.limit = MQTT_Area_Limit;
        return outcome;
    }
    QByteArray bank2(mqtt.Area_Size, '\0');
    const qint64 written = Emit_MQTT_Area(mqtt, MQTT_Area_Base, 0, bank2, MQTT_Area_Limit);
    Q_ASSERT(written == mqtt.Area_Size);
    bank2.truncate(written);

    QByteArray bank1(Parameter_Block::Size, '\0');
    block.Emit_Parameter_Block(bank1, 0);

    outcome.ok = true;
    outcome.images.bank1 = std::move(bank1);
    outcome.images.bank2 = std::move(bank2);
    return outcome;
}

Compile_Error Write_Bank_Files(const QString& out_dir, const Bank_Images& images, const Commit_File& commit)
{
    if (!QFileInfo(out_dir).isDir() && !QDir().mkpath(out_dir)) {
        Compile_Error error;
        error.kind = Compile_Error::Kind::Folder_Not_Created;
        error.path = out_dir;
        return error;
    }
    const QDir dir(out_dir);
    const QString path1 = dir.filePath(QStringLiteral("bank1.bin"));
    const QString path2 = dir.filePath(QStringLiteral("bank2.bin"));
    const Commit_File do_commit = commit ? commit : [](QSaveFile& file) { return file.commit(); };

    // Both images are written out in full before either replaces its file; an uncommitted
    // QSaveFile removes its temporary file when it goes away.
    QSaveFile file1(path1);
    QSaveFile file2(path2);
    const auto prepare = [](QSaveFile& file, const QByteArray& bytes) -> QString {
        if (!file.open(QIODevice::WriteOnly))
            return file.errorString();
        if (QString error = Write_All(file, bytes); !error.isEmpty())
            return error;
        if (!file.flush())
            return file.errorString();
        return {};
    };
    if (QString error = prepare(file1, images.bank1); !error.isEmpty())
        return File_Error(path1, error);
    if (QString error = prepare(file2, images.bank2); !error.isEmpty())
        return File_Error(path2, error);

    // Keep the old bank1 so that it can be put back if bank2 cannot follow it.
    std::optional<QByteArray> old_bank1;
    if (QFile old(path1); old.open(QIODevice::ReadOnly))
        old_bank1 = old.readAll();

    if (!do_commit(file1))
        return File_Error(path1, file1.errorString());
    if (!do_commit(file2)) {
        const Compile_Error error = File_Error(path2, file2.errorString());
        if (old_bank1)
            Atomic_Save(path1, *old_bank1);
        else
            QFile::remove(path1);
        return error;
    }
    return {};
}

Compile_Outcome Compile_Configuration(const QString& conf_dir, const QString& pargen_file, const QString& topic_file,
                                      const kt::String_Table& strings, const QString& out_dir)
{
    Compile_Outcome outcome;
    const QString par_gen_name = QDir::toNativeSeparators(pargen_file);
    const QString topic_name = QDir::toNativeSeparators(topic_file);
    const auto fail = [&](const Compile_Error& error) {
        outcome.error = Format_Compile_Error(error, strings, par_gen_name, topic_name);
        return outcome;
    };

    Compile_Error read_error;
    Compile_Documents documents;
    documents.par_gen = Read_Document(pargen_file, Compile_Document::Par_Gen, read_error);
    if (read_error)
        return fail(read_error);
    documents.topics = Read_Document(topic_file, Compile_Document::Topics, read_error);
    if (read_error) {
        // A parameter document that is not XML is still the first fault to report.
        const Build_Outcome without_topics = Build_Bank_Images(documents);
        const bool par_gen_broken = !without_topics.ok && without_topics.error.kind == Compile_Error::Kind::Not_Xml;
        return fail(par_gen_broken ? without_topics.error : read_error);
    }

    const Build_Outcome built = Build_Bank_Images(documents);
    if (!built.ok)
        return fail(built.error);

    const QString target = out_dir.isEmpty() ? QDir(conf_dir).filePath(QStringLiteral("bin")) : out_dir;
    if (Compile_Error error = Write_Bank_Files(target, built.images))
        return fail(error);

    outcome.ok = true;
    outcome.bank1_path = QDir(target).filePath(QStringLiteral("bank1.bin"));
    outcome.bank2_path = QDir(target).filePath(QStringLiteral("bank2.bin"));
    return outcome;
}

} // namespace kt
