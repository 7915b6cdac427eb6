// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractTableModel>
#include <QWidget>

#include <vector>

#include "check/finding.h"

class QHeaderView;
class QLabel;
class QTableView;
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
    // The view the icons are drawn for: they stand out from its background.
    void Set_View(const QWidget* view) { View = view; }

  private:
    const String_Table& Strings;
    Findings List;
    const QWidget* View = nullptr;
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
    QLabel* Heading = nullptr;
    QTreeView* LV_Findings = nullptr;
};

// Marks the row numbers of rows with findings: a bar in the colour of the worst severity at the
// left edge of the number. A topic table shows its numbering column as the row header, so the
// marks are drawn over that header, following it as it scrolls; clicks go through to the header.
class Finding_Row_Marker final : public QWidget {
    Q_OBJECT
  public:
    static constexpr int Bar_Width = 5;

    explicit Finding_Row_Marker(QTableView* view);

    // The worst severity per table row, from the findings of one section.
    void Set_Rows(const Findings& findings, const QString& section);
    // 0 none, else 1 + the severity's value (error 1, warning 2, note 3).
    int Mark(int row) const;
    // Where the mark of a table row is drawn, in the header's coordinates; empty when the row is
    // out of view or has no mark.
    QRect Mark_Rect(int row) const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* object, QEvent* event) override;

  private:
    void Follow_Header();
    // What the marks stand on: the header's button colour.
    QColor Background() const;

    QHeaderView* Header;
    std::vector<unsigned char> Marks; // index: table row
};

// The colour and icon of a severity, each standing out from the background they are drawn on
// (the severity's own hue, darker on light backgrounds and lighter on dark ones).
QColor Severity_Colour(Finding_Severity severity, const QColor& background);
QIcon Severity_Icon(Finding_Severity severity, const QColor& background);

} // namespace kt
