// SPDX-License-Identifier: MIT
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include "storage/bounded_file.h"
#include "compiler/compile_pipeline.h"
#include "compiler/configuration.h"
#include "image_bytes.h"
#include "temp_folder.h"
#include "test_platform.h"
#include "text/string_table.h"

namespace kt {
namespace {

using test::Temp_Folder;

// Every file below a folder with its content, to see that nothing changed or appeared.
QMap<QString, QByteArray> Snapshot(const QString& folder)
{
    // Keys are paths relative to the folder and values are file bytes, "<dir>" for a folder or "?"
    // for a file that cannot be opened. Comparing two snapshots therefore catches a changed byte
    // as well as any file or folder that appeared or vanished.
    QMap<QString, QByteArray> files;
    // Hidden is included so that dot-named leftovers such as ".bin.pair-…" folders or temporary
    // files beside the images show up in a comparison. Subdirectories makes the walk cover every
    // level.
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

// gtest builds a fresh fixture for each test, so every test gets its own empty Conf folder and its
// own String_Table.
class CompilePipeline : public ::testing::Test {
  protected:
    // An empty out_dir leaves the output folder to Compile_Configuration. The first test shows
    // that this is "bin" below the configuration folder.
    Compile_Outcome Compile(const QString& out_dir = {})
    {
        return Compile_Configuration(Conf.Path(), Conf.File(QStringLiteral("ParGen.xml")),
                                     Conf.File(QStringLiteral("MQTT_Set_Topic.xml")), Strings, out_dir);
    }
    // Builds the reference images in memory from the same documents, without writing anything, so
    // the written files can be compared byte for byte. A document that is absent leaves its member
    // default-constructed, which matches a compile with that document missing.
    Bank_Images Expected()
    {
        Compile_Documents documents;
        if (QFile::exists(Conf.File(QStringLiteral("ParGen.xml"))))
            documents.par_gen = Conf.Read(QStringLiteral("ParGen.xml"));
        if (QFile::exists(Conf.File(QStringLiteral("MQTT_Set_Topic.xml"))))
            documents.topics = Conf.Read(QStringLiteral("MQTT_Set_Topic.xml"));
        const Build_Outcome built = Build_Bank_Images(documents);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // that return void.
        EXPECT_TRUE(built.ok);
        return built.images;
    }
    // Gives bin an earlier pair whose contents differ from any built image, so a test can tell
    // whether the pair was replaced or kept.
    void Write_Old_Images()
    {
        Conf.Write(QStringLiteral("bin/bank1.bin"), "old bank1");
        Conf.Write(QStringLiteral("bin/bank2.bin"), "old bank2");
    }

    Temp_Folder Conf;
    String_Table Strings;
};

// A sound pair of documents is compiled into a configuration that has no bin folder yet. The
// second compile checks that rewriting is idempotent.
TEST_F(CompilePipeline, WritesBothImagesAndRecreatesAMissingBinFolder)
{
    Conf.Write(QStringLiteral("ParGen.xml"), "<Par_Gen><MQTT_Server_URL>abc</MQTT_Server_URL></Par_Gen>");
    Conf.Write(QStringLiteral("MQTT_Set_Topic.xml"),
               R"(<MQTT_Set_Topic><MQTT_Publish><row Topic="t" Retained="N" QoS="1" Mnemonic="m"/></MQTT_Publish>)"
               R"(<MQTT_Subscribe/></MQTT_Set_Topic>)");
    // Precondition: the compile itself has to create bin.
    ASSERT_FALSE(QFileInfo::exists(Conf.File(QStringLiteral("bin"))));

    // No out_dir is passed, so the images must land in Conf/bin, as the expected paths below
    // require.
    const Compile_Outcome outcome = Compile();
    ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
    EXPECT_TRUE(outcome.error.isEmpty());
    EXPECT_EQ(outcome.bank1_path, Conf.File(QStringLiteral("bin/bank1.bin")));
    EXPECT_EQ(outcome.bank2_path, Conf.File(QStringLiteral("bin/bank2.bin")));
    // The files must equal an in-memory build of the same documents, so the write step adds or
    // drops nothing.
    const Bank_Images expected = Expected();
    EXPECT_EQ(Conf.Read(QStringLiteral("bin/bank1.bin")), expected.bank1);
    EXPECT_EQ(Conf.Read(QStringLiteral("bin/bank2.bin")), expected.bank2);
    EXPECT_EQ(expected.bank2.size(), 239);

    // Again, over the existing files: byte-identical, and no temporary file left behind.
    const auto first = Snapshot(Conf.Path());
    // A second compile over the files just written must leave the whole tree identical, bytes and
    // entries alike.
    ASSERT_TRUE(Compile().ok);
    EXPECT_EQ(Snapshot(Conf.Path()), first);
    // Exactly two entries, hidden ones included: no temporary file or leftover remains next to the
    // images.
    EXPECT_EQ(QDir(Conf.File(QStringLiteral("bin"))).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// No documents are written at all, yet the compile succeeds with the initial images. The output
// folder is two levels that do not exist yet.
TEST_F(CompilePipeline, WithoutDocumentsWritesTheInitialImagesIntoTheGivenFolder)
{
    const QString out = Conf.File(QStringLiteral("elsewhere/deeper"));
    const Compile_Outcome outcome = Compile(out);
    ASSERT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.bank1_path, QDir(out).filePath(QStringLiteral("bank1.bin")));
    const QByteArray bank1 = Conf.Read(QStringLiteral("elsewhere/deeper/bank1.bin"));
    // The sizes and trailing bytes checked here are fixed properties of the initial images. They
    // are compared as given, not derived.
    ASSERT_EQ(bank1.size(), 2048);
    EXPECT_EQ(bank1.right(4), test::Hex({"8A0D0000"}));
    EXPECT_EQ(Conf.Read(QStringLiteral("elsewhere/deeper/bank2.bin")).size(), 174);
    // An explicit output folder means nothing is written to the default bin.
    EXPECT_FALSE(QFileInfo::exists(Conf.File(QStringLiteral("bin"))));
}

// Each case has a fault in one document. A refused compile must leave an existing bin untouched
// and must not create one when it is absent.
TEST_F(CompilePipeline, RefusedCompileLeavesTheBinFolderAsItWas)
{
    struct Case {
        const char* par_gen; // nullptr: no file
        const char* topics;
        const char* message_start;
    };
    // The first case leaves ParGen unclosed and has no topic file. The second has a topic row
    // without its other attributes and no ParGen. The third has an empty QoS. The message prefix
    // differs between a document that cannot be read and one that is refused for its content.
    const Case cases[] = {
        {"<Par_Gen>", nullptr, "Error! The document "},
        {nullptr, "<MQTT_Set_Topic><MQTT_Publish><row Topic=\"t\"/></MQTT_Publish></MQTT_Set_Topic>",
         "Error! Document "},
        {"<Par_Gen/>", "<MQTT_Set_Topic><MQTT_Subscribe><row Topic=\"t\" QoS=\"\"/></MQTT_Subscribe></MQTT_Set_Topic>",
         "Error! Document "},
    };
    for (const Case& c : cases) {
        // Each case uses its own folder, so old images and documents never carry over between
        // cases.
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
        // In these cases the topic document is the faulty one whenever it exists, and ParGen only
        // in the first case. The message must name that file in native separators.
        const QString document = c.topics ? QStringLiteral("MQTT_Set_Topic.xml") : QStringLiteral("ParGen.xml");
        EXPECT_TRUE(outcome.error.contains(QDir::toNativeSeparators(conf.File(document))))
            << outcome.error.toStdString();
        // A refused compile reports no output paths.
        EXPECT_TRUE(outcome.bank1_path.isEmpty() && outcome.bank2_path.isEmpty());
        // The old pair and both documents are byte-identical, and no temporary entry appeared.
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
    // A folder that carries the topic file's name makes the read fail. The message states why, in
    // exact words.
    QDir(Conf.Path()).mkpath(QStringLiteral("MQTT_Set_Topic.xml"));
    const Compile_Outcome outcome = Compile();
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error, QStringLiteral("Cannot read %1: it is a folder")
                                 .arg(QDir::toNativeSeparators(Conf.File(QStringLiteral("MQTT_Set_Topic.xml")))));
    // A read failure stops the compile before bin is created.
    EXPECT_FALSE(QFileInfo::exists(Conf.File(QStringLiteral("bin"))));

    // A broken parameter document is still the first fault named.
    Conf.Write(QStringLiteral("ParGen.xml"), "<Par_Gen");
    EXPECT_TRUE(Compile().error.contains(QStringLiteral("is not valid XML")));
}

// A document that begins with something other than its root would compile as a blank device
// (every default, no topics): the compile is refused, names the file and what stands first, and
// writes nothing.
TEST_F(CompilePipeline, DocumentThatDoesNotBeginWithItsRootIsRefused)
{
    // Each prefix is paired with the words the message must use to describe it.
    const struct {
        const char* before;
        const char* words;
    } kinds[] = {
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "an XML declaration"},
        {"<!-- edited by hand -->", "a comment"},
        {"<?editor x?>", "a processing instruction"},
        {"<!DOCTYPE R>", "a document type declaration"},
    };
    const QByteArray par_gen = "<Par_Gen><MQTT_Server_URL>abc</MQTT_Server_URL></Par_Gen>";
    const QByteArray topics = R"(<MQTT_Set_Topic><MQTT_Publish><row Topic="t" Retained="N" QoS="1" Mnemonic="m"/>)"
                              R"(</MQTT_Publish></MQTT_Set_Topic>)";
    for (const auto& kind : kinds) {
        // Each prefix is tried on either document in turn, with the other document left sound, so
        // the error must name the right file and root element.
        for (const bool topic_document : {false, true}) {
            SCOPED_TRACE(testing::Message() << kind.before << (topic_document ? " topics" : " ParGen"));
            Temp_Folder conf;
            const QString name = topic_document ? QStringLiteral("MQTT_Set_Topic.xml") : QStringLiteral("ParGen.xml");
            // A const char* plus a QByteArray yields a QByteArray, so the prefix is simply placed
            // in front of the sound document.
            conf.Write(QStringLiteral("ParGen.xml"), topic_document ? par_gen : kind.before + par_gen);
            conf.Write(QStringLiteral("MQTT_Set_Topic.xml"), topic_document ? kind.before + topics : topics);
            // Only one old image is placed. The snapshot still catches any write into bin.
            conf.Write(QStringLiteral("bin/bank1.bin"), "old bank1");
            const auto before = Snapshot(conf.Path());
            const Compile_Outcome outcome =
                Compile_Configuration(conf.Path(), conf.File(QStringLiteral("ParGen.xml")),
                                      conf.File(QStringLiteral("MQTT_Set_Topic.xml")), Strings);
            EXPECT_FALSE(outcome.ok);
            const QString root = topic_document ? QStringLiteral("MQTT_Set_Topic") : QStringLiteral("Par_Gen");
            EXPECT_EQ(outcome.error,
                      QStringLiteral("Error! The document %1 cannot be read: line 1, column 1: %2 stands before the "
                                     "root element <%3>; only a document that begins with its root element is read "
                                     "(remove what stands before <%3>)")
                          .arg(QDir::toNativeSeparators(conf.File(name)), QString::fromUtf8(kind.words), root));
            EXPECT_EQ(Snapshot(conf.Path()), before);

            // The in-memory build must refuse the same input with the Unreadable kind and the
            // right document, so the check is not only in the file layer.
            Compile_Documents documents;
            documents.par_gen = conf.Read(QStringLiteral("ParGen.xml"));
            documents.topics = conf.Read(QStringLiteral("MQTT_Set_Topic.xml"));
            const Build_Outcome built = Build_Bank_Images(documents);
            EXPECT_FALSE(built.ok);
            EXPECT_EQ(built.error.kind, Compile_Error::Kind::Unreadable);
            EXPECT_EQ(built.error.document, topic_document ? Compile_Document::Topics : Compile_Document::Par_Gen);
        }
    }

    // A document in another encoding is told what is read, in the same words whether or not it
    // has a declaration.
    Conf.Write(QStringLiteral("ParGen.xml"), "<?xml version=\"1.0\" encoding=\"windows-1252\"?><Par_Gen/>");
    EXPECT_EQ(Compile().error, QStringLiteral("Error! The document %1 cannot be read: line 1, column 1: the document "
                                              "declares the encoding windows-1252: only UTF-8 and UTF-16 documents "
                                              "are read (save it as UTF-8, without the XML declaration)")
                                   .arg(QDir::toNativeSeparators(Conf.File(QStringLiteral("ParGen.xml")))));
    // The lone byte \xF6 is not valid UTF-8. "<Par_Gen>" is 9 characters, "<MQTT_Server_URL>" 17
    // more and "K" one more, which puts the bad byte at column 28.
    Conf.Write(QStringLiteral("ParGen.xml"), "<Par_Gen><MQTT_Server_URL>K\xF6ln</MQTT_Server_URL></Par_Gen>");
    EXPECT_TRUE(Compile().error.endsWith(QStringLiteral(
        "cannot be read: line 1, column 28: text that is not valid UTF-8: only UTF-8 and UTF-16 documents are read "
        "(save a document in ISO-8859-1 or windows-1252 as UTF-8)")))
        << Compile().error.toStdString();
    // None of the refused compiles above created bin.
    EXPECT_FALSE(QFileInfo::exists(Conf.File(QStringLiteral("bin"))));
}

// Each image in turn is made unwritable while the other already exists. The failure must name the
// blocked file and leave the existing image as it was.
TEST_F(CompilePipeline, WriteFailureNamesTheFileAndLeavesTheOldImagesWhole)
{
    // A folder in the place of an image makes that image impossible to write, even for root.
    for (const QString& blocked : {QStringLiteral("bank1.bin"), QStringLiteral("bank2.bin")}) {
        Temp_Folder conf;
        const QString bin = conf.File(QStringLiteral("bin"));
        // mkpath creates bin together with a folder in the image's place, so opening that image
        // for writing fails whatever the permissions.
        QDir().mkpath(bin + u'/' + blocked);
        const QString other = blocked == u"bank1.bin" ? QStringLiteral("bank2.bin") : QStringLiteral("bank1.bin");
        conf.Write(QStringLiteral("bin/") + other, "old image");
        const auto before = Snapshot(conf.Path());

        // No documents are present, so the compile reaches the write step with the initial images.
        const Compile_Outcome outcome = Compile_Configuration(conf.Path(), conf.File(QStringLiteral("ParGen.xml")),
                                                              conf.File(QStringLiteral("MQTT_Set_Topic.xml")), Strings);
        EXPECT_FALSE(outcome.ok);
        EXPECT_TRUE(outcome.error.startsWith(
            QStringLiteral("Cannot write %1: ").arg(QDir::toNativeSeparators(bin + u'/' + blocked))))
            << outcome.error.toStdString();
        // The other image keeps its old bytes, and no partial new pair or temporary entry remains.
        EXPECT_EQ(Snapshot(conf.Path()), before) << blocked.toStdString();
    }
}

TEST_F(CompilePipeline, FolderThatCannotBeCreatedIsNamed)
{
    // A regular file named bin makes the output folder impossible to create. The exact message
    // names it.
    Conf.Write(QStringLiteral("bin"), "a file where the folder should be");
    const Compile_Outcome outcome = Compile();
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error, QStringLiteral("Error! The folder %1 cannot be created")
                                 .arg(QDir::toNativeSeparators(Conf.File(QStringLiteral("bin")))));
}

TEST_F(CompilePipeline, FailingStepLeavesTheOldPairAndTheOtherFilesOfBin)
{
    KT_SKIP_WITHOUT_FOLDER_EXCHANGE();
    // Building from empty documents gives the initial images, so this test needs no document
    // files.
    const Build_Outcome built = Build_Bank_Images({});
    ASSERT_TRUE(built.ok);
    const QString bin = Conf.File(QStringLiteral("bin"));
    struct Case {
        const char* failing; // the step that fails
        int error;
        const char* named; // the file or folder the message names, below the configuration
    };
    // EINVAL at the exchange is a file system that cannot exchange folders: the images are then
    // replaced one by one, and that path's second rename fails.
    const Case cases[] = {
        {"bank1.bin", EIO, "bin/bank1.bin"},
        {"bank2.bin", ENOSPC, "bin/bank2.bin"},
        {"exchange", EIO, "bin"},
        {"second rename", EIO, "bin/bank2.bin"},
    };
    for (const Case& c : cases) {
        // Each step fails both over an existing pair and over a bin that holds only unrelated
        // files.
        for (const bool old_pair : {true, false}) {
            QDir(bin).removeRecursively();
            if (old_pair)
                Write_Old_Images();
            // Unrelated files, one of them in a sub-folder, must survive every failure.
            Conf.Write(QStringLiteral("bin/notes.txt"), "kept");
            Conf.Write(QStringLiteral("bin/sub/firmware.hex"), "kept too");
            const auto before = Snapshot(Conf.Path());
            // The fault hook is asked for each named step. It returns the case's errno for the
            // failing step and EINVAL for "exchange" otherwise, which forces the one-by-one path.
            // Any other step gets 0, which lets it go ahead.
            const Pair_Fault fault = [&](const char* step) {
                if (QLatin1String(step) == QLatin1String(c.failing))
                    return c.error;
                return QLatin1String(step) == QLatin1String("exchange") ? EINVAL : 0;
            };
            // Write_Bank_Files is called directly with the hook, bypassing the documents. A
            // Compile_Error converts to true when it holds an error.
            const Compile_Error error = Write_Bank_Files(bin, built.images, fault);
            EXPECT_TRUE(error) << c.failing;
            EXPECT_EQ(error.path, Conf.File(QString::fromLatin1(c.named))) << c.failing;
            // The detail is the system's text for the injected errno, so the injected code is
            // reported as if the system had returned it.
            EXPECT_EQ(error.detail, QString::fromLocal8Bit(std::strerror(c.error))) << c.failing;
            // The old pair (or its absence), the unrelated files and the sub-folder are
            // byte-identical, and no staging folder remains.
            EXPECT_EQ(Snapshot(Conf.Path()), before) << c.failing << " old pair: " << old_pair;
        }
    }

    // Without a bin folder a failure leaves none behind, nor any leftover beside it.
    QDir(bin).removeRecursively();
    const auto before = Snapshot(Conf.Path());
    // With no bin at all, a failure while writing the second image or during the exchange must
    // leave neither bin nor any hidden folder beside it.
    for (const char* failing : {"bank2.bin", "exchange"}) {
        EXPECT_TRUE(
            Write_Bank_Files(bin, built.images, [&](const char* step) { return qstrcmp(step, failing) ? 0 : EIO; }));
        EXPECT_EQ(Snapshot(Conf.Path()), before) << failing;
    }
}

TEST_F(CompilePipeline, NewPairReplacesTheOldOneAndKeepsTheOtherFilesOfBin)
{
    KT_SKIP_WITHOUT_FOLDER_EXCHANGE();
    const Bank_Images images = Expected();
    const QString bin = Conf.File(QStringLiteral("bin"));
    // Exchanged folders, a file system that can only rename one file at a time, and a folder
    // beside which nothing can be made.
    struct Case {
        const char* failing;
        int error;
    };
    // An empty name matches no step, so the first case runs with no fault. EINVAL at "exchange"
    // takes the one-at-a-time path, and EACCES at "fresh folder" covers a folder beside which
    // nothing can be created.
    for (const Case c : {Case{"", 0}, Case{"exchange", EINVAL}, Case{"fresh folder", EACCES}}) {
        QDir(bin).removeRecursively();
        Write_Old_Images();
        Conf.Write(QStringLiteral("bin/notes.txt"), "kept");
        Conf.Write(QStringLiteral("bin/.hidden"), "kept hidden");
        Conf.Write(QStringLiteral("bin/sub/firmware.hex"), "kept too");
        // Links (where the system makes them) are kept as links; a folder elsewhere is never entered.
        const bool links = test::Links_Unavailable().isEmpty();
        if (links)
            test::Place_Link(QStringLiteral("notes.txt"), Conf.File(QStringLiteral("bin/notes.lnk")));
        Temp_Folder elsewhere;
        elsewhere.Write(QStringLiteral("keep.txt"), "elsewhere");
        if (links)
            test::Place_Link(elsewhere.Path(), Conf.File(QStringLiteral("bin/elsewhere")));
        // bin gets owner-only permissions, so the check at the end shows whether the replaced
        // folder kept them.
        QFile(bin).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The expected tree is the current one with only the two image entries changed. The hidden
        // file, the sub-folder and the links must stay where they are.
        auto expected = Snapshot(Conf.Path());
        expected[QStringLiteral("bin/bank1.bin")] = images.bank1;
        expected[QStringLiteral("bin/bank2.bin")] = images.bank2;

        const Compile_Error error =
            Write_Bank_Files(bin, images, [&](const char* step) { return qstrcmp(step, c.failing) ? 0 : c.error; });
        EXPECT_FALSE(error) << error.detail.toStdString();
        EXPECT_EQ(Snapshot(Conf.Path()), expected) << c.failing;
        if (links) {
            EXPECT_EQ(QFile::symLinkTarget(Conf.File(QStringLiteral("bin/notes.lnk"))),
                      Conf.File(QStringLiteral("bin/notes.txt")));
            EXPECT_TRUE(QFileInfo(Conf.File(QStringLiteral("bin/elsewhere"))).isSymLink());
        }
        // The folder reached through the link keeps its content, so the write never entered it.
        EXPECT_EQ(elsewhere.Read(QStringLiteral("keep.txt")), "elsewhere");
        // The folder keeps its permissions: owner only.
        const QFileDevice::Permissions others =
            QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
        // No read or execute bit for group or others appears on bin after the write.
        EXPECT_EQ(QFile(bin).permissions() & others, QFileDevice::Permissions());
    }
}

TEST_F(CompilePipeline, LeftoverOfAKilledWriteIsClearedAndItsFoldersReturn)
{
    KT_SKIP_WITHOUT_FOLDER_EXCHANGE();
    const Bank_Images images = Expected();
    Write_Old_Images();
    // A write killed after the exchange: the old folder, still holding a sub-folder of bin.
    Conf.Write(QStringLiteral(".bin.pair-0badf00d/bank1.bin"), "older bank1");
    Conf.Write(QStringLiteral(".bin.pair-0badf00d/bank2.bin"), "older bank2");
    Conf.Write(QStringLiteral(".bin.pair-0badf00d/sub/firmware.hex"), "moved back");
    // One killed before it: the fresh pair only.
    Conf.Write(QStringLiteral(".bin.pair-12345678/bank1.bin"), "unused bank1");

    // A default Compile_Error is false, so EXPECT_FALSE means the write succeeded.
    EXPECT_FALSE(Write_Bank_Files(Conf.File(QStringLiteral("bin")), images));
    // Both leftovers are gone, the sub-folder is back in bin, and the new pair replaced both the
    // old pair and the older one.
    const QMap<QString, QByteArray> expected{
        {QStringLiteral("bin"), "<dir>"},
        {QStringLiteral("bin/bank1.bin"), images.bank1},
        {QStringLiteral("bin/bank2.bin"), images.bank2},
        {QStringLiteral("bin/sub"), "<dir>"},
        {QStringLiteral("bin/sub/firmware.hex"), "moved back"},
    };
    EXPECT_EQ(Snapshot(Conf.Path()), expected);

    // Only the leftovers of the folder written are its own: a name whose characters would be
    // wildcards matches no other folder's.
    Conf.Write(QStringLiteral(".bin.pair-abcdef01/keep.txt"), "another folder's");
    // The leftover of a folder named "b?n" would be ".b?n.pair-…". If the "?" worked as a wildcard
    // it would match ".bin.pair-abcdef01", so that folder must survive and nothing of it may move
    // into b?n.
    EXPECT_FALSE(Write_Bank_Files(Conf.File(QStringLiteral("b?n")), images));
    EXPECT_EQ(Conf.Read(QStringLiteral(".bin.pair-abcdef01/keep.txt")), "another folder's");
    EXPECT_FALSE(QFileInfo::exists(Conf.File(QStringLiteral("b?n/keep.txt"))));
}

// A reader of bin completes what a write killed after the exchange left: the sub-folders still in
// the old folder return before anything is read, and a leftover from before the exchange (the
// fresh pair that was never published) goes without touching the pair in bin.
TEST_F(CompilePipeline, ReaderOfBinCompletesAKilledExchange)
{
    KT_SKIP_WITHOUT_FOLDER_EXCHANGE();
    const Bank_Images images = Expected();
    // A real pair is written first, so bin holds the new images when the leftovers are added.
    ASSERT_FALSE(Write_Bank_Files(Conf.File(QStringLiteral("bin")), images));
    Conf.Write(QStringLiteral(".bin.pair-0badf00d/bank1.bin"), "older bank1");
    Conf.Write(QStringLiteral(".bin.pair-0badf00d/bank2.bin"), "older bank2");
    Conf.Write(QStringLiteral(".bin.pair-0badf00d/sub/firmware.hex"), "moved back");
    // A file inside the leftover is not brought back, unlike a sub-folder. It is absent from the
    // expected tree.
    Conf.Write(QStringLiteral(".bin.pair-0badf00d/notes.txt"), "a file: carried before the exchange");
    Conf.Write(QStringLiteral(".bin.pair-12345678/bank1.bin"), "never published");

    // Reading one image through Read_Bounded_File is what completes the interrupted exchange. The
    // read still returns the pair already in bin.
    const File_Read read = Read_Bounded_File(Conf.File(QStringLiteral("bin/bank2.bin")));
    ASSERT_EQ(read.status, File_Read_Status::Ok) << read.error.toStdString();
    EXPECT_EQ(read.bytes, images.bank2);
    const QMap<QString, QByteArray> expected{
        {QStringLiteral("bin"), "<dir>"},
        {QStringLiteral("bin/bank1.bin"), images.bank1},
        {QStringLiteral("bin/bank2.bin"), images.bank2},
        {QStringLiteral("bin/sub"), "<dir>"},
        {QStringLiteral("bin/sub/firmware.hex"), "moved back"},
    };
    // The sub-folder returned, both leftovers are gone, and the published pair is unchanged.
    EXPECT_EQ(Snapshot(Conf.Path()), expected);
}

// Links planted in and around a configuration: nothing is read through them, nothing written
// through them, and the message names the link.
TEST_F(CompilePipeline, LinksInAndAroundTheConfigurationAreRefused)
{
    // Each case turns one path into a link pointing outside the configuration, either at an image,
    // at bin, at a document or at the configuration folder itself.
    KT_SKIP_WITHOUT_LINKS();
    struct Case {
        const char* link;   // below the configuration ("" for the configuration folder itself)
        const char* target; // below the outside folder; nullptr: dangling
        const char* message_start;
    };
    const Case cases[] = {
        {"bin/bank1.bin", "outside.bin", "Cannot write "},
        {"bin/bank2.bin", "outside.bin", "Cannot write "},
        {"bin", "folder", "Cannot write "},
        {"ParGen.xml", "outside.xml", "Cannot read "},
        {"MQTT_Set_Topic.xml", "outside.xml", "Cannot read "},
        {"ParGen.xml", nullptr, "Cannot read "},
        {"", "configuration", "Cannot read "},
    };
    for (const Case& c : cases) {
        Temp_Folder outside;
        outside.Write(QStringLiteral("outside.bin"), "outside image");
        outside.Write(QStringLiteral("outside.xml"), "<Par_Gen><MQTT_Server_URL>outside</MQTT_Server_URL></Par_Gen>");
        outside.Write(QStringLiteral("folder/bank1.bin"), "outside bank1");
        outside.Write(QStringLiteral("configuration/bin/bank1.bin"), "outside bank1");
        Temp_Folder holder;
        const QString conf = holder.File(QStringLiteral("conf"));
        // An empty link name makes the configuration folder itself the link.
        const QString link = c.link[0] ? QDir(conf).filePath(QString::fromLatin1(c.link)) : conf;
        // An old pair is created first. Then whatever stands at the link's path is removed:
        // QFile::remove handles a file, and removeRecursively handles the bin folder.
        if (c.link[0]) {
            holder.Write(QStringLiteral("conf/bin/bank1.bin"), "old bank1");
            holder.Write(QStringLiteral("conf/bin/bank2.bin"), "old bank2");
            QFile::remove(link);
            if (QFileInfo(link).isDir())
                QDir(link).removeRecursively();
        }
        // A null target points the link at a name that is never created, which leaves it dangling.
        const QString target =
            c.target ? outside.File(QString::fromLatin1(c.target)) : outside.File(QStringLiteral("gone"));
        ASSERT_TRUE(test::Place_Link(target, link)) << c.link;
        const auto outside_before = Snapshot(outside.Path());
        const auto holder_before = Snapshot(holder.Path());

        // In the cases without a document link, no documents exist, so the compile gets as far as
        // writing and meets the link there.
        const Compile_Outcome outcome =
            Compile_Configuration(conf, QDir(conf).filePath(QStringLiteral("ParGen.xml")),
                                  QDir(conf).filePath(QStringLiteral("MQTT_Set_Topic.xml")), Strings);
        EXPECT_FALSE(outcome.ok) << c.link;
        EXPECT_TRUE(outcome.error.startsWith(QString::fromLatin1(c.message_start))) << outcome.error.toStdString();
        // The message names the link's own path, not where it points.
        EXPECT_TRUE(outcome.error.contains(QDir::toNativeSeparators(link))) << outcome.error.toStdString();
        EXPECT_TRUE(outcome.error.contains(QStringLiteral("symbolic link"))) << outcome.error.toStdString();
        // Neither the outside folder nor the configuration changed, so nothing was read or written
        // through the link.
        EXPECT_EQ(Snapshot(outside.Path()), outside_before) << c.link;
        EXPECT_EQ(Snapshot(holder.Path()), holder_before) << c.link;
    }
}

// A pipe, a device or a file beyond the limit is refused at once, named with the reason.
TEST_F(CompilePipeline, DocumentThatIsNotARegularFileOrTooLargeIsRefusedWithoutWaiting)
{
    const QString par_gen = Conf.File(QStringLiteral("ParGen.xml"));
    Compile_Outcome outcome;
    // Place_Fifo succeeds only where the system makes FIFOs. Otherwise this part is skipped.
    if (test::Place_Fifo(par_gen)) {
        outcome = Compile();
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(
            outcome.error,
            QStringLiteral("Cannot read %1: it is not a regular file (a pipe, a device or a socket)").arg(par_gen));
        // The pipe is removed so that the size check below is the only fault left.
        QFile::remove(par_gen);
    }

    // A sparse file one byte beyond the limit: its bytes are never read.
    QFile big(Conf.File(QStringLiteral("MQTT_Set_Topic.xml")));
    // Resizing an empty file extends it without writing data, which gives a file one byte over
    // Max_Input_File_Size.
    ASSERT_TRUE(big.open(QIODevice::WriteOnly) && big.resize(Max_Input_File_Size + 1));
    big.close();
    outcome = Compile();
    EXPECT_FALSE(outcome.ok);
    // 67108865 is Max_Input_File_Size plus one, so the limit in the message is 67108864.
    EXPECT_TRUE(
        outcome.error.contains(QStringLiteral("it holds 67108865 bytes, more than the limit of 67108864 bytes")))
        << outcome.error.toStdString();
    EXPECT_TRUE(outcome.error.contains(QDir::toNativeSeparators(big.fileName()))) << outcome.error.toStdString();
    // The size refusal also comes before bin is created.
    EXPECT_FALSE(QFileInfo::exists(Conf.File(QStringLiteral("bin"))));
}

} // namespace
} // namespace kt

namespace kt {
namespace {

// The configuration reads each document once and builds once; its first fault follows the
// compile's order: a parameter document that cannot be read or parsed, then a topic file that
// cannot be read, then the build's own refusal.
TEST(LoadedConfiguration, FirstFaultInTheCompilesOrder)
{
    const QByteArray par_gen = "<Par_Gen><MQTT_Server_URL>abc</MQTT_Server_URL></Par_Gen>";
    const QByteArray topics = R"(<MQTT_Set_Topic><MQTT_Publish><row Topic="t" Retained="N" QoS="1" Mnemonic="m"/>)"
                              R"(</MQTT_Publish></MQTT_Set_Topic>)";
    // This row lacks Retained, which the build refuses for a topic row.
    const QByteArray bad_row = R"(<MQTT_Set_Topic><MQTT_Publish><row Topic="t" QoS="1" Mnemonic="m"/>)"
                               R"(</MQTT_Publish></MQTT_Set_Topic>)";
    enum Doc { Sound, Broken_Xml, Fifo, Absent, Bad_Row };
    struct Case {
        const char* what;
        Doc par_gen, topics;
        Compile_Error::Kind kind;
        Compile_Document document;
    };
    // Each case pairs a state for each document with the expected first fault. The document column
    // is checked only when the kind is not None. The two rows with two faults show that a
    // parameter document that is not XML or cannot be read wins over any fault in the topic
    // document.
    const Case cases[] = {
        {"both sound", Sound, Sound, Compile_Error::Kind::None, Compile_Document::Par_Gen},
        {"both absent", Absent, Absent, Compile_Error::Kind::None, Compile_Document::Par_Gen},
        {"parameters not XML, topics unreadable", Broken_Xml, Fifo, Compile_Error::Kind::Not_Xml,
         Compile_Document::Par_Gen},
        {"parameters unreadable", Fifo, Broken_Xml, Compile_Error::Kind::Unreadable, Compile_Document::Par_Gen},
        {"topics unreadable", Sound, Fifo, Compile_Error::Kind::Unreadable, Compile_Document::Topics},
        {"topics not XML", Sound, Broken_Xml, Compile_Error::Kind::Not_Xml, Compile_Document::Topics},
        {"row without Retained", Sound, Bad_Row, Compile_Error::Kind::Missing_Attribute, Compile_Document::Topics},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The rows with a pipe run where the system has FIFOs.
        if ((c.par_gen == Fifo || c.topics == Fifo) && !test::Fifos_Unavailable().isEmpty())
            continue;
        test::Temp_Folder conf;
        // Places one document in the requested state. Absent writes nothing, and Broken_Xml writes
        // an element that is never closed.
        const auto place = [&](const QString& name, Doc doc, const QByteArray& sound) {
            const QString path = conf.File(name);
            switch (doc) {
            case Sound:
                conf.Write(name, sound);
                break;
            case Broken_Xml:
                conf.Write(name, "<open>");
                break;
            case Fifo:
                test::Place_Fifo(path);
                break;
            case Bad_Row:
                conf.Write(name, bad_row);
                break;
            case Absent:
                break;
            }
        };
        place(QStringLiteral("ParGen.xml"), c.par_gen, par_gen);
        place(QStringLiteral("MQTT_Set_Topic.xml"), c.topics, topics);
        // The configuration loads both paths once on construction. First_Error and Built only
        // report what it already holds.
        const Loaded_Configuration configuration(conf.File(QStringLiteral("ParGen.xml")),
                                                 conf.File(QStringLiteral("MQTT_Set_Topic.xml")));
        const Compile_Error error = configuration.First_Error();
        EXPECT_EQ(error.kind, c.kind);
        if (c.kind != Compile_Error::Kind::None) {
            EXPECT_EQ(error.document, c.document);
        }
        // the images are built once and kept: every caller gets the same build
        EXPECT_EQ(&configuration.Built(), &configuration.Built());
        if (c.kind == Compile_Error::Kind::None) {
            // For cases without a fault, the stored build must equal a direct build in which
            // absent documents are left empty.
            Compile_Documents documents;
            if (c.par_gen == Sound)
                documents.par_gen = par_gen;
            if (c.topics == Sound)
                documents.topics = topics;
            const Build_Outcome expected = Build_Bank_Images(documents);
            ASSERT_TRUE(configuration.Built().ok);
            EXPECT_EQ(configuration.Built().images.bank1, expected.images.bank1);
            EXPECT_EQ(configuration.Built().images.bank2, expected.images.bank2);
        }
        // the compile of the loaded configuration reports the same fault and writes nothing then
        const Compile_Outcome outcome = Compile_Configuration(configuration, conf.Path(), String_Table());
        EXPECT_EQ(outcome.ok, c.kind == Compile_Error::Kind::None) << outcome.error.toStdString();
        // The first image exists exactly when the compile succeeded, so a refused compile wrote
        // nothing.
        EXPECT_EQ(QFileInfo::exists(conf.File(QStringLiteral("bin/bank1.bin"))), outcome.ok);
    }
}

} // namespace
} // namespace kt
