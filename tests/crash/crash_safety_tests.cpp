// SPDX-License-Identifier: MIT
// Kills a process in the middle of saving a document or writing the images and checks that the
// file on disk is always one whole version, never a mixture or a truncated file.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

#include "crash_versions.h"
#include "temp_folder.h"

namespace kt {
namespace {

QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Kill_Case {
    const char* mode;
    QStringList files;                 // below the folder
    QList<QList<QByteArray>> versions; // per file: the bytes of version 0 and version 1
};

// Starts the writer, lets it save for a random moment and kills it; every file must then hold one
// whole version. The writer does nothing but save, so the kills land inside saves.
void Kill_Rounds(const Kill_Case& c, int rounds)
{
    test::Temp_Folder dir;
    bool seen[2] = {false, false};
    for (int round = 0; round < rounds; ++round) {
        QProcess writer;
        writer.start(QStringLiteral(KT_BIN_DIR "/crash_writer"), {QString::fromUtf8(c.mode), dir.Path()});
        ASSERT_TRUE(writer.waitForStarted(10000));
        ASSERT_TRUE(writer.waitForReadyRead(60000)) << "the writer never saved its first version";
        QThread::msleep(QRandomGenerator::global()->bounded(5, 400));
        ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
        writer.waitForFinished(10000);

        for (qsizetype f = 0; f < c.files.size(); ++f) {
            const QByteArray bytes = Read(dir.File(c.files[f]));
            const bool whole = bytes == c.versions[f][0] || bytes == c.versions[f][1];
            ASSERT_TRUE(whole) << c.mode << " round " << round << ": " << c.files[f].toStdString() << " holds "
                               << bytes.size() << " bytes that are neither version";
            seen[bytes == c.versions[f][1] ? 1 : 0] = true;
        }
    }
    // Both versions were found on disk at some kill: the writer got past its first save.
    EXPECT_TRUE(seen[0] && seen[1]) << c.mode;
}

TEST(CrashSafety, KilledWhileSavingLeavesWholeFiles)
{
    const Bank_Images images[2] = {test::Images_Version(0), test::Images_Version(1)};
    ASSERT_FALSE(images[0].bank2.isEmpty());
    ASSERT_NE(images[0].bank2, images[1].bank2);
    const Kill_Case cases[] = {
        {"pargen",
         {QStringLiteral("ParGen.xml")},
         {{Serialize_Par_Gen(test::Par_Gen_Version(0)), Serialize_Par_Gen(test::Par_Gen_Version(1))}}},
        {"topics", {QStringLiteral("MQTT_Set_Topic.xml")}, {{test::Topic_Version(0), test::Topic_Version(1)}}},
        {"images",
         {QStringLiteral("bank1.bin"), QStringLiteral("bank2.bin")},
         {{images[0].bank1, images[1].bank1}, {images[0].bank2, images[1].bank2}}},
    };
    for (const Kill_Case& c : cases)
        Kill_Rounds(c, 16);
}

} // namespace
} // namespace kt
