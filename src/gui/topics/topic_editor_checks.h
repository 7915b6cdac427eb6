// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

#include "check/finding.h"
#include "params/par_gen_document.h"
#include "topics/topic_tables.h"

class QImage;
class QLabel;
class QPushButton;
class QToolButton;
class QTabWidget;
class QTableView;

namespace kt {

class Data_Map_Widget;
class Finding_Row_Marker;
class Findings_Panel;
class Message_Boxes;
struct Program_State;

// What the topic editor shows about what the device will do: the findings panel below the tables,
// markers on the row numbers of rows with findings, the data map as a pane beside them (framing the
// current row of the table shown), and the example payload in the Template cells' tooltips. It
// follows every edit of the two tables.
class Topic_Editor_Checks final : public QObject {
    Q_OBJECT
  public:
    Topic_Editor_Checks(Program_State& state, Message_Boxes& boxes, QTabWidget* pages, QTableView* publish_view,
                        Topic_Table_Model* publish, QTableView* subscribe_view, Topic_Table_Model* subscribe);

    // The panel and the map pane, for the editor's layout.
    Findings_Panel* Panel() const { return P_Findings; }
    QWidget* Map_Page() const { return TS_Data_Map; }
    Data_Map_Widget* Map(Topic_Table_Kind kind) const;
    // The button that places the picked row at the first free block: the editor's tool bar holds it.
    QToolButton* Find_Free_Block_Button() const { return Btn_Find_Free_Block; }

    void Set_Lang();
    // After the tables were loaded: reads the parameter document (its findings, and its values for
    // the size of the MQTT area) and recomputes.
    void Form_Show();
    // Recomputes the findings, the markers and the maps now (edits schedule it by themselves).
    void Refresh();
    const Findings& Current() const;

    // One line for the editor's OK: how many findings remain; empty when none.
    QString Remaining_Line();

    // Shows the page of a finding's table and makes the cell it names current.
    void Select_Finding(const Finding& finding);
    // Makes a row of a table current, on its page or staying on the map.
    void Select_Row(Topic_Table_Kind kind, int row, bool show_table);

    // The example payload of a row with the given template text, as the template dialog shows it.
    QString Preview_Text(Topic_Table_Kind kind, int row, const QString& template_text) const;
    // What a Template cell's tooltip says: the example payload and whether it is valid JSON.
    QString Tooltip_Text(Topic_Table_Kind kind, int row, const QString& template_text) const;

    // Places the row picked on the map at the first free block of its array.
    void Find_Free_Block();
    // Both maps as one picture: each under its heading, the legend below them, no row picked.
    QImage Map_Picture() const;
    // Writes the picture as a PNG file through the one atomic save; returns the error text, empty
    // on success.
    QString Export_Png(const QString& path) const;

  protected:
    bool eventFilter(QObject* object, QEvent* event) override;

  private:
    void Schedule();
    void Check_Parameters();
    void Page_Changed(int index);
    void Follow_Table(Topic_Table_Kind kind);
    Topic_Table_Model* Model(Topic_Table_Kind kind) const;
    QTableView* View(Topic_Table_Kind kind) const;
    void Export_Png_Clicked();

    Program_State& State;
    Message_Boxes& Boxes;
    QTabWidget* Pages;
    QTableView* Pub_View;
    QTableView* Sub_View;
    Topic_Table_Model* Pub;
    Topic_Table_Model* Sub;
    std::optional<Par_Gen_Values> Params;
    std::optional<QByteArray> Par_Gen_Bytes; // the parameter document as read at Form_Show
    Findings Param_Findings;                 // its findings, in the language shown
    bool Pending = false;
    Topic_Table_Kind Last_Table = Topic_Table_Kind::Publish;

    Findings_Panel* P_Findings = nullptr;
    Finding_Row_Marker* Pub_Marker = nullptr;
    Finding_Row_Marker* Sub_Marker = nullptr;
    QWidget* TS_Data_Map = nullptr;
    Data_Map_Widget* DM_Publish = nullptr;
    Data_Map_Widget* DM_Subscribe = nullptr;
    QLabel* L_Data_Map = nullptr;
    QLabel* L_Map_Legend = nullptr;
    QLabel* L_Map_Publish = nullptr;
    QLabel* L_Map_Subscribe = nullptr;
    QToolButton* Btn_Find_Free_Block = nullptr;
    QPushButton* Btn_Export_Png = nullptr;
};

} // namespace kt
