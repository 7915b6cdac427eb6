// SPDX-License-Identifier: MIT
// The faults of the file system every reader and writer of a configuration is tried against, the
// storage layer's reason for each, a tree to put them in and a snapshot that shows whether anything
// in it changed.
#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli_runner.h"
#include "storage/bounded_file.h"
#include "temp_folder.h"

namespace kt::test {

enum class Fault { Linked_Document, Linked_Folder, Pipe, Folder, Over_Limit };

inline const char* Fault_Name(Fault fault)
{
    switch (fault) {
    case Fault::Linked_Document:
        return "linked document";
    case Fault::Linked_Folder:
        return "linked folder";
    case Fault::Pipe:
        return "pipe";
    case Fault::Folder:
        return "folder";
    case Fault::Over_Limit:
        return "over the limit";
    }
    return "";
}

// The storage layer's reason for each fault, as every refusal must carry it.
inline QString Reason_Of(Fault fault)
{
    switch (fault) {
    case Fault::Linked_Document:
    case Fault::Linked_Folder:
        return Link_Refused_Reason();
    case Fault::Pipe:
        return QStringLiteral("it is not a regular file (a pipe, a device or a socket)");
    case Fault::Folder:
        return QStringLiteral("it is a folder");
    case Fault::Over_Limit:
        return QStringLiteral("it holds %1 bytes, more than the limit of %2 bytes")
            .arg(Max_Input_File_Size + 1)
            .arg(Max_Input_File_Size);
    }
    return {};
}

// Every entry of a tree, the entry itself (links not followed): its type, size, times and, for a
// small regular file, its bytes.
inline QMap<QString, QString> Snapshot(const QString& root)
{
    QMap<QString, QString> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        QString state = QStringLiteral("%1 %2 %3.%4")
                            .arg(st.st_mode)
                            .arg(st.st_size)
                            .arg(st.st_mtim.tv_sec)
                            .arg(st.st_mtim.tv_nsec);
        if (S_ISREG(st.st_mode) && st.st_size < 1024 * 1024) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                state += QString::fromLatin1(file.readAll().toHex());
        }
        entries.insert(QDir(root).relativeFilePath(path), state);
    }
    return entries;
}

// A tree with a sound configuration "conf" (compiled, one history entry, a topic sheet), a copy
// "ref" of it, and one fault put in place of a file or folder of conf.
class Fault_Tree final {
  public:
    Fault_Tree()
    {
        QDir().mkpath(Conf());
        const QDir source(QStringLiteral(KT_TEST_DATA_DIR "/compile_worked_example"));
        for (const QString& name : source.entryList(QDir::Files))
            QFile::copy(source.filePath(name), QDir(Conf()).filePath(name));
        EXPECT_EQ(test::Run_Cli({QStringLiteral("compile"), Conf()}).exit_code, 0);
        EXPECT_EQ(test::Run_Cli({QStringLiteral("export-topics"), Conf(), QStringLiteral("--csv"), Path("topics.csv")})
                      .exit_code,
                  0);
        const QDir conf(Conf());
        for (const QString& name : conf.entryList(QDir::Files))
            Copy_Into(conf.filePath(name), Path(QStringLiteral("ref/") + name));
        Copy_Into(conf.filePath(QStringLiteral("bin/bank1.bin")), Path("ref/bin/bank1.bin"));
        Copy_Into(conf.filePath(QStringLiteral("bin/bank2.bin")), Path("ref/bin/bank2.bin"));
        Copy_Into(conf.filePath(QStringLiteral("bin/bank1.bin")), Path("entry/bin/bank1.bin"));
        Copy_Into(conf.filePath(QStringLiteral("bin/bank2.bin")), Path("entry/bin/bank2.bin"));
        Tree.Write(QStringLiteral("sheet.csv"), "name\ndev1\n");
    }

    QString Path(const QString& relative) const { return Tree.File(relative); }
    QString Path(const char* relative) const { return Tree.File(QString::fromUtf8(relative)); }
    QString Conf() const { return Path(QStringLiteral("conf")); }
    QString Root() const { return Tree.Path(); }

    // Puts the fault in place of relative (below the tree). A linked folder replaces the folder
    // with a link to a copy of it elsewhere in the tree; the path to use is returned.
    QString Break(const QString& relative, Fault fault) const
    {
        const QString path = Path(relative);
        switch (fault) {
        case Fault::Linked_Document: {
            const QString aside = Path(QStringLiteral("aside-") + QFileInfo(path).fileName());
            EXPECT_TRUE(QFile::rename(path, aside));
            EXPECT_TRUE(QFile::link(aside, path));
            break;
        }
        case Fault::Linked_Folder: {
            const QString aside = Path(QStringLiteral("aside-folder"));
            EXPECT_TRUE(QDir().rename(path, aside));
            EXPECT_TRUE(QFile::link(aside, path));
            break;
        }
        case Fault::Pipe:
            QFile::remove(path);
            EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            break;
        case Fault::Folder:
            QFile::remove(path);
            EXPECT_TRUE(QDir().mkpath(path));
            break;
        case Fault::Over_Limit: {
            // Sparse: the size is over the limit without the bytes being written.
            EXPECT_EQ(::truncate(QFile::encodeName(path).constData(), Max_Input_File_Size + 1), 0);
            break;
        }
        }
        return path;
    }

  private:
    void Copy_Into(const QString& from, const QString& to) const
    {
        QDir().mkpath(QFileInfo(to).absolutePath());
        EXPECT_TRUE(QFile::copy(from, to)) << to.toStdString();
    }

    test::Temp_Folder Tree;
};

inline const std::vector<Fault> Document_Faults{Fault::Linked_Document, Fault::Pipe, Fault::Folder, Fault::Over_Limit};

} // namespace kt::test
