// SPDX-License-Identifier: MIT
#include "update/job_check.h"

#include <QFileInfo>

#include <pugixml.hpp>

#include "storage/bounded_file.h"
#include "common/int_conversion.h"
#include "common/xml_document.h"
#include "platform/echo_client.h"
#include "text/string_table.h"
#include "text/text_ids.h"

namespace kt {

namespace {

// The exact order of the element children of Ethernet_Update. Check_Children compares by position,
// so reordering this list changes which documents pass.
const char* const Job_Children[] = {"Version",   "Title",         "IP_Address_Dev",     "Application_Port",
                                    "Boot_Port", "Boot_Port_Sec", "Address_Protection", "Protections",
                                    "Operations"};

// The same for each Operation element; the values read later by name all appear in this list.
const char* const Operation_Children[] = {"Ope_Protection_Enabled",
                                          "Ope_GoToBoot_Before",
                                          "Ope_GoToApp_Before",
                                          "Ope_IP_Address",
                                          "Ope_Port",
                                          "Ope_Port_Sec",
                                          "Ope_Erase_Memory",
                                          "Ope_FileName",
                                          "Ope_Start_Address",
                                          "Ope_Memory_Type",
                                          "Ope_Bank_Type",
                                          "Ope_Read_Back",
                                          "Ope_Write_CSS",
                                          "Ope_Address_CSS",
                                          "Ope_Command_CSS",
                                          "Ope_Write_Internal_Data",
                                          "Ope_WID_Address",
                                          "Ope_WID_Command",
                                          "Ope_WID_Data",
                                          "Ope_GoToApp_After"};

// Keeps element nodes only, so comments and text between elements do not affect the order check.
QList<pugi::xml_node> Element_Children(pugi::xml_node parent)
{
    QList<pugi::xml_node> children;
    for (pugi::xml_node child : parent.children())
        if (child.type() == pugi::node_element)
            children.append(child);
    return children;
}

// Compares the element children of parent with the expected names, in order.
template <std::size_t N>
bool Check_Children(pugi::xml_node parent, const char* const (&names)[N], const QString& where, QStringList& problems,
                    const String_Table& s)
{
    // Stops at the first difference with a single problem. For example, children Version, Title,
    // Boot_Port fail at the third position: IP_Address_Dev was expected and Boot_Port was found,
    // position 3.
    const QList<pugi::xml_node> children = Element_Children(parent);
    for (std::size_t k = 0; k < N; ++k) {
        const QString expected = QString::fromLatin1(names[k]);
        if (k >= static_cast<std::size_t>(children.size())) {
            problems.append(s[text::Job_Element_Missing].arg(where, expected));
            return false;
        }
        const QString found = To_QString(children[static_cast<qsizetype>(k)].name());
        if (found != expected) {
            problems.append(s[text::Job_Element_Unexpected_At].arg(where, expected).arg(k + 1).arg(found));
            return false;
        }
    }
    // Reached only when all N names matched; the first extra element is reported together with the
    // last expected name.
    if (static_cast<std::size_t>(children.size()) > N) {
        problems.append(s[text::Job_Element_After].arg(where, To_QString(children[static_cast<qsizetype>(N)].name()),
                                                       QString::fromLatin1(names[N - 1])));
        return false;
    }
    return true;
}

QString Text_Of(pugi::xml_node parent, const char* name)
{
    return Element_Text(parent, name);
}

// Text that is empty or not a number becomes -1 and is reported the same way as an out-of-range
// port; only 1..65535 passes.
void Check_Port(pugi::xml_node parent, const char* name, const QString& where, QStringList& problems,
                const String_Table& s)
{
    const QString text = Text_Of(parent, name);
    const int port = Str_To_Int_Def(text, -1);
    if (port < 1 || port > 65535)
        problems.append(s[text::Job_Not_Port].arg(where, QString::fromLatin1(name), text));
}

void Check_Flag(pugi::xml_node parent, const char* name, const QString& where, QStringList& problems,
                const String_Table& s)
{
    const QString text = Text_Of(parent, name);
    // Only the exact texts "0" and "1" pass. The summary has already turned any other text into
    // false.
    if (text != u"0" && text != u"1")
        problems.append(s[text::Job_Not_Flag].arg(where, QString::fromLatin1(name), text));
}

// Sorts an operation by its start address, fills in op.what and op.size and adds any problems.
// op.size stays 0 when no file is named and becomes -1 when the file is missing.
void Check_Image(Job_Operation_Summary& op, const QString& where, QStringList& problems, const String_Table& s)
{
    if (op.file_name.isEmpty()) {
        problems.append(s[text::Job_No_File].arg(where));
        return;
    }
    const QFileInfo info(op.file_name);
    if (!info.isFile()) {
        problems.append(s[text::Job_File_Missing].arg(where, op.file_name));
        op.size = -1;
        return;
    }
    op.size = info.size();
    const int address = Str_To_Int_Def(op.start_address, -1);
    // The images of a configuration are never taken through a link: it could lead anywhere.
    if ((address == 0x07000 || address == 0x80000) && Is_Link(op.file_name)) {
        problems.append(s[text::Job_File_Unreadable].arg(where, op.file_name, Link_Refused_Reason()));
        return;
    }
    if (address == 0x8000) {
        op.what = s[text::Job_What_Firmware];
        if (op.size == 0)
            problems.append(s[text::Job_Firmware_Empty].arg(where, op.file_name));
    } else if (address == 0x07000) {
        op.what = s[text::Job_What_Parameter_Block];
        // Read only when it has the size of a parameter block, and never through a link.
        const File_Read read = op.size == Bank1_Image_Size ? Read_Bounded_File(op.file_name, Bank1_Image_Size)
                                                           : File_Read{File_Read_Status::Ok, {}, {}};
        if (read.status != File_Read_Status::Ok) {
            problems.append(s[text::Job_File_Unreadable].arg(
                where, op.file_name, read.error.isEmpty() ? s[text::Job_Does_Not_Exist] : read.error));
            return;
        }
        const QByteArray& image = read.bytes;
        if (image.size() != Bank1_Image_Size)
            problems.append(s[text::Job_Block_Size].arg(where, op.file_name).arg(op.size));
        else if (!Bank1_Checksum_Ok(image))
            problems.append(s[text::Job_Block_Checksum].arg(where, op.file_name));
    } else if (address == 0x80000) {
        op.what = s[text::Job_What_MQTT_Area];
        // Accepted sizes run from 174 to 0x7FFFF (524287) bytes, both limits included.
        if (op.size < Bank2_Fixed_Part_Size || op.size > Bank2_Area_Limit)
            problems.append(s[text::Job_Area_Size]
                                .arg(where, op.file_name)
                                .arg(op.size)
                                .arg(Bank2_Fixed_Part_Size)
                                .arg(Bank2_Area_Limit));
    } else {
        problems.append(s[text::Job_Unknown_Address].arg(where, op.start_address));
    }
}

} // namespace

// Sums bytes 0..2043 as unsigned values, at most 2044 × 255 = 521220, so there is no overflow. It
// then reads bytes 2044..2047 little-endian: 10 27 00 00 gives 0x2710 = 10000.
bool Bank1_Checksum_Ok(const QByteArray& image)
{
    if (image.size() != Bank1_Image_Size)
        return false;
    quint32 sum = 0;
    for (qsizetype i = 0; i < Bank1_Image_Size - 4; ++i)
        sum += static_cast<unsigned char>(image[i]);
    quint32 stored = 0;
    for (int k = 3; k >= 0; --k)
        stored = stored << 8 | static_cast<unsigned char>(image[Bank1_Image_Size - 4 + k]);
    return sum == stored;
}

// Failures of structure (not XML, wrong root, wrong child order) return at once with a single
// problem. After that, each field check adds its problem and carries on, and ok holds only when no
// problem was found. title and ip_address are filled in even when they are invalid.
Job_Check_Result Check_Update_Job(const QByteArray& xml, const String_Table& s)
{
    Job_Check_Result result;
    QStringList& problems = result.problems;
    pugi::xml_document doc;
    const Xml_Load_Result loaded = Load_Xml_Bytes(xml, doc, Xml_Prolog::Any);
    if (!loaded.ok) {
        problems.append(s[text::Job_Not_Xml].arg(loaded.error));
        return result;
    }
    const pugi::xml_node root = doc.document_element();
    // A document without a root element also gives Job_No_Root.
    if (!root || std::string_view(root.name()) != "Ethernet_Update") {
        problems.append(s[text::Job_No_Root]);
        return result;
    }
    const QString job = QStringLiteral("Ethernet_Update");
    if (!Check_Children(root, Job_Children, job, problems, s))
        return result;

    result.title = Text_Of(root, "Title");
    result.ip_address = Text_Of(root, "IP_Address_Dev");
    if (!Parse_Numeric_IPv4(result.ip_address))
        problems.append(s[text::Job_Not_IPv4].arg(result.ip_address));
    Check_Port(root, "Application_Port", job, problems, s);
    Check_Port(root, "Boot_Port", job, problems, s);
    Check_Port(root, "Boot_Port_Sec", job, problems, s);
    const char* const protection[] = {"Protection"};
    // Protections must hold exactly one Protection element; a failure is recorded, and the check
    // goes on to the operations.
    Check_Children(root.child("Protections"), protection, QStringLiteral("Protections"), problems, s);

    const QList<pugi::xml_node> operations = Element_Children(root.child("Operations"));
    // A wrong count is reported, but every operation present is still checked; four operations,
    // for example, all get checked.
    if (operations.isEmpty() || operations.size() > 3)
        problems.append(s[text::Job_Operation_Count].arg(operations.size()));
    for (qsizetype k = 0; k < operations.size(); ++k) {
        const pugi::xml_node node = operations[k];
        const QString where = s[text::Job_Operation_N].arg(k + 1);
        // A non-Operation element gives no summary yet still takes a position, so the numbering
        // "operation N" and the test for the last operation count every element child.
        if (std::string_view(node.name()) != "Operation") {
            problems.append(s[text::Job_Operation_Unexpected].arg(To_QString(node.name())));
            continue;
        }
        // An operation that fails the order check adds no summary, so operations can be shorter
        // than the element count.
        if (!Check_Children(node, Operation_Children, where, problems, s))
            continue;
        Job_Operation_Summary op;
        op.file_name = Text_Of(node, "Ope_FileName");
        op.start_address = Text_Of(node, "Ope_Start_Address");
        op.read_back = Text_Of(node, "Ope_Read_Back") == u"1";
        op.go_to_app_after = Text_Of(node, "Ope_GoToApp_After") == u"1";
        Check_Port(node, "Ope_Port", where, problems, s);
        Check_Port(node, "Ope_Port_Sec", where, problems, s);
        Check_Flag(node, "Ope_Read_Back", where, problems, s);
        Check_Flag(node, "Ope_GoToApp_After", where, problems, s);
        // Only the last one may return to the application. With flags 0, 1, 1 over three
        // operations, operation 1 gets Job_Last_Stays... no: operation 2 gets Job_Returns_Early,
        // while operation 3 passes.
        if (op.go_to_app_after != (k + 1 == operations.size()))
            problems.append(k + 1 == operations.size() ? s[text::Job_Last_Stays].arg(where)
                                                       : s[text::Job_Returns_Early].arg(where));
        Check_Image(op, where, problems, s);
        result.operations.append(op);
    }
    result.ok = problems.isEmpty();
    return result;
}

Job_Check_Result Check_Update_Job_File(const QString& path, const String_Table& s)
{
    // A missing file gets the general "does not exist" wording; any other read failure gets its
    // own error text.
    const File_Read read = Read_Bounded_File(path);
    if (read.status != File_Read_Status::Ok) {
        Job_Check_Result result;
        result.problems.append(s[text::Job_File_Not_Read].arg(
            path, read.status == File_Read_Status::Absent ? s[text::Job_Does_Not_Exist] : read.error));
        return result;
    }
    return Check_Update_Job(read.bytes, s);
}

Job_Check_Result Check_Update_Job(const QByteArray& xml)
{
    return Check_Update_Job(xml, String_Table{});
}

Job_Check_Result Check_Update_Job_File(const QString& path)
{
    return Check_Update_Job_File(path, String_Table{});
}

} // namespace kt
