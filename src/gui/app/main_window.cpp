// SPDX-License-Identifier: MIT
#include "gui/app/main_window.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "gui/app/about_window.h"
#include "gui/app/new_project_window.h"
#include "gui/app/open_conf_window.h"
#include "gui/app/report_and_help.h"
#include "state/appearance.h"
#include "state/settings_file.h"
#include "gui/app/soft_options_window.h"
#include "gui/common/title_panel.h"
#include "update/version_check.h"
#include "state/workspace.h"
#include "storage/folders.h"
#include "gui/common/elided_label.h"
#include "common/message_boxes.h"
#include "gui/common/qt_message_boxes.h"
#include "gui/common/style_icon.h"
#include "compiler/compile_pipeline.h"
#include "gui/params/parameter_editor.h"
#include "gui/topics/topic_editor_window.h"
#include "gui/topics/topic_template_window.h"
#include "gui/update/boot_window.h"
#include "gui/fleet/fleet_window.h"
#include "text/text_ids.h"

namespace kt {

namespace {

constexpr int First_Check_Ms = 60000;
constexpr int Later_Check_Ms = 7200000;

// A text of the language file takes at most this many pixels on one line of the window, and a
// tooltip at most this many characters: a translation with a line of megabytes must neither widen
// the window past the screen nor keep it from showing for many seconds while it is measured.
constexpr int Max_Text_Width = 420;
constexpr qsizetype Max_Tooltip_Characters = 1000;

// A long text cut in its middle to at most limit characters, so that measuring it costs little.
QString Cut_Text(const QString& text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    return text.left(limit / 2) + QChar(0x2026) + text.right(limit / 2);
}

// The text as one line of at most Max_Text_Width pixels in the given font, elided in its middle.
QString Fit_Text(const QString& text, const QFontMetrics& metrics)
{
    // A character is at least a pixel wide: what lies beyond is elided whatever the font.
    const QString cut = Cut_Text(text, 2 * Max_Text_Width);
    return metrics.horizontalAdvance(cut) <= Max_Text_Width ? cut
                                                            : metrics.elidedText(cut, Qt::ElideMiddle, Max_Text_Width);
}

// Sets a label's or button's text fitted to Max_Text_Width; an elided text is shown whole (up to
// Max_Tooltip_Characters) in the tooltip unless the control has a tooltip of its own.
template <class Control> void Set_Fitted_Text(Control* control, const QString& text, bool elided_tooltip = true)
{
    const QString shown = Fit_Text(text, control->fontMetrics());
    control->setText(shown);
    if (elided_tooltip)
        control->setToolTip(shown == text ? QString() : Cut_Text(text, Max_Tooltip_Characters));
}

QPushButton* Make_Button(const char* name, QWidget* parent, int min_width = 200)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromUtf8(name));
    button->setMinimumWidth(min_width);
    button->setMinimumHeight(30);
    return button;
}

QPushButton* Make_Icon_Button(const char* name, const QIcon& icon, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromUtf8(name));
    button->setIcon(icon);
    button->setIconSize(QSize(24, 24));
    button->setFixedSize(40, 40);
    return button;
}

// The widest the state and summary column asks to be, and the least it gets: a longer line is
// elided, whole in its tooltip.
constexpr int State_Column_Width = 430;

QString Mark_Text(Step_Mark mark)
{
    switch (mark) {
    case Step_Mark::Done:
        return QStringLiteral("\u2714");
    case Step_Mark::Warning:
        return QStringLiteral("\u26A0");
    case Step_Mark::Failed:
        return QStringLiteral("\u2718");
    case Step_Mark::None:
        break;
    }
    return QStringLiteral("\u25CB");
}

} // namespace

QColor Mark_Colour(Step_Mark mark, const QPalette& palette)
{
    // Colours that keep their contrast on the window's background, light or dark.
    const bool dark = palette.color(QPalette::Window).lightness() < 128;
    switch (mark) {
    case Step_Mark::Done:
        return dark ? QColor(120, 215, 120) : QColor(0, 120, 0);
    case Step_Mark::Warning:
        return dark ? QColor(245, 180, 80) : QColor(150, 80, 0);
    case Step_Mark::Failed:
        return dark ? QColor(255, 125, 125) : QColor(190, 0, 0);
    case Step_Mark::None:
        break;
    }
    return palette.color(QPalette::Disabled, QPalette::WindowText);
}

TFMain::TFMain(const QString& exe_dir, Message_Boxes& boxes, Http_Fetch& fetch, QWidget* parent)
    : QWidget(parent), Boxes(boxes), Fetch(fetch)
{
    setObjectName(QStringLiteral("TFMain"));
    // Start-up, in order: the table exists (with its defaults) before anything reads it.
    Build_Controls();
    Program.Set_Exe_Dir(exe_dir);
    for (const QString& folder : {Program.Master_Dir, Program.Projects_Dir, Program.Language_Dir})
        Make_Folder_Chain(Program.Data_Place, folder); // a failure shows later, in the operation that needs it
    // An installed program hands the updater its job in the user's data folder, which the updater
    // inherits as its current folder.
    if (Program.Layout == Data_Layout::Per_User)
        QDir::setCurrent(Program.Job_Dir);
    Program.Conf_Name.clear();
    Program.Update_Read_Back = true;
    Load_Setting(Program);
    // The palette is the user's, beside the settings; the platform's needs nothing done.
    if (Load_Palette_Choice(Program) == Palette_Choice::Dark)
        Apply_Palette(Palette_Choice::Dark);

    Timer_Update = new QTimer(this);
    Timer_Update->setObjectName(QStringLiteral("Timer_Update"));
    Timer_Update->setInterval(First_Check_Ms);
    connect(Timer_Update, &QTimer::timeout, this, &TFMain::Timer_UpdateTimer);
    Set_Update_Timer();

    setWindowTitle(Maker_Name + QStringLiteral(" - Configurator KT40518 - DeviceNet Slave / MQTT "));
    L_SW_Code->setText(Software_Code);
    L_SW_Desc->setText(Software_Desc);

    Init_Language(Program.Strings, Program.Language_Dirs(), Program.Language_Name);
    Restore_Configuration(Program);
    Program.Row_Clipboard.clear();
    Set_Lang();
    Program.Set_Files();

    // The other windows are built when first shown: start-up pays for the main window only.
    QSize size = sizeHint().expandedTo(QSize(720, 0));
    if (const QScreen* screen = this->screen())
        size = size.boundedTo(screen->availableGeometry().size());
    setFixedSize(size);
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

TFMain::~TFMain() = default;

Parameter_Editor& TFMain::Par_Gen_Window()
{
    if (!FParGen) {
        FParGen = new Parameter_Editor(Program, Boxes, this);
        FParGen->setObjectName(QStringLiteral("TFParGen"));
    }
    return *FParGen;
}

TFNew_Project& TFMain::New_Project_Window()
{
    if (!FNew_Project)
        FNew_Project = new TFNew_Project(Program, Boxes, this);
    return *FNew_Project;
}

TFOpenConf& TFMain::Open_Conf_Window()
{
    if (!FOpenConf)
        FOpenConf = new TFOpenConf(Program, this);
    return *FOpenConf;
}

TFAbout& TFMain::About_Window()
{
    if (!FAbout)
        FAbout = new TFAbout(this);
    return *FAbout;
}

TFSoftOptions& TFMain::Options_Window()
{
    if (!FSoftOptions)
        FSoftOptions = new TFSoftOptions(
            Program, Boxes, Fetch, [this] { Change_Language(); }, this);
    return *FSoftOptions;
}

TFMQTT_Set_Topic& TFMain::Topic_Window()
{
    if (!FMQTT_Set_Topic) {
        FTopicTemplate = new TFTopicTemplate(Program, this);
        FTopicTemplate->setObjectName(QStringLiteral("TFTopicTemplate"));
        FMQTT_Set_Topic = new TFMQTT_Set_Topic(Program, Boxes, *FTopicTemplate, this);
        FMQTT_Set_Topic->setObjectName(QStringLiteral("TFMQTT_Set_Topic"));
    }
    return *FMQTT_Set_Topic;
}

void TFMain::Btn_FleetClick()
{
    TFFleet fleet(Program, Boxes, this);
    fleet.exec();
}

TFBoot& TFMain::Boot_Window()
{
    if (!FBoot)
        FBoot = new TFBoot(Program, Boxes, this);
    return *FBoot;
}

void TFMain::Build_Controls()
{
    L_SW_Code = new QLabel(this);
    L_SW_Code->setObjectName(QStringLiteral("L_SW_Code"));
    Style_Code_Label(L_SW_Code);
    L_SW_Desc = new QLabel(this);
    L_SW_Desc->setObjectName(QStringLiteral("L_SW_Desc"));
    Style_Title_Label(L_SW_Desc);

    LL_Update = new QLabel(this);
    LL_Update->setObjectName(QStringLiteral("LL_Update"));
    LL_Update->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    LL_Update->setVisible(false);
    connect(LL_Update, &QLabel::linkActivated, this,
            [](const QString& link) { QDesktopServices::openUrl(QUrl(link)); });

    // Icons of the platform's theme by their freedesktop names, the program's drawings as the fall-back.
    Btn_Info = Make_Icon_Button("Btn_Info", Theme_Icon({QStringLiteral("help-about")}, Drawn_Icon::Information), this);
    Btn_Opz = Make_Icon_Button(
        "Btn_Opz", Theme_Icon({QStringLiteral("preferences-system"), QStringLiteral("configure")}, Drawn_Icon::Options),
        this);
    Btn_Close =
        Make_Icon_Button("Btn_Close", Theme_Icon({QStringLiteral("application-exit")}, Drawn_Icon::Close), this);
    Btn_Help = Make_Icon_Button(
        "Btn_Help", Theme_Icon({QStringLiteral("help-contents"), QStringLiteral("help-browser")}, Drawn_Icon::Help),
        this);
    auto* help_key = new QShortcut(QKeySequence::HelpContents, this);
    connect(help_key, &QShortcut::activated, this, [this] { Btn_Click(Btn_Help); });

    L_Begin = new QLabel(this);
    L_Begin->setObjectName(QStringLiteral("L_Begin"));
    QFont begin_font = L_Begin->font();
    begin_font.setPointSize(begin_font.pointSize() + 4);
    begin_font.setBold(true);
    L_Begin->setFont(begin_font);

    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("P_Name_Conf"));
    frame->setFrameShape(QFrame::StyledPanel);
    L_Name_Conf = new QLabel(frame);
    L_Name_Conf->setObjectName(QStringLiteral("L_Name_Conf"));
    L_Name_Conf_L2 = new Elided_Label(frame); // a name of 255 characters must not widen the window
    L_Name_Conf_L2->setObjectName(QStringLiteral("L_Name_Conf_L2"));
    QFont name_font = L_Name_Conf_L2->font();
    name_font.setBold(true);
    L_Name_Conf_L2->setFont(name_font);
    auto* frame_layout = new QVBoxLayout(frame);
    frame_layout->setContentsMargins(10, 6, 10, 6);
    frame_layout->addWidget(L_Name_Conf);
    frame_layout->addWidget(L_Name_Conf_L2);

    for (int i = 0; i < 4; ++i) {
        L_Step[i] = new QLabel(this);
        L_Step[i]->setObjectName(QStringLiteral("L_Step_%1").arg(i + 1));
        QFont step_font = L_Step[i]->font();
        step_font.setBold(true);
        L_Step[i]->setFont(step_font);
    }
    Btn_New = Make_Button("Btn_New", this);
    Btn_Open = Make_Button("Btn_Open", this);
    Btn_Prm_Gen = Make_Button("Btn_Prm_Gen", this);
    Btn_MQTT_Set_Topic = Make_Button("Btn_MQTT_Set_Topic", this);
    Btn_CreateBin = Make_Button("Btn_CreateBin", this);
    Btn_Fleet = Make_Button("Btn_Fleet", this);
    connect(Btn_Fleet, &QPushButton::clicked, this, &TFMain::Btn_FleetClick);
    Btn_Report = Make_Button("Btn_Report", this);

    L_Velmor = new QLabel(this);
    L_Velmor->setObjectName(QStringLiteral("L_Velmor"));
    L_Velmor->setText(QStringLiteral("<a href=\"%1\">www.velmor.example</a>").arg(Maker_Home_Page));
    L_Velmor->setCursor(Qt::PointingHandCursor);
    L_Velmor->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    connect(L_Velmor, &QLabel::linkActivated, this, [](const QString& link) { QDesktopServices::openUrl(QUrl(link)); });

    // Beside the steps: how far each has come, then a summary of the configuration. Filled after
    // the first paint (Refresh_State).
    auto* state_frame = new QFrame(this);
    state_frame->setObjectName(QStringLiteral("P_State"));
    state_frame->setFrameShape(QFrame::StyledPanel);
    L_State_Heading = new QLabel(state_frame);
    L_State_Heading->setObjectName(QStringLiteral("L_State_Heading"));
    L_State_Heading->setFont(name_font);
    auto* state_grid = new QGridLayout(state_frame);
    state_grid->setContentsMargins(10, 6, 10, 6);
    state_grid->setHorizontalSpacing(6);
    state_grid->setVerticalSpacing(4);
    state_grid->addWidget(L_State_Heading, 0, 0, 1, 2);
    static const char* const state_names[4] = {"L_State_Configuration", "L_State_Documents", "L_State_Images",
                                               "L_State_Update"};
    for (int i = 0; i < 4; ++i) {
        L_State_Mark[i] = new QLabel(state_frame);
        L_State_Mark[i]->setObjectName(QString::fromLatin1(state_names[i]) + QStringLiteral("_Mark"));
        L_State_Mark[i]->setAlignment(Qt::AlignCenter);
        L_State_Mark[i]->setMinimumWidth(L_State_Mark[i]->fontMetrics().height());
        L_State[i] = new Elided_Label(state_frame);
        L_State[i]->setObjectName(QString::fromLatin1(state_names[i]));
        L_State[i]->setMinimumWidth(State_Column_Width - 40);
        state_grid->addWidget(L_State_Mark[i], i + 1, 0);
        state_grid->addWidget(L_State[i], i + 1, 1);
    }
    state_grid->setColumnStretch(1, 1);
    state_grid->setRowStretch(5, 1);

    auto* summary_frame = new QFrame(this);
    summary_frame->setObjectName(QStringLiteral("P_Summary"));
    summary_frame->setFrameShape(QFrame::NoFrame); // framed once it holds a summary
    P_Summary = summary_frame;
    auto* summary_layout = new QVBoxLayout(summary_frame);
    summary_layout->setContentsMargins(10, 6, 10, 6);
    summary_layout->setSpacing(2);
    static const char* const summary_names[3] = {"L_Summary_Broker", "L_Summary_Device", "L_Summary_Sizes"};
    for (int i = 0; i < 3; ++i) {
        L_Summary[i] = new Elided_Label(summary_frame);
        L_Summary[i]->setObjectName(QString::fromLatin1(summary_names[i]));
        L_Summary[i]->setMinimumWidth(State_Column_Width - 20);
        summary_layout->addWidget(L_Summary[i]);
    }
    summary_layout->addStretch(1);

    Timer_State = new QTimer(this);
    Timer_State->setSingleShot(true);
    Timer_State->setInterval(0);
    connect(Timer_State, &QTimer::timeout, this, &TFMain::Refresh_State);

    auto* separator = new QFrame(this);
    separator->setObjectName(QStringLiteral("Separator"));
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Plain);
    separator->setFixedHeight(1);

    // Header: code and description on the left, update link and icon buttons on the right.
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->addWidget(L_SW_Code);
    titles->addWidget(L_SW_Desc);
    auto* icons = new QHBoxLayout;
    icons->setSpacing(6);
    icons->addWidget(Btn_Help);
    icons->addWidget(Btn_Info);
    icons->addWidget(Btn_Opz);
    icons->addWidget(Btn_Close);
    auto* right = new QVBoxLayout;
    right->addLayout(icons);
    right->addWidget(LL_Update, 0, Qt::AlignRight);
    right->addStretch(1);
    auto* header = new QHBoxLayout;
    header->addLayout(titles, 1);
    header->addLayout(right);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(12);
    grid->addWidget(L_Begin, 0, 0, Qt::AlignVCenter);
    grid->addWidget(frame, 0, 1, 1, 2);
    grid->addWidget(summary_frame, 0, 3);
    grid->addWidget(state_frame, 1, 3, 3, 1);
    for (int i = 0; i < 4; ++i)
        grid->addWidget(L_Step[i], i + 1, 0);
    grid->addWidget(Btn_New, 1, 1);
    grid->addWidget(Btn_Open, 1, 2);
    grid->addWidget(Btn_Prm_Gen, 2, 1);
    grid->addWidget(Btn_MQTT_Set_Topic, 3, 1);
    grid->addWidget(Btn_CreateBin, 4, 1);
    grid->addWidget(Btn_Fleet, 4, 2);
    grid->addWidget(Btn_Report, 3, 2);
    grid->addWidget(L_Velmor, 4, 3, Qt::AlignRight | Qt::AlignVCenter);
    grid->setColumnStretch(3, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 14, 20, 20);
    layout->addLayout(header);
    layout->addSpacing(14);
    layout->addLayout(grid);
    layout->addSpacing(10);
    layout->addWidget(separator);

    for (QPushButton* button : {Btn_New, Btn_Open, Btn_Prm_Gen, Btn_MQTT_Set_Topic, Btn_CreateBin, Btn_Report, Btn_Help,
                                Btn_Info, Btn_Opz, Btn_Close})
        connect(button, &QPushButton::clicked, this, [this, button] { Btn_Click(button); });
    // Keyboard order follows the steps, then the icon buttons.
    setTabOrder(Btn_New, Btn_Open);
    setTabOrder(Btn_Open, Btn_Prm_Gen);
    setTabOrder(Btn_Prm_Gen, Btn_MQTT_Set_Topic);
    setTabOrder(Btn_MQTT_Set_Topic, Btn_CreateBin);
    setTabOrder(Btn_CreateBin, Btn_Fleet);
    setTabOrder(Btn_Fleet, Btn_Report);
    setTabOrder(Btn_Report, Btn_Help);
    setTabOrder(Btn_Help, Btn_Info);
    setTabOrder(Btn_Info, Btn_Opz);
    setTabOrder(Btn_Opz, Btn_Close);
}

void TFMain::Set_Lang()
{
    // Every text fitted (Fit_Text): the window keeps its size whatever the language file holds.
    Set_Fitted_Text(L_Begin, Program.Str(text::Main_Begin));
    for (int i = 0; i < 4; ++i)
        Set_Fitted_Text(L_Step[i], Program.Str(text::Main_Step_First + i));
    Btn_Info->setToolTip(Cut_Text(Program.Str(text::Main_Information_Tip), Max_Tooltip_Characters));
    Btn_Opz->setToolTip(Cut_Text(Program.Str(text::Main_Options_Tip), Max_Tooltip_Characters));
    Btn_Close->setToolTip(Cut_Text(Program.Str(text::Main_Close_Tip), Max_Tooltip_Characters));
    Btn_Help->setToolTip(
        Cut_Text(Program.Str(text::Help_Tip) + QStringLiteral(": ") + Program.Str(text::Help_Tip_Detail),
                 Max_Tooltip_Characters));
    const struct {
        QPushButton* button;
        int text;
        int tooltip;
    } buttons[] = {{Btn_New, text::Main_New, text::Main_New_Tip},
                   {Btn_Open, text::Main_Open, text::Main_Open_Tip},
                   {Btn_Prm_Gen, text::Main_Parameters, text::Main_Parameters_Tip},
                   {Btn_MQTT_Set_Topic, text::Main_Topics, text::Main_Topics_Tip},
                   {Btn_CreateBin, text::Main_Update, text::Main_Update_Tip},
                   {Btn_Fleet, text::Fleet_Button, text::Fleet_Button_Tip},
                   {Btn_Report, text::Report_Report, text::Report_Button_Tip}};
    for (const auto& b : buttons) {
        Set_Fitted_Text(b.button, Program.Str(b.text), false);
        b.button->setToolTip(Cut_Text(Program.Str(b.tooltip), Max_Tooltip_Characters));
    }
    Set_Fitted_Text(L_State_Heading, Program.Str(text::Main_State_Heading));
    P_Summary->setAccessibleName(Program.Str(text::Main_Summary_Heading));
    Btn_Help->setAccessibleName(Program.Str(text::Help_Tip));
    Btn_Info->setAccessibleName(Program.Str(text::Main_Information_Tip));
    Btn_Opz->setAccessibleName(Program.Str(text::Main_Options_Tip));
    Btn_Close->setAccessibleName(Program.Str(text::Main_Close_Tip));
    Show_Configuration();
}

void TFMain::Show_Configuration()
{
    if (Program.Has_Configuration()) {
        Set_Fitted_Text(L_Name_Conf, Program.Str(text::Main_Configuration_Opened));
        L_Name_Conf_L2->Set_Full_Text(Program.Conf_Name);
    } else {
        Set_Fitted_Text(L_Name_Conf, Program.Str(text::Main_No_Configuration));
        L_Name_Conf_L2->Set_Full_Text(Cut_Text(Program.Str(text::Main_No_Configuration_Hint), Max_Tooltip_Characters));
    }
    Refresh_State_Later();
}

void TFMain::Refresh_State_Later()
{
    // Before the first paint nothing is read: the first paint asks for it.
    if (First_Paint_Done)
        Timer_State->start();
}

void TFMain::Refresh_State()
{
    Timer_State->stop();
    Shown_Overview = Read_Configuration_Overview(Program);
    Show_Overview();
}

void TFMain::Show_Overview()
{
    const Step_State* states[4] = {&Shown_Overview.configuration, &Shown_Overview.documents, &Shown_Overview.images,
                                   &Shown_Overview.last_update};
    for (int i = 0; i < 4; ++i) {
        L_State_Mark[i]->setText(states[i]->text.isEmpty() ? QString() : Mark_Text(states[i]->mark));
        QPalette palette = L_State_Mark[i]->palette();
        palette.setColor(QPalette::WindowText, Mark_Colour(states[i]->mark, this->palette()));
        L_State_Mark[i]->setPalette(palette);
        L_State[i]->Set_Full_Text(Cut_Text(states[i]->text, Max_Tooltip_Characters));
    }
    const QList<Summary_Line>& lines = Shown_Overview.summary;
    const auto pair = [&lines](qsizetype i) {
        return i < lines.size() ? lines[i].caption.trimmed() + QStringLiteral(": ") + lines[i].value : QString();
    };
    // Three lines: the broker; the address and the DeviceNet ID; the two sizes.
    const QString separator = QStringLiteral(" \u00B7 ");
    const QString shown[3] = {pair(0), lines.size() > 2 ? pair(1) + separator + pair(2) : pair(1),
                              lines.size() > 4 ? pair(3) + separator + pair(4) : pair(3)};
    for (int i = 0; i < 3; ++i)
        L_Summary[i]->Set_Full_Text(Cut_Text(shown[i], Max_Tooltip_Characters));
    P_Summary->setFrameShape(lines.isEmpty() ? QFrame::NoFrame : QFrame::StyledPanel);
}

void TFMain::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (!First_Paint_Done) {
        First_Paint_Done = true;
        Timer_State->start();
    }
}

void TFMain::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The marks' colours follow the palette (a dark one chosen in the options).
    if (event->type() == QEvent::PaletteChange && L_State_Mark[0])
        Show_Overview();
}

void TFMain::Change_Language()
{
    // Windows not built yet take the new texts when they are.
    Set_Lang();
    if (FNew_Project)
        FNew_Project->Set_Lang();
    if (FOpenConf)
        FOpenConf->Set_Lang();
    if (FSoftOptions)
        FSoftOptions->Set_Lang();
    if (FBoot)
        FBoot->Set_Lang();
    if (FParGen)
        FParGen->Set_Lang();
    if (FMQTT_Set_Topic)
        FMQTT_Set_Topic->Set_Lang();
}

void TFMain::Run(const std::function<void()>& handler)
{
    Run_Guarded(Boxes, handler);
}

void TFMain::Btn_Click(QPushButton* button)
{
    Run([&] {
        if (button == Btn_New) {
            Create_New_Project();
        } else if (button == Btn_Open) {
            Open_Project();
        } else if (button == Btn_Close) {
            close();
        } else if (button == Btn_Help) {
            Open_Manual(Program, Boxes);
        } else if (button == Btn_Report) {
            Make_Report(this, Program, Boxes);
        } else if (button == Btn_Info) {
            About_Window().Show_Data_Place(Program.Str(text::Data_Place), Program.Projects_Dir);
            About_Window().exec();
        } else if (button == Btn_Opz) {
            if (Options_Window().exec() == QDialog::Accepted) {
                if (const QString error = Save_Setting(Program); !error.isEmpty())
                    Boxes.Error(error);
                Set_Update_Timer();
            }
            Refresh_State_Later(); // the language may have changed, and with it every text
        } else if (!Program.Has_Configuration()) {
            Boxes.Error(Program.Str(text::Main_Project_Not_Valid));
        } else if (button == Btn_Prm_Gen) {
            Par_Gen_Window().exec();
            Refresh_State_Later();
        } else if (button == Btn_MQTT_Set_Topic) {
            Topic_Window().exec();
            Refresh_State_Later();
        } else if (button == Btn_CreateBin) {
            Update_Device();
            Refresh_State_Later();
        }
    });
}

void TFMain::Create_New_Project()
{
    if (New_Project_Window().exec() == QDialog::Accepted)
        Show_Configuration();
}

void TFMain::Open_Project()
{
    if (Open_Conf_Window().exec() != QDialog::Accepted)
        return;
    Open_Configuration(Program, FOpenConf->Name_Conf);
    Show_Configuration();
}

void TFMain::Update_Device()
{
    // A refused compile or an image that cannot be written stops here: the device is never
    // updated with missing or stale images.
    const Compile_Outcome outcome =
        Compile_Configuration(Program.Conf_Dir, Program.ParGen_File, Program.MQTT_Set_Topic_File, Program.Strings);
    if (!outcome.ok) {
        Boxes.Error(outcome.error);
        return;
    }
    TFBoot& boot = Boot_Window();
    boot.exec();
}

void TFMain::Set_Update_Timer()
{
    // A running timer keeps its time: confirming the options must not postpone the next check.
    if (Program.enable_internet && Program.enable_update) {
        if (!Timer_Update->isActive())
            Timer_Update->start();
    } else
        Timer_Update->stop();
}

void TFMain::Timer_UpdateTimer()
{
    Timer_Update->stop();
    if (Check_Version(Fetch)) {
        LL_Update->setText(
            QStringLiteral("<a href=\"%1\">%2</a>")
                .arg(Maker_Download_Page,
                     Fit_Text(Program.Str(text::New_Version_Link), LL_Update->fontMetrics()).toHtmlEscaped()));
        LL_Update->setVisible(true);
    } else {
        LL_Update->setVisible(false);
    }
    Timer_Update->setInterval(Later_Check_Ms);
    Timer_Update->start();
}

void TFMain::closeEvent(QCloseEvent* event)
{
    // A settings file that cannot be written never keeps the program from closing.
    const QString error = Save_Setting(Program);
    if (!error.isEmpty())
        Boxes.Error(error);
    event->accept();
}

} // namespace kt
