// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "common/xml_document.h"
#include "compiler/parameter_block.h"
#include "params/par_gen_document.h"
#include "params/par_gen_validation.h"
#include "params/parameter_fields.h"

namespace kt {
namespace {

// The element texts of a written document, in order.
QStringList Element_Texts(const Par_Gen_Values& values)
{
    pugi::xml_document doc;
    EXPECT_TRUE(Load_Xml_Bytes(Serialize_Par_Gen(values), doc).ok);
    QStringList texts;
    for (const Parameter_Field& f : Par_Gen_Fields)
        texts.append(Element_Text(Document_Root(doc), f.Name));
    return texts;
}

// A value of the field other than the one it holds.
void Change(const Parameter_Field& f, Par_Gen_Values& v)
{
    switch (f.Kind) {
    case Par_Gen_Kind::Text:
    case Par_Gen_Kind::Octet:
        Set_Par_Gen_Field(f, Par_Gen_Field_Text(f, v) + QStringLiteral("7"), v);
        break;
    case Par_Gen_Kind::Strict_Flag:
    case Par_Gen_Kind::Numeric_Flag:
        v.*f.Flag = !(v.*f.Flag);
        break;
    case Par_Gen_Kind::Index:
        v.*f.Index = (v.*f.Index + 1) % f.Index_Count;
        break;
    }
}

// Each line holds its own value: changing one value changes its element and no other, so no two
// lines share a member and no member is left without its line.
TEST(ParameterFields, EachLineHoldsItsOwnValue)
{
    const QStringList defaults = Element_Texts(Par_Gen_Values());
    for (int i = 0; i < Par_Gen_Element_Count; ++i) {
        const Parameter_Field& f = Par_Gen_Fields[static_cast<std::size_t>(i)];
        Par_Gen_Values changed;
        Change(f, changed);
        const QStringList texts = Element_Texts(changed);
        for (int j = 0; j < Par_Gen_Element_Count; ++j)
            EXPECT_EQ(texts[j] != defaults[j], i == j) << f.Name << " changed " << Par_Gen_Fields[j].Name;
    }
}

// The editor's defaults and the compile's agree: a document written with the defaults compiles as a
// document without those elements, in the parameter block and in every number of the MQTT record.
TEST(ParameterFields, WrittenDefaultsCompileAsAbsentElements)
{
    pugi::xml_document written;
    ASSERT_TRUE(Load_Xml_Bytes(Serialize_Par_Gen(Par_Gen_Values()), written).ok);
    pugi::xml_document empty;
    ASSERT_TRUE(Load_Xml_Bytes("<Par_Gen/>", empty).ok);

    Parameter_Block from_defaults;
    from_defaults.Load_ParGen_Parameters(Document_Root(written));
    Parameter_Block from_absent;
    from_absent.Load_ParGen_Parameters(Document_Root(empty));
    EXPECT_EQ(from_defaults.Bytes(), from_absent.Bytes());

    int stored = 0;
    for (const Parameter_Field& f : Par_Gen_Fields) {
        if (f.Place == Storage_Place::None)
            continue;
        ++stored;
        EXPECT_EQ(Number_Field_Value(f.Storage(), Document_Root(written)),
                  Number_Field_Value(f.Storage(), Document_Root(empty)))
            << f.Name;
    }
    EXPECT_EQ(stored, 20 + 11); // the parameter block's numbers and the MQTT record's
}

// Values in which every row with a range is checked: an access point with its DHCP server, every
// address switched on.
Par_Gen_Values Every_Row_Checked()
{
    Par_Gen_Values v = Par_Gen_New_Configuration();
    v.NTP_Poll_Time = QStringLiteral("1000");
    v.WiFi_Type = WiFi_Type_Access_Point;
    v.WiFi_EN_DHCP = v.Ethernet_EN_GAT = v.Ethernet_EN_DNS = v.WiFi_EN_Gateway = v.WiFi_EN_DNS = true;
    return v;
}

// Every range of the table refuses a text outside it with its own message, which leads back to the
// field (the check names its element, the editor focuses its control), and its limits pass.
TEST(ParameterFields, EveryRangeRefusesWithItsOwnMessage)
{
    ASSERT_EQ(Controllo_Dati(Every_Row_Checked()), std::nullopt);
    int ranged = 0;
    for (const Parameter_Field& f : Par_Gen_Fields) {
        if (!f.Ranged)
            continue;
        ++ranged;
        for (const auto& [text, refused] :
             {std::pair{QString::number(f.Low), false}, std::pair{QString::number(f.High), false},
              std::pair{QString::number(f.Low - 1), true}, std::pair{QString::number(qint64(f.High) + 1), true},
              std::pair{QStringLiteral("x"), true}}) {
            Par_Gen_Values v = Every_Row_Checked();
            Set_Par_Gen_Field(f, text, v);
            const std::optional<Validation_Message> message = Controllo_Dati(v);
            if (!refused) {
                EXPECT_EQ(message, std::nullopt) << f.Name << " = " << text.toStdString();
                continue;
            }
            ASSERT_TRUE(message.has_value()) << f.Name << " = " << text.toStdString();
            EXPECT_EQ(message->String_Index, f.Error) << f.Name;
            EXPECT_EQ(Par_Gen_Field_Of_Message(message->String_Index), &f) << f.Name;
        }
    }
    EXPECT_EQ(ranged, 10 * 4 + 6); // ten addresses, port, lease time, poll time, the DeviceNet numbers
}

} // namespace
} // namespace kt
