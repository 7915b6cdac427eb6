// SPDX-License-Identifier: MIT
#include "gui/topics/topic_template_dialog.h"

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

Topic_Template_Dialog::Topic_Template_Dialog(Program_State& state, QWidget* parent) : QDialog(parent), State(state)
{
    setObjectName(QStringLiteral("FTopicTemplate"));
    setModal(true);

    QWidget* title = Make_Topic_Title(this, L_SW_Code, L_SW_Desc);

    SP_Template = new QSplitter(Qt::Vertical, this);
    SP_Template->setObjectName(QStringLiteral("SP_Template"));
    SP_Template->setChildrenCollapsible(false);
    RE_TopicTemplate = new QPlainTextEdit(SP_Template);
    RE_TopicTemplate->setObjectName(QStringLiteral("RE_TopicTemplate"));
    RE_TopicTemplate->setLineWrapMode(QPlainTextEdit::NoWrap);
    RE_TopicTemplate->setTabChangesFocus(true);

    auto* keywords = new QWidget(SP_Template);
    keywords->setObjectName(QStringLiteral("P_Keywords"));
    L_List_Keywords = new QLabel(keywords);
    L_List_Keywords->setObjectName(QStringLiteral("L_List_Keywords"));
    ASG_Keywords = new QTableWidget(1, 2, keywords);
    ASG_Keywords->setObjectName(QStringLiteral("ASG_Keywords"));
    ASG_Keywords->verticalHeader()->hide();
    ASG_Keywords->setColumnWidth(0, 200);
    ASG_Keywords->setColumnWidth(1, 380);
    // The description reaches the table's right edge however wide the window is.
    ASG_Keywords->horizontalHeader()->setStretchLastSection(true);
    ASG_Keywords->setSelectionMode(QAbstractItemView::SingleSelection);
    auto* keyword_layout = new QVBoxLayout(keywords);
    keyword_layout->setContentsMargins(0, 4, 0, 0);
    keyword_layout->addWidget(L_List_Keywords);
    keyword_layout->addWidget(ASG_Keywords, 1);
    SP_Template->addWidget(RE_TopicTemplate);
    SP_Template->addWidget(keywords);
    SP_Template->setStretchFactor(0, 3);
    SP_Template->setStretchFactor(1, 1);
    SP_Template->setSizes({250, 90});

    L_Preview = new QLabel(this);
    L_Preview->setObjectName(QStringLiteral("L_Preview"));
    L_Preview->setTextFormat(Qt::PlainText);
    L_Preview->setTextInteractionFlags(Qt::TextSelectableByMouse);
    L_Preview->setWordWrap(true);
    L_Preview->hide();
    connect(RE_TopicTemplate, &QPlainTextEdit::textChanged, this, [this] {
        if (Preview)
            L_Preview->setText(Preview(RE_TopicTemplate->toPlainText()));
    });

    Btn_OK = new QPushButton(this);
    Btn_OK->setObjectName(QStringLiteral("Btn_OK"));
    Btn_Cancel = new QPushButton(this);
    Btn_Cancel->setObjectName(QStringLiteral("Btn_Cancel"));
    // Enter belongs to the multi-line editor: no button is pressed by it.
    for (QPushButton* button : {Btn_OK, Btn_Cancel}) {
        button->setAutoDefault(false);
        button->setMinimumWidth(90);
    }
    connect(Btn_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Btn_OK);
    buttons->addWidget(Btn_Cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(SP_Template, 1);
    layout->addWidget(L_Preview);
    layout->addLayout(buttons);

    resize(635, 396);
    Set_Lang();
}

void Topic_Template_Dialog::Set_Lang()
{
    setWindowTitle(State.Str(text::Template_Title));
    L_SW_Desc->setText(State.Str(text::Template_Heading));
    L_List_Keywords->setText(State.Str(text::Template_Keywords_Label));
    ASG_Keywords->setHorizontalHeaderLabels(
        {State.Str(text::Template_Keyword_Column), State.Str(text::Template_Description_Column)});
    Btn_OK->setText(State.Str(text::Template_Ok));
    Btn_Cancel->setText(State.Str(text::Template_Cancel));
}

void Topic_Template_Dialog::FormShow()
{
    const bool template_text = TopicTemplate != 0;
    setWindowTitle(State.Str(template_text ? text::Template_Text_Title : text::Template_Title));
    L_SW_Desc->setText(State.Str(template_text ? text::Template_Text_Heading : text::Template_Heading));
    Laod_Keywords();
    if (RE_TopicTemplate->isEnabled())
        RE_TopicTemplate->setFocus(Qt::OtherFocusReason);
}

void Topic_Template_Dialog::Laod_Keywords()
{
    ASG_Keywords->clearContents();
    ASG_Keywords->setRowCount(1);
    auto* keyword = new QTableWidgetItem;
    keyword->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
    auto* description = new QTableWidgetItem;
    description->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    ASG_Keywords->setItem(0, 0, keyword);
    ASG_Keywords->setItem(0, 1, description);
}

void Topic_Template_Dialog::Set_Template_Text(const QString& text)
{
    Given_Text = text;
    RE_TopicTemplate->setPlainText(text);
    RE_TopicTemplate->document()->setModified(false);
}

void Topic_Template_Dialog::Set_Preview(std::function<QString(const QString&)> preview)
{
    Preview = std::move(preview);
    L_Preview->setVisible(bool(Preview));
    L_Preview->setText(Preview ? Preview(RE_TopicTemplate->toPlainText()) : QString());
}

QString Topic_Template_Dialog::Template_Text() const
{
    return RE_TopicTemplate->document()->isModified() ? RE_TopicTemplate->toPlainText() : Given_Text;
}

void Topic_Template_Dialog::showEvent(QShowEvent* event)
{
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}

} // namespace kt
