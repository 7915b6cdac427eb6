// SPDX-License-Identifier: MIT
#include "state/settings_file.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

#include <pugixml.hpp>

#include "state/program_state.h"
#include "storage/atomic_save.h"
#include "storage/bounded_file.h"
#include "storage/folders.h"
#include "storage/os_error.h"
#include "common/xml_document.h"

namespace kt {

namespace {

// The value element below a group element, each the first of its name.
QString Group_Value(pugi::xml_node root, const char* group, const char* name, const QString& default_value)
{
    // A missing group gives the default; otherwise the named element's text is taken from within
    // the group.
    const pugi::xml_node group_node = root.child(group);
    if (!group_node)
        return default_value;
    return Element_Text_Def(group_node, name, default_value);
}

bool Group_Flag(pugi::xml_node root, const char* group, const char* name)
{
    // Only the exact text "1" is on; "0", "true" and an empty or absent element are all off.
    return Group_Value(root, group, name, QString()) == QStringLiteral("1");
}

} // namespace

Settings_Values Default_Settings()
{
    Settings_Values values;
    // projectname stays empty and every flag stays false.
    values.ipaddress = Default_Device_IP;
    values.language = Default_Language;
    return values;
}

Settings_Values Parse_Settings(const QByteArray& bytes)
{
    pugi::xml_document doc;
    // Bytes that do not parse give all defaults, not a partial read.
    if (!Load_Xml_Bytes(bytes, doc).ok)
        return Default_Settings();
    const pugi::xml_node root = Document_Root(doc);
    Settings_Values values;
    // Each value falls back on its own, so a file missing only lastlang still keeps its other
    // values.
    values.projectname = Group_Value(root, "lastproj", "projectname", QString());
    values.ipaddress = Group_Value(root, "lastipadd", "ipaddress", Default_Device_IP);
    values.language = Group_Value(root, "lastlang", "language", Default_Language);
    values.enable_internet = Group_Flag(root, "lastinternet", "enable_internet");
    values.enable_update = Group_Flag(root, "lastinternet", "enable_update");
    values.enable_jump_field_tables = Group_Flag(root, "lastinternet", "enable_jump_field_tables");
    values.Double_Click_Auto_Size = Group_Flag(root, "lastinternet", "Double_Click_Auto_Size");
    return values;
}

QByteArray Serialize_Settings(const Settings_Values& values)
{
    pugi::xml_document doc;
    // Every group and element is written each time, in a fixed order, with Conf_Settings as the
    // root.
    pugi::xml_node root = doc.append_child("Conf_Settings");
    const auto leaf = [](pugi::xml_node parent, const char* name, const QString& text) {
        pugi::xml_node node = parent.append_child(name);
        // An empty text leaves the element empty rather than absent.
        if (!text.isEmpty())
            node.text().set(text.toUtf8().constData());
    };
    // Flags are written as "1" or "0", the form Group_Flag tests for.
    const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    leaf(root.append_child("lastproj"), "projectname", values.projectname);
    leaf(root.append_child("lastipadd"), "ipaddress", values.ipaddress);
    leaf(root.append_child("lastlang"), "language", values.language);
    pugi::xml_node internet = root.append_child("lastinternet");
    leaf(internet, "enable_internet", flag(values.enable_internet));
    leaf(internet, "enable_update", flag(values.enable_update));
    leaf(internet, "enable_jump_field_tables", flag(values.enable_jump_field_tables));
    leaf(internet, "Double_Click_Auto_Size", flag(values.Double_Click_Auto_Size));
    return Serialize_Xml(doc);
}

QString Settings_Path(const Program_State& state)
{
    // While Settings_File is still empty, as it is before Set_Folders runs, the file is looked for
    // beside the program.
    if (!state.Settings_File.isEmpty())
        return state.Settings_File;
    return Program_State::Join(state.Exe_Dir, QStringLiteral("Tessaro.xml"));
}

void Load_Setting(Program_State& state)
{
    Settings_Values values = Default_Settings();
    // A settings file that cannot be read (a link, a pipe, one beyond the size limit) leaves the
    // defaults, as an absent one does.
    if (const File_Read read = Read_Bounded_File(Settings_Path(state)); read.status == File_Read_Status::Ok)
        values = Parse_Settings(read.bytes);
    // Only Conf_Name is set; Conf_Dir and the document paths stay as they were until
    // Set_Active_Configuration is called with it.
    state.Conf_Name = values.projectname;
    state.Device_IP = values.ipaddress;
    state.Language_Name = values.language;
    state.enable_internet = values.enable_internet;
    state.enable_update = values.enable_update;
    state.enable_jump_field_tables = values.enable_jump_field_tables;
    state.Double_Click_Auto_Size = values.Double_Click_Auto_Size;
}

QString Save_Setting(const Program_State& state)
{
    Settings_Values values;
    values.projectname = state.Conf_Name;
    values.ipaddress = state.Device_IP;
    values.language = state.Language_Name;
    values.enable_internet = state.enable_internet;
    values.enable_update = state.enable_update;
    values.enable_jump_field_tables = state.enable_jump_field_tables;
    values.Double_Click_Auto_Size = state.Double_Click_Auto_Size;
    const QString path = Settings_Path(state);
    // In the portable layout the file lies in the program's own folder, so no folder is made here.
    if (state.Layout == Data_Layout::Per_User) {
        // The program's folder in the user's configuration place may not exist yet; it is made
        // there, and a link in its place is refused rather than written through.
        const QString folder = QFileInfo(path).absolutePath();
        // The folder's parent is handed over as the place the chain starts from: for
        // <config>/<name>/Tessaro.xml that is <config>.
        if (const int error = Make_Folder_Chain(QFileInfo(folder).absolutePath(), folder))
            return Write_Refusal(path, error == ELOOP ? Link_Refused_Reason() : Os_Error_Text(error));
    }
    return Atomic_Save(path, Serialize_Settings(values));
}

} // namespace kt
