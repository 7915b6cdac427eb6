// SPDX-License-Identifier: MIT
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSaveFile>

#include <gtest/gtest.h>

#include "compiler/compile_pipeline.h"
#include "image_bytes.h"
#include "temp_folder.h"
#include "text/string_table.h"

namespace kt {
namespace {

using test::Temp_Folder;

// Every file below a folder with its content, to see that nothing changed or appeared.
QMap<QString, QByteArray> Snapshot(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        files.insert(QDir(folder).relativeFilePath(path),
                     it.fileInfo().isDir() ? QByteArray("<dir>") : (f.open(QIODevice::ReadOnly) ? f.readAll() : "?"));
    }
    return files;
}

class CompilePipeline : public ::testing::Test {
  protected:
    Compile_Outcome Compile(const QString& out_dir = {})
    {
        return Compile_Configuration(Conf.Path(), Conf.File(QStringLiteral("ParGen.xml")),
                                     Conf.File(QStringLiteral("MQTT_Set_Topic.xml")), Strings, out_dir);
    }
    Bank_Images Expected()
    {
        Compile_Documents documents;
        if (QFile::exists(Conf.File(QStringLiteral("ParGen.xml"))))
            documents.par_gen = Conf.Read(QStringLiteral("ParGen.xml"));
        if (QFile::exists(Conf.File(QStringLiteral("MQTT_Set_Topic.xml"))))
            documents.topics = Conf.Read(QStringLiteral("MQTT_Set_Topic.xml"));
        const Build_Outcome built = Build_Bank_Images(documents);
        EXPECT_TRUE(built.ok);
        return built.images;
    }
    void Write_Old_Images()
    {
        Conf.Write(QStringLiteral("bin/bank1.bin"), "old bank1");
        Conf.Write(QStringLiteral("bin/bank2.bin"), "old bank2");
    }

    Temp_Folder Conf;
    String_Table Strings;
};

TEST_F(CompilePipeline, WritesBothImagesAndRecreatesAMissingBinFolder)
{
    Conf.Write(QStringLiteral("ParGen.xml"), "<Par_Gen><MQTT_Server_URL>abc</MQTT_Server_URL></Par_Gen>");
    Conf.Write(QStringLiteral("MQTT_Set_Topic.xml"),
               R"(<MQTT_Set_Topic><MQTT_Publish><row Topic="t" Retained="N" QoS="1" Mnemonic="m"/></MQTT_Publish>)"
               R"(<MQTT_Subscribe/></MQTT_Set_Topic>)");
    ASSERT_FALSE(QFileInfo::exists(Conf.File(QStringLiteral("bin"))));

    const Compile_Outcome outcome = Compile();
    ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
    EXPECT_TRUE(outcome.error.isEmpty());
    EXPECT_EQ(outcome.bank1_path, Conf.File(QStringLiteral("bin/bank1.bin")));
    EXPECT_EQ(outcome.bank2_path, Conf.File(QStringLiteral("bin/bank2.bin")));
    const Bank_Images expected = Expected();
    EXPECT_EQ(Conf.Read(QStringLiteral("bin/bank1.bin")), expected.bank1);
    EXPECT_EQ(Conf.Read(QStringLiteral("bin/bank2.bin")), expected.bank2);
    EXPECT_EQ(expected.bank2.size(), 239);

    // Again, over the existing files: byte-identical, and no temporary file left behind.
    const auto first = Snapshot(Conf.Path());
    ASSERT_TRUE(Compile().ok);
    EXPECT_EQ(Snapshot(Conf.Path()), first);
    EXPECT_EQ(QDir(Conf.File(QStringLiteral("bin"))).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST_F(CompilePipeline, WithoutDocumentsWritesTheInitialImagesIntoTheGivenFolder)
{
    const QString out = Conf.File(QStringLiteral("elsewhere/deeper"));
    const Compile_Outcome outcome = Compile(out);
    ASSERT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.bank1_path, QDir(out).filePath(QStringLiteral("bank1.bin")));
    const QByteArray bank1 = Conf.Read(QStringLiteral("elsewhere/deeper/bank1.bin"));
    ASSERT_EQ(bank1.size(), 2048);
    EXPECT_EQ(bank1.right(4), test::Hex({"8A0D0000"}));
    EXPECT_EQ(Conf.Read(QStringLiteral("elsewhere/deeper/bank2.bin")).size(), 174);
    EXPECT_FALSE(QFileInfo::exists(Conf.File(QStringLiteral("bin"))));
}

TEST_F(CompilePipeline, RefusedCompileLeavesTheBinFolderAsItWas)
{
    struct Case {
        const char* par_gen; // nullptr: no file
        const char* topics;
        const char* message_start;
    };
    const Case cases[] = {
        {"<Par_Gen>", nullptr, "Error! The document "},
        {nullptr, "<MQTT_Set_Topic><MQTT_Publish><row Topic=\"t\"/></MQTT_Publish></MQTT_Set_Topic>",
         "Error! Document "},
        {"<Par_Gen/>", "<MQTT_Set_Topic><MQTT_Subscribe><row Topic=\"t\" QoS=\"\"/></MQTT_Subscribe></MQTT_Set_Topic>",
         "Error! Document "},
    };
    for (const Case& c : cases) {
        Temp_Folder conf;
        if (c.par_gen)
            conf.Write(QStringLiteral("ParGen.xml"), c.par_gen);
        if (c.topics)
            conf.Write(QStringLiteral("MQTT_Set_Topic.xml"), c.topics);
        conf.Write(QStringLiteral("bin/bank1.bin"), "old bank1");
        conf.Write(QStringLiteral("bin/bank2.bin"), "old bank2");
        const auto before = Snapshot(conf.Path());
        const Compile_Outcome outcome = Compile_Configuration(conf.Path(), conf.File(QStringLiteral("ParGen.xml")),
                                                              conf.File(QStringLiteral("MQTT_Set_Topic.xml")), Strings);
        EXPECT_FALSE(outcome.ok);
        EXPECT_TRUE(outcome.error.startsWith(QString::fromLatin1(c.message_start))) << outcome.error.toStdString();
        const QString document = c.topics ? QStringLiteral("MQTT_Set_Topic.xml") : QStringLiteral("ParGen.xml");
        EXPECT_TRUE(outcome.error.contains(QDir::toNativeSeparators(conf.File(document))))
            << outcome.error.toStdString();
        EXPECT_TRUE(outcome.bank1_path.isEmpty() && outcome.bank2_path.isEmpty());
        EXPECT_EQ(Snapshot(conf.Path()), before);

        // Without a bin folder a refused compile does not make one either.
        QDir(conf.File(QStringLiteral("bin"))).removeRecursively();
        EXPECT_FALSE(Compile_Configuration(conf.Path(), conf.File(QStringLiteral("ParGen.xml")),
                                           conf.File(QStringLiteral("MQTT_Set_Topic.xml")), Strings)
                         .ok);
        EXPECT_FALSE(QFileInfo::exists(conf.File(QStringLiteral("bin"))));
    }
}

TEST_F(CompilePipeline, DocumentThatCannotBeReadIsRefused)
{
    QDir(Conf.Path()).mkpath(QStringLiteral("MQTT_Set_Topic.xml"));
    const Compile_Outcome outcome = Compile();
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.error.startsWith(QStringLiteral("Error! The document ")));
    EXPECT_TRUE(outcome.error.contains(QStringLiteral("cannot be read"))) << outcome.error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Conf.File(QStringLiteral("bin"))));

    // A broken parameter document is still the first fault named.
    Conf.Write(QStringLiteral("ParGen.xml"), "<Par_Gen");
    EXPECT_TRUE(Compile().error.contains(QStringLiteral("is not valid XML")));
}

TEST_F(CompilePipeline, WriteFailureNamesTheFileAndLeavesTheOldImagesWhole)
{
    // A folder in the place of an image makes that image impossible to write, even for root.
    for (const QString& blocked : {QStringLiteral("bank1.bin"), QStringLiteral("bank2.bin")}) {
        Temp_Folder conf;
        const QString bin = conf.File(QStringLiteral("bin"));
        QDir().mkpath(bin + u'/' + blocked);
        const QString other = blocked == u"bank1.bin" ? QStringLiteral("bank2.bin") : QStringLiteral("bank1.bin");
        conf.Write(QStringLiteral("bin/") + other, "old image");
        const auto before = Snapshot(conf.Path());

        const Compile_Outcome outcome = Compile_Configuration(conf.Path(), conf.File(QStringLiteral("ParGen.xml")),
                                                              conf.File(QStringLiteral("MQTT_Set_Topic.xml")), Strings);
        EXPECT_FALSE(outcome.ok);
        EXPECT_TRUE(outcome.error.startsWith(QStringLiteral("Error! The file %1 cannot be written: ")
                                                 .arg(QDir::toNativeSeparators(bin + u'/' + blocked))))
            << outcome.error.toStdString();
        EXPECT_EQ(Snapshot(conf.Path()), before) << blocked.toStdString();
    }
}

TEST_F(CompilePipeline, FolderThatCannotBeCreatedIsNamed)
{
    Conf.Write(QStringLiteral("bin"), "a file where the folder should be");
    const Compile_Outcome outcome = Compile();
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error, QStringLiteral("Error! The folder %1 cannot be created")
                                 .arg(QDir::toNativeSeparators(Conf.File(QStringLiteral("bin")))));
}

TEST_F(CompilePipeline, SecondImageFailingToCommitPutsTheOldFirstImageBack)
{
    const Build_Outcome built = Build_Bank_Images({});
    ASSERT_TRUE(built.ok);
    const QString bin = Conf.File(QStringLiteral("bin"));
    // Commits bank1 as usual, refuses bank2.
    const Commit_File fail_bank2 = [](QSaveFile& file) {
        if (file.fileName().endsWith(u"bank2.bin")) {
            file.cancelWriting();
            return false;
        }
        return file.commit();
    };

    Write_Old_Images();
    const auto before = Snapshot(Conf.Path());
    const Compile_Error error = Write_Bank_Files(bin, built.images, fail_bank2);
    EXPECT_EQ(error.kind, Compile_Error::Kind::File_Not_Written);
    EXPECT_EQ(error.path, bin + QStringLiteral("/bank2.bin"));
    EXPECT_EQ(Snapshot(Conf.Path()), before);

    // Without earlier images nothing is left behind.
    QDir(bin).removeRecursively();
    EXPECT_TRUE(Write_Bank_Files(bin, built.images, fail_bank2));
    EXPECT_TRUE(QDir(bin).isEmpty(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot));
}

} // namespace
} // namespace kt
