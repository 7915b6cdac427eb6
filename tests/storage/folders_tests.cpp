// SPDX-License-Identifier: MIT
// Folders made and removed through storage: a link below the caller's place is never followed.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

#include "storage/bounded_file.h"
#include "storage/folders.h"
#include "temp_folder.h"

namespace kt {
namespace {

// root holds a folder "real", a file "plain", a link "linked" to the folder "outside" beside root,
// and a link "dangling" to nothing.
struct Folder_Fixture final {
    test::Temp_Folder Top;
    QString Root = Top.File(QStringLiteral("root"));
    QString Outside = Top.File(QStringLiteral("outside"));
    Folder_Fixture()
    {
        QDir().mkpath(Root + QStringLiteral("/real"));
        QDir().mkpath(Outside);
        Top.Write(QStringLiteral("root/plain"), "x");
        QFile::link(Outside, In(QStringLiteral("linked")));
        QFile::link(Top.File(QStringLiteral("nowhere")), In(QStringLiteral("dangling")));
    }
    QString In(const QString& relative) const { return Root + u'/' + relative; }
    QStringList Outside_Entries() const { return QDir(Outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); }
};

TEST(StorageFolders, MakeFolderChainRefusesWhatLiesBelowTheBase)
{
    struct Case {
        const char* what;
        const char* base; // below the fixture's top folder
        const char* folder;
        int error;
    };
    const Case cases[] = {
        {"a new chain", "root", "root/real/a/b/c", 0},
        {"the base itself", "root", "root", 0},
        {"a missing base is made", "root/new/base", "root/new/base/x", 0},
        {"a linked base is the caller's own place", "root/linked", "root/linked/x", 0},
        {"a link on the way", "root", "root/linked/x", ELOOP},
        {"a link in the folder's place", "root", "root/linked", ELOOP},
        {"a dangling link in the folder's place", "root", "root/dangling", ELOOP},
        {"a file on the way", "root", "root/plain/x", ENOTDIR},
        {"a folder outside the base", "root/real", "root/elsewhere", EINVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder_Fixture f;
        const QString folder = f.Top.File(QString::fromLatin1(c.folder));
        EXPECT_EQ(Make_Folder_Chain(f.Top.File(QString::fromLatin1(c.base)), folder), c.error);
        if (c.error == 0) {
            EXPECT_TRUE(QFileInfo(folder).isDir());
            // and again: an existing chain is no error
            EXPECT_EQ(Make_Folder_Chain(f.Top.File(QString::fromLatin1(c.base)), folder), 0);
        } else {
            EXPECT_FALSE(QFileInfo::exists(f.Top.File(QStringLiteral("nowhere"))));
            EXPECT_FALSE(QFileInfo::exists(f.Top.File(QStringLiteral("root/elsewhere"))));
            EXPECT_TRUE(f.Outside_Entries().isEmpty()) << "made through the link";
        }
    }
}

TEST(StorageFolders, MakeFolderChainOfANamedFolderStartsAtWhatExists)
{
    struct Case {
        const char* what;
        const char* folder; // below the fixture's top folder
        int error;
    };
    const Case cases[] = {
        {"a new chain below an existing folder", "root/real/a/b/c", 0},
        {"missing folders up to the top", "root/new/deeper/x", 0},
        {"an existing folder", "root/real", 0},
        {"a link in the folder's place", "root/linked", ELOOP},
        {"a dangling link in the folder's place", "root/dangling", ELOOP},
        {"a file on the way", "root/plain/x", ENOTDIR},
        {"a file in the folder's place", "root/plain", ENOTDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder_Fixture f;
        const QString folder = f.Top.File(QString::fromLatin1(c.folder));
        EXPECT_EQ(Make_Folder_Chain(folder), c.error);
        EXPECT_EQ(QFileInfo(folder).isDir() && !QFileInfo(folder).isSymLink(), c.error == 0);
        EXPECT_FALSE(QFileInfo::exists(f.Top.File(QStringLiteral("nowhere"))));
        EXPECT_TRUE(f.Outside_Entries().isEmpty()) << "made through the link";
    }
}

TEST(StorageFolders, RemoveFolderTreeNeverFollowsALink)
{
    Folder_Fixture f;
    f.Top.Write(QStringLiteral("outside/keep.txt"), "kept");
    QDir().mkpath(f.In(QStringLiteral("real/deep/er")));
    f.Top.Write(QStringLiteral("root/real/deep/er/file"), "x");
    QFile::link(f.Outside, f.In(QStringLiteral("real/deep/to-outside")));
    QFile::link(f.Top.File(QStringLiteral("outside/keep.txt")), f.In(QStringLiteral("real/to-file")));

    EXPECT_EQ(Remove_Folder_Tree(f.In(QStringLiteral("real"))), 0);
    EXPECT_FALSE(QFileInfo::exists(f.In(QStringLiteral("real"))));
    EXPECT_EQ(f.Top.Read(QStringLiteral("outside/keep.txt")), "kept");

    // a folder that is itself a link is refused, and neither the link nor its target goes
    EXPECT_EQ(Remove_Folder_Tree(f.In(QStringLiteral("linked"))), ELOOP);
    EXPECT_TRUE(QFileInfo(f.In(QStringLiteral("linked"))).isSymLink());
    EXPECT_EQ(f.Top.Read(QStringLiteral("outside/keep.txt")), "kept");

    // an absent folder counts as removed
    EXPECT_EQ(Remove_Folder_Tree(f.In(QStringLiteral("never-made"))), 0);
}

// The time a file was written, which tells whether images are older than their documents: only a
// plain regular file has one, never anything reached through a link.
// A folder moved whole: its files and inner folders arrive, nothing is left behind, and what must
// not move (a link, a name already taken, nothing at all) leaves both sides as they were.
TEST(StorageFolders, MoveFolderMovesTheTreeNeverALinkNeverOverAnEntry)
{
    Folder_Fixture fx;
    fx.Top.Write(QStringLiteral("root/real/ParGen.xml"), "<ParGen/>");
    fx.Top.Write(QStringLiteral("root/real/bin/bank1.bin"), "image");
    fx.Top.Write(QStringLiteral("taken/keep.txt"), "mine");

    struct Case {
        const char* what;
        const char* from;
        const char* to;
        int error;
    };
    const Case cases[] = {
        {"a link to a folder", "root/linked", "moved-link", ELOOP},
        {"a dangling link", "root/dangling", "moved-dangling", ELOOP},
        {"a file", "root/plain", "moved-plain", ENOTDIR},
        {"nothing", "root/none", "moved-none", ENOENT},
        {"onto a folder", "root/real", "taken", EEXIST},
        {"onto a file", "root/real", "root/plain", EEXIST},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Move_Folder(fx.Top.File(QString::fromUtf8(c.from)), fx.Top.File(QString::fromUtf8(c.to))), c.error);
        EXPECT_TRUE(QFileInfo(fx.In(QStringLiteral("real/bin/bank1.bin"))).isFile());
    }
    EXPECT_EQ(fx.Top.Read(QStringLiteral("taken/keep.txt")), "mine");
    EXPECT_TRUE(fx.Outside_Entries().isEmpty());
    EXPECT_TRUE(Is_Link(fx.In(QStringLiteral("linked"))));

    ASSERT_EQ(Move_Folder(fx.In(QStringLiteral("real")), fx.Top.File(QStringLiteral("moved"))), 0);
    EXPECT_FALSE(QFileInfo::exists(fx.In(QStringLiteral("real"))));
    EXPECT_EQ(fx.Top.Read(QStringLiteral("moved/ParGen.xml")), "<ParGen/>");
    EXPECT_EQ(fx.Top.Read(QStringLiteral("moved/bin/bank1.bin")), "image");
}

// Across file systems a rename cannot move a folder: the tree is copied, published whole, and the
// original removed; a link inside stops the move before anything is published.
TEST(StorageFolders, MoveFolderToAnotherFileSystemCopiesThenRemoves)
{
    const QString shm = QStringLiteral("/dev/shm");
    test::Temp_Folder here;
    if (!QFileInfo(shm).isDir() || !QFileInfo(shm).isWritable())
        GTEST_SKIP() << "no second file system to move across";
    QTemporaryDir other(shm + QStringLiteral("/kt40518-move-XXXXXX"));
    ASSERT_TRUE(other.isValid());
    const QString source = other.filePath(QStringLiteral("Plant"));
    QDir().mkpath(source + QStringLiteral("/bin"));
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write(source + QStringLiteral("/ParGen.xml"), "<ParGen/>");
    write(source + QStringLiteral("/bin/bank2.bin"), QByteArray(70000, 'x'));

    // With a link inside, nothing is published and the source stays whole.
    ASSERT_TRUE(QFile::link(here.Path(), source + QStringLiteral("/elsewhere")));
    const int linked = Move_Folder(source, here.File(QStringLiteral("Plant")));
    if (linked == 0 && !QFileInfo::exists(source))
        GTEST_SKIP() << "/dev/shm lies on the temporary folder's file system";
    EXPECT_EQ(linked, ELOOP);
    EXPECT_FALSE(QFileInfo::exists(here.File(QStringLiteral("Plant"))));
    EXPECT_TRUE(QFileInfo(source + QStringLiteral("/bin/bank2.bin")).isFile());
    ASSERT_TRUE(QFile::remove(source + QStringLiteral("/elsewhere")));

    ASSERT_EQ(Move_Folder(source, here.File(QStringLiteral("Plant"))), 0);
    EXPECT_FALSE(QFileInfo::exists(source));
    EXPECT_EQ(here.Read(QStringLiteral("Plant/ParGen.xml")), "<ParGen/>");
    EXPECT_EQ(here.Read(QStringLiteral("Plant/bin/bank2.bin")), QByteArray(70000, 'x'));
    // No staging folder is left beside the target.
    EXPECT_EQ(QDir(here.Path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Plant")});
}

TEST(StorageFolders, RegularFileTimeOfPlainFilesOnly)
{
    const Folder_Fixture f;
    QFile::link(f.In(QStringLiteral("plain")), f.In(QStringLiteral("linked_file")));
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-60);
    const std::optional<QDateTime> plain = Regular_File_Time(f.In(QStringLiteral("plain")));
    ASSERT_TRUE(plain.has_value());
    EXPECT_GT(*plain, before);
    EXPECT_EQ(plain->timeSpec(), Qt::UTC);
    for (const char* other : {"real", "linked", "dangling", "linked_file", "never-made"})
        EXPECT_FALSE(Regular_File_Time(f.In(QString::fromLatin1(other))).has_value()) << other;
    EXPECT_FALSE(Regular_File_Time(QString()).has_value());
}

} // namespace
} // namespace kt
