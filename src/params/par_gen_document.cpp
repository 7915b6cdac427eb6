// SPDX-License-Identifier: MIT
#include "params/par_gen_document.h"

#include <QDir>

#include "storage/atomic_save.h"
#include "storage/bounded_file.h"
#include "common/product_info.h"
#include "common/xml_document.h"

namespace kt {

const Par_Gen_Fields_Array& Par_Gen_Elements()
{
    return Par_Gen_Fields;
}

// The table's default text for the send time is empty, and an existing document without that
// element still reads as empty; only a configuration with no document starts at 10.
Par_Gen_Values Par_Gen_New_Configuration()
{
    Par_Gen_Values values;
    values.MQTT_ASync_Send_Time = QStringLiteral("10");
    return values;
}

QByteArray Serialize_Par_Gen(const Par_Gen_Values& values)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("Par_Gen");
    // Appended to the document rather than to root, so the version comment is a sibling that
    // follows the root element.
    doc.append_child(pugi::node_comment)
        .set_value(To_Utf8(QStringLiteral("SW_VERSION = ") + Software_Version).constData());
    for (const Par_Gen_Element& e : Par_Gen_Elements()) {
        // Flags are written as "1" or "0" and list positions in decimal; texts and octets are
        // written as typed.
        const QByteArray text = Par_Gen_Field_Text(e, values).toUtf8();
        root.append_child(e.Name).text().set(text.constData());
    }
    // A carriage return in a value is written as a reference, so that it reads back as itself.
    return Serialize_Xml(doc, Xml_Carriage_Return::Escaped);
}

QString Write_Par_Gen(const QString& path, const Par_Gen_Values& values, Save_Failure* failure)
{
    return Atomic_Save(path, Serialize_Par_Gen(values), failure);
}

Par_Gen_Values Par_Gen_From_Root(pugi::xml_node root)
{
    Par_Gen_Values values;
    for (const Par_Gen_Element& e : Par_Gen_Elements()) {
        bool found = false;
        const QString text = Element_Text(root, e.Name, &found);
        // Only elements that are present change a value; an absent one keeps the table default
        // laid down by the Par_Gen_Values constructor.
        if (found)
            Set_Par_Gen_Field(e, text, values);
    }
    return values;
}

Par_Gen_Read_Result Parse_Par_Gen(const QByteArray& bytes)
{
    Par_Gen_Read_Result result;
    // Bytes held in memory always exist, so Exists is true even when they do not parse, and Values
    // then stay the table defaults.
    result.Exists = true;
    pugi::xml_document doc;
    const Xml_Load_Result loaded = Load_Xml_Bytes(bytes, doc);
    if (!loaded.ok) {
        result.Error = loaded.error;
        return result;
    }
    result.Values = Par_Gen_From_Root(Document_Root(doc));
    return result;
}

Par_Gen_Read_Result Read_Par_Gen(const QString& path)
{
    Par_Gen_Read_Result result;
    pugi::xml_document doc;
    const Xml_Load_Result loaded = Load_Xml_File(path, doc);
    result.Exists = loaded.exists;
    if (!loaded.exists) {
        // A missing file is not an error: Exists stays false, Error stays empty, and the values
        // are those of a new configuration.
        result.Values = Par_Gen_New_Configuration();
        return result;
    }
    if (!loaded.ok) {
        // File faults take Read_Refusal's wording; a parse fault is the native path, a colon and
        // the reader's own text.
        result.Error = loaded.fault == Xml_Load_Fault::File
                           ? Read_Refusal(path, loaded.error)
                           : QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), loaded.error);
        return result;
    }
    result.Values = Par_Gen_From_Root(Document_Root(doc));
    return result;
}

QString Restore_Line_Breaks(const QString& shown, const QString& shown_at_load, const QString& loaded)
{
    if (shown == shown_at_load)
        return loaded;
    // For example, loaded "a\r\nb" shown as "a\nc" gives "a\r\nc", while loaded "a\nb" gives
    // "a\nc" unchanged; a loaded text with no line break counts as CR LF.
    const bool bare_lf = !loaded.contains(QStringLiteral("\r\n")) && loaded.contains(QLatin1Char('\n'));
    if (bare_lf)
        return shown;
    QString text = shown;
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

} // namespace kt
