// SPDX-License-Identifier: MIT
#include "topics/topic_tables.h"

#include "common/ip_address.h"
#include "text/string_table.h"
#include "text/text_ids.h"

namespace kt {

namespace {

using E = Topic_Editor_Kind;
using R = Topic_Attribute_Rule;

QStringList Qos_Items()
{
    return {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")};
}

QStringList Type_Items()
{
    return {QStringLiteral("Int"), QStringLiteral("Float"), QStringLiteral("String"), QStringLiteral("Base64")};
}

QStringList Template_Items()
{
    return {QStringLiteral("$VALUE$")};
}

// Column 0 is the row number and is never read or written as an attribute. A null attribute name
// means the column is not stored: loading sets its load_fill (the swap columns get "N", so they
// load unchecked) and saving skips it. A hint of -1 gives an empty tooltip. Required stops the
// reading when the attribute is missing; Optional_Flag fills a missing one with "N".
QList<Topic_Column> Make_Publish_Columns()
{
    using namespace text;
    const QString n = QStringLiteral("N");
    const QStringList keywords = Template_Items();
    return {
        {Publish_Row_Number, -1, E::Row_Number, false, 40, {}, nullptr, R::Not_Stored, {}},
        {Publish_Topic, Publish_Topic_Tip, E::Text, false, 300, {}, "Topic", R::Required, {}},
        {Publish_Retained, Publish_Retained_Tip, E::Check_Box, false, 60, {}, "Retained", R::Required, {}},
        {Publish_QoS, Publish_QoS_Tip, E::List, false, 80, Qos_Items(), "QoS", R::Required, {}},
        {Publish_Data_Type, Publish_Data_Type_Tip, E::List, false, 80, Type_Items(), "DataType", R::Optional, {}},
        {Publish_Dimension, Publish_Dimension_Tip, E::Text, false, 80, {}, "Dimension", R::Optional, {}},
        {Publish_Position, Publish_Position_Tip, E::Text, false, 80, {}, "Position", R::Optional, {}},
        {Publish_IP_Address, -1, E::Text, true, 100, {}, "IPAddress", R::Optional, {}},
        {Publish_Input_Template, -1, E::Text, true, 120, {}, "InputTemplate", R::Optional, {}},
        {Publish_Template, Publish_Template_Tip, E::Text_List, false, 130, keywords, "Template", R::Optional, {}},
        {Publish_On_Change, Publish_On_Change_Tip, E::Check_Box, false, 75, {}, "OnChange", R::Optional_Flag, {}},
        {Publish_On_Command, Publish_On_Command_Tip, E::Check_Box, false, 55, {}, "OnCMD", R::Optional_Flag, {}},
        {Publish_On_Timer, Publish_On_Timer_Tip, E::Check_Box, false, 64, {}, "OnTimer", R::Optional_Flag, {}},
        {Publish_Time, Publish_Time_Tip, E::Text, false, 70, {}, "Time", R::Optional, {}},
        {Publish_Channel, -1, E::List, true, 90, {}, nullptr, R::Not_Stored, {}},
        {Topic_Swap, -1, E::Check_Box, true, 40, {}, nullptr, R::Not_Stored, n},
        {Topic_Swap_Word, -1, E::Check_Box, true, 80, {}, nullptr, R::Not_Stored, n},
        {Publish_Mnemonic, Publish_Mnemonic_Tip, E::Text, false, 170, {}, "Mnemonic", R::Required, {}},
    };
}

// Compared with publish, Retained has no hint, Port and EthType are added, and the OnChange,
// OnCMD, OnTimer, Time and channel columns are absent.
QList<Topic_Column> Make_Subscribe_Columns()
{
    using namespace text;
    const QString n = QStringLiteral("N");
    const QStringList keywords = Template_Items();
    const QStringList protocols{QStringLiteral("TCP"), QStringLiteral("UDP")};
    return {
        {Subscribe_Row_Number, -1, E::Row_Number, false, 40, {}, nullptr, R::Not_Stored, {}},
        {Subscribe_Topic, Subscribe_Topic_Tip, E::Text, false, 300, {}, "Topic", R::Required, {}},
        {Subscribe_Retained, -1, E::Check_Box, true, 60, {}, "Retained", R::Required, {}},
        {Subscribe_QoS, Subscribe_QoS_Tip, E::List, false, 80, Qos_Items(), "QoS", R::Required, {}},
        {Subscribe_Data_Type, Subscribe_Data_Type_Tip, E::List, false, 80, Type_Items(), "DataType", R::Optional, {}},
        {Subscribe_Dimension, Subscribe_Dimension_Tip, E::Text, false, 80, {}, "Dimension", R::Optional, {}},
        {Subscribe_Position, Subscribe_Position_Tip, E::Text, false, 80, {}, "Position", R::Optional, {}},
        {Subscribe_IP_Address, -1, E::Text, true, 100, {}, "IPAddress", R::Optional, {}},
        {Subscribe_Port, -1, E::Text, true, 50, {}, "Port", R::Optional, {}},
        {Subscribe_Protocol, -1, E::List, true, 64, protocols, "EthType", R::Optional, {}},
        {Subscribe_Input_Template, -1, E::Text, true, 130, {}, "InputTemplate", R::Optional, {}},
        {Subscribe_Template, Subscribe_Template_Tip, E::Text_List, false, 130, keywords, "Template", R::Optional, {}},
        {Topic_Swap, -1, E::Check_Box, true, 40, {}, nullptr, R::Not_Stored, n},
        {Topic_Swap_Word, -1, E::Check_Box, true, 80, {}, nullptr, R::Not_Stored, n},
        {Subscribe_Mnemonic, Subscribe_Mnemonic_Tip, E::Text, false, 220, {}, "Mnemonic", R::Required, {}},
    };
}

} // namespace

// Each list is built once, on the first call. The returned reference stays valid for the rest of
// the program, and Topic_Table_Data takes its column count from it.
const QList<Topic_Column>& Topic_Columns(Topic_Table_Kind kind)
{
    static const QList<Topic_Column> publish = Make_Publish_Columns();
    static const QList<Topic_Column> subscribe = Make_Subscribe_Columns();
    return kind == Topic_Table_Kind::Publish ? publish : subscribe;
}

// Every character at or below 0x20 (space or a control character) counts as blank, so an empty
// text is blank too. Topic_List_Length uses this to find the first empty Topic.
bool Topic_Blank(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0x20)
            return false;
    }
    return true;
}

// Only "Y" or "y", once Trim_Controls has run, counts as checked; "N", an empty text and anything
// else are unchecked.
bool Topic_Flag_Checked(const QString& text)
{
    return Trim_Controls(text).compare(QStringLiteral("Y"), Qt::CaseInsensitive) == 0;
}

// Cells holds Topic_Data_Rows times Columns texts in one flat vector; its size reads Columns,
// which relies on Columns being initialised first, as the class's member order decides.
Topic_Table_Data::Topic_Table_Data(Topic_Table_Kind kind)
    : Table_Kind(kind), Columns(static_cast<int>(Topic_Columns(kind).size())),
      Cells(static_cast<std::size_t>(Topic_Data_Rows) * static_cast<std::size_t>(Columns))
{
    // A new table starts with its row numbers and every other cell empty.
    Reset();
}

void Topic_Table_Data::Set_Cell(int row, int column, const QString& text)
{
    // A row or column out of range is ignored without a word, and column 0 is never set, so the
    // row numbers stay as Reset made them.
    if (row < 1 || row > Topic_Data_Rows || column < 1 || column >= Columns)
        return;
    Cells[Offset(row, column)] = text;
}

// The moving overload, used when loading so that a converted text is not copied again.
void Topic_Table_Data::Set_Cell(int row, int column, QString&& text)
{
    if (row < 1 || row > Topic_Data_Rows || column < 1 || column >= Columns)
        return;
    Cells[Offset(row, column)] = std::move(text);
}

void Topic_Table_Data::Reset()
{
    // The number texts are made once and shared by every table.
    static const std::vector<QString> numbers = [] {
        std::vector<QString> texts;
        for (int row = 1; row <= Topic_Data_Rows; ++row)
            texts.push_back(QString::number(row));
        return texts;
    }();
    for (int row = 1; row <= Topic_Data_Rows; ++row) {
        // Each table takes a shared copy of the same number text rather than making its own.
        Cells[Offset(row, 0)] = numbers[static_cast<std::size_t>(row - 1)];
        for (int column = 1; column < Columns; ++column)
            Cells[Offset(row, column)].clear();
    }
}

Topic_Table_Model::Topic_Table_Model(Topic_Table_Kind kind, QObject* parent) : QAbstractTableModel(parent), Table(kind)
{
}

void Topic_Table_Model::Set_Cell(int row, int column, const QString& text)
{
    // Model rows count from 0 and table rows from 1. Going through setData emits dataChanged and
    // refuses column 0.
    setData(index(row - 1, column), text, Qt::EditRole);
}

void Topic_Table_Model::Replace_Data(Topic_Table_Data data)
{
    // Data of the other kind has a different column layout, so it is dropped and the model keeps
    // its table.
    if (data.Kind() != Table.Kind())
        return;
    beginResetModel();
    Table = std::move(data);
    endResetModel();
}

void Topic_Table_Model::Reset()
{
    beginResetModel();
    Table.Reset();
    endResetModel();
}

// Headers gets one entry for every column, column 0 included; Hints skips column 0, so the hint of
// column c is at c - 1. Until this runs, both are empty and the headers show no text.
void Topic_Table_Model::Set_Lang(const String_Table& strings)
{
    const QList<Topic_Column>& columns = Columns();
    Headers.clear();
    Hints.clear();
    for (qsizetype c = 0; c < columns.size(); ++c) {
        Headers.append(strings[columns[c].header]);
        if (c > 0)
            Hints.append(columns[c].hint >= 0 ? strings[columns[c].hint] : QString());
    }
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, Table.Column_Count() - 1);
}

QString Topic_Table_Model::Header_Hint(int column) const
{
    // Column 3 reads Hints[2]; column 0, or a column past the list, gives an empty text.
    return column > 0 && column - 1 < Hints.size() ? Hints.at(column - 1) : QString();
}

int Topic_Table_Model::rowCount(const QModelIndex& parent) const
{
    // The model is flat: an index with a parent has no rows.
    return parent.isValid() ? 0 : Topic_Data_Rows;
}

int Topic_Table_Model::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Table.Column_Count();
}

QVariant Topic_Table_Model::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int row = index.row() + 1;
    const int column = index.column();
    const bool check_box = Columns().at(column).editor == Topic_Editor_Kind::Check_Box;
    switch (role) {
    case Qt::DisplayRole:
        // A check-box cell shows its state through CheckStateRole rather than as text, while
        // EditRole still returns the stored text.
        if (check_box)
            return {};
        return Table.Cell(row, column);
    case Qt::EditRole:
        return Table.Cell(row, column);
    case Qt::CheckStateRole:
        if (!check_box)
            return {};
        return Topic_Flag_Checked(Table.Cell(row, column)) ? Qt::Checked : Qt::Unchecked;
    case Qt::TextAlignmentRole:
        // The row number column and the check boxes are centred.
        if (check_box || column == 0)
            return QVariant::fromValue(Qt::AlignCenter);
        return {};
    default:
        return {};
    }
}

bool Topic_Table_Model::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) ||
        index.column() == 0)
        return false;
    QString text;
    if (role == Qt::CheckStateRole) {
        if (Columns().at(index.column()).editor != Topic_Editor_Kind::Check_Box)
            return false;
        // The state is stored as "Y" or "N", which Topic_Flag_Checked reads back and which the
        // swap columns' load fill matches.
        text = value.value<Qt::CheckState>() == Qt::Checked ? QStringLiteral("Y") : QStringLiteral("N");
    } else if (role == Qt::EditRole || role == Qt::DisplayRole) {
        text = value.toString();
    } else {
        return false;
    }
    const int row = index.row() + 1;
    // An unchanged value counts as success, and no dataChanged is emitted for it.
    if (Table.Cell(row, index.column()) == text)
        return true;
    Table.Set_Cell(row, index.column(), text);
    // All three roles are named because the one text feeds the display, the editor and the check
    // state.
    Q_EMIT dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole, Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags Topic_Table_Model::flags(const QModelIndex& index) const
{
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return Qt::NoItemFlags;
    const Qt::ItemFlags base = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Row numbers are only selectable; check boxes are checkable but not editable, so they change
    // only through CheckStateRole; every other column is editable.
    switch (Columns().at(index.column()).editor) {
    case Topic_Editor_Kind::Row_Number:
        return base;
    case Topic_Editor_Kind::Check_Box:
        return base | Qt::ItemIsUserCheckable;
    default:
        return base | Qt::ItemIsEditable;
    }
}

QVariant Topic_Table_Model::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical) {
        // Vertical headers number the rows from 1, in line with the row number column.
        if (role == Qt::DisplayRole && section >= 0 && section < Topic_Data_Rows)
            return section + 1;
        return {};
    }
    if (section < 0 || section >= Table.Column_Count())
        return {};
    if (role == Qt::DisplayRole)
        return section < Headers.size() ? Headers.at(section) : QString();
    if (role == Qt::ToolTipRole) {
        const QString hint = Header_Hint(section);
        // A hint that is only blanks gives no tooltip at all.
        return hint.trimmed().isEmpty() ? QVariant() : QVariant(hint);
    }
    return {};
}

} // namespace kt
