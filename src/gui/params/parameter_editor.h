// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QDialog>
#include <QList>

#include <array>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>

#include "params/par_gen_document.h"
#include "params/par_gen_layout.h"
#include "params/parameter_fields.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace kt {

struct Program_State;
class Message_Boxes;
class Multi_Line_Box;
class Collapsible_Panel;
class Connection_Test_Panel;
class Tls_Verdicts;
struct Row_Builder;

using Octet_Fields = std::array<QLineEdit*, 4>;

// The communication parameters editor: six collapsible panels (DeviceNet slave, MQTT, Ethernet,
// Wi-Fi, TLS, NTP) in one scrolled column, their rows built, shown and read from the parameter
// field table. Every opening loads ParGen.xml; OK validates, rewrites
// the document and closes; Cancel and the close box discard the edits.
class Parameter_Editor final : public QDialog {
    Q_OBJECT

  public:
    Parameter_Editor(Program_State& state, Message_Boxes& boxes, QWidget* parent = nullptr);
    ~Parameter_Editor() override;

    // Re-reads every text of the dialog from the string table, except the panel captions.
    void Set_Lang();

    // Loads the document into the fields and lays the rows out (every opening). Returns the error
    // text of a document that cannot be read; the fields then hold the defaults.
    QString FormShow();

    // Validates; on success writes the document and closes with the OK result.
    void Btn_OKClick();

    // Shows and hides the dependent rows from the current field values.
    void Move_GroupBoxs();
    // Widens the caption column to its widest caption and gives the drop-downs of each panel one
    // width (after every change of texts).
    void Fit_Captions_And_Lists();

    Par_Gen_Values Values_From_Fields() const;
    void Fields_From_Values(const Par_Gen_Values& values);

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Build();
    void Build_Title(QVBoxLayout* main);
    void Build_Panel_Column(QVBoxLayout* main);
    void Build_Buttons(QVBoxLayout* main);
    // A panel and its rows, built from the field table: the fields of the panel by row.
    Collapsible_Panel* Build_Panel(const Parameter_Panel_Info& info);
    void Build_Row(Row_Builder& rows, const QList<int>& fields);
    void Build_Address_Row(Row_Builder& rows, const QList<int>& fields);
    void Build_Connection_Test(Collapsible_Panel* panel);
    void Connect_Layout_Rules();

    // The control and the row of an element.
    QWidget* Control(std::string_view element) const;
    QWidget* Row_Of(std::string_view element) const;
    bool Ticked(std::string_view element) const;
    QList<QLineEdit*> Octet_Boxes(std::initializer_list<std::string_view> first_octets) const;
    void Order_TAB_Panels();
    // The field a validation message of OK names (nullptr: none), and bringing it before the user:
    // its panel opened, scrolled into view, focused with its text selected.
    QLineEdit* Field_Of_Message(int message) const;
    void Show_Field(QLineEdit* field);
    void Arrange_Panels();

    Program_State& State;
    Message_Boxes& Boxes;
    // The saved topic document as read at the opening (none when absent or refused): the topic
    // editor cannot change it while this dialog is open.
    std::optional<QByteArray> Saved_Topics;

    QLabel* L_Title = nullptr;
    QLabel* L_Subtitle = nullptr;
    QPushButton* Btn_OK = nullptr;
    QPushButton* Btn_Cancel = nullptr;
    QScrollArea* P_Panels = nullptr;
    QVBoxLayout* Panel_Column = nullptr;
    int Panel_Columns = 1;                            // the panels' columns now: one, or two in a wide window
    int Single_Column_Width = 0;                      // the narrowest width of one column of panels
    QList<std::pair<Collapsible_Panel*, int>> Panels; // in order, with their caption text

    // The control and the row of every field of the table, by the field's position in it.
    std::array<QWidget*, Par_Gen_Element_Count> Controls{};
    std::array<QWidget*, Par_Gen_Element_Count> Field_Rows{};
    std::array<QWidget*, WiFi_Row_Count> WiFi_Rows{};
    Connection_Test_Panel* P_Test_Connection = nullptr;
    Tls_Verdicts* TLS_Verdicts_Below = nullptr;

    // Texts applied by Set_Lang: captions (label, check box or button text) and hints.
    QList<std::pair<QWidget*, int>> Caption_Texts;
    QList<std::pair<QWidget*, int>> Hint_Texts;
    // Lists whose entries come from the string table.
    QList<std::pair<QComboBox*, QList<int>>> List_Texts;
};

} // namespace kt
