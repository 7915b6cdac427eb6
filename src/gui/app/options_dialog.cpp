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
#include "languages/language_file.h"
#include "text/string_table.h"
#include "gui/common/desktop_open.h"
#include "text/text_ids.h"

namespace kt {

// Builds a full dark palette. The two-colour QPalette constructor derives every role from the
// button and window colours, and each role is then set explicitly so none rests on those derived
// shades.
QPalette Dark_Palette()
{
    const QColor window(45, 45, 48);
    const QColor base(30, 30, 32);
    const QColor button(56, 56, 60);
    const QColor text(232, 232, 232);
    const QColor disabled_text(128, 128, 128);
    const QColor highlight(38, 116, 196); // white text on it 4.5:1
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
    // setColor without a group sets all groups, so only the Disabled group is overridden here;
    // Active and Inactive keep the light text set above.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabled_text);
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(70, 70, 74));
    p.setColor(QPalette::Disabled, QPalette::HighlightedText, disabled_text);
    // A disabled field takes the window colour, so it blends into the background.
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
    // QProxyStyle takes ownership of the base style it wraps.
    explicit Dark_Outline_Style(QStyle* base) : QProxyStyle(base) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        // The edge of a check box is the focus style's (With_Visible_Focus), below this one.
        const bool outlined = element == PE_IndicatorRadioButton || element == PE_FrameLineEdit || element == PE_Frame;
        // The base style draws unchanged for every other element, for a null option and for a
        // light palette, so only these three outlines differ.
        if (!outlined || !option || !Is_Dark(option->palette)) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        // Fusion takes the outline as the window colour made 40 % darker.
        const auto lighter_outline = [](auto copy) {
            copy.palette.setColor(QPalette::Window, Outline_Source);
            return copy;
        };
        // Each option is copied as its concrete type so its extra fields reach the base style.
        // Copying a button or frame option as a plain QStyleOption would drop them.
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
            const QStyleOptionButton copy = lighter_outline(*button);
            QProxyStyle::drawPrimitive(element, &copy, painter, widget);
        } else if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option)) {
            const QStyleOptionFrame copy = lighter_outline(*frame);
            QProxyStyle::drawPrimitive(element, &copy, painter, widget);
        } else {
            // Elements drawn with a plain QStyleOption.
            const QStyleOption copy = lighter_outline(*option);
            QProxyStyle::drawPrimitive(element, &copy, painter, widget);
        }
    }

    // Made 40 % darker this is a mid grey, 3:1 or more against the dark palette's fields.
    static inline const QColor Outline_Source{168, 168, 174};
};

} // namespace

// Only the application's outermost style is tested, which is where Apply_Palette installs this
// proxy.
bool Is_Dark_Outline_Style(const QStyle* style)
{
    return dynamic_cast<const Dark_Outline_Style*>(style) != nullptr;
}

// Dark installs Fusion wrapped first in the visible-focus style and then in the outline proxy, and
// sets the dark palette. System brings back the starting style by name and an empty palette.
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
    // The style is rebuilt only if the dark proxy is active or another style is in use, with names
    // compared ignoring case. When no style name was known at the first call, the style is left as
    // it is.
    if (!started_with.isEmpty() && (Is_Dark_Outline_Style(QApplication::style()) ||
                                    QApplication::style()->name().compare(started_with, Qt::CaseInsensitive) != 0))
        QApplication::setStyle(QStyleFactory::create(started_with));
    // A palette that sets nothing gives back the style's and the platform's own.
    QApplication::setPalette(QPalette());
}

// The pages are built first, then the connections, then the texts. Change_Language may be an empty
// function; Use_Language checks it before calling.
Options_Dialog::Options_Dialog(Program_State& state, Message_Boxes& boxes, Http_Fetch& fetch,
                               std::function<void()> change_language, QWidget* parent)
    : QDialog(parent), State(state), Boxes(boxes), Fetch(fetch), Change_Language(std::move(change_language))
{
    setObjectName(QStringLiteral("TFSoftOptions"));
    Title_Bar = new Title_Panel(this);
    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("PageControl"));

    Build_Language_Page();
    Build_Connection_Page();
    Build_Settings_Page();

    // Tabs start without titles. Set_Lang finds each one by indexOf, so the tab order can change
    // without touching it.
    Pages->addTab(Language_Tab, QString());
    Pages->addTab(Connection_Tab, QString());
    Pages->addTab(Settings_Tab, QString());

    const Ok_Cancel_Row buttons = Make_Ok_Cancel(this);
    Ok_Button = buttons.Ok;
    Cancel_Button = buttons.Cancel;

    auto* body = new QVBoxLayout;
    body->setContentsMargins(12, 10, 12, 12);
    body->addWidget(Pages, 1);
    body->addLayout(buttons.Row);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Title_Bar);
    layout->addLayout(body, 1);
    setMinimumSize(520, 360);

    Connect_Controls();

    // showEvent switches to the language tab on every show, so this choice holds only until the
    // first show.
    Pages->setCurrentWidget(Connection_Tab);
    Set_Lang();
}

void Options_Dialog::Build_Language_Page()
{
    // Language page: six slots, three per column, each a flag and a name.
    Language_Tab = new QWidget(Pages);
    Language_Tab->setObjectName(QStringLiteral("TS_Language"));
    Selected_Language = new QLabel(Language_Tab);
    Selected_Language->setObjectName(QStringLiteral("L_Sel_Lang"));
    auto* slots_grid = new QGridLayout;
    slots_grid->setHorizontalSpacing(12);
    slots_grid->setVerticalSpacing(10);
    // Slots 0 to 2 use grid columns 0 and 1, slots 3 to 5 use columns 2 and 3, with row k % 3.
    // Example: k = 4 puts the flag at row 1, column 2 and the name at column 3.
    for (int k = 0; k < 6; ++k) {
        Flags[k] = new QLabel(Language_Tab);
        Flags[k]->setObjectName(QStringLiteral("I_L%1").arg(k + 1));
        Flags[k]->setFixedSize(48, 32);
        Flags[k]->setScaledContents(true);
        Flags[k]->setCursor(Qt::PointingHandCursor);
        // The flag and the name both go through eventFilter, so a click on either chooses the
        // slot.
        Flags[k]->installEventFilter(this);
        Language_Names[k] = new QLabel(Language_Tab);
        Language_Names[k]->setObjectName(QStringLiteral("L_L%1").arg(k + 1));
        Language_Names[k]->setCursor(Qt::PointingHandCursor);
        Language_Names[k]->setMinimumWidth(140);
        Language_Names[k]->installEventFilter(this);
        const int column = k < 3 ? 0 : 2;
        slots_grid->addWidget(Flags[k], k % 3, column);
        slots_grid->addWidget(Language_Names[k], k % 3, column + 1);
    }
    Page_Label = new QLabel(Language_Tab);
    Page_Label->setObjectName(QStringLiteral("L_Page_Lang"));
    Previous_Button = new QPushButton(Language_Tab);
    Previous_Button->setObjectName(QStringLiteral("Btn_Prev"));
    Next_Button = new QPushButton(Language_Tab);
    Next_Button->setObjectName(QStringLiteral("Btn_Next"));
    auto* page_row = new QHBoxLayout;
    page_row->addWidget(Previous_Button);
    page_row->addStretch(1);
    page_row->addWidget(Page_Label);
    page_row->addStretch(1);
    page_row->addWidget(Next_Button);
    auto* language_layout = new QVBoxLayout(Language_Tab);
    language_layout->addWidget(Selected_Language);
    language_layout->addSpacing(8);
    language_layout->addLayout(slots_grid);
    language_layout->addStretch(1);
    language_layout->addLayout(page_row);
}

void Options_Dialog::Build_Connection_Page()
{
    // Connection page.
    Connection_Tab = new QWidget(Pages);
    Connection_Tab->setObjectName(QStringLiteral("TS_Con_Options"));
    Internet_Box = new QCheckBox(Connection_Tab);
    Internet_Box->setObjectName(QStringLiteral("CB_En_Con"));
    Update_Check_Box = new QCheckBox(Connection_Tab);
    Update_Check_Box->setObjectName(QStringLiteral("CB_Update"));
    Check_Now_Button = new QPushButton(Connection_Tab);
    Check_Now_Button->setObjectName(QStringLiteral("Btn_Check_Update"));
    // Its own size, whether or not the result stands beside it.
    Check_Now_Button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    Check_Result = new QLabel(Connection_Tab);
    Check_Result->setObjectName(QStringLiteral("LL_Check_Update"));
    // Only the link reacts to the mouse and keyboard; the text cannot be selected.
    Check_Result->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(Check_Result, &QLabel::linkActivated, this,
            [this](const QString& link) { Open_On_Desktop(QUrl(link), State.Strings, Boxes); });
    auto* indented = new QHBoxLayout;
    indented->addSpacing(24);
    indented->addWidget(Update_Check_Box);
    auto* check_row = new QHBoxLayout;
    check_row->addSpacing(24);
    check_row->addWidget(Check_Now_Button);
    check_row->addSpacing(12);
    check_row->addWidget(Check_Result, 1);
    check_row->addStretch(1);
    auto* connection_layout = new QVBoxLayout(Connection_Tab);
    connection_layout->addWidget(Internet_Box);
    connection_layout->addLayout(indented);
    connection_layout->addSpacing(12);
    connection_layout->addLayout(check_row);
    connection_layout->addStretch(1);
}

void Options_Dialog::Build_Settings_Page()
{
    // Software settings page.
    Settings_Tab = new QWidget(Pages);
    Settings_Tab->setObjectName(QStringLiteral("TS_Soft_Settings"));
    Jump_Tables_Box = new QCheckBox(Settings_Tab);
    Jump_Tables_Box->setObjectName(QStringLiteral("CB_Soft_Set_Jump_Table"));
    Double_Click_Size_Box = new QCheckBox(Settings_Tab);
    Double_Click_Size_Box->setObjectName(QStringLiteral("CB_DoubleClick_Auto_Size"));
    Palette_Label = new QLabel(Settings_Tab);
    Palette_Label->setObjectName(QStringLiteral("L_Palette"));
    Palette_Box = new QComboBox(Settings_Tab);
    Palette_Box->setObjectName(QStringLiteral("CB_Palette"));
    // Each item's data holds the choice as an int. showEvent finds the item by that data and
    // Accept_Choices turns it back, so the item order does not matter to either.
    Palette_Box->addItem(QString(), int(Palette_Choice::System));
    Palette_Box->addItem(QString(), int(Palette_Choice::Dark));
    Palette_Label->setBuddy(Palette_Box);
    auto* palette_row = new QHBoxLayout;
    palette_row->addWidget(Palette_Label);
    palette_row->addWidget(Palette_Box);
    palette_row->addStretch(1);
    auto* settings_layout = new QVBoxLayout(Settings_Tab);
    settings_layout->addWidget(Jump_Tables_Box);
    settings_layout->addWidget(Double_Click_Size_Box);
    settings_layout->addSpacing(12);
    settings_layout->addLayout(palette_row);
    settings_layout->addStretch(1);
}

void Options_Dialog::Connect_Controls()
{
    connect(Previous_Button, &QPushButton::clicked, this, &Options_Dialog::Show_Previous_Page);
    connect(Next_Button, &QPushButton::clicked, this, &Options_Dialog::Show_Next_Page);
    // clicked fires only for the user's clicks, not for setChecked, which is why showEvent calls
    // Enable_Check_Boxes itself.
    for (QCheckBox* box : {Internet_Box, Update_Check_Box, Jump_Tables_Box, Double_Click_Size_Box})
        connect(box, &QCheckBox::clicked, this, &Options_Dialog::Enable_Check_Boxes);
    connect(Check_Now_Button, &QPushButton::clicked, this, &Options_Dialog::Check_Now);
    connect(Ok_Button, &QPushButton::clicked, this, &Options_Dialog::Accept_Choices);
    connect(Cancel_Button, &QPushButton::clicked, this, &QDialog::reject);
}

void Options_Dialog::Set_Lang()
{
    setWindowTitle(State.Str(text::Options_Title));
    Title_Bar->Set_Title(State.Str(text::Options_Heading));
    Pages->setTabText(Pages->indexOf(Language_Tab), State.Str(text::Options_Language_Page));
    Pages->setTabText(Pages->indexOf(Connection_Tab), State.Str(text::Options_Connection_Page));
    Pages->setTabText(Pages->indexOf(Settings_Tab), State.Str(text::Options_Settings_Page));
    Selected_Language->setText(State.Str(text::Options_Selected_Language));
    // A page reading of 1 of 1 holds only until Show_Language_Page writes the real numbers on the
    // next show.
    Page_Label->setText(State.Str(text::Options_Page) + QStringLiteral("1") + State.Str(text::Options_Page_Of) +
                        QStringLiteral("1"));
    Previous_Button->setText(State.Str(text::Options_Previous));
    Next_Button->setText(State.Str(text::Options_Next));
    Internet_Box->setText(State.Str(text::Options_Enable_Internet));
    Update_Check_Box->setText(State.Str(text::Options_Check_At_Start));
    Check_Now_Button->setText(State.Str(text::Options_Check_Update));
    Ok_Button->setText(State.Str(text::Options_Ok));
    Cancel_Button->setText(State.Str(text::Options_Cancel));
    Jump_Tables_Box->setText(State.Str(text::Options_Enter_Jumps));
    Double_Click_Size_Box->setText(State.Str(text::Options_Double_Click_Auto_Size));
    Palette_Label->setText(State.Str(text::Options_Palette));
    // Indexes 0 and 1 match the order in which the items were added in Build_Settings_Page.
    Palette_Box->setItemText(0, State.Str(text::Options_Palette_System));
    Palette_Box->setItemText(1, State.Str(text::Options_Palette_Dark));
}

void Options_Dialog::showEvent(QShowEvent* event)
{
    // On each show the language starts as the saved one. A language chosen afterwards lives only
    // in Language_In_Use until OK.
    Language_In_Use = State.Language_Name;
    Find_Languages();
    // Hides the result of a check made during an earlier show.
    Check_Result->setVisible(false);
    Pages->setCurrentWidget(Language_Tab);
    Internet_Box->setChecked(State.enable_internet);
    Update_Check_Box->setChecked(State.enable_update);
    Jump_Tables_Box->setChecked(State.enable_jump_field_tables);
    Double_Click_Size_Box->setChecked(State.Double_Click_Auto_Size);
    Palette_Box->setCurrentIndex(Palette_Box->findData(int(Load_Palette_Choice(State))));
    // Needed because the setChecked calls above do not emit clicked.
    Enable_Check_Boxes();
    QDialog::showEvent(event);
}

void Options_Dialog::Find_Languages()
{
    // The language files are scanned again on each show, and the page goes back to 1.
    Languages = Language_Files(State.Language_Dir, State.Shipped_Language_Dirs);
    Show_Page = 1;
    Show_Language_Page(1);
}

void Options_Dialog::Show_Language_Page(int page)
{
    // Make_Language_Page supplies the page's names, picture paths, page count and whether each
    // arrow shows.
    const Language_Page shown = Make_Language_Page(Languages, page, State.Language_Dir, State.Shipped_Language_Dirs);
    Selected_Language->setText(State.Str(text::Options_Selected_Language) + Language_In_Use);
    Page_Label->setText(State.Str(text::Options_Page) + QString::number(page) + State.Str(text::Options_Page_Of) +
                        QString::number(shown.Pages));
    Previous_Button->setVisible(shown.Prev_Visible);
    Next_Button->setVisible(shown.Next_Visible);
    for (int k = 0; k < 6; ++k) {
        // A slot is used when the page has a k-th name. Example: with 8 languages, page 2 has 2
        // names, so slots 2 to 5 are hidden. Pictures.at(k) is reached only for used slots,
        // because && stops early.
        const bool used = k < shown.Names.size();
        Language_Names[k]->setVisible(used);
        Flags[k]->setVisible(used && !shown.Pictures.at(k).isEmpty());
        if (!used)
            continue;
        Language_Names[k]->setText(shown.Names.at(k));
        if (!shown.Pictures.at(k).isEmpty())
            Flags[k]->setPixmap(QPixmap(shown.Pictures.at(k)));
    }
}

void Options_Dialog::Show_Previous_Page()
{
    // On page 1 the page stays 1 and is redrawn as it is.
    if (Show_Page - 1 > 0)
        --Show_Page;
    Show_Language_Page(Show_Page);
}

void Options_Dialog::Show_Next_Page()
{
    // Ceiling division by 6. Example: 13 languages give (13 + 5) / 6 = 3 pages, so on page 3 Next
    // stays on page 3.
    const int pages = (static_cast<int>(Languages.size()) + 5) / 6;
    if (pages >= Show_Page + 1)
        ++Show_Page;
    Show_Language_Page(Show_Page);
}

bool Options_Dialog::eventFilter(QObject* watched, QEvent* event)
{
    // The choice is made on release. Returning true keeps the label itself from handling the
    // click.
    if (event->type() == QEvent::MouseButtonRelease) {
        for (int k = 0; k < 6; ++k) {
            if (watched == Flags[k] || watched == Language_Names[k]) {
                // Slots are passed as 1 to 6.
                Choose_Language(k + 1);
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void Options_Dialog::Choose_Language(int slot)
{
    // The slot is turned into an index in Languages. Example: page 2, slot 3 gives 6 * 1 + 3 - 1 =
    // 8, the ninth language. Indexes out of range are ignored.
    const int entry = 6 * (Show_Page - 1) + slot - 1;
    if (entry < 0 || entry >= Languages.size())
        return;
    // The click is the choice: every window shows it at once, and the dialog's OK keeps it (its
    // Cancel goes back to the language the program had), so nothing is asked in between.
    Use_Language(Language_Name_Of(Languages.at(entry)));
}

void Options_Dialog::Use_Language(const QString& name)
{
    // The same language returns at once, so nothing is reloaded, and a Cancel with no trial does
    // nothing.
    if (name == Language_In_Use)
        return;
    Language_In_Use = name;
    // The table takes the new language now; the saved language changes only with OK.
    const QString saved = State.Language_Name;
    State.Language_Name = name;
    Init_Language(State.Strings, State.Language_Dirs(), State.Language_Name);
    Set_Current_Texts(State.Strings);
    State.Language_Name = saved;
    if (Change_Language)
        Change_Language();
    // Every other window that is open takes the texts as well: a window of its own, and the
    // windows opened from the main window's (the template window, the Fleet and History windows).
    QEvent change(QEvent::LanguageChange);
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // A language change reaches the children of a widget through it: each window once.
        if (!window->parentWidget())
            QCoreApplication::sendEvent(window, &change);
    }
    // Set after the new table is loaded, so the label's own words are in the new language too.
    Selected_Language->setText(State.Str(text::Options_Selected_Language) + Language_In_Use);
}

// Runs for Cancel and for the other ways of rejecting the dialog, not only the button.
void Options_Dialog::reject()
{
    // A language tried out goes back with Cancel.
    Use_Language(State.Language_Name);
    QDialog::reject();
}

void Options_Dialog::Enable_Check_Boxes()
{
    // The start-up check is offered only with the internet enabled, and Check Now only when that
    // box is both enabled and checked. Example: with the internet off both are disabled, whatever
    // the update box says.
    Update_Check_Box->setEnabled(Internet_Box->isChecked());
    Check_Now_Button->setEnabled(Update_Check_Box->isEnabled() && Update_Check_Box->isChecked());
}

void Options_Dialog::Check_Now()
{
    // The answer arrives later, through the event loop: the window stays responsive meanwhile.
    setCursor(Qt::WaitCursor);
    Check_Version(Fetch, this, [this](bool newer) { Show_Version_Check(newer); });
}

void Options_Dialog::Show_Version_Check(bool newer)
{
    unsetCursor();
    if (newer)
        Check_Result->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                                  .arg(Maker_Download_Page, State.Str(text::Options_New_Version_Link).toHtmlEscaped()));
    else
        Check_Result->setText(State.Str(text::Options_No_Update).toHtmlEscaped());
    Check_Result->setVisible(true);
}

void Options_Dialog::Accept_Choices()
{
    // The language chosen is saved now; its texts were already loaded when it was clicked.
    State.Language_Name = Language_In_Use;
    State.enable_internet = Internet_Box->isChecked();
    State.enable_update = Update_Check_Box->isChecked();
    State.enable_jump_field_tables = Jump_Tables_Box->isChecked();
    State.Double_Click_Auto_Size = Double_Click_Size_Box->isChecked();
    const auto palette = static_cast<Palette_Choice>(Palette_Box->currentData().toInt());
    // The palette is applied and stored only when it differs from the saved choice, so OK with the
    // same choice touches neither.
    if (palette != Load_Palette_Choice(State)) {
        Apply_Palette(palette);
        // A palette that cannot be kept still holds until the program ends.
        if (const QString error = Store_Palette_Choice(State, palette); !error.isEmpty())
            Boxes.Error(error);
    }
    // The dialog accepts even after a store error, since the palette still holds for this run.
    accept();
}

} // namespace kt
