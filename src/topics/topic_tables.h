// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

namespace kt {

class String_Table;

enum class Topic_Table_Kind { Publish, Subscribe };

// How a column is edited in the editor.
enum class Topic_Editor_Kind {
    Row_Number, // column 0, read-only
    Text,       // free text
    Check_Box,  // "Y" when checked, "N" when not, empty when never set
    List,       // one of the fixed items only
    Text_List,  // free text, the items offered as suggestions
};

// What the topic document does with a column.
enum class Topic_Attribute_Rule {
    Not_Stored,    // not in the document; set to Load_Fill on load
    Required,      // a row without it stops the reading
    Optional,      // missing: the cell stays empty
    Optional_Flag, // missing: "N"
};

struct Topic_Column final {
    int header = -1; // string-table index of the header text
    int hint = -1;   // string-table index of the header hint, -1 for none
    Topic_Editor_Kind editor = Topic_Editor_Kind::Text;
    bool hidden = false;
    int width = 0;
    QStringList items;
    const char* attribute = nullptr; // document attribute name, nullptr when not stored
    Topic_Attribute_Rule rule = Topic_Attribute_Rule::Not_Stored;
    QString load_fill; // the text of a not-stored column after a load
};

inline constexpr int Topic_Data_Rows = 1024;
inline constexpr int Publish_Template_Column = 9;
inline constexpr int Subscribe_Template_Column = 11;

namespace Publish_Col {
enum : int {
    Topic = 1,
    Retained,
    QoS,
    Data_Type,
    Dimension,
    Position,
    IP_Address,
    Input_Template,
    Template,
    On_Change,
    On_CMD,
    On_Timer,
    Time,
    Channel,
    Swap,
    Swap_Word,
    Mnemonic,
    Count
};
}
namespace Subscribe_Col {
enum : int {
    Topic = 1,
    Retained,
    QoS,
    Data_Type,
    Dimension,
    Position,
    IP_Address,
    Port,
    Eth_Type,
    Input_Template,
    Template,
    Swap,
    Swap_Word,
    Mnemonic,
    Count
};
}

// The columns of a table, column 0 (the row number) first: 18 for publish, 15 for subscribe.
const QList<Topic_Column>& Topic_Columns(Topic_Table_Kind kind);

// The cell texts of one topic table: 1024 data rows, every column (hidden ones included).
// Rows are numbered from 1; column 0 holds the row number.
class Topic_Table_Data final {
  public:
    explicit Topic_Table_Data(Topic_Table_Kind kind);

    Topic_Table_Kind Kind() const { return Table_Kind; }
    int Column_Count() const { return Columns; }

    const QString& Cell(int row, int column) const { return Cells[Offset(row, column)]; }
    // Column 0 keeps its row number; other columns take the text.
    void Set_Cell(int row, int column, const QString& text);
    void Set_Cell(int row, int column, QString&& text); // a text made for the cell, moved in

    // Every data row gets its number in column 0 and the empty text everywhere else.
    void Reset();

  private:
    std::size_t Offset(int row, int column) const
    {
        return static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(Columns) + static_cast<std::size_t>(column);
    }

    Topic_Table_Kind Table_Kind;
    int Columns;
    std::vector<QString> Cells;
};

// One topic table as an item model: model row i is data row i + 1, model column c is column c.
// Check-box columns are user-checkable and show no text; their edit text stays "Y", "N" or empty.
// Hidden columns are the view's business: the model keeps and serves all columns.
class Topic_Table_Model final : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit Topic_Table_Model(Topic_Table_Kind kind, QObject* parent = nullptr);

    Topic_Table_Kind Kind() const { return Table.Kind(); }
    const QList<Topic_Column>& Columns() const { return Topic_Columns(Table.Kind()); }
    const Topic_Table_Data& Data() const { return Table; }

    const QString& Cell(int row, int column) const { return Table.Cell(row, column); }
    void Set_Cell(int row, int column, const QString& text);

    // Replaces every cell at once (a model reset).
    void Replace_Data(Topic_Table_Data data);
    // Rewrites the cells in place inside one model reset: fill(Topic_Table_Data&) keeps the
    // table's storage, so a document of thousands of rows is read without a new table.
    template <typename Fill> void Rewrite(Fill&& fill)
    {
        beginResetModel();
        fill(Table);
        endResetModel();
    }
    void Reset();

    // Header texts and hints from the string table.
    void Set_Lang(const String_Table& strings);
    QString Header_Hint(int column) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  private:
    Topic_Table_Data Table;
    QStringList Headers;
    QStringList Hints; // entry k for column k + 1
};

// Whether a text is empty once the characters up to U+0020 are trimmed from both ends.
bool Topic_Blank(QStringView text);

// Whether a check-box cell counts as checked: "Y" in any case, blanks around it ignored.
bool Topic_Flag_Checked(const QString& text);

} // namespace kt
