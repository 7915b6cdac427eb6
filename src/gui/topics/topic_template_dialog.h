// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>

#include <functional>

#include "state/program_state.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTableWidget;

namespace kt {

// The template dialog: edits the text of one Template cell in a multi-line editor beside the
// table of keywords. The topic editor sets the fields and the text before each showing and takes
// Template_Text() back when the dialog ends with OK.
class Topic_Template_Dialog final : public QDialog {
    Q_OBJECT
  public:
    explicit Topic_Template_Dialog(Program_State& state, QWidget* parent = nullptr);

    void Set_Lang();
    void Fill_Controls();
    void Load_Keywords();

    // Replaces the editor's text.
    void Set_Template_Text(const QString& text);
    // The whole text of the editor, line breaks included; the text as it was given while the
    // user has not changed it.
    QString Template_Text() const;

    // A line under the editor showing what the text will send, as the function words it, updated
    // as the user types; an empty function hides the line.
    void Set_Preview(std::function<QString(const QString&)> preview);

    int TopicTemplate = 1; // 1: a template is edited; 0: a topic
    int Working_Mode = 1;
    int Pub_Sub = 0; // 0: publish table, 1: subscribe table

  protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    Program_State& State;
    QString Given_Text;
    std::function<QString(const QString&)> Preview;

    QLabel* Code_Label = nullptr;
    QLabel* Title_Label = nullptr;
    QSplitter* Splitter = nullptr;
    QPlainTextEdit* Template_Box = nullptr;
    QLabel* Keywords_Label = nullptr;
    QTableWidget* Keyword_Table = nullptr;
    QLabel* Preview_Label = nullptr;
    QPushButton* Ok_Button = nullptr;
    QPushButton* Cancel_Button = nullptr;
};

} // namespace kt
