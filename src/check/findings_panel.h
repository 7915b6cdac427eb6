// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QWidget>

#include <vector>

#include "check/finding.h"

class QLabel;
class QTreeView;

namespace kt {

class String_Table;

// Table rows a marker can name: the data rows of a topic table.
inline constexpr int Topic_Marker_Rows = 1024;

// The findings as rows of severity, place and text.
class Findings_Model final : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit Findings_Model(const String_Table& strings, QObject* parent = nullptr);

    void Set_Findings(Findings findings);
    const Findings& All() const { return List; }
    // Texts are fetched when shown; after a language change the headers and rows are told again.
    void Retranslate();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  private:
    const String_Table& Strings;
    Findings List;
};

// The findings panel below the topic tables: a line per finding with its severity icon, its row
// and its text. Return or a double-click on a line asks for the cell it names.
class Findings_Panel final : public QWidget {
    Q_OBJECT
  public:
    explicit Findings_Panel(const String_Table& strings, QWidget* parent = nullptr);

    void Set_Findings(Findings findings);
    const Findings& All() const { return Model->All(); }
    void Set_Lang();

    QTreeView* View() const { return LV_Findings; }

  Q_SIGNALS:
    void Finding_Activated(const kt::Finding& finding);

  private:
    void Update_Summary();

    const String_Table& Strings;
    Findings_Model* Model = nullptr;
    QLabel* L_Findings = nullptr;
    QTreeView* LV_Findings = nullptr;
};

// Marks the row-number cells of rows with findings: a bar in the colour of the worst severity.
class Finding_Row_Marker final : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The worst severity per table row, from the findings of one section.
    void Set_Rows(const Findings& findings, const QString& section);
    // 0 none, else 1 + the severity's value (error 1, warning 2, note 3).
    int Mark(int row) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  private:
    std::vector<unsigned char> Marks; // index: table row
};

// The colour and icon of a severity.
QColor Severity_Colour(Finding_Severity severity);
QIcon Severity_Icon(Finding_Severity severity);

} // namespace kt
