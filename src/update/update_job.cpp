// SPDX-License-Identifier: MIT
#include "update/update_job.h"

#include <QDir>

#include <pugixml.hpp>

#include "storage/atomic_save.h"
#include "common/xml_document.h"
#include "storage/xml_writer.h"

namespace kt {

namespace {

// Joins folder and names with '/' and then cleans and absolutises the result before turning it
// into native separators. For example, folder "conf" with names {"bin", "bank1.bin"} gives
// "<current directory>/conf/bin/bank1.bin" in native form, and any ".." segments are resolved by
// cleanPath.
QString Native_Path(const QString& folder, const QStringList& names)
{
    // Converting first means a folder given with backslashes joins consistently with the '/' added
    // below.
    QString path = QDir::fromNativeSeparators(folder);
    for (const QString& name : names)
        path += u'/' + name;
    return QDir::toNativeSeparators(QDir::cleanPath(QDir(path).absolutePath()));
}

// Always appends the element, even for empty text; an empty text leaves the element with no text
// child instead of an empty one.
void Add_Text(pugi::xml_node parent, const char* name, const QString& text)
{
    pugi::xml_node node = parent.append_child(name);
    if (!text.isEmpty())
        node.text().set(To_Utf8(text).constData());
}

// One Operation element: the 20 children in their fixed order.
struct Operation final {
    // The absolute native path of the image, written as Ope_FileName.
    QString file_name;
    // Written as given into Ope_Start_Address; Build_Update_Job passes one of the header's
    // start-address constants.
    QString start_address;
    // Build_Update_Job passes "1" for the firmware and "2" for both banks.
    QString bank_type;
    // Build_Update_Job passes "1" for the firmware and "0" for the banks.
    QString write_css;
    // Written as "1" or "0"; Build_Update_Job sets it only on the last operation of a job.
    bool go_to_app_after = false;
};

// The order of the Add_Text calls is the order of the elements in the file, so reordering them
// changes the output. Only op's five fields and read_back vary between operations; every other
// child is the same constant in every Operation.
void Add_Operation(pugi::xml_node operations, const Operation& op, bool read_back)
{
    pugi::xml_node node = operations.append_child("Operation");
    const QString zero = QStringLiteral("0");
    Add_Text(node, "Ope_Protection_Enabled", {});
    Add_Text(node, "Ope_GoToBoot_Before", zero);
    Add_Text(node, "Ope_GoToApp_Before", zero);
    Add_Text(node, "Ope_IP_Address", {});
    Add_Text(node, "Ope_Port", QStringLiteral("2008"));
    Add_Text(node, "Ope_Port_Sec", QStringLiteral("2007"));
    Add_Text(node, "Ope_Erase_Memory", zero);
    Add_Text(node, "Ope_FileName", op.file_name);
    Add_Text(node, "Ope_Start_Address", op.start_address);
    Add_Text(node, "Ope_Memory_Type", zero);
    Add_Text(node, "Ope_Bank_Type", op.bank_type);
    // read_back applies to the whole job, so every operation of one job carries the same value.
    Add_Text(node, "Ope_Read_Back", read_back ? QStringLiteral("1") : zero);
    Add_Text(node, "Ope_Write_CSS", op.write_css);
    Add_Text(node, "Ope_Address_CSS", QStringLiteral("0x07A00"));
    Add_Text(node, "Ope_Command_CSS", QStringLiteral("0x02"));
    Add_Text(node, "Ope_Write_Internal_Data", zero);
    Add_Text(node, "Ope_WID_Address", QStringLiteral("0x07810"));
    Add_Text(node, "Ope_WID_Command", QStringLiteral("0x02"));
    Add_Text(node, "Ope_WID_Data", QStringLiteral("0x00, 0x00, 0x00, 0x01"));
    Add_Text(node, "Ope_GoToApp_After", op.go_to_app_after ? QStringLiteral("1") : zero);
}

} // namespace

// Any index other than 1 or 2, such as 0, -1 or 7, gives Firmware_And_Configuration.
Update_Option Update_Option_From_Index(int index)
{
    switch (index) {
    case 1:
        return Update_Option::Firmware;
    case 2:
        return Update_Option::Configuration;
    default:
        return Update_Option::Firmware_And_Configuration;
    }
}

QString Job_Firmware_Path(const Update_Job& job)
{
    // The firmware image sits directly in master_dir, with no subfolder.
    return Native_Path(job.master_dir, {Firmware_File_Name});
}

QString Job_Bank1_Path(const Update_Job& job)
{
    // This is the same bin/bank1.bin that Update_Session::Compile archives beside the documents.
    return Native_Path(job.conf_dir, {QStringLiteral("bin"), QStringLiteral("bank1.bin")});
}

QString Job_Bank2_Path(const Update_Job& job)
{
    return Native_Path(job.conf_dir, {QStringLiteral("bin"), QStringLiteral("bank2.bin")});
}

// Builds the whole tree in memory and only serialises it; nothing is written to disk here. The
// fixed header children come first, then Operations, which is filled according to job.option.
QByteArray Build_Update_Job(const Update_Job& job)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("Ethernet_Update");
    Add_Text(root, "Version", QStringLiteral("1000"));
    Add_Text(root, "Title", QStringLiteral("Velmor - KT40518 Ethernet Update"));
    Add_Text(root, "IP_Address_Dev", job.ip_address);
    Add_Text(root, "Application_Port", QStringLiteral("10000"));
    Add_Text(root, "Boot_Port", QStringLiteral("2008"));
    Add_Text(root, "Boot_Port_Sec", QStringLiteral("2007"));
    Add_Text(root, "Address_Protection", QStringLiteral("0x07800"));
    Add_Text(root.append_child("Protections"), "Protection", QStringLiteral("0x2C5"));
    pugi::xml_node operations = root.append_child("Operations");

    // Firmware_And_Configuration sets both flags, Firmware only the first, and Configuration only
    // the second. With the Firmware option there is one operation, and it goes to the application.
    // With both, there are three operations, and only bank2 goes to the application.
    const bool firmware = job.option != Update_Option::Configuration;
    const bool configuration = job.option != Update_Option::Firmware;
    if (firmware) {
        // The firmware goes to the application only when nothing follows it.
        Add_Operation(operations,
                      {Job_Firmware_Path(job), Firmware_Start_Address, QStringLiteral("1"), QStringLiteral("1"),
                       job.option == Update_Option::Firmware},
                      job.read_back);
    }
    // bank1 is written before bank2, and only bank2 has go_to_app_after set, so the switch to the
    // application follows the last image.
    if (configuration) {
        Add_Operation(operations,
                      {Job_Bank1_Path(job), Bank1_Start_Address, QStringLiteral("2"), QStringLiteral("0"), false},
                      job.read_back);
        Add_Operation(operations,
                      {Job_Bank2_Path(job), Bank2_Start_Address, QStringLiteral("2"), QStringLiteral("0"), true},
                      job.read_back);
    }

    // Prepending after the tree is built places the declaration before the root element in the
    // output.
    pugi::xml_node decl = doc.prepend_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    return Xml_Bytes(doc, "  ", pugi::format_default);
}

QString Compile_XML_Parameter_New_Boot(const QString& folder, const Update_Job& job)
{
    // folder may use native separators; it is converted before the file name is joined. The text
    // from Atomic_Save is returned unchanged.
    return Atomic_Save(QDir(QDir::fromNativeSeparators(folder)).filePath(Update_Job_File_Name), Build_Update_Job(job));
}

} // namespace kt
