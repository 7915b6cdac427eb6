// SPDX-License-Identifier: MIT
#include "gui/app/about_dialog.h"

#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "state/program_state.h"
#include "gui/common/desktop_open.h"
#include "gui/common/qt_message_boxes.h"
#include "gui/common/title_panel.h"
#include "text/string_table.h"
#include "text/text_ids.h"

namespace kt {

namespace {

// The window's texts are English: so is the box when the desktop cannot open the page.
void Open_Maker_Page(const QString& address)
{
    // Built once, on the first call, and shared by every later call.
    static const String_Table english;
    Qt_Message_Boxes boxes;
    Open_On_Desktop(QUrl(address), english, boxes);
}

} // namespace

// Lays out the maker button at the top left, the text column beside it and OK below, with the
// data-place label hidden until Show_Data_Place fills it.
About_Dialog::About_Dialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFAbout"));
    setWindowTitle(Current_Text(text::About_Title));

    auto* picture = new QPushButton(Maker_Name, this);
    picture->setObjectName(QStringLiteral("I_Maker"));
    picture->setFlat(true);
    picture->setCursor(Qt::PointingHandCursor);
    QFont big = picture->font();
    big.setPointSize(20);
    big.setBold(true);
    picture->setFont(big);
    // The lambda captures nothing, so the button always opens Maker_Home_Page, whatever the window
    // shows.
    connect(picture, &QPushButton::clicked, this, [] { Open_Maker_Page(Maker_Home_Page); });

    auto* product = new QLabel(QStringLiteral("Software Tessaro "), this);
    product->setObjectName(QStringLiteral("L_Product"));
    auto* desc = new QLabel(Software_Desc, this);
    desc->setObjectName(QStringLiteral("L_Desc"));
    auto* form = new QFormLayout;
    form->addRow(Current_Text(text::About_Software_Code), new QLabel(Software_Code, this));
    form->addRow(Current_Text(text::About_Version), new QLabel(Software_Version, this));
    form->addRow(Current_Text(text::About_Document_Code), new QLabel(Document_Code, this));

    auto* web = new QLabel(this);
    web->setObjectName(QStringLiteral("L_Web"));
    // The link shows only the host of the address, while its href is the whole address; that href
    // is what linkActivated hands to Open_Maker_Page.
    web->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(Maker_Home_Page, QUrl(Maker_Home_Page).host()));
    web->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(web, &QLabel::linkActivated, this, [](const QString& link) { Open_Maker_Page(link); });

    // Kept as a member because Show_Data_Place sets it after construction. It is selectable so the
    // path can be copied, and word wrap with a minimum width lets a long path break into lines.
    Data_Place_Label = new QLabel(this);
    Data_Place_Label->setObjectName(QStringLiteral("L_Data"));
    Data_Place_Label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Data_Place_Label->setWordWrap(true);
    Data_Place_Label->setMinimumWidth(320);
    Data_Place_Label->hide();

    auto* ok = new QPushButton(Current_Text(text::Box_Ok), this);
    ok->setObjectName(QStringLiteral("Btn_OK"));
    // As the default button, Enter accepts the dialog.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* text = new QVBoxLayout;
    QFont bold = product->font();
    bold.setBold(true);
    product->setFont(bold);
    text->addWidget(product);
    text->addWidget(desc);
    text->addSpacing(8);
    text->addLayout(form);
    text->addSpacing(8);
    text->addWidget(web);
    text->addSpacing(8);
    text->addWidget(Data_Place_Label);

    auto* top = new QHBoxLayout;
    top->addWidget(picture, 0, Qt::AlignTop);
    top->addSpacing(16);
    // Stretch 1 gives the text column any extra width, and the picture keeps its own.
    top->addLayout(text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->addLayout(top);
    layout->addSpacing(12);
    layout->addLayout(buttons);
    // The dialog is held at its layout's size hint, so showing Data_Place_Label later grows the
    // window to fit, and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// The caption must hold %1 where the path goes. For example, "Data: %1" with "C:/p" shows "Data:
// C:\p" on Windows. The tooltip holds the path alone, and a later call replaces both.
void About_Dialog::Show_Data_Place(const QString& caption, const QString& projects_dir)
{
    Data_Place_Label->setText(caption.arg(QDir::toNativeSeparators(projects_dir)));
    Data_Place_Label->setToolTip(QDir::toNativeSeparators(projects_dir));
    Data_Place_Label->show();
}

} // namespace kt
