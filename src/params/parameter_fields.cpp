// SPDX-License-Identifier: MIT
#include "params/parameter_fields.h"

#include "common/int_conversion.h"

namespace kt {

namespace {

// Linear search by member pointer in the given slot; for an address the first match is octet 0,
// since the four octets are added in order.
template <typename Member> const Parameter_Field& Field_Of_Member(Member Parameter_Field::*slot, Member member)
{
    for (const Parameter_Field& f : Par_Gen_Fields) {
        if (f.*slot == member)
            return f;
    }
    // Without asserts, an unknown member yields the first line.
    Q_ASSERT(false); // every member of Par_Gen_Values has its line
    return Par_Gen_Fields.front();
}

// The table's defaults laid on blank values, once.
const Par_Gen_Values& Defaults()
{
    static const Par_Gen_Values defaults = [] {
        // Built from the Blank constructor, because starting from Par_Gen_Values() would call back
        // into Defaults while it is still being initialised.
        Par_Gen_Values values{Par_Gen_Values::Blank{}};
        for (const Parameter_Field& f : Par_Gen_Fields)
            Set_Par_Gen_Field(f, QString::fromLatin1(f.Default), values);
        return values;
    }();
    return defaults;
}

} // namespace

Par_Gen_Values::Par_Gen_Values() : Par_Gen_Values(Defaults()) {}

const Parameter_Field* Par_Gen_Field_Of_Message(int message)
{
    for (const Parameter_Field& f : Par_Gen_Fields) {
        // Only ranged lines carry a message; an octet's message is the first octet's plus its
        // position, so each octet maps back to its own line.
        if (f.Ranged && f.Error == message)
            return &f;
    }
    return nullptr;
}

const Parameter_Field& Par_Gen_Field_Of(QString Par_Gen_Values::*member)
{
    return Field_Of_Member(&Parameter_Field::Text, member);
}

const Parameter_Field& Par_Gen_Field_Of(bool Par_Gen_Values::*member)
{
    return Field_Of_Member(&Parameter_Field::Flag, member);
}

const Parameter_Field& Par_Gen_Field_Of(int Par_Gen_Values::*member)
{
    return Field_Of_Member(&Parameter_Field::Index, member);
}

const Parameter_Field& Par_Gen_Field_Of(Octet_Texts Par_Gen_Values::*member)
{
    return Field_Of_Member(&Parameter_Field::Address, member);
}

int Parameter_Panel_Caption(Parameter_Panel panel)
{
    // Indexes by the enum's value, so Parameter_Panels must stay in enum order.
    return Parameter_Panels[static_cast<std::size_t>(panel)].Caption;
}

QString Par_Gen_Field_Text(const Parameter_Field& f, const Par_Gen_Values& v)
{
    switch (f.Kind) {
    case Par_Gen_Kind::Text:
        return v.*f.Text;
    case Par_Gen_Kind::Octet:
        return (v.*f.Address)[static_cast<size_t>(f.Octet)];
    case Par_Gen_Kind::Strict_Flag:
    case Par_Gen_Kind::Numeric_Flag:
        return v.*f.Flag ? QStringLiteral("1") : QStringLiteral("0");
    case Par_Gen_Kind::Index:
        return QString::number(v.*f.Index);
    }
    return {};
}

void Set_Par_Gen_Field(const Parameter_Field& f, const QString& text, Par_Gen_Values& v)
{
    switch (f.Kind) {
    case Par_Gen_Kind::Text:
        v.*f.Text = text;
        break;
    case Par_Gen_Kind::Octet:
        (v.*f.Address)[static_cast<size_t>(f.Octet)] = text;
        break;
    case Par_Gen_Kind::Strict_Flag:
        // A strict flag is ticked only by the exact text "1", so " 1" stays off; a numeric flag is
        // ticked by any text the conversion reads as 1.
        v.*f.Flag = text == QStringLiteral("1");
        break;
    case Par_Gen_Kind::Numeric_Flag:
        v.*f.Flag = Str_To_Int_Def(text, 0) == 1;
        break;
    case Par_Gen_Kind::Index: {
        // For WiFi_Channel (12 entries, default 1): "5" gives 5, "12" or "-1" gives 1, and a text
        // the conversion refuses also gives 1 through its default.
        const int entry = Str_To_Int_Def(text, f.Index_Default);
        // A position outside the list (never written by the editor) selects the list's default.
        v.*f.Index = entry >= 0 && entry < f.Index_Count ? entry : f.Index_Default;
        break;
    }
    }
}

} // namespace kt
