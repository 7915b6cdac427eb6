// SPDX-License-Identifier: MIT
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "state/program_state.h"
#include "state/settings_file.h"
#include "state/workspace.h"
#include "temp_folder.h"

namespace kt {
namespace {

TEST(Settings, ReadingRules)
{
    struct Case {
        const char* xml;
        Settings_Values expected;
    };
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
    const QByteArray bytes = Serialize_Settings(v);
    EXPECT_EQ(bytes, QByteArray("<Conf_Settings><lastproj><projectname/></lastproj><lastipadd><ipaddress>192.168.2.205"
                                "</ipaddress></lastipadd><lastlang><language>English</language></lastlang>"
                                "<lastinternet><enable_internet>0</enable_internet><enable_update>1</enable_update>"
                                "<enable_jump_field_tables>0</enable_jump_field_tables><Double_Click_Auto_Size>0"
                                "</Double_Click_Auto_Size></lastinternet></Conf_Settings>"));
    v.projectname = QStringLiteral("A & <B>");
    const Settings_Values back = Parse_Settings(Serialize_Settings(v));
    EXPECT_EQ(back.projectname, v.projectname);
    EXPECT_TRUE(back.enable_update);
}

TEST(Settings, UnwritableFileIsReportedNotFatal)
{
    Program_State state;
    state.Set_Exe_Dir(QStringLiteral("/nonexistent/folder/for/kt"));
    EXPECT_FALSE(Save_Setting(state).isEmpty());
    Load_Setting(state); // no file: defaults
    EXPECT_EQ(state.Device_IP, QStringLiteral("192.168.2.205"));
}

TEST(Workspace, NewNameRefusalsInOrder)
{
    test::Temp_Folder dir;
    Program_State state;
    state.Set_Exe_Dir(dir.Path());
    QDir().mkpath(state.Projects_Dir);
    QDir(state.Projects_Dir).mkdir(QStringLiteral("Existing"));
    dir.Write(QStringLiteral("PROJECTS/afile"), "x");

    struct Case {
        QString name;
        int expected;
    };
    const Case cases[] = {
        {QString(), 107},
        {QStringLiteral("Existing"), 106},
        {QStringLiteral("afile"), 106},
        {QStringLiteral("."), 105},
        {QStringLiteral(".."), 105},
        {QStringLiteral("../escape"), 105},
        {QStringLiteral("a/b"), 105},
        {QStringLiteral("a\\b"), 105},
        {QStringLiteral("New One"), 0},
        {QStringLiteral("   "), 0}, // blanks are a name; the file system decides
    };
    for (const Case& c : cases)
        EXPECT_EQ(Create_Configuration(state, c.name), c.expected) << c.name.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.File(QStringLiteral("escape"))));
    EXPECT_TRUE(QFileInfo(dir.File(QStringLiteral("PROJECTS/New One/bin"))).isDir());
    EXPECT_EQ(state.Conf_Name, QStringLiteral("   "));
    EXPECT_EQ(state.ParGen_File, Program_State::Join(Program_State::Join(state.Projects_Dir, QStringLiteral("   ")),
                                                     QStringLiteral("ParGen.xml")));
    EXPECT_EQ(state.Conf_Files.size(), 25);
    EXPECT_TRUE(state.Conf_Files.last().endsWith(QStringLiteral("BACnet_Master_Access.xml")));
}

TEST(Workspace, ListPreselectionAndRestore)
{
    test::Temp_Folder dir;
    Program_State state;
    state.Set_Exe_Dir(dir.Path());
    EXPECT_TRUE(Load_Existing_Configuration(state.Projects_Dir).isEmpty()); // even without the folder
    for (const char* name : {"beta", "Alpha", ".hidden", "gamma"})
        QDir().mkpath(Program_State::Join(state.Projects_Dir, QString::fromUtf8(name)));
    dir.Write(QStringLiteral("PROJECTS/zfile"), "x");
    // Links to folders elsewhere, or to nothing, are not configurations.
    dir.Write(QStringLiteral("elsewhere/ParGen.xml"), "<Par_Gen/>");
    ASSERT_TRUE(QFile::link(dir.File(QStringLiteral("elsewhere")), dir.File(QStringLiteral("PROJECTS/linked"))));
    ASSERT_TRUE(QFile::link(dir.File(QStringLiteral("gone")), dir.File(QStringLiteral("PROJECTS/dangling"))));
    const QStringList list = Load_Existing_Configuration(state.Projects_Dir);
    EXPECT_EQ(list, (QStringList{QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("gamma")}));

    EXPECT_EQ(Open_Preselection(list, state), 0);
    Open_Configuration(state, QStringLiteral("beta"));
    EXPECT_EQ(Open_Preselection(list, state), 1);
    state.Conf_Dir = Program_State::Join(state.Projects_Dir, QStringLiteral("GAMMA"));
    EXPECT_EQ(Open_Preselection(list, state), 2);
    EXPECT_EQ(Open_Preselection({}, state), -1);
    EXPECT_EQ(Search_Open_Conf(list, QStringLiteral("ALPHA")), 0);
    EXPECT_EQ(Search_Open_Conf(list, QStringLiteral("delta")), -1);

    for (const QString& name : {QString(), QStringLiteral("deleted"), QStringLiteral(".."), QStringLiteral("linked")}) {
        Open_Configuration(state, QStringLiteral("beta"));
        Open_Configuration(state, name);
        EXPECT_TRUE(state.Conf_Dir.isEmpty()) << name.toStdString();
        EXPECT_TRUE(state.Conf_Name.isEmpty()) << name.toStdString();
    }

    for (const QString& name : {QStringLiteral("gone"), QStringLiteral(".."), QStringLiteral("../PROJECTS/beta"),
                                QStringLiteral("linked"), QStringLiteral("dangling")}) {
        state.Conf_Name = name;
        Restore_Configuration(state);
        EXPECT_TRUE(state.Conf_Name.isEmpty()) << name.toStdString();
        EXPECT_TRUE(state.Conf_Dir.isEmpty());
    }
    state.Conf_Name = QStringLiteral("beta");
    Restore_Configuration(state);
    EXPECT_EQ(state.Conf_Dir, Program_State::Join(state.Projects_Dir, QStringLiteral("beta")));
}

} // namespace
} // namespace kt
