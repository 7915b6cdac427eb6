// SPDX-License-Identifier: MIT
#include "update/job_check.h"

#include <QFileInfo>

#include <pugixml.hpp>

#include "storage/bounded_file.h"
#include "common/int_conversion.h"
#include "common/xml_document.h"
#include "platform/echo_client.h"

namespace kt {

namespace {

const char* const Job_Children[] = {"Version",   "Title",         "IP_Address_Dev",     "Application_Port",
                                    "Boot_Port", "Boot_Port_Sec", "Address_Protection", "Protections",
                                    "Operations"};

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
bool Check_Children(pugi::xml_node parent, const char* const (&names)[N], const QString& where, QStringList& problems)
{
    const QList<pugi::xml_node> children = Element_Children(parent);
    for (std::size_t k = 0; k < N; ++k) {
        const QString expected = QString::fromLatin1(names[k]);
        if (k >= static_cast<std::size_t>(children.size())) {
            problems.append(QStringLiteral("%1: element %2 is missing").arg(where, expected));
            return false;
        }
        const QString found = To_QString(children[static_cast<qsizetype>(k)].name());
        if (found != expected) {
            problems.append(QStringLiteral("%1: expected element %2 at position %3, found %4")
                                .arg(where, expected)
                                .arg(k + 1)
                                .arg(found));
            return false;
        }
    }
    if (static_cast<std::size_t>(children.size()) > N) {
        problems.append(
            QStringLiteral("%1: unexpected element %2 after %3")
                .arg(where, To_QString(children[static_cast<qsizetype>(N)].name()), QString::fromLatin1(names[N - 1])));
        return false;
    }
    return true;
}

QString Text_Of(pugi::xml_node parent, const char* name)
{
    return Element_Text(parent, name);
}

void Check_Port(pugi::xml_node parent, const char* name, const QString& where, QStringList& problems)
{
    const QString text = Text_Of(parent, name);
    const int port = Str_To_Int_Def(text, -1);
    if (port < 1 || port > 65535)
        problems.append(
            QStringLiteral("%1: %2 \"%3\" is not a port number").arg(where, QString::fromLatin1(name), text));
}

void Check_Flag(pugi::xml_node parent, const char* name, const QString& where, QStringList& problems)
{
    const QString text = Text_Of(parent, name);
    if (text != u"0" && text != u"1")
        problems.append(QStringLiteral("%1: %2 \"%3\" is neither 0 nor 1").arg(where, QString::fromLatin1(name), text));
}

void Check_Image(Job_Operation_Summary& op, const QString& where, QStringList& problems)
{
    if (op.file_name.isEmpty()) {
        problems.append(QStringLiteral("%1: no file named").arg(where));
        return;
    }
    const QFileInfo info(op.file_name);
    if (!info.isFile()) {
        problems.append(QStringLiteral("%1: file %2 does not exist").arg(where, op.file_name));
        op.size = -1;
        return;
    }
    op.size = info.size();
    const int address = Str_To_Int_Def(op.start_address, -1);
    // The images of a configuration are never taken through a link: it could lead anywhere.
    if ((address == 0x07000 || address == 0x80000) && Is_Link(op.file_name)) {
        problems.append(QStringLiteral("%1: %2 cannot be read: %3").arg(where, op.file_name, Link_Refused_Reason()));
        return;
    }
    if (address == 0x8000) {
        op.what = QStringLiteral("firmware");
        if (op.size == 0)
            problems.append(QStringLiteral("%1: firmware file %2 is empty").arg(where, op.file_name));
    } else if (address == 0x07000) {
        op.what = QStringLiteral("parameter block");
        // Read only when it has the size of a parameter block, and never through a link.
        const File_Read read = op.size == Bank1_Image_Size ? Read_Bounded_File(op.file_name, Bank1_Image_Size)
                                                           : File_Read{File_Read_Status::Ok, {}, {}};
        if (read.status != File_Read_Status::Ok) {
            problems.append(
                QStringLiteral("%1: %2 cannot be read: %3")
                    .arg(where, op.file_name, read.error.isEmpty() ? QStringLiteral("it does not exist") : read.error));
            return;
        }
        const QByteArray& image = read.bytes;
        if (image.size() != Bank1_Image_Size)
            problems.append(
                QStringLiteral("%1: %2 holds %3 bytes instead of 2048").arg(where, op.file_name).arg(op.size));
        else if (!Bank1_Checksum_Ok(image))
            problems.append(QStringLiteral("%1: the checksum of %2 is wrong").arg(where, op.file_name));
    } else if (address == 0x80000) {
        op.what = QStringLiteral("MQTT data area");
        if (op.size < Bank2_Fixed_Part_Size || op.size > Bank2_Area_Limit)
            problems.append(QStringLiteral("%1: %2 holds %3 bytes; the MQTT data area takes %4 to %5")
                                .arg(where, op.file_name)
                                .arg(op.size)
                                .arg(Bank2_Fixed_Part_Size)
                                .arg(Bank2_Area_Limit));
    } else {
        problems.append(
            QStringLiteral("%1: start address \"%2\" is not one of the device's areas").arg(where, op.start_address));
    }
}

} // namespace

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

Job_Check_Result Check_Update_Job(const QByteArray& xml)
{
    Job_Check_Result result;
    QStringList& problems = result.problems;
    pugi::xml_document doc;
    const Xml_Load_Result loaded = Load_Xml_Bytes(xml, doc, Xml_Prolog::Any);
    if (!loaded.ok) {
        problems.append(QStringLiteral("the job file is not well-formed XML: %1").arg(loaded.error));
        return result;
    }
    const pugi::xml_node root = doc.document_element();
    if (!root || std::string_view(root.name()) != "Ethernet_Update") {
        problems.append(QStringLiteral("the job file has no Ethernet_Update root element"));
        return result;
    }
    const QString job = QStringLiteral("Ethernet_Update");
    if (!Check_Children(root, Job_Children, job, problems))
        return result;

    result.title = Text_Of(root, "Title");
    result.ip_address = Text_Of(root, "IP_Address_Dev");
    if (!Parse_Numeric_IPv4(result.ip_address))
        problems.append(QStringLiteral("IP_Address_Dev \"%1\" is not a numeric IPv4 address").arg(result.ip_address));
    Check_Port(root, "Application_Port", job, problems);
    Check_Port(root, "Boot_Port", job, problems);
    Check_Port(root, "Boot_Port_Sec", job, problems);
    const char* const protection[] = {"Protection"};
    Check_Children(root.child("Protections"), protection, QStringLiteral("Protections"), problems);

    const QList<pugi::xml_node> operations = Element_Children(root.child("Operations"));
    if (operations.isEmpty() || operations.size() > 3)
        problems.append(
            QStringLiteral("Operations holds %1 operations instead of one to three").arg(operations.size()));
    for (qsizetype k = 0; k < operations.size(); ++k) {
        const pugi::xml_node node = operations[k];
        const QString where = QStringLiteral("Operation %1").arg(k + 1);
        if (std::string_view(node.name()) != "Operation") {
            problems.append(QStringLiteral("Operations: unexpected element %1").arg(To_QString(node.name())));
            continue;
        }
        if (!Check_Children(node, Operation_Children, where, problems))
            continue;
        Job_Operation_Summary op;
        op.file_name = Text_Of(node, "Ope_FileName");
        op.start_address = Text_Of(node, "Ope_Start_Address");
        op.read_back = Text_Of(node, "Ope_Read_Back") == u"1";
        op.go_to_app_after = Text_Of(node, "Ope_GoToApp_After") == u"1";
        Check_Port(node, "Ope_Port", where, problems);
        Check_Port(node, "Ope_Port_Sec", where, problems);
        Check_Flag(node, "Ope_Read_Back", where, problems);
        Check_Flag(node, "Ope_GoToApp_After", where, problems);
        if (op.go_to_app_after != (k + 1 == operations.size()))
            problems.append(
                k + 1 == operations.size()
                    ? QStringLiteral("%1: the last operation does not return to the application").arg(where)
                    : QStringLiteral("%1: returns to the application before the last operation").arg(where));
        Check_Image(op, where, problems);
        result.operations.append(op);
    }
    result.ok = problems.isEmpty();
    return result;
}

Job_Check_Result Check_Update_Job_File(const QString& path)
{
    const File_Read read = Read_Bounded_File(path);
    if (read.status != File_Read_Status::Ok) {
        Job_Check_Result result;
        result.problems.append(
            QStringLiteral("the job file %1 cannot be read: %2")
                .arg(path, read.status == File_Read_Status::Absent ? QStringLiteral("it does not exist") : read.error));
        return result;
    }
    return Check_Update_Job(read.bytes);
}

} // namespace kt
