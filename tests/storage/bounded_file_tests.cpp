// SPDX-License-Identifier: MIT
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "storage/atomic_save.h"
#include "storage/bounded_file.h"
#include "common/xml_document.h"
#include "temp_folder.h"
#include "test_platform.h"

namespace kt {
namespace {

// Every kind of entry a hostile folder can hold in the place of a document. None may block, be
// followed or be read beyond the limit.
TEST(BoundedFile, OnlyRegularFilesWithinTheLimitAreRead)
{
    test::Temp_Folder dir;
    dir.Write(QStringLiteral("outside.txt"), "outside");
    // Where the system cannot make a pipe or a link, its rows are left out.
    const auto link_to = [&](const QString& target) {
        return [&, target](const QString& path) { return test::Place_Link(target, path); };
    };
    const auto made = [](const std::function<void(const QString&)>& make) {
        return [make](const QString& path) {
            make(path);
            return true;
        };
    };
    struct Case {
        const char* name;
        std::function<bool(const QString&)> make; // creates the entry at the path, if the system can
        File_Read_Status status;
        QByteArray bytes;
        const char* error; // the whole reason
    };
    const Case cases[] = {
        {"file", made([&](const QString& p) { dir.Write(QFileInfo(p).fileName(), "12345678"); }), File_Read_Status::Ok,
         "12345678", ""},
        {"empty", made([&](const QString& p) { dir.Write(QFileInfo(p).fileName(), ""); }), File_Read_Status::Ok, "",
         ""},
        {"absent", made([](const QString&) {}), File_Read_Status::Absent, "", ""},
        {"beyond", made([&](const QString& p) { dir.Write(QFileInfo(p).fileName(), "123456789"); }),
         File_Read_Status::Failed, "", "it holds 9 bytes, more than the limit of 8 bytes"},
        {"folder", made([](const QString& p) { QDir().mkpath(p); }), File_Read_Status::Failed, "", "it is a folder"},
        {"fifo", [](const QString& p) { return test::Place_Fifo(p); }, File_Read_Status::Failed, "",
         "it is not a regular file (a pipe, a device or a socket)"},
        {"link", link_to(dir.File(QStringLiteral("outside.txt"))), File_Read_Status::Failed, "",
         "it is a symbolic link, which is never followed"},
        {"dangling", link_to(dir.File(QStringLiteral("gone.txt"))), File_Read_Status::Failed, "",
         "it is a symbolic link, which is never followed"},
        {"device", link_to(test::Device_Path()), File_Read_Status::Failed, "",
         "it is a symbolic link, which is never followed"},
    };
    for (const Case& c : cases) {
        const QString path = dir.File(QString::fromLatin1(c.name));
        if (!c.make(path))
            continue;
        const File_Read read = Read_Bounded_File(path, 8);
        EXPECT_EQ(read.status, c.status) << c.name;
        EXPECT_EQ(read.bytes, c.bytes) << c.name;
        EXPECT_EQ(read.error, QString::fromLatin1(c.error)) << c.name;
    }

    // A device named directly is refused on the opened file, without reading.
    const File_Read device = Read_Bounded_File(test::Device_Path());
    EXPECT_EQ(device.status, File_Read_Status::Failed);
    EXPECT_EQ(device.error, QStringLiteral("it is not a regular file (a pipe, a device or a socket)"));

    // A dangling link in the place of a document is a fault, not "no document".
    if (test::Links_Unavailable().isEmpty()) {
        pugi::xml_document doc;
        const Xml_Load_Result loaded = Load_Xml_File(dir.File(QStringLiteral("dangling")), doc);
        EXPECT_TRUE(loaded.exists);
        EXPECT_FALSE(loaded.ok);
    }
}

// The file loader parses the bytes where they were read: it must judge, place faults and build
// the same tree as the loader of bytes, whatever the encoding.
TEST(BoundedFile, ALoadedFileIsJudgedAsItsBytesAre)
{
    test::Temp_Folder dir;
    const auto utf16 = [](const char16_t* text, bool big_endian) {
        QByteArray bytes(big_endian ? "\xFE\xFF" : "\xFF\xFE", 2);
        for (const char16_t* c = text; *c; ++c) {
            const char high = static_cast<char>(*c >> 8);
            const char low = static_cast<char>(*c & 0xFF);
            bytes.append(big_endian ? high : low).append(big_endian ? low : high);
        }
        return bytes;
    };
    const struct {
        QByteArray bytes;
        bool ok;
    } cases[] = {
        {"<MQTT_Set_Topic><MQTT_Publish><Row Topic=\"a&amp;b\"/></MQTT_Publish></MQTT_Set_Topic>", true},
        {"\xEF\xBB\xBF<r a=\"\xC3\xA9t\xC3\xA9\"/>", true},
        {utf16(u"<r a=\"\u00E9t\u00E9 \u20AC\"/>", false), true},
        {utf16(u"<r a=\"\u00E9t\u00E9 \u20AC\"/>", true), true},
        {"<r>\n  <a x=\"1\" x=\"2\"/>\n</r>", false},
        {"<r a=\"<\"/>", false},
        {"<r>", false},
        {"", false},
        {"<r/><s/>", false},
    };
    for (const auto& [bytes, ok] : cases) {
        SCOPED_TRACE(bytes.toHex().toStdString());
        dir.Write(QStringLiteral("doc.xml"), bytes);
        pugi::xml_document from_file;
        pugi::xml_document from_bytes;
        const Xml_Load_Result file = Load_Xml_File(dir.File(QStringLiteral("doc.xml")), from_file);
        const Xml_Load_Result memory = Load_Xml_Bytes(bytes, from_bytes);
        EXPECT_TRUE(file.exists);
        EXPECT_EQ(file.ok, ok);
        EXPECT_EQ(memory.ok, ok);
        EXPECT_EQ(file.line, memory.line);
        EXPECT_EQ(file.column, memory.column);
        EXPECT_EQ(file.error, memory.error);
        EXPECT_EQ(Serialize_Xml(from_file), Serialize_Xml(from_bytes));
    }
}

// A file inside a folder is read only when neither the folder nor any folder between it and the
// file is a link, however sound the file itself is.
TEST(BoundedFile, NoLinkAnywhereBelowTheFolder)
{
    KT_SKIP_WITHOUT_LINKS();
    test::Temp_Folder dir;
    dir.Write(QStringLiteral("conf/bin/bank1.bin"), "images");
    dir.Write(QStringLiteral("elsewhere/bin/bank1.bin"), "other");
    ASSERT_TRUE(test::Place_Link(dir.File(QStringLiteral("elsewhere/bin")), dir.File(QStringLiteral("linked-bin"))));
    ASSERT_TRUE(test::Place_Link(dir.File(QStringLiteral("conf")), dir.File(QStringLiteral("linked-conf"))));
    QDir().mkpath(dir.File(QStringLiteral("entry")));
    ASSERT_TRUE(test::Place_Link(dir.File(QStringLiteral("elsewhere/bin")), dir.File(QStringLiteral("entry/bin"))));

    const File_Read sound =
        Read_Bounded_File_Below(dir.File(QStringLiteral("conf")), dir.File(QStringLiteral("conf/bin/bank1.bin")));
    EXPECT_EQ(sound.status, File_Read_Status::Ok);
    EXPECT_EQ(sound.bytes, "images");
    for (const auto& [root, path] :
         {std::pair{"entry", "entry/bin/bank1.bin"}, std::pair{"linked-conf", "linked-conf/bin/bank1.bin"}}) {
        SCOPED_TRACE(path);
        const File_Read read =
            Read_Bounded_File_Below(dir.File(QString::fromLatin1(root)), dir.File(QString::fromLatin1(path)));
        EXPECT_EQ(read.status, File_Read_Status::Failed);
        EXPECT_EQ(read.error, Link_Refused_Reason());
        EXPECT_TRUE(read.bytes.isEmpty());
    }
    // A path outside the folder is read as the plain reader reads it.
    EXPECT_EQ(
        Read_Bounded_File_Below(dir.File(QStringLiteral("conf")), dir.File(QStringLiteral("elsewhere/bin/bank1.bin")))
            .bytes,
        "other");
}

TEST(AtomicSave, NeverWritesThroughALink)
{
    KT_SKIP_WITHOUT_LINKS();
    test::Temp_Folder dir;
    dir.Write(QStringLiteral("outside.xml"), "outside");
    const QString path = dir.File(QStringLiteral("doc.xml"));
    for (const QString& target : {dir.File(QStringLiteral("outside.xml")), dir.File(QStringLiteral("gone.xml"))}) {
        QFile::remove(path);
        ASSERT_TRUE(test::Place_Link(target, path));
        Save_Failure failure;
        const QString error = Atomic_Save(path, "new", &failure);
        EXPECT_EQ(error, QStringLiteral("Cannot write %1: it is a symbolic link, which is never followed").arg(path));
        EXPECT_EQ(failure.path, path);
        EXPECT_EQ(failure.reason, QStringLiteral("it is a symbolic link, which is never followed"));
        EXPECT_EQ(dir.Read(QStringLiteral("outside.xml")), "outside");
        EXPECT_FALSE(QFileInfo::exists(dir.File(QStringLiteral("gone.xml"))));
        EXPECT_TRUE(QFileInfo(path).isSymLink());
    }
}

} // namespace
} // namespace kt
