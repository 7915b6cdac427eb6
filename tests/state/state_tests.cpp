// SPDX-License-Identifier: MIT
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "languages/language_file.h"
#include "platform/programs.h"
#include "state/language_list.h"
#include "state/program_folders.h"
#include "state/program_state.h"
#include "state/projects_move.h"
#include "state/settings_file.h"
#include "state/window_layout.h"
#include "state/workspace.h"
#include "storage/bounded_file.h"
#include "temp_folder.h"
#include "test_platform.h"

namespace kt {
namespace {

// Tests the state layer: reading and writing the settings XML and the window-layout file,
// creating, listing, opening and restoring configuration folders, deciding where the program keeps
// its data, moving old configurations, and finding language files. Most tests build a temporary
// folder tree and pass a program folder, User_Places and a writable flag to
// Decide_Program_Folders. The result goes to a Program_State through Set_Folders before any save,
// load or move, because those calls take their paths from that state. Many tests are table-driven:
// each Case is fed through the same calls, and its input is streamed into the failure message so a
// failing row names itself. Checks that need file-system links are skipped or left out where
// test::Links_Unavailable or KT_SKIP_WITHOUT_LINKS says links cannot be made.
TEST(Settings, ReadingRules)
{
    // Each case pairs raw input with the values Parse_Settings must return; the loop below
    // compares the fields one by one.
    struct Case {
        const char* xml;
        Settings_Values expected;
    };
    // Expected values start from the defaults, so each case shows only what differs: only_update
    // differs from d in enable_update alone, and empty_ip in ipaddress alone.
    const Settings_Values d = Default_Settings();
    Settings_Values only_update = d;
    only_update.enable_update = true;
    Settings_Values empty_ip = d;
    empty_ip.ipaddress.clear();
    Settings_Values all = d;
    all.projectname = QStringLiteral("Plant 1");
    all.ipaddress = QStringLiteral("10.0.0.9");
    all.language = QStringLiteral("Italiano");
    all.enable_internet = all.enable_update = all.enable_jump_field_tables = all.Double_Click_Auto_Size = true;
    // Empty text, text that is not XML and an empty root all give the defaults, and the root's
    // name is not checked ("X" and "Any" are read). A flag is set only by the exact text "1":
    // "01", "yes", " 1" and "true" leave the defaults. An empty ipaddress element clears the
    // address, while an empty lastipadd leaves the default. When an XML declaration or a comment
    // comes before the root, the expected result is the defaults, even though the language element
    // is valid.
    const Case cases[] = {
        {"", d},
        {"not xml", d},
        {"<Conf_Settings/>", d},
        {"<X><lastinternet><enable_update>1</enable_update></lastinternet></X>", only_update},
        {"<X><lastinternet><enable_internet>01</enable_internet><enable_update>yes</enable_update>"
         "<enable_jump_field_tables> 1</enable_jump_field_tables><Double_Click_Auto_Size>true</Double_Click_Auto_Size>"
         "</lastinternet></X>",
         d},
        {"<X><lastipadd><ipaddress></ipaddress></lastipadd></X>", empty_ip},
        {"<X><lastipadd/></X>", d},
        {"<?xml version=\"1.0\"?><Conf_Settings><lastlang><language>Deutsch</language></lastlang></Conf_Settings>", d},
        {"<!-- old --><Conf_Settings><lastlang><language>Deutsch</language></lastlang></Conf_Settings>", d},
        {"<Any><lastinternet><Double_Click_Auto_Size>1</Double_Click_Auto_Size><enable_jump_field_tables>1"
         "</enable_jump_field_tables><enable_update>1</enable_update><enable_internet>1</enable_internet>"
         "</lastinternet><lastlang><language>Italiano</language></lastlang><lastipadd><ipaddress>10.0.0.9"
         "</ipaddress></lastipadd><lastproj><projectname>Plant 1</projectname></lastproj></Any>",
         all},
    };
    // Every case is checked field by field, and c.xml is streamed into each message so a failure
    // shows the input that caused it.
    for (const Case& c : cases) {
        const Settings_Values v = Parse_Settings(c.xml);
        EXPECT_EQ(v.projectname, c.expected.projectname) << c.xml;
        EXPECT_EQ(v.ipaddress, c.expected.ipaddress) << c.xml;
        EXPECT_EQ(v.language, c.expected.language) << c.xml;
        EXPECT_EQ(v.enable_internet, c.expected.enable_internet) << c.xml;
        EXPECT_EQ(v.enable_update, c.expected.enable_update) << c.xml;
        EXPECT_EQ(v.enable_jump_field_tables, c.expected.enable_jump_field_tables) << c.xml;
        EXPECT_EQ(v.Double_Click_Auto_Size, c.expected.Double_Click_Auto_Size) << c.xml;
    }
}

TEST(Settings, ExactTreeWrittenAndReadBack)
{
    Settings_Values v = Default_Settings();
    v.enable_update = true;
    // Comparing the exact bytes fixes the element order and form: no XML declaration, an empty
    // projectname written as a self-closing element, and each flag written as 0 or 1.
    const QByteArray bytes = Serialize_Settings(v);
    EXPECT_EQ(bytes, QByteArray("<Conf_Settings><lastproj><projectname/></lastproj><lastipadd><ipaddress>192.168.2.205"
                                "</ipaddress></lastipadd><lastlang><language>English</language></lastlang>"
                                "<lastinternet><enable_internet>0</enable_internet><enable_update>1</enable_update>"
                                "<enable_jump_field_tables>0</enable_jump_field_tables><Double_Click_Auto_Size>0"
                                "</Double_Click_Auto_Size></lastinternet></Conf_Settings>"));
    // The ampersand and angle brackets must be escaped on writing and restored on reading, or the
    // round trip below would fail or cut the name.
    v.projectname = QStringLiteral("A & <B>");
    const Settings_Values back = Parse_Settings(Serialize_Settings(v));
    EXPECT_EQ(back.projectname, v.projectname);
    EXPECT_TRUE(back.enable_update);
}

TEST(Settings, UnwritableFileIsReportedNotFatal)
{
    Program_State state;
    // The folder does not exist and its parents cannot be created, yet the writable flag passed is
    // true, so the failure shows up only when saving.
    state.Set_Folders(Decide_Program_Folders(QStringLiteral("/nonexistent/folder/for/kt"), {}, true));
    // The failure comes back as a non-empty error string; nothing is thrown.
    EXPECT_FALSE(Save_Setting(state).isEmpty());
    Load_Setting(state); // no file: defaults
    // The device address falls back to the same default that the serialized defaults hold.
    EXPECT_EQ(state.Device_IP, QStringLiteral("192.168.2.205"));
}

// An installed program makes its folder in the user's configuration place, which may not exist
// yet; a link in that folder's place is refused, and nothing is written through it.
TEST(Settings, PerUserFolderMadeAndALinkInItsPlaceRefused)
{
    test::Temp_Folder root;
    // A program under usr/bin with a shipped LANGUAGE folder under usr/share is decided as
    // Per_User, which the assert below checks before anything is saved.
    root.Write(QStringLiteral("usr/bin/kt40518"), "x");
    root.Write(QStringLiteral("usr/share/kt40518/LANGUAGE/Italiano.lng"), "x");
    // User_Places here holds the data place, the configuration place and an empty list of other
    // data folders.
    const User_Places places{root.File(QStringLiteral("home/data")), root.File(QStringLiteral("home/config")), {}};
    Program_State state;
    state.Set_Folders(Decide_Program_Folders(root.File(QStringLiteral("usr/bin")), places, true));
    ASSERT_EQ(state.Layout, Data_Layout::Per_User);
    // An empty string means the save worked; the kt40518 folder under home/config did not exist
    // and had to be made.
    EXPECT_EQ(Save_Setting(state), QString());
    EXPECT_TRUE(QFileInfo::exists(root.File(QStringLiteral("home/config/kt40518/Tessaro.xml"))));

    // The rest needs a link; where links cannot be made, the test stops here.
    KT_SKIP_WITHOUT_LINKS();
    // The real folder is removed so a link can take its place at the same path.
    QDir(root.File(QStringLiteral("home/config/kt40518"))).removeRecursively();
    QDir().mkpath(root.File(QStringLiteral("elsewhere")));
    ASSERT_TRUE(
        test::Place_Link(root.File(QStringLiteral("elsewhere")), root.File(QStringLiteral("home/config/kt40518"))));
    // The error must name the settings file and carry Link_Refused_Reason, so the user sees which
    // file was refused and why.
    const QString error = Save_Setting(state);
    EXPECT_TRUE(error.contains(QStringLiteral("Tessaro.xml")) && error.contains(Link_Refused_Reason()))
        << error.toStdString();
    // An empty target proves that nothing was written through the link.
    EXPECT_TRUE(QDir(root.File(QStringLiteral("elsewhere"))).isEmpty());
}

TEST(Window_Layout, DamagedLinesAreSkippedAndTheRestReadBack)
{
    struct Case {
        const char* text;
        Window_Layout expected;
    };
    // Lines have the form key=base64 value. A line starting with '#', a blank line, an empty key,
    // a line without '=' and a value that is not base64 are each skipped. CRLF endings and a last
    // line without a newline are still read. For a repeated key the later value replaces the
    // earlier one.
    const Case cases[] = {
        {"", {}},
        {"A/geometry=AAEC\n", {{QStringLiteral("A/geometry"), QByteArray("\x00\x01\x02", 3)}}},
        {"# note\r\nA/x=YQ==\r\n\n=YQ==\nnoequals\nB/y=!!notbase64\nC/z=Yg==",
         {{QStringLiteral("A/x"), "a"}, {QStringLiteral("C/z"), "b"}}},
        {"A/x=YQ==\nA/x=Yg==\n", {{QStringLiteral("A/x"), "b"}}}, // the last one wins
    };
    for (const Case& c : cases) {
        const Window_Layout read = Parse_Window_Layout(QByteArray(c.text));
        EXPECT_EQ(read, c.expected) << c.text;
        // Whatever was read must survive a write and a second read unchanged.
        EXPECT_EQ(Parse_Window_Layout(Serialize_Window_Layout(read)), read) << c.text;
    }
    // A key that would break the line form is never written.
    const Window_Layout bad{{QStringLiteral("A=B"), "x"}, {QStringLiteral("A\nB"), "x"}, {QStringLiteral("ok"), "x"}};
    // Keys containing '=' or a newline are dropped on writing, while the valid key in the same
    // layout is kept.
    EXPECT_EQ(Parse_Window_Layout(Serialize_Window_Layout(bad)), (Window_Layout{{QStringLiteral("ok"), "x"}}));
}

// The layout lies beside the settings in a file of its own; storing one window's keys keeps the
// others', and the settings file is not touched.
TEST(Window_Layout, StoredBesideTheSettingsKeepingOtherWindows)
{
    test::Temp_Folder root;
    root.Write(QStringLiteral("usr/bin/kt40518"), "x");
    root.Write(QStringLiteral("usr/share/kt40518/LANGUAGE/Italiano.lng"), "x");
    const User_Places places{root.File(QStringLiteral("home/data")), root.File(QStringLiteral("home/config")), {}};
    Program_State state;
    state.Set_Folders(Decide_Program_Folders(root.File(QStringLiteral("usr/bin")), places, true));
    ASSERT_EQ(state.Layout, Data_Layout::Per_User);
    // cleanPath lets the path be compared whatever separators Window_Layout_Path returns.
    const QString path = Window_Layout_Path(state);
    EXPECT_EQ(QDir::cleanPath(path),
              QDir::cleanPath(root.File(QStringLiteral("home/config/kt40518/window-layout.ini"))));

    // Each store merges into the file: B's keys leave A's in place, and storing A again replaces
    // only A's value, so "one" becomes "four".
    EXPECT_EQ(Store_Window_Layout(state, {{QStringLiteral("A/geometry"), "one"}}), QString());
    EXPECT_EQ(Store_Window_Layout(state, {{QStringLiteral("B/geometry"), "two"}, {QStringLiteral("B/SP"), "three"}}),
              QString());
    EXPECT_EQ(Store_Window_Layout(state, {{QStringLiteral("A/geometry"), "four"}}), QString());
    EXPECT_EQ(Load_Window_Layout(path), (Window_Layout{{QStringLiteral("A/geometry"), "four"},
                                                       {QStringLiteral("B/geometry"), "two"},
                                                       {QStringLiteral("B/SP"), "three"}}));
    // Storing the layout never writes the settings file, which this test has not saved.
    EXPECT_FALSE(QFileInfo::exists(state.Settings_File));

    // A file the program did not write is read as far as it can be, never beyond its bound.
    root.Write(QStringLiteral("home/config/kt40518/window-layout.ini"), QByteArray(Window_Layout_Max_Size + 1, 'x'));
    EXPECT_TRUE(Load_Window_Layout(path).isEmpty());
}

TEST(Workspace, NewNameRefusalsInOrder)
{
    test::Temp_Folder dir;
    Program_State state;
    // Set_Exe_Dir derives Projects_Dir from the given folder; the writes below show it is the
    // PROJECTS folder inside it.
    state.Set_Exe_Dir(dir.Path());
    QDir().mkpath(state.Projects_Dir);
    QDir(state.Projects_Dir).mkdir(QStringLiteral("Existing"));
    // A plain file in the projects folder takes the name "afile", so a folder of that name cannot
    // be made.
    dir.Write(QStringLiteral("PROJECTS/afile"), "x");

    struct Case {
        QString name;
        int expected;
    };
    // The expected codes show the order of checks: an empty or blank-only name gives 107, a name
    // whose folder exists gives 106, any other refused name gives 105, and 0 means the folder was
    // made. Blanks inside a name are allowed, but not at either end.
    const Case cases[] = {
        {QString(), 107},
        {QStringLiteral("Existing"), 106},
        {QStringLiteral("afile"), 105}, // a file, not a folder: the folder cannot be created
        {QStringLiteral("   "), 107},   // blanks only count as empty
        {QStringLiteral("\t "), 107},
        {QStringLiteral("."), 105},
        {QStringLiteral(".."), 105},
        {QStringLiteral("../escape"), 105},
        {QStringLiteral("a/b"), 105},
        {QStringLiteral("a\\b"), 105},
        // Blanks at either end, control characters and line separators: names that no list or
        // message line can show as they are.
        {QStringLiteral(" Padded "), 105},
        {QStringLiteral("Trailing "), 105},
        {QStringLiteral("\tTab"), 105},
        {QStringLiteral("Two\nLines"), 105},
        {QStringLiteral("Carriage\rReturn"), 105},
        {QStringLiteral("Tab\tInside"), 105},
        {QStringLiteral("Delete\x7F"), 105},
        {QStringLiteral("Next\u0085Line"), 105},
        {QStringLiteral("Line\u2028Separator"), 105},
        {QStringLiteral("Nbsp\u00A0"), 105},
        {QStringLiteral("Inner  Blanks"), 0},
        {QStringLiteral("New One"), 0},
    };
    // The cases share one state and run in order, so each success leaves a folder behind and
    // becomes the current configuration.
    for (const Case& c : cases)
        EXPECT_EQ(Create_Configuration(state, c.name), c.expected) << c.name.toStdString();
    // "../escape" was refused before any folder was made outside the projects folder.
    EXPECT_FALSE(QFileInfo::exists(dir.File(QStringLiteral("escape"))));
    // A successful creation also makes a bin folder inside the new configuration.
    EXPECT_TRUE(QFileInfo(dir.File(QStringLiteral("PROJECTS/New One/bin"))).isDir());
    // There are three folders: Existing, "Inner  Blanks" and "New One". The file afile is left out
    // by the Dirs filter.
    EXPECT_EQ(QDir(state.Projects_Dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 3);
    // The last successful creation, "New One", is now current, and ParGen_File points into its
    // folder.
    EXPECT_EQ(state.Conf_Name, QStringLiteral("New One"));
    EXPECT_EQ(state.ParGen_File, Program_State::Join(Program_State::Join(state.Projects_Dir, QStringLiteral("New One")),
                                                     QStringLiteral("ParGen.xml")));
    // The list of configuration files is filled as well: 25 entries, ending with
    // BACnet_Master_Access.xml.
    EXPECT_EQ(state.Conf_Files.size(), 25);
    EXPECT_TRUE(state.Conf_Files.last().endsWith(QStringLiteral("BACnet_Master_Access.xml")));
}

TEST(Workspace, ListPreselectionAndRestore)
{
    test::Temp_Folder dir;
    Program_State state;
    state.Set_Exe_Dir(dir.Path());
    // A projects folder that does not exist yet gives an empty list, not an error.
    EXPECT_TRUE(Load_Existing_Configuration(state.Projects_Dir).isEmpty()); // even without the folder
    for (const char* name : {"beta", "Alpha", ".hidden", "gamma"})
        QDir().mkpath(Program_State::Join(state.Projects_Dir, QString::fromUtf8(name)));
    // A plain file, like the hidden ".hidden" folder, must not appear in the list.
    dir.Write(QStringLiteral("PROJECTS/zfile"), "x");
    // Links to folders elsewhere, or to nothing, are not configurations.
    dir.Write(QStringLiteral("elsewhere/ParGen.xml"), "<Par_Gen/>");
    // The two links are placed only where links can be made; the list expected below is the same
    // either way.
    if (test::Links_Unavailable().isEmpty()) {
        ASSERT_TRUE(
            test::Place_Link(dir.File(QStringLiteral("elsewhere")), dir.File(QStringLiteral("PROJECTS/linked"))));
        ASSERT_TRUE(test::Place_Link(dir.File(QStringLiteral("gone")), dir.File(QStringLiteral("PROJECTS/dangling"))));
    }
    // The listing keeps only real folders with acceptable names. The link to another place and the
    // link to nothing are both left out.
    const QStringList list = Load_Existing_Configuration(state.Projects_Dir);
    EXPECT_EQ(list, (QStringList{QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("gamma")}));

    // With nothing open the first entry is preselected; after opening beta its index, 1, is
    // preselected; an empty list gives -1.
    EXPECT_EQ(Open_Preselection(list, state), 0);
    Open_Configuration(state, QStringLiteral("beta"));
    EXPECT_EQ(Open_Preselection(list, state), 1);
    EXPECT_EQ(Open_Preselection({}, state), -1);

    // Names are compared as the file system compares them: an exact match always wins, one that
    // differs only in case counts only where the file system ignores case.
    const QStringList twins{QStringLiteral("ALPHA"), QStringLiteral("Alpha"), QStringLiteral("beta")};
    struct Search {
        const char* name;
        Qt::CaseSensitivity cs;
        int expected;
    };
    // Tracing the rows: "Alpha" finds index 1 with either case rule, because the exact match beats
    // "ALPHA" at 0. "ALPHA" finds 0. "BETA" finds nothing with the case-sensitive rule and 2 with
    // the case-insensitive one. "delta" finds nothing.
    for (const Search& c : {Search{"Alpha", Qt::CaseSensitive, 1}, Search{"Alpha", Qt::CaseInsensitive, 1},
                            Search{"ALPHA", Qt::CaseSensitive, 0}, Search{"BETA", Qt::CaseSensitive, -1},
                            Search{"BETA", Qt::CaseInsensitive, 2}, Search{"delta", Qt::CaseInsensitive, -1}})
        EXPECT_EQ(Search_Open_Conf(twins, QString::fromUtf8(c.name), c.cs), c.expected) << c.name << " " << c.cs;
#if !defined(Q_OS_WIN) && !defined(Q_OS_DARWIN)
    // Outside Windows and macOS, configuration names are compared with case.
    EXPECT_EQ(Configuration_Name_Case(), Qt::CaseSensitive);
    // Here only Conf_Dir is set, and the preselection is taken from it: Alpha's folder picks index
    // 1 in twins.
    state.Conf_Dir = Program_State::Join(state.Projects_Dir, QStringLiteral("Alpha"));
    EXPECT_EQ(Open_Preselection(twins, state), 1);
    // "GAMMA" does not match "gamma" under the case-sensitive rule, so the preselection falls back
    // to the first entry.
    state.Conf_Dir = Program_State::Join(state.Projects_Dir, QStringLiteral("GAMMA")); // only "gamma" exists
    EXPECT_EQ(Open_Preselection(list, state), 0);
#endif

    // Beta is opened first each time, so a refused name must clear the earlier choice rather than
    // keep it. The refused names are empty, missing, ".." and a link.
    for (const QString& name : {QString(), QStringLiteral("deleted"), QStringLiteral(".."), QStringLiteral("linked")}) {
        Open_Configuration(state, QStringLiteral("beta"));
        Open_Configuration(state, name);
        EXPECT_TRUE(state.Conf_Dir.isEmpty()) << name.toStdString();
        EXPECT_TRUE(state.Conf_Name.isEmpty()) << name.toStdString();
    }

    // Folders with names the program refuses, made by hand: neither listed nor restored.
    for (const char* name : {" padded", "two\nlines", "tab\there"})
        QDir().mkpath(Program_State::Join(state.Projects_Dir, QString::fromUtf8(name)));
    EXPECT_EQ(Load_Existing_Configuration(state.Projects_Dir), list);
    // Restore_Configuration clears both Conf_Name and Conf_Dir for a missing name, a path that
    // climbs out or back in, a link, a dangling link and each refused name.
    for (const QString& name : {QStringLiteral("gone"), QStringLiteral(".."), QStringLiteral("../PROJECTS/beta"),
                                QStringLiteral("linked"), QStringLiteral("dangling"), QStringLiteral(" padded"),
                                QStringLiteral("two\nlines"), QStringLiteral("tab\there")}) {
        state.Conf_Name = name;
        Restore_Configuration(state);
        EXPECT_TRUE(state.Conf_Name.isEmpty()) << name.toStdString();
        EXPECT_TRUE(state.Conf_Dir.isEmpty());
    }
    // A valid stored name restores Conf_Dir to that folder inside the projects folder.
    state.Conf_Name = QStringLiteral("beta");
    Restore_Configuration(state);
    EXPECT_EQ(state.Conf_Dir, Program_State::Join(state.Projects_Dir, QStringLiteral("beta")));
}

// Where an installed program keeps the configurations, and whether it offers at start to move those
// an earlier version kept in the data place: installed on Windows (a Documents folder) they go to
// Documents\KT40518 and the old PROJECTS is offered once, until the user declines; a portable copy
// and Linux keep them where they were and never ask. The platform's answers are handed in.
TEST(Program_Folders, ConfigurationsInDocumentsAndTheMoveOfferedOnce)
{
    enum class Platform { Installed_Windows, Portable, Linux };
    struct Case {
        Platform platform;
        bool old_present;
        bool declined;
        bool offered;
    };
    // Only the first row expects an offer: installed on Windows, old folder present, not declined.
    // A declined offer, a missing old folder, a portable copy or Linux each turn it off.
    const Case cases[] = {
        {Platform::Installed_Windows, true, false, true},
        {Platform::Installed_Windows, true, true, false},
        {Platform::Installed_Windows, false, false, false},
        {Platform::Installed_Windows, false, true, false},
        {Platform::Portable, true, false, false},
        {Platform::Portable, false, false, false},
        {Platform::Linux, true, false, false},
        {Platform::Linux, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "platform " << int(c.platform) << ", old folder " << c.old_present
                                        << ", declined " << c.declined);
        test::Temp_Folder root;
        // Paths are built in native form, because the decided folders are compared with native
        // separators.
        const auto at = [&](const QString& relative) { return QDir::toNativeSeparators(root.File(relative)); };
        // "copy" holds only the program, while "inst" has a share tree with a LANGUAGE folder; the
        // tests treat the first as portable and the second as installed.
        root.Write(QStringLiteral("copy/kt40518"), "x");
        root.Write(QStringLiteral("inst/bin/kt40518"), "x");
        root.Write(QStringLiteral("inst/share/kt40518/LANGUAGE/English.lng"), "x");
        QDir().mkpath(root.File(QStringLiteral("docs")));
        User_Places places{at(QStringLiteral("data")), at(QStringLiteral("config")), {}};
        // Only the Linux case lacks a Documents place. The portable case has one but must ignore
        // it.
        if (c.platform != Platform::Linux)
            places.Documents = at(QStringLiteral("docs"));
        const bool portable = c.platform == Platform::Portable;
        const Program_Folders f =
            Decide_Program_Folders(at(portable ? QStringLiteral("copy") : QStringLiteral("inst/bin")), places, true);

        const QString old_projects = at(QStringLiteral("data/kt40518/PROJECTS"));
        if (c.platform == Platform::Installed_Windows) {
            EXPECT_EQ(f.Projects_Dir, at(QStringLiteral("docs/KT40518")));
            EXPECT_EQ(f.Projects_Place, at(QStringLiteral("docs")));
            // Old_Projects_Dir is filled only where the configurations moved to Documents;
            // elsewhere it stays empty, and the offer depends on it.
            EXPECT_EQ(f.Old_Projects_Dir, old_projects);
        } else {
            EXPECT_EQ(f.Projects_Dir, portable ? at(QStringLiteral("copy/PROJECTS")) : old_projects);
            EXPECT_EQ(f.Projects_Place, f.Data_Place);
            EXPECT_TRUE(f.Old_Projects_Dir.isEmpty());
        }
        // The settings, the window layout and the other folders stay where they are.
        const QString data = portable ? at(QStringLiteral("copy")) : at(QStringLiteral("data/kt40518"));
        EXPECT_EQ(f.Master_Dir, data + QDir::separator() + QStringLiteral("MASTER"));
        EXPECT_EQ(f.Language_Dir, data + QDir::separator() + QStringLiteral("LANGUAGE"));
        EXPECT_EQ(f.Settings_File,
                  portable ? at(QStringLiteral("copy/Tessaro.xml")) : at(QStringLiteral("config/kt40518/Tessaro.xml")));

        Program_State state;
        state.Set_Folders(f);
        // The old place as an earlier version left it (a portable copy's own PROJECTS for the others).
        if (c.old_present) {
            root.Write(QStringLiteral("data/kt40518/PROJECTS/Plant/ParGen.xml"), "<ParGen/>");
            root.Write(QStringLiteral("copy/PROJECTS/Plant/ParGen.xml"), "<ParGen/>");
        }
        // Declining before the first check must already stop the offer.
        if (c.declined) {
            ASSERT_EQ(Remember_Projects_Move_Declined(state), QString());
        }
        EXPECT_EQ(Should_Offer_Projects_Move(state), c.offered);
        // After the user declines, the offer stays off for later starts.
        if (c.offered) {
            // "No" once: never asked again.
            ASSERT_EQ(Remember_Projects_Move_Declined(state), QString());
            EXPECT_FALSE(Should_Offer_Projects_Move(state));
        }
    }
}

// The move itself: every configuration folder arrives whole, one whose name is taken in the new
// place stays in the old one with its reason, and neither side's same-named folder is touched.
TEST(Program_Folders, OldConfigurationsMovedWholeNeverOverOneOfTheSameName)
{
    test::Temp_Folder root;
    const auto at = [&](const QString& relative) { return QDir::toNativeSeparators(root.File(relative)); };
    root.Write(QStringLiteral("data/kt40518/PROJECTS/Plant/ParGen.xml"), "<ParGen plant/>");
    root.Write(QStringLiteral("data/kt40518/PROJECTS/Plant/bin/bank1.bin"), "image");
    root.Write(QStringLiteral("data/kt40518/PROJECTS/Line 2/MQTT_Set_Topic.xml"), "<topics/>");
    root.Write(QStringLiteral("data/kt40518/PROJECTS/Taken/ParGen.xml"), "<ParGen old/>");
    root.Write(QStringLiteral("docs/KT40518/Taken/ParGen.xml"), "<ParGen new/>");
    // The fourth member of User_Places is the Documents place; the list of other data folders is
    // empty.
    User_Places places{at(QStringLiteral("data")), at(QStringLiteral("config")), {}, at(QStringLiteral("docs"))};
    root.Write(QStringLiteral("inst/share/kt40518/LANGUAGE/English.lng"), "x");
    Program_State state;
    state.Set_Folders(Decide_Program_Folders(at(QStringLiteral("inst/bin")), places, true));
    // The move is tested only after the offer is confirmed, since the old and new folders come
    // from the same decision.
    ASSERT_TRUE(Should_Offer_Projects_Move(state));

    const Projects_Move_Result moved = Move_Old_Projects(state);
    // Moved names are listed in sorted order. Taken is reported in left with its name, a colon and
    // the reason.
    EXPECT_EQ(moved.moved, (QStringList{QStringLiteral("Line 2"), QStringLiteral("Plant")}));
    ASSERT_EQ(moved.left.size(), 1);
    EXPECT_TRUE(moved.left.front().startsWith(QStringLiteral("Taken: "))) << moved.left.front().toStdString();
    EXPECT_EQ(root.Read(QStringLiteral("docs/KT40518/Plant/ParGen.xml")), "<ParGen plant/>");
    EXPECT_EQ(root.Read(QStringLiteral("docs/KT40518/Plant/bin/bank1.bin")), "image");
    EXPECT_EQ(root.Read(QStringLiteral("docs/KT40518/Line 2/MQTT_Set_Topic.xml")), "<topics/>");
    // Neither copy of Taken was changed: the new place keeps "new" and the old place keeps "old".
    EXPECT_EQ(root.Read(QStringLiteral("docs/KT40518/Taken/ParGen.xml")), "<ParGen new/>");
    EXPECT_EQ(root.Read(QStringLiteral("data/kt40518/PROJECTS/Taken/ParGen.xml")), "<ParGen old/>");
    EXPECT_EQ(Load_Existing_Configuration(state.Projects_Dir),
              (QStringList{QStringLiteral("Line 2"), QStringLiteral("Plant"), QStringLiteral("Taken")}));
    // After the move only the refused folder remains in the old place.
    EXPECT_EQ(Load_Existing_Configuration(state.Old_Projects_Dir), QStringList{QStringLiteral("Taken")});
}

TEST(Program_Folders, PortableBesideTheProgramPerUserWhenInstalledOrUnwritable)
{
    test::Temp_Folder root;
    const auto at = [&](const QString& relative) { return QDir::toNativeSeparators(root.File(relative)); };
    root.Write(QStringLiteral("copy/kt40518"), "x");
    root.Write(QStringLiteral("usr/bin/kt40518"), "x");
    // The updater sits in the package's private libexec folder under the name given by
    // Updater_Program_Name.
    root.Write(QStringLiteral("usr/libexec/kt40518/") + Updater_Program_Name(), "x");
    root.Write(QStringLiteral("usr/share/kt40518/LANGUAGE/Italiano.lng"), "x");
    root.Write(QStringLiteral("opt/share/kt40518/LANGUAGE/Extra.lng"), "x");
    root.Write(QStringLiteral("home/data/kt40518/LANGUAGE/Mine.lng"), "x");
    // The other data folders are the user's own data place, a second share tree and one that does
    // not exist.
    const User_Places places{
        at(QStringLiteral("home/data")),
        at(QStringLiteral("home/config")),
        {at(QStringLiteral("home/data")), at(QStringLiteral("opt/share")), at(QStringLiteral("nowhere"))}};

    struct Case {
        const char* program;
        bool writable;
        Data_Layout layout;
    };
    // Only a writable copied folder is portable. An unwritable copy and an installed tree are both
    // decided as Per_User.
    const Case cases[] = {
        {"copy", true, Data_Layout::Portable},    // a copied program folder keeps everything beside it
        {"copy", false, Data_Layout::Per_User},   // a folder the user cannot write
        {"usr/bin", true, Data_Layout::Per_User}, // an installed tree, even where it could be written
        {"usr/bin", false, Data_Layout::Per_User},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const QString program = at(QString::fromUtf8(c.program));
        const Program_Folders f = Decide_Program_Folders(program, places, c.writable);
        EXPECT_EQ(f.Layout, c.layout);
        EXPECT_EQ(f.Program_Dir, program);
        // Every data folder hangs off one base: the program folder when portable, otherwise
        // home/data/kt40518; Job_Dir is that base itself.
        const QString data = c.layout == Data_Layout::Portable ? program : at(QStringLiteral("home/data/kt40518"));
        EXPECT_EQ(f.Master_Dir, data + QDir::separator() + QStringLiteral("MASTER"));
        EXPECT_EQ(f.Projects_Dir, data + QDir::separator() + QStringLiteral("PROJECTS"));
        EXPECT_EQ(f.Language_Dir, data + QDir::separator() + QStringLiteral("LANGUAGE"));
        EXPECT_EQ(f.Job_Dir, data);
        EXPECT_EQ(f.Data_Place, c.layout == Data_Layout::Portable ? program : at(QStringLiteral("home/data")));
        EXPECT_EQ(f.Settings_File, c.layout == Data_Layout::Portable
                                       ? program + QDir::separator() + QStringLiteral("Tessaro.xml")
                                       : at(QStringLiteral("home/config/kt40518/Tessaro.xml")));
    }

    // The installed tree: the updater in the package's private folder (on Windows always beside the
    // program), the shipped languages of the tree first, then those of the other data folders; the
    // user's own folder is not listed twice.
    const Program_Folders installed = Decide_Program_Folders(at(QStringLiteral("usr/bin")), places, true);
#ifdef Q_OS_WIN
    EXPECT_EQ(installed.Updater_Dir, at(QStringLiteral("usr/bin")));
#else
    EXPECT_EQ(installed.Updater_Dir, at(QStringLiteral("usr/libexec/kt40518")));
#endif
    // The tree's own languages come first, then opt/share. The user's home/data is left out, being
    // the user's own folder, and "nowhere" is absent.
    EXPECT_EQ(installed.Shipped_Language_Dirs, (QStringList{at(QStringLiteral("usr/share/kt40518/LANGUAGE")),
                                                            at(QStringLiteral("opt/share/kt40518/LANGUAGE"))}));
    // A portable copy keeps the updater beside the program and lists no shipped language folders.
    const Program_Folders copy = Decide_Program_Folders(at(QStringLiteral("copy")), places, true);
    EXPECT_EQ(copy.Updater_Dir, at(QStringLiteral("copy")));
    EXPECT_TRUE(copy.Shipped_Language_Dirs.isEmpty());
}

TEST(Program_Folders, ShippedLanguagesListedWithTheUsersOwnAndTheUsersFileWins)
{
    test::Temp_Folder root;
    // Italiano exists in both the user and shipped folders with different first lines, so the
    // lines show which file was read.
    root.Write(QStringLiteral("user/Mine.lng"), "STR0 = Mine\r\n");
    root.Write(QStringLiteral("user/Italiano.lng"), "STR0 = Mio inizio\r\n");
    root.Write(QStringLiteral("shipped/Italiano.lng"), "STR0 = Inizio\r\n");
    root.Write(QStringLiteral("shipped/Deutsch.lng"), "STR0 = Anfang\r\n");
    root.Write(QStringLiteral("shipped/English.lng"), "STR0 = Begin\r\n");
    root.Write(QStringLiteral("shipped/Deutsch.bmp"), "BM");
    root.Write(QStringLiteral("shipped/DefaultFlag.bmp"), "BM");
    // Installed files belong to the system: listed even without write permission.
    QFile::setPermissions(root.File(QStringLiteral("shipped/Deutsch.lng")),
                          QFileDevice::ReadOwner | QFileDevice::ReadOther);
    const QString user = QDir::toNativeSeparators(root.File(QStringLiteral("user")));
    const QString shipped = QDir::toNativeSeparators(root.File(QStringLiteral("shipped")));

    // The merged list is sorted, names Italiano only once and leaves out the bitmap files.
    const QStringList files = Language_Files(user, {shipped});
    EXPECT_EQ(files, (QStringList{QStringLiteral("Deutsch.lng"), QStringLiteral("English.lng"),
                                  QStringLiteral("Italiano.lng"), QStringLiteral("Mine.lng")}));
    const Language_Page page = Make_Language_Page(files, 1, user, {shipped});
    // Deutsch's picture is found in the shipped folder. Mine has no picture of its own, so the
    // shipped DefaultFlag.bmp stands in at its index, 3.
    EXPECT_EQ(page.Pictures.at(0), Program_State::Join(shipped, QStringLiteral("Deutsch.bmp")));
    EXPECT_EQ(page.Pictures.at(3), Program_State::Join(shipped, QStringLiteral("DefaultFlag.bmp")));

    const struct {
        const char* chosen;
        const char* name_after;
        const char* first_text;
    } cases[] = {
        {"Italiano", "Italiano", "Mio inizio"}, // the user's file of the same name wins
        {"Deutsch", "Deutsch", "Anfang"},       // a shipped one
        {"Gone", "English", "Begin"},           // a missing one falls back to the shipped English
    };
    // Init_Language searches the folders in the given order and may rewrite the name. A missing
    // language becomes English read from the shipped folder, and table[0] holds the text of STR0.
    for (const auto& c : cases) {
        String_Table table;
        QString name = QString::fromUtf8(c.chosen);
        Init_Language(table, QStringList{user, shipped}, name);
        EXPECT_EQ(name, QString::fromUtf8(c.name_after));
        EXPECT_EQ(table[0], QString::fromUtf8(c.first_text)) << c.chosen;
    }
}

} // namespace
} // namespace kt
