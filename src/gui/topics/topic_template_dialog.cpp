// SPDX-License-Identifier: MIT
#include "gui/topics/topic_template_dialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include "gui/topics/topic_title.h"
#include "text/text_ids.h"

namespace kt {

// Builds the title, a splitter with the template editor above the keyword table, a hidden preview
// line and the OK and Cancel buttons; Set_Lang runs last, once every widget it labels exists.
Topic_Template_Dialog::Topic_Template_Dialog(Program_State& state, QWidget* parent) : QDialog(parent), State(state)
{
    setObjectName(QStringLiteral("FTopicTemplate"));
    setModal(true);

    QWidget* title = Make_Topic_Title(this, Code_Label, Title_Label);

    Splitter = new QSplitter(Qt::Vertical, this);
    Splitter->setObjectName(QStringLiteral("SP_Template"));
    Splitter->setChildrenCollapsible(false);
    Template_Box = new QPlainTextEdit(Splitter);
    Template_Box->setObjectName(QStringLiteral("RE_TopicTemplate"));
    Template_Box->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab moves the focus on instead of typing a tab character into the template.
    Template_Box->setTabChangesFocus(true);

    auto* keywords = new QWidget(Splitter);
    keywords->setObjectName(QStringLiteral("P_Keywords"));
    Keywords_Label = new QLabel(keywords);
    Keywords_Label->setObjectName(QStringLiteral("L_List_Keywords"));
    // One row and two columns: the keyword and its description.
    Keyword_Table = new QTableWidget(1, 2, keywords);
    Keyword_Table->setObjectName(QStringLiteral("ASG_Keywords"));
    Keyword_Table->verticalHeader()->hide();
    Keyword_Table->setColumnWidth(0, 200);
    Keyword_Table->setColumnWidth(1, 380);
    // The description reaches the table's right edge however wide the window is.
    Keyword_Table->horizontalHeader()->setStretchLastSection(true);
    Keyword_Table->setSelectionMode(QAbstractItemView::SingleSelection);
    auto* keyword_layout = new QVBoxLayout(keywords);
    keyword_layout->setContentsMargins(0, 4, 0, 0);
    keyword_layout->addWidget(Keywords_Label);
    keyword_layout->addWidget(Keyword_Table, 1);
    Splitter->addWidget(Template_Box);
    Splitter->addWidget(keywords);
    // With stretch 3 to 1, the editor takes most of any extra height; 250 and 90 are the starting
    // heights.
    Splitter->setStretchFactor(0, 3);
    Splitter->setStretchFactor(1, 1);
    Splitter->setSizes({250, 90});

    Preview_Label = new QLabel(this);
    Preview_Label->setObjectName(QStringLiteral("L_Preview"));
    Preview_Label->setTextFormat(Qt::PlainText);
    Preview_Label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Preview_Label->setWordWrap(true);
    // Stays hidden until Set_Preview is given a function.
    Preview_Label->hide();
    // The preview is recomputed on every edit, but only while a preview function is set.
    connect(Template_Box, &QPlainTextEdit::textChanged, this, [this] {
        if (Preview)
            Preview_Label->setText(Preview(Template_Box->toPlainText()));
    });

    Ok_Button = new QPushButton(this);
    Ok_Button->setObjectName(QStringLiteral("Btn_OK"));
    Cancel_Button = new QPushButton(this);
    Cancel_Button->setObjectName(QStringLiteral("Btn_Cancel"));
    // Enter belongs to the multi-line editor: no button is pressed by it.
    for (QPushButton* button : {Ok_Button, Cancel_Button}) {
        // Without auto-default, Enter in the editor inserts a line instead of accepting the
        // dialog.
        button->setAutoDefault(false);
        button->setMinimumWidth(90);
    }
    connect(Ok_Button, &QPushButton::clicked, this, &QDialog::accept);
    connect(Cancel_Button, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Ok_Button);
    buttons->addWidget(Cancel_Button);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(Splitter, 1);
    layout->addWidget(Preview_Label);
    layout->addLayout(buttons);

    resize(635, 396);
    Set_Lang();
}

void Topic_Template_Dialog::Set_Lang()
{
    setWindowTitle(State.Str(text::Template_Title));
    Title_Label->setText(State.Str(text::Template_Heading));
    Keywords_Label->setText(State.Str(text::Template_Keywords_Label));
    Keyword_Table->setHorizontalHeaderLabels(
        {State.Str(text::Template_Keyword_Column), State.Str(text::Template_Description_Column)});
    Ok_Button->setText(State.Str(text::Template_Ok));
    Cancel_Button->setText(State.Str(text::Template_Cancel));
}

void Topic_Template_Dialog::Fill_Controls()
{
    // A non-zero TopicTemplate selects the title and heading for a template text; Set_Lang always
    // sets the plain template title and heading.
    const bool template_text = TopicTemplate != 0;
    setWindowTitle(State.Str(template_text ? text::Template_Text_Title : text::Template_Title));
    Title_Label->setText(State.Str(template_text ? text::Template_Text_Heading : text::Template_Heading));
    Load_Keywords();
    // The focus goes to the editor only when it can take input.
    if (Template_Box->isEnabled())
        Template_Box->setFocus(Qt::OtherFocusReason);
}

void Topic_Template_Dialog::Load_Keywords()
{
    // The table is reset to one empty row on every show: the keyword cell can be edited, and the
    // description is read-only.
    Keyword_Table->clearContents();
    Keyword_Table->setRowCount(1);
    auto* keyword = new QTableWidgetItem;
    keyword->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
    auto* description = new QTableWidgetItem;
    description->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    Keyword_Table->setItem(0, 0, keyword);
    Keyword_Table->setItem(0, 1, description);
}

void Topic_Template_Dialog::Set_Template_Text(const QString& text)
{
    Given_Text = text;
    Template_Box->setPlainText(text);
    // Loading text is not an edit: with the modified flag cleared, Template_Text gives back the
    // given text until the user types.
    Template_Box->document()->setModified(false);
}

void Topic_Template_Dialog::Set_Preview(std::function<QString(const QString&)> preview)
{
    Preview = std::move(preview);
    // The preview line is shown only when a function is set; its text is computed at once from the
    // editor's current content and cleared when there is no function.
    Preview_Label->setVisible(bool(Preview));
    Preview_Label->setText(Preview ? Preview(Template_Box->toPlainText()) : QString());
}

QString Topic_Template_Dialog::Template_Text() const
{
    // An unmodified editor returns Given_Text exactly, not the editor's rendering of it, so an
    // untouched template goes back as it came.
    return Template_Box->document()->isModified() ? Template_Box->toPlainText() : Given_Text;
}

void Topic_Template_Dialog::showEvent(QShowEvent* event)
{
    // Show events from the window system, such as a restore from minimized, are spontaneous; only
    // a show started by the program resets the titles and the keyword table.
    if (!event->spontaneous())
        Fill_Controls();
    QDialog::showEvent(event);
}

void Topic_Template_Dialog::changeEvent(QEvent* event)
{
    // The base class handles the event first; a language change then reapplies every text through
    // Set_Lang.
    QDialog::changeEvent(event);
    // The program's language was changed while the window is open.
    if (event->type() == QEvent::LanguageChange)
        Set_Lang();
}

} // namespace kt
