// SPDX-License-Identifier: MIT
#include "topics/topic_validation.h"

#include "common/int_conversion.h"
#include "common/ip_address.h"
#include "text/string_table.h"
#include "text/text_ids.h"
#include "topics/topic_document.h"

namespace kt {

namespace {

// The string-table texts of one table's rules.
struct Rule_Texts final {
    // String-table index of the text shown when a row has no data type; the other fields hold the
    // texts for a wrong dimension by type, a position out of range and an odd template.
    int no_type;
    int int_dimension;
    int float_dimension;
    int other_dimension;
    int position;
    int template_text;
};

// Check_Topic_Row picks this set or Subscribe_Texts by table kind, so both tables run the same
// checks but each shows its own wording.
constexpr Rule_Texts Publish_Texts{text::Publish_Rule_No_Type,         text::Publish_Rule_Int_Dimension,
                                   text::Publish_Rule_Float_Dimension, text::Publish_Rule_Other_Dimension,
                                   text::Publish_Rule_Position,        text::Publish_Rule_Template};
constexpr Rule_Texts Subscribe_Texts{text::Subscribe_Rule_No_Type,         text::Subscribe_Rule_Int_Dimension,
                                     text::Subscribe_Rule_Float_Dimension, text::Subscribe_Rule_Other_Dimension,
                                     text::Subscribe_Rule_Position,        text::Subscribe_Rule_Template};
// The timer of a publish row with On_Timer checked must lie in 1 to 1000000000, both ends
// included.
constexpr int Time_Max = 1000000000;

// Both tables keep type, dimension and position in the same columns.
static_assert(int(Publish_Col::Data_Type) == int(Subscribe_Col::Data_Type) &&
              int(Publish_Col::Dimension) == int(Subscribe_Col::Dimension) &&
              int(Publish_Col::Position) == int(Subscribe_Col::Position));

// The fallback is -1, which lies outside every range the rules accept (dimension from 1, position
// from 0, time from 1), so a cell that yields no number breaks its rule.
int Number(const QString& text)
{
    return Str_To_Int_Def(text, -1);
}

Topic_Check_Result Check_Table(const Topic_Table_Data& table, int byte_count)
{
    // Rows past this length are never checked, even if they hold text.
    const int rows = Topic_List_Length(table);
    for (int row = 1; row <= rows; ++row) {
        // Only the first broken rule of the first failing row is reported: a row with no type and
        // a bad position reports only the missing type.
        const QList<Topic_Rule_Break> broken = Check_Topic_Row(table, row, byte_count);
        if (!broken.isEmpty()) {
            Topic_Check_Result failed;
            failed.ok = false;
            failed.table = table.Kind();
            failed.row = row;
            failed.rule_text = broken.front().rule_text;
            failed.suffix = broken.front().suffix;
            return failed;
        }
    }
    // A default result has ok set to true.
    return {};
}

} // namespace

QString Topic_Check_Result::Message(const String_Table& strings) const
{
    // The parts are joined with no separator, so the texts carry their own spacing; for a
    // 1440-byte array the position rule ends with the suffix "1439".
    return strings[text::Topic_Error_Row] + QString::number(row) + strings[rule_text] + suffix;
}

QString Standalone_Rule_Text(const QString& text)
{
    // Skips leading characters up to the first letter, digit, opening bracket, opening quote,
    // straight quote, apostrophe or "$": "!! Data type" gives "Data type". A text with none of
    // these gives an empty string.
    qsizetype start = 0;
    for (; start < text.size(); ++start) {
        const QChar c = text[start];
        if (c.isLetterOrNumber())
            break;
        const QChar::Category category = c.category();
        if (category == QChar::Punctuation_Open || category == QChar::Punctuation_InitialQuote || c == u'"' ||
            c == u'\'' || c == u'$')
            break;
    }
    return text.mid(start);
}

QList<Topic_Rule_Break> Check_Topic_Row(const Topic_Table_Data& table, int row, int byte_count)
{
    const bool publish = table.Kind() == Topic_Table_Kind::Publish;
    const Rule_Texts& texts = publish ? Publish_Texts : Subscribe_Texts;
    const int template_column = publish ? Publish_Template_Column : Subscribe_Template_Column;
    QList<Topic_Rule_Break> broken;
    // Each check appends in turn, so the list keeps the order of the rules.
    const auto rule = [&broken](int column, int text, QString suffix = {}) {
        broken.append({column, text, std::move(suffix)});
    };

    // Data_Type is read through the publish index, which the static_assert keeps valid for
    // subscribe. Upper-casing makes "int" match "INT".
    const QString type = Trim_Controls(table.Cell(row, Publish_Col::Data_Type)).toUpper();
    if (type.isEmpty()) {
        rule(Publish_Col::Data_Type, texts.no_type);
    } else {
        const int dimension = Number(table.Cell(row, Publish_Col::Dimension));
        if (type == QStringLiteral("INT")) {
            if (dimension != 1 && dimension != 2 && dimension != 4 && dimension != 8)
                rule(Publish_Col::Dimension, texts.int_dimension);
        } else if (type == QStringLiteral("FLOAT")) {
            if (dimension != 4 && dimension != 8)
                rule(Publish_Col::Dimension, texts.float_dimension);
        } else if (dimension < 1) {
            // Any type other than INT or FLOAT only needs a dimension of at least 1.
            rule(Publish_Col::Dimension, texts.other_dimension);
        }
    }
    const int position = Number(table.Cell(row, Publish_Col::Position));
    // Valid positions run from 0 to byte_count - 1: with 1440 bytes that is 0..1439, and "1439" is
    // the suffix. With a byte_count of 0, no position passes.
    if (position < 0 || position > byte_count - 1)
        rule(Publish_Col::Position, texts.position, QString::number(byte_count - 1));
    // Trimming removes only characters up to U+0020, never a "$": the count is the same untrimmed.
    if (Error_In_Topic_Template(table.Cell(row, template_column)))
        rule(template_column, texts.template_text);
    // Only the publish table has On_Timer and Time; the Time rule applies only when the flag
    // counts as checked.
    if (publish && Topic_Flag_Checked(table.Cell(row, Publish_Col::On_Timer))) {
        const int time = Number(table.Cell(row, Publish_Col::Time));
        if (time < 1 || time > Time_Max)
            rule(Publish_Col::Time, text::Topic_Publish_Time);
    }
    return broken;
}

bool Error_In_Topic_Template(QStringView text)
{
    // "$a$" holds two signs and passes, "$a" holds one and fails; an empty template passes.
    return text.count(u'$') % 2 != 0;
}

Topic_Check_Result Check_Topic_Tables(const Topic_Table_Data& publish, const Topic_Table_Data& subscribe, int byte_in,
                                      int byte_out)
{
    Topic_Check_Result result = Check_Table(publish, byte_in);
    // The subscribe table is checked only when the publish table passes; publish positions are
    // judged against byte_in, subscribe positions against byte_out.
    if (result.ok)
        result = Check_Table(subscribe, byte_out);
    return result;
}

bool Controllo_dati(const Topic_Table_Data& publish, const Topic_Table_Data& subscribe, const String_Table& strings,
                    Message_Boxes& boxes, int byte_in, int byte_out)
{
    const Topic_Check_Result result = Check_Topic_Tables(publish, subscribe, byte_in, byte_out);
    // At most one box is shown, for the first broken rule; nothing is shown when every rule
    // passes.
    if (!result.ok)
        boxes.Error(result.Message(strings));
    return result.ok;
}

} // namespace kt
