// SPDX-License-Identifier: MIT
#include "topics/topic_tables.h"

#include "common/ip_address.h"
#include "text/string_table.h"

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

QList<Topic_Column> Make_Publish_Columns()
{
    const QString n = QStringLiteral("N");
    return {
        {714, -1, E::Row_Number, false, 40, {}, nullptr, R::Not_Stored, {}},
        {715, 719, E::Text, false, 300, {}, "Topic", R::Required, {}},
        {716, 720, E::Check_Box, false, 60, {}, "Retained", R::Required, {}},
        {717, 721, E::List, false, 80, Qos_Items(), "QoS", R::Required, {}},
        {737, 740, E::List, false, 80, Type_Items(), "DataType", R::Optional, {}},
        {738, 741, E::Text, false, 80, {}, "Dimension", R::Optional, {}},
        {739, 742, E::Text, false, 80, {}, "Position", R::Optional, {}},
        {762, -1, E::Text, true, 100, {}, "IPAddress", R::Optional, {}},
        {763, -1, E::Text, true, 120, {}, "InputTemplate", R::Optional, {}},
        {735, 736, E::Text_List, false, 130, Template_Items(), "Template", R::Optional, {}},
        {781, 782, E::Check_Box, false, 75, {}, "OnChange", R::Optional_Flag, {}},
        {783, 786, E::Check_Box, false, 55, {}, "OnCMD", R::Optional_Flag, {}},
        {784, 787, E::Check_Box, false, 64, {}, "OnTimer", R::Optional_Flag, {}},
        {785, 788, E::Text, false, 70, {}, "Time", R::Optional, {}},
        {790, -1, E::List, true, 90, {}, nullptr, R::Not_Stored, {}},
        {793, -1, E::Check_Box, true, 40, {}, nullptr, R::Not_Stored, n},
        {794, -1, E::Check_Box, true, 80, {}, nullptr, R::Not_Stored, n},
        {718, 722, E::Text, false, 170, {}, "Mnemonic", R::Required, {}},
    };
}

QList<Topic_Column> Make_Subscribe_Columns()
{
    const QString n = QStringLiteral("N");
    return {
        {724, -1, E::Row_Number, false, 40, {}, nullptr, R::Not_Stored, {}},
        {725, 729, E::Text, false, 300, {}, "Topic", R::Required, {}},
        {726, -1, E::Check_Box, true, 60, {}, "Retained", R::Required, {}},
        {727, 731, E::List, false, 80, Qos_Items(), "QoS", R::Required, {}},
        {743, 747, E::List, false, 80, Type_Items(), "DataType", R::Optional, {}},
        {744, 748, E::Text, false, 80, {}, "Dimension", R::Optional, {}},
        {745, 749, E::Text, false, 80, {}, "Position", R::Optional, {}},
        {766, -1, E::Text, true, 100, {}, "IPAddress", R::Optional, {}},
        {767, -1, E::Text, true, 50, {}, "Port", R::Optional, {}},
        {768, -1, E::List, true, 64, {QStringLiteral("TCP"), QStringLiteral("UDP")}, "EthType", R::Optional, {}},
        {769, -1, E::Text, true, 130, {}, "InputTemplate", R::Optional, {}},
        {746, 750, E::Text_List, false, 130, Template_Items(), "Template", R::Optional, {}},
        {793, -1, E::Check_Box, true, 40, {}, nullptr, R::Not_Stored, n},
        {794, -1, E::Check_Box, true, 80, {}, nullptr, R::Not_Stored, n},
        {728, 732, E::Text, false, 220, {}, "Mnemonic", R::Required, {}},
    };
}

} // namespace

const QList<Topic_Column>& Topic_Columns(Topic_Table_Kind kind)
{
    static const QList<Topic_Column> publish = Make_Publish_Columns();
    static const QList<Topic_Column> subscribe = Make_Subscribe_Columns();
    return kind == Topic_Table_Kind::Publish ? publish : subscribe;
}

bool Topic_Blank(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0x20)
            return false;
    }
    return true;
}

bool Topic_Flag_Checked(const QString& text)
{
    return Trim_Controls(text).compare(QStringLiteral("Y"), Qt::CaseInsensitive) == 0;
}

Topic_Table_Data::Topic_Table_Data(Topic_Table_Kind kind)
    : Table_Kind(kind), Columns(static_cast<int>(Topic_Columns(kind).size())),
      Cells(static_cast<std::size_t>(Topic_Data_Rows) * static_cast<std::size_t>(Columns))
{
    Reset();
}

void Topic_Table_Data::Set_Cell(int row, int column, const QString& text)
{
    if (row < 1 || row > Topic_Data_Rows || column < 1 || column >= Columns)
        return;
    Cells[Offset(row, column)] = text;
}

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
    setData(index(row - 1, column), text, Qt::EditRole);
}

void Topic_Table_Model::Replace_Data(Topic_Table_Data data)
{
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
    return column > 0 && column - 1 < Hints.size() ? Hints.at(column - 1) : QString();
}

int Topic_Table_Model::rowCount(const QModelIndex& parent) const
{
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
        text = value.value<Qt::CheckState>() == Qt::Checked ? QStringLiteral("Y") : QStringLiteral("N");
    } else if (role == Qt::EditRole || role == Qt::DisplayRole) {
        text = value.toString();
    } else {
        return false;
    }
    const int row = index.row() + 1;
    if (Table.Cell(row, index.column()) == text)
        return true;
    Table.Set_Cell(row, index.column(), text);
    Q_EMIT dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole, Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags Topic_Table_Model::flags(const QModelIndex& index) const
{
    if (!index.isValid() || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return Qt::NoItemFlags;
    const Qt::ItemFlags base = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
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
        return hint.trimmed().isEmpty() ? QVariant() : QVariant(hint);
    }
    return {};
}

} // namespace kt
