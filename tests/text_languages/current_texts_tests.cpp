// SPDX-License-Identifier: MIT
// The program's current table: the layers that have no table of their own (storage, the platform,
// the fleet's core) speak the language the program loaded, and English until one is loaded.
#include <QDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <variant>

#include "common/ip_address.h"
#include "common/xml_document.h"
#include "fleet/fleet_run.h"
#include "languages/language_file.h"
#include "platform/echo_client.h"
#include "storage/atomic_save.h"
#include "temp_folder.h"
#include "text/string_table.h"
#include "text/text_ids.h"

namespace kt {
namespace {

// Sets the current table for the length of a test and puts the English defaults back after it.
struct Current_Language final {
    explicit Current_Language(const char* language)
    {
        String_Table table;
        Loaded = Load_Language_File(table, QStringLiteral(KT_LANGUAGE_SOURCE_DIR "/") + QString::fromUtf8(language) +
                                               QStringLiteral(".lng"));
        Set_Current_Texts(table);
    }
    ~Current_Language() { Set_Current_Texts(String_Table()); }
    Current_Language(const Current_Language&) = delete;
    Current_Language& operator=(const Current_Language&) = delete;
    bool Loaded = false;
};

QString Echo_Refusal(const QString& host)
{
    const auto target = Echo_Target(host);
    const auto* refused = std::get_if<Echo_Result>(&target);
    return refused ? refused->error : QString();
}

// Sentences of the layers below the windows, each made without a table at hand.
struct Sentence {
    const char* what;
    QString (*make)(const QString& folder);
    QString english;
    QString german;
};

QString Save_Onto_Folder(const QString& folder)
{
    return Atomic_Save(folder, "x");
}

const Sentence Sentences[] = {
    {"storage refusal", Save_Onto_Folder, QStringLiteral("Cannot write %1: it is a folder"),
     QStringLiteral("%1 kann nicht geschrieben werden: es ist ein Ordner")},
    {"fleet status", [](const QString&) { return Fleet_Status_Name(Fleet_Status::Skipped_Unchanged); },
     QStringLiteral("skipped: unchanged"), QStringLiteral("übersprungen: unverändert")},
    {"fleet stop", [](const QString&) { return Fleet_Stop_Text(Fleet_Run_Result::Stop::Completed); },
     QStringLiteral("completed"), QStringLiteral("abgeschlossen")},
    {"echo refusal", [](const QString&) { return Echo_Refusal(QStringLiteral("255.255.255.255")); },
     QStringLiteral("255.255.255.255 cannot be a device's address"),
     QStringLiteral("255.255.255.255 kann nicht die Adresse eines Geräts sein")},
    {"address fault",
     [](const QString&) { return Device_Address_Fault_Text(Check_Device_Address(QStringLiteral("10.0.0.01"))); },
     QStringLiteral("has a number with a leading zero, which readers take as decimal or octal"),
     QStringLiteral("hat eine Zahl mit führender Null, die Leser als dezimal oder oktal verstehen")},
    {"XML refusal",
     [](const QString&) {
         pugi::xml_document doc;
         return Load_Xml_Bytes(QByteArrayLiteral("<!-- before -->\n<root/>"), doc).error;
     },
     QStringLiteral("line 1, column 1: a comment stands before the root element <root>; only a document that "
                    "begins with its root element is read (remove what stands before <root>)"),
     QStringLiteral("Zeile 1, Spalte 1: ein Kommentar steht vor dem Wurzelelement <root>; nur ein Dokument, das mit "
                    "seinem Wurzelelement beginnt, wird gelesen (entfernen Sie, was vor <root> steht)")},
};

// The expected text, with the folder where it names one.
QString Expected(const QString& text, const QString& folder)
{
    return text.contains(QStringLiteral("%1")) ? text.arg(folder) : text;
}

TEST(CurrentTexts, TheLayersBelowSpeakTheLoadedLanguage)
{
    test::Temp_Folder dir;
    const QString shown = QDir::toNativeSeparators(dir.Path());
    for (const Sentence& s : Sentences)
        EXPECT_EQ(s.make(dir.Path()), Expected(s.english, shown)) << s.what << " before any language is set";
    {
        const Current_Language german("Deutsch");
        ASSERT_TRUE(german.Loaded);
        for (const Sentence& s : Sentences)
            EXPECT_EQ(s.make(dir.Path()), Expected(s.german, shown)) << s.what;
    }
    // Back to English: nothing of the German table stays behind.
    for (const Sentence& s : Sentences)
        EXPECT_EQ(s.make(dir.Path()), Expected(s.english, shown)) << s.what << " after the language was set back";
}

// A worker reads the table while the window thread switches the language: every text read is
// one language's or the other's, never a table half replaced.
TEST(CurrentTexts, ReadWhileTheLanguageChanges)
{
    String_Table german;
    ASSERT_TRUE(Load_Language_File(german, QStringLiteral(KT_LANGUAGE_SOURCE_DIR "/Deutsch.lng")));
    const String_Table english;
    std::atomic<bool> stop{false};
    std::atomic<int> strange{0};
    std::thread reader([&] {
        while (!stop.load()) {
            const QString text = Current_Text(text::Storage_Is_Folder);
            if (text != english[text::Storage_Is_Folder] && text != german[text::Storage_Is_Folder])
                ++strange;
        }
    });
    for (int i = 0; i < 200; ++i)
        Set_Current_Texts(i % 2 ? english : german);
    stop = true;
    reader.join();
    Set_Current_Texts(english);
    EXPECT_EQ(strange.load(), 0);
    EXPECT_EQ(Current_Text(text::Storage_Is_Folder), QStringLiteral("it is a folder"));
}

} // namespace
} // namespace kt
