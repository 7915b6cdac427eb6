// SPDX-License-Identifier: MIT
#include "gui/app/options_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPalette>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <QStyleFactory>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "state/language_list.h"
#include "state/program_state.h"
#include "gui/common/palette_colors.h"
#include "gui/common/title_panel.h"
#include "update/version_check.h"
#include "common/message_boxes.h"
#include "text/text_ids.h"

namespace kt {

QPalette Dark_Palette()
{
    const QColor window(45, 45, 48);
    const QColor base(30, 30, 32);
    const QColor button(56, 56, 60);
    const QColor text(232, 232, 232);
    const QColor disabled_text(128, 128, 128);
    const QColor highlight(42, 122, 204);
    QPalette p(button, window);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(40, 40, 43));
    p.setColor(QPalette::ToolTipBase, QColor(60, 60, 64));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(150, 150, 150));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, QColor(255, 120, 120));
    p.setColor(QPalette::Light, QColor(80, 80, 85));
    p.setColor(QPalette::Midlight, QColor(66, 66, 70));
    p.setColor(QPalette::Mid, QColor(38, 38, 40));
    p.setColor(QPalette::Dark, QColor(24, 24, 26));
    p.setColor(QPalette::Shadow, QColor(0, 0, 0));
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
    p.setColor(QPalette::Link, QColor(110, 175, 255));
    p.setColor(QPalette::LinkVisited, QColor(180, 150, 255));
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabled_text);
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(70, 70, 74));
    p.setColor(QPalette::Disabled, QPalette::HighlightedText, disabled_text);
    p.setColor(QPalette::Disabled, QPalette::Base, window);
    return p;
}

namespace {

// Fusion draws the outline of a radio button, a text field and a framed box a little darker than
// the window colour: on a dark palette that is the colour of the field itself, so a field on a
// table or a text box vanishes. With a dark palette those outlines are drawn from a light grey
// instead, which stands out from the window and from the fields. (Check boxes get their edge from
// the focus style this one wraps.)
class Dark_Outline_Style final : public QProxyStyle {
  public:
    explicit Dark_Outline_Style(QStyle* base) : QProxyStyle(base) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        // The edge of a check box is the focus style's (With_Visible_Focus), below this one.
        const bool outlined = element == PE_IndicatorRadioButton || element == PE_FrameLineEdit || element == PE_Frame;
        if (!outlined || !option || !Is_Dark(option->palette)) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        // Fusion takes the outline as the window colour made 40 % darker.
        const auto lighter_outline = [](auto copy) {
            copy.palette.setColor(QPalette::Window, Outline_Source);
            return copy;
        };
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
            const QStyleOptionButton copy = lighter_outline(*button);
            QProxyStyle::drawPrimitive(element, &copy, painter, widget);
        } else if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option)) {
            const QStyleOptionFrame copy = lighter_outline(*frame);
            QProxyStyle::drawPrimitive(element, &copy, painter, widget);
        } else {
            const QStyleOption copy = lighter_outline(*option);
            QProxyStyle::drawPrimitive(element, &copy, painter, widget);
        }
    }

    // Made 40 % darker this is a mid grey, 3:1 or more against the dark palette's fields.
    static inline const QColor Outline_Source{168, 168, 174};
};

} // namespace

bool Is_Dark_Outline_Style(const QStyle* style)
{
    return dynamic_cast<const Dark_Outline_Style*>(style) != nullptr;
}

void Apply_Palette(Palette_Choice choice)
{
    // The style the program started with, taken before the first switch.
    static const QString started_with = QApplication::style() ? QApplication::style()->name() : QString();
    const QString fusion = QStringLiteral("fusion");
    if (choice == Palette_Choice::Dark) {
        // Fusion, with outlines and focus frames that show on the dark window.
        if (!Is_Dark_Outline_Style(QApplication::style()))
            QApplication::setStyle(new Dark_Outline_Style(With_Visible_Focus(QStyleFactory::create(fusion))));
        QApplication::setPalette(Dark_Palette());
        return;
    }
    if (!started_with.isEmpty() && (Is_Dark_Outline_Style(QApplication::style()) ||
                                    QApplication::style()->name().compare(started_with, Qt::CaseInsensitive) != 0))
        QApplication::setStyle(QStyleFactory::create(started_with));
    // A palette that sets nothing gives back the style's and the platform's own.
    QApplication::setPalette(QPalette());
}

Options_Dialog::Options_Dialog(Program_State& state, Message_Boxes& boxes, Http_Fetch& fetch,
                             std::function<void()> change_language, QWidget* parent)
    : QDialog(parent), State(state), Boxes(boxes), Fetch(fetch), Change_Language(std::move(change_language))
{
    setObjectName(QStringLiteral("TFSoftOptions"));
    P_Title = new Title_Panel(this);
    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("PageControl"));

    // Language page: six slots, three per column, each a flag and a name.
    TS_Language = new QWidget(Pages);
    TS_Language->setObjectName(QStringLiteral("TS_Language"));
    L_Sel_Lang = new QLabel(TS_Language);
    L_Sel_Lang->setObjectName(QStringLiteral("L_Sel_Lang"));
    auto* slots_grid = new QGridLayout;
    slots_grid->setHorizontalSpacing(12);
    slots_grid->setVerticalSpacing(10);
    for (int k = 0; k < 6; ++k) {
        I_L[k] = new QLabel(TS_Language);
        I_L[k]->setObjectName(QStringLiteral("I_L%1").arg(k + 1));
        I_L[k]->setFixedSize(48, 32);
        I_L[k]->setScaledContents(true);
        I_L[k]->setCursor(Qt::PointingHandCursor);
        I_L[k]->installEventFilter(this);
        L_L[k] = new QLabel(TS_Language);
        L_L[k]->setObjectName(QStringLiteral("L_L%1").arg(k + 1));
        L_L[k]->setCursor(Qt::PointingHandCursor);
        L_L[k]->setMinimumWidth(140);
        L_L[k]->installEventFilter(this);
        const int column = k < 3 ? 0 : 2;
        slots_grid->addWidget(I_L[k], k % 3, column);
        slots_grid->addWidget(L_L[k], k % 3, column + 1);
    }
    L_Page_Lang = new QLabel(TS_Language);
    L_Page_Lang->setObjectName(QStringLiteral("L_Page_Lang"));
    Btn_Prev = new QPushButton(TS_Language);
    Btn_Prev->setObjectName(QStringLiteral("Btn_Prev"));
    Btn_Next = new QPushButton(TS_Language);
    Btn_Next->setObjectName(QStringLiteral("Btn_Next"));
    auto* page_row = new QHBoxLayout;
    page_row->addWidget(Btn_Prev);
    page_row->addStretch(1);
    page_row->addWidget(L_Page_Lang);
    page_row->addStretch(1);
    page_row->addWidget(Btn_Next);
    auto* language_layout = new QVBoxLayout(TS_Language);
    language_layout->addWidget(L_Sel_Lang);
    language_layout->addSpacing(8);
    language_layout->addLayout(slots_grid);
    language_layout->addStretch(1);
    language_layout->addLayout(page_row);

    // Connection page.
    TS_Con_Options = new QWidget(Pages);
    TS_Con_Options->setObjectName(QStringLiteral("TS_Con_Options"));
    CB_En_Con = new QCheckBox(TS_Con_Options);
    CB_En_Con->setObjectName(QStringLiteral("CB_En_Con"));
    CB_Update = new QCheckBox(TS_Con_Options);
    CB_Update->setObjectName(QStringLiteral("CB_Update"));
    Btn_Check_Update = new QPushButton(TS_Con_Options);
    Btn_Check_Update->setObjectName(QStringLiteral("Btn_Check_Update"));
    // Its own size, whether or not the result stands beside it.
    Btn_Check_Update->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    LL_Check_Update = new QLabel(TS_Con_Options);
    LL_Check_Update->setObjectName(QStringLiteral("LL_Check_Update"));
    LL_Check_Update->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(LL_Check_Update, &QLabel::linkActivated, this,
            [](const QString& link) { QDesktopServices::openUrl(QUrl(link)); });
    auto* indented = new QHBoxLayout;
    indented->addSpacing(24);
    indented->addWidget(CB_Update);
    auto* check_row = new QHBoxLayout;
    check_row->addSpacing(24);
    check_row->addWidget(Btn_Check_Update);
    check_row->addSpacing(12);
    check_row->addWidget(LL_Check_Update, 1);
    check_row->addStretch(1);
    auto* connection_layout = new QVBoxLayout(TS_Con_Options);
    connection_layout->addWidget(CB_En_Con);
    connection_layout->addLayout(indented);
    connection_layout->addSpacing(12);
    connection_layout->addLayout(check_row);
    connection_layout->addStretch(1);

    // Software settings page.
    TS_Soft_Settings = new QWidget(Pages);
    TS_Soft_Settings->setObjectName(QStringLiteral("TS_Soft_Settings"));
    CB_Soft_Set_Jump_Table = new QCheckBox(TS_Soft_Settings);
    CB_Soft_Set_Jump_Table->setObjectName(QStringLiteral("CB_Soft_Set_Jump_Table"));
    CB_DoubleClick_Auto_Size = new QCheckBox(TS_Soft_Settings);
    CB_DoubleClick_Auto_Size->setObjectName(QStringLiteral("CB_DoubleClick_Auto_Size"));
    L_Palette = new QLabel(TS_Soft_Settings);
    L_Palette->setObjectName(QStringLiteral("L_Palette"));
    CB_Palette = new QComboBox(TS_Soft_Settings);
    CB_Palette->setObjectName(QStringLiteral("CB_Palette"));
    CB_Palette->addItem(QString(), int(Palette_Choice::System));
    CB_Palette->addItem(QString(), int(Palette_Choice::Dark));
    L_Palette->setBuddy(CB_Palette);
    auto* palette_row = new QHBoxLayout;
    palette_row->addWidget(L_Palette);
    palette_row->addWidget(CB_Palette);
    palette_row->addStretch(1);
    auto* settings_layout = new QVBoxLayout(TS_Soft_Settings);
    settings_layout->addWidget(CB_Soft_Set_Jump_Table);
    settings_layout->addWidget(CB_DoubleClick_Auto_Size);
    settings_layout->addSpacing(12);
    settings_layout->addLayout(palette_row);
    settings_layout->addStretch(1);

    Pages->addTab(TS_Language, QString());
    Pages->addTab(TS_Con_Options, QString());
    Pages->addTab(TS_Soft_Settings, QString());

    const Ok_Cancel_Row buttons = Make_Ok_Cancel(this);
    Btn_OK = buttons.Ok;
    Btn_Cancel = buttons.Cancel;

    auto* body = new QVBoxLayout;
    body->setContentsMargins(12, 10, 12, 12);
    body->addWidget(Pages, 1);
    body->addLayout(buttons.Row);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(P_Title);
    layout->addLayout(body, 1);
    setMinimumSize(520, 360);

    connect(Btn_Prev, &QPushButton::clicked, this, &Options_Dialog::Btn_PrevClick);
    connect(Btn_Next, &QPushButton::clicked, this, &Options_Dialog::Btn_NextClick);
    for (QCheckBox* box : {CB_En_Con, CB_Update, CB_Soft_Set_Jump_Table, CB_DoubleClick_Auto_Size})
        connect(box, &QCheckBox::clicked, this, &Options_Dialog::Update_CheckBox);
    connect(Btn_Check_Update, &QPushButton::clicked, this, &Options_Dialog::Btn_Check_UpdateClick);
    connect(Btn_OK, &QPushButton::clicked, this, &Options_Dialog::Btn_OKClick);
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);

    Pages->setCurrentWidget(TS_Con_Options);
    Set_Lang();
}

void Options_Dialog::Set_Lang()
{
    setWindowTitle(State.Str(text::Options_Title));
    P_Title->Set_Title(State.Str(text::Options_Heading));
    Pages->setTabText(Pages->indexOf(TS_Language), State.Str(text::Options_Language_Page));
    Pages->setTabText(Pages->indexOf(TS_Con_Options), State.Str(text::Options_Connection_Page));
    Pages->setTabText(Pages->indexOf(TS_Soft_Settings), State.Str(text::Options_Settings_Page));
    L_Sel_Lang->setText(State.Str(text::Options_Selected_Language));
    L_Page_Lang->setText(State.Str(text::Options_Page) + QStringLiteral("1") + State.Str(text::Options_Page_Of) +
                         QStringLiteral("1"));
    Btn_Prev->setText(State.Str(text::Options_Previous));
    Btn_Next->setText(State.Str(text::Options_Next));
    CB_En_Con->setText(State.Str(text::Options_Enable_Internet));
    CB_Update->setText(State.Str(text::Options_Check_At_Start));
    Btn_Check_Update->setText(State.Str(text::Options_Check_Update));
    Btn_OK->setText(State.Str(text::Options_Ok));
    Btn_Cancel->setText(State.Str(text::Options_Cancel));
    CB_Soft_Set_Jump_Table->setText(State.Str(text::Options_Enter_Jumps));
    CB_DoubleClick_Auto_Size->setText(State.Str(text::Options_Double_Click_Auto_Size));
    L_Palette->setText(State.Str(text::Options_Palette));
    CB_Palette->setItemText(0, State.Str(text::Options_Palette_System));
    CB_Palette->setItemText(1, State.Str(text::Options_Palette_Dark));
}

void Options_Dialog::showEvent(QShowEvent* event)
{
    Language_In_Use = State.Language_Name;
    Create_Lang_List();
    LL_Check_Update->setVisible(false);
    Pages->setCurrentWidget(TS_Language);
    CB_En_Con->setChecked(State.enable_internet);
    CB_Update->setChecked(State.enable_update);
    CB_Soft_Set_Jump_Table->setChecked(State.enable_jump_field_tables);
    CB_DoubleClick_Auto_Size->setChecked(State.Double_Click_Auto_Size);
    CB_Palette->setCurrentIndex(CB_Palette->findData(int(Load_Palette_Choice(State))));
    Update_CheckBox();
    QDialog::showEvent(event);
}

void Options_Dialog::Create_Lang_List()
{
    SL_Languages = Language_Files(State.Language_Dir, State.Shipped_Language_Dirs);
    Show_Page = 1;
    Update_Lang_Page(1);
}

void Options_Dialog::Update_Lang_Page(int page)
{
    const Language_Page shown = Make_Language_Page(SL_Languages, page, State.Language_Dir, State.Shipped_Language_Dirs);
    L_Sel_Lang->setText(State.Str(text::Options_Selected_Language) + Language_In_Use);
    L_Page_Lang->setText(State.Str(text::Options_Page) + QString::number(page) + State.Str(text::Options_Page_Of) +
                         QString::number(shown.Pages));
    Btn_Prev->setVisible(shown.Prev_Visible);
    Btn_Next->setVisible(shown.Next_Visible);
    for (int k = 0; k < 6; ++k) {
        const bool used = k < shown.Names.size();
        L_L[k]->setVisible(used);
        I_L[k]->setVisible(used && !shown.Pictures.at(k).isEmpty());
        if (!used)
            continue;
        L_L[k]->setText(shown.Names.at(k));
        if (!shown.Pictures.at(k).isEmpty())
            I_L[k]->setPixmap(QPixmap(shown.Pictures.at(k)));
    }
}

void Options_Dialog::Btn_PrevClick()
{
    if (Show_Page - 1 > 0)
        --Show_Page;
    Update_Lang_Page(Show_Page);
}

void Options_Dialog::Btn_NextClick()
{
    const int pages = (static_cast<int>(SL_Languages.size()) + 5) / 6;
    if (pages >= Show_Page + 1)
        ++Show_Page;
    Update_Lang_Page(Show_Page);
}

bool Options_Dialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        for (int k = 0; k < 6; ++k) {
            if (watched == I_L[k] || watched == L_L[k]) {
                LangClick(k + 1);
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void Options_Dialog::LangClick(int slot)
{
    const int entry = 6 * (Show_Page - 1) + slot - 1;
    if (entry < 0 || entry >= SL_Languages.size())
        return;
    const QString name = Language_Name_Of(SL_Languages.at(entry));
    if (!Boxes.Confirm(State.Str(text::Options_Change_Language_From) + Language_In_Use +
                       State.Str(text::Options_Change_Language_To) + name +
                       State.Str(text::Options_Change_Language_End)))
        return;
    Language_In_Use = name;
    // The table takes the new language now; the saved language changes only with OK.
    const QString saved = State.Language_Name;
    State.Language_Name = name;
    Init_Language(State.Strings, State.Language_Dirs(), State.Language_Name);
    State.Language_Name = saved;
    if (Change_Language)
        Change_Language();
    L_Sel_Lang->setText(State.Str(text::Options_Selected_Language) + Language_In_Use);
}

void Options_Dialog::Update_CheckBox()
{
    CB_Update->setEnabled(CB_En_Con->isChecked());
    Btn_Check_Update->setEnabled(CB_Update->isEnabled() && CB_Update->isChecked());
}

void Options_Dialog::Btn_Check_UpdateClick()
{
    // The answer arrives later, through the event loop: the window stays responsive meanwhile.
    setCursor(Qt::WaitCursor);
    Check_Version(Fetch, this, [this](bool newer) { Show_Version_Check(newer); });
}

void Options_Dialog::Show_Version_Check(bool newer)
{
    unsetCursor();
    if (newer)
        LL_Check_Update->setText(
            QStringLiteral("<a href=\"%1\">%2</a>")
                .arg(Maker_Download_Page, State.Str(text::Options_New_Version_Link).toHtmlEscaped()));
    else
        LL_Check_Update->setText(State.Str(text::Options_No_Update).toHtmlEscaped());
    LL_Check_Update->setVisible(true);
}

void Options_Dialog::Btn_OKClick()
{
    State.Language_Name = Language_In_Use;
    State.enable_internet = CB_En_Con->isChecked();
    State.enable_update = CB_Update->isChecked();
    State.enable_jump_field_tables = CB_Soft_Set_Jump_Table->isChecked();
    State.Double_Click_Auto_Size = CB_DoubleClick_Auto_Size->isChecked();
    const auto palette = static_cast<Palette_Choice>(CB_Palette->currentData().toInt());
    if (palette != Load_Palette_Choice(State)) {
        Apply_Palette(palette);
        // A palette that cannot be kept still holds until the program ends.
        if (const QString error = Store_Palette_Choice(State, palette); !error.isEmpty())
            Boxes.Error(error);
    }
    accept();
}

} // namespace kt
