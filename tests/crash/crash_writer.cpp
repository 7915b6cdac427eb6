// SPDX-License-Identifier: MIT
// Saves two versions of a document (or of the pair of images) in turn, for ever, through the
// program's own save paths, so that the test can kill it in the middle of a save.
// Usage: crash_writer pargen|topics|images|images-kept|history|variants FOLDER
#include <QCoreApplication>
#include <QDir>

#include <cstdio>

#include "storage/atomic_save.h"
#include "storage/folders.h"
#include "text/string_table.h"
#include "crash_versions.h"
#include "update/update_history.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    const QString mode = QString::fromUtf8(argv[1]);
    const QString folder = QString::fromUtf8(argv[2]);
    const auto announce = [] {
        std::puts("ready");
        std::fflush(stdout);
    };
    if (mode == QStringLiteral("pargen")) {
        const kt::Par_Gen_Values versions[2] = {kt::test::Par_Gen_Version(0), kt::test::Par_Gen_Version(1)};
        const QString path = QDir(folder).filePath(QStringLiteral("ParGen.xml"));
        for (long i = 0;; ++i) {
            if (!kt::Write_Par_Gen(path, versions[i % 2]).isEmpty())
                return 1;
            if (i == 0)
                announce();
        }
    }
    if (mode == QStringLiteral("topics")) {
        kt::Topic_Table_Data publish[2] = {kt::Topic_Table_Data(kt::Topic_Table_Kind::Publish),
                                           kt::Topic_Table_Data(kt::Topic_Table_Kind::Publish)};
        kt::Topic_Table_Data subscribe[2] = {kt::Topic_Table_Data(kt::Topic_Table_Kind::Subscribe),
                                             kt::Topic_Table_Data(kt::Topic_Table_Kind::Subscribe)};
        for (int v = 0; v < 2; ++v)
            kt::test::Fill_Topics(publish[v], subscribe[v], v);
        const QString path = QDir(folder).filePath(QStringLiteral("MQTT_Set_Topic.xml"));
        for (long i = 0;; ++i) {
            if (!kt::Save_Topic_Document(path, publish[i % 2], subscribe[i % 2]).isEmpty())
                return 1;
            if (i == 0)
                announce();
        }
    }
    if (mode == QStringLiteral("images") || mode == QStringLiteral("images-kept")) {
        // Into FOLDER/bin, as a compile writes into the configuration's bin; images-kept first puts
        // a sub-folder into bin (a firmware file kept there), which every write must keep.
        const kt::Bank_Images versions[2] = {kt::test::Images_Version(0), kt::test::Images_Version(1)};
        const QString bin = QDir(folder).filePath(QStringLiteral("bin"));
        if (mode == QStringLiteral("images-kept") &&
            (kt::Write_Bank_Files(bin, versions[1]) ||
             kt::Make_Folder_Chain(bin, QDir(bin).filePath(QStringLiteral("kept"))) != 0 ||
             !kt::Atomic_Save(QDir(bin).filePath(QStringLiteral("kept/firmware.hex")), "kept").isEmpty()))
            return 1;
        for (long i = 0;; ++i) {
            if (kt::Write_Bank_Files(bin, versions[i % 2]))
                return 1;
            if (i == 0)
                announce();
        }
    }
    if (mode == QStringLiteral("history")) {
        // Two configurations take turns in being archived as updates of FOLDER/conf, each entry
        // followed by the updater's outcome.
        for (int v = 0; v < 2; ++v) {
            const kt::test::History_Version files = kt::test::History_Files_Version(v);
            const QDir source(QDir(folder).filePath(QStringLiteral("src%1").arg(v)));
            if (kt::Write_Bank_Files(source.filePath(QStringLiteral("bin")), files.images) ||
                !kt::Atomic_Save(source.filePath(QStringLiteral("ParGen.xml")), files.par_gen).isEmpty() ||
                !kt::Atomic_Save(source.filePath(QStringLiteral("MQTT_Set_Topic.xml")), files.topics).isEmpty())
                return 1;
        }
        const QString conf = QDir(folder).filePath(QStringLiteral("conf"));
        for (long i = 0;; ++i) {
            const int v = int(i % 2);
            const kt::Update_Job job = kt::test::History_Job(v, QDir(folder).filePath(QStringLiteral("src%1").arg(v)));
            kt::Archive_Result archived =
                kt::Archive_Update(conf, job, kt::Build_Update_Job(job), QDateTime::currentDateTimeUtc());
            if (!archived.error.isEmpty())
                return 1;
            if (!kt::Record_Outcome(archived.entry, {kt::Program_Wait::Ended, 0, 10}).isEmpty())
                return 1;
            if (i == 1)
                announce();
        }
    }
    if (mode == QStringLiteral("variants")) {
        // The same fleet made again and again, each time into a new folder FOLDER/run<i>.
        const kt::Variant_Template templ = kt::test::Fleet_Template();
        const QByteArray sheet = kt::test::Fleet_Sheet(40);
        const kt::String_Table strings;
        for (long i = 0;; ++i) {
            kt::Variant_Options options;
            options.out_dir = QDir(folder).filePath(QStringLiteral("run%1").arg(i));
            if (!kt::Make_Variants(templ, sheet, options, strings).Ok())
                return 1;
            if (i == 0)
                announce();
        }
    }
    return 2;
}
