// SPDX-License-Identifier: MIT
#include "gui/app/main_window.h"

#include <QApplication>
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

#include <algorithm>

#include "gui/app/about_dialog.h"
#include "gui/app/new_project_dialog.h"
#include "gui/app/open_configuration_dialog.h"
#include "gui/app/report_and_help.h"
#include "state/appearance.h"
#include "state/projects_move.h"
#include "state/settings_file.h"
#include "gui/app/options_dialog.h"
#include "gui/common/title_panel.h"
#include "gui/common/window_memory.h"
#include "gui/common/window_placement.h"
#include "update/version_check.h"
#include "state/workspace.h"
#include "storage/folders.h"
#include "gui/common/elided_label.h"
#include "common/message_boxes.h"
#include "gui/common/desktop_open.h"
#include "gui/common/qt_message_boxes.h"
#include "gui/common/style_icon.h"
#include "compiler/compile_pipeline.h"
#include "gui/params/parameter_editor.h"
#include "gui/topics/topic_editor.h"
#include "gui/topics/topic_template_dialog.h"
#include "gui/update/update_dialog.h"
#include "gui/fleet/fleet_dialog.h"
#include "languages/language_file.h"
#include "text/string_table.h"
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

// The text as one line of at most limit pixels in the given font, elided in its middle.
QString Fit_Text(const QString& text, const QFontMetrics& metrics, int limit = Max_Text_Width)
{
    // A character is at least a pixel wide: what lies beyond is elided whatever the font.
    const QString cut = Cut_Text(text, 2 * limit);
    return metrics.horizontalAdvance(cut) <= limit ? cut : metrics.elidedText(cut, Qt::ElideMiddle, limit);
}

// The widest a text of the steps may be on a screen: three of them stand side by side (a step's
// caption and its two buttons) beside the state column, and the window must fit the screen.
int Text_Limit(const QWidget* window)
{
    const QScreen* screen = window->screen();
    if (!screen)
        return Max_Text_Width;
    return std::clamp((screen->availableGeometry().width() - 360) / 3, 120, Max_Text_Width);
}

// Sets a label's or button's text fitted to Max_Text_Width; an elided text is shown whole (up to
// Max_Tooltip_Characters) in the tooltip unless the control has a tooltip of its own.
// The widest the hint under "no configuration" may be: as wide as the window may grow on its
// screen (beyond its least width without the hint), plus the room the two step buttons under it
// give the hint anyway.
int Hint_Limit(const QWidget* window)
{
    const QScreen* screen = window->screen();
    if (!screen)
        return 2 * Max_Text_Width;
    const int buttons_room = 300;
    return std::max(buttons_room,
                    screen->availableGeometry().width() - window->minimumSizeHint().width() + buttons_room);
}

template <class Control>
void Set_Fitted_Text(Control* control, const QString& text, bool elided_tooltip = true, int columns = 1)
{
    const QString shown = Fit_Text(text, control->fontMetrics(), columns * Text_Limit(control->window()));
    control->setText(shown);
    if (elided_tooltip)
        control->setToolTip(shown == text ? QString() : Cut_Text(text, Max_Tooltip_Characters));
}

QPushButton* Make_Button(const char* name, QWidget* parent, int min_width = 160)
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

Main_Window::Main_Window(const QString& exe_dir, Message_Boxes& boxes, Http_Fetch& fetch, QWidget* parent)
    : QWidget(parent), Boxes(boxes), Fetch(fetch)
{
    setObjectName(QStringLiteral("TFMain"));
    // Start-up, in order: the table exists (with its defaults) before anything reads it.
    Build_Controls();
    Program.Set_Exe_Dir(exe_dir);
    // A failure shows later, in the operation that needs it.
    for (const QString& folder : {Program.Master_Dir, Program.Language_Dir})
        Make_Folder_Chain(Program.Data_Place, folder);
    Make_Folder_Chain(Program.Projects_Place, Program.Projects_Dir);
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

    Version_Check_Timer = new QTimer(this);
    Version_Check_Timer->setObjectName(QStringLiteral("Timer_Update"));
    Version_Check_Timer->setInterval(First_Check_Ms);
    connect(Version_Check_Timer, &QTimer::timeout, this, &Main_Window::Check_For_New_Version);
    Set_Version_Check_Timer();

    setWindowTitle(Maker_Name + QStringLiteral(" - Configurator KT40518 - DeviceNet Slave / MQTT "));
    Code_Label->setText(Software_Code);
    Description_Label->setText(Software_Desc);

    Init_Language(Program.Strings, Program.Language_Dirs(), Program.Language_Name);
    Set_Current_Texts(Program.Strings);
    Restore_Configuration(Program);
    Program.Row_Clipboard.clear();
    Set_Lang();
    Program.Set_Files();

    // The other windows are built when first shown: start-up pays for the main window only. The
    // window opens at its natural size, or at the one its user left it with, centred on its
    // screen; every window of the program is brought wholly onto that screen as it shows.
    // Wide enough by default that the state column's lines show whole beside the steps.
    QSize size = sizeHint().expandedTo(QSize(960, 0));
    if (const QScreen* screen = this->screen())
        size = size.boundedTo(screen->availableGeometry().size());
    resize(size);
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    new Window_Memory(Program, this);
    qApp->installEventFilter(new Window_Placement(this));
    // Asked once the window shows.
    QTimer::singleShot(0, this, &Main_Window::Offer_Projects_Move);
}

Main_Window::~Main_Window()
{
    // Every window's memory writes through the program state, a member that is gone before the
    // widgets close: the windows still shown keep their layout now, and no memory is left to write
    // once the state is gone.
    QList<Window_Memory*> memories;
    for (QObject* child : findChildren<QObject*>()) {
        // Window_Memory has no meta-object of its own: findChildren cannot pick it out.
        if (auto* memory = dynamic_cast<Window_Memory*>(child))
            memories.append(memory);
    }
    for (Window_Memory* memory : memories) {
        if (const auto* window = qobject_cast<const QWidget*>(memory->parent()); window && window->isVisible())
            memory->Store();
        delete memory;
    }
}

void Main_Window::Offer_Projects_Move()
{
    if (!Should_Offer_Projects_Move(Program))
        return;
    if (!Boxes.Confirm(Program.Str(text::Projects_Move_Question).arg(Program.Projects_Dir, Program.Old_Projects_Dir))) {
        if (const QString error = Remember_Projects_Move_Declined(Program); !error.isEmpty())
            Boxes.Error(error);
        return;
    }
    const Projects_Move_Result moved = Move_Old_Projects(Program);
    if (moved.left.isEmpty())
        Boxes.Information(Program.Str(text::Projects_Move_Done).arg(Program.Projects_Dir));
    else
        Boxes.Warning(
            Program.Str(text::Projects_Move_Left).arg(Program.Old_Projects_Dir, moved.left.join(QStringLiteral("; "))));
}

Parameter_Editor& Main_Window::Parameters_Window()
{
    if (!Parameters) {
        Parameters = new Parameter_Editor(Program, Boxes, this);
        Parameters->setObjectName(QStringLiteral("TFParGen"));
    }
    return *Parameters;
}

New_Project_Dialog& Main_Window::New_Project_Window()
{
    if (!New_Project)
        New_Project = new New_Project_Dialog(Program, Boxes, this);
    return *New_Project;
}

Open_Configuration_Dialog& Main_Window::Open_Window()
{
    if (!Open_Dialog)
        Open_Dialog = new Open_Configuration_Dialog(Program, this);
    return *Open_Dialog;
}

About_Dialog& Main_Window::About_Window()
{
    if (!About)
        About = new About_Dialog(this);
    return *About;
}

Options_Dialog& Main_Window::Options_Window()
{
    if (!Options)
        Options = new Options_Dialog(
            Program, Boxes, Fetch, [this] { Change_Language(); }, this);
    return *Options;
}

Topic_Editor& Main_Window::Topic_Window()
{
    if (!Topics) {
        Topic_Templates = new Topic_Template_Dialog(Program, this);
        Topic_Templates->setObjectName(QStringLiteral("TFTopicTemplate"));
        Topics = new Topic_Editor(Program, Boxes, *Topic_Templates, this);
        Topics->setObjectName(QStringLiteral("TFMQTT_Set_Topic"));
    }
    return *Topics;
}

Update_Dialog& Main_Window::Update_Window()
{
    if (!Update)
        Update = new Update_Dialog(Program, Boxes, this);
    return *Update;
}

void Main_Window::Build_Controls()
{
    QHBoxLayout* header = Build_Header();
    QFrame* configuration = Build_Configuration_Panel();
    Build_Steps();
    QFrame* state = Build_State_Panel();
    QFrame* summary = Build_Summary_Panel();

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(12);
    grid->addWidget(Begin_Label, 0, 0, Qt::AlignVCenter);
    grid->addWidget(configuration, 0, 1, 1, 2);
    grid->addWidget(summary, 0, 3);
    grid->addWidget(state, 1, 3, 4, 1);
    for (int i = 0; i < 4; ++i)
        grid->addWidget(Step_Labels[i], i + 1, 0);
    grid->addWidget(New_Button, 1, 1);
    grid->addWidget(Open_Button, 1, 2);
    grid->addWidget(Parameters_Button, 2, 1);
    grid->addWidget(Topics_Button, 3, 1);
    grid->addWidget(Update_Button, 4, 1);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(5, 1);

    // Apart from the steps, below them: the report and the fleet, which work on what the steps
    // made, and the maker's link at the right.
    auto* more = new QHBoxLayout;
    more->setSpacing(8);
    more->addWidget(Report_Button);
    more->addWidget(Fleet_Button);
    more->addStretch(1);
    more->addWidget(Maker_Link, 0, Qt::AlignRight | Qt::AlignVCenter);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 10, 20, 14);
    layout->addLayout(header);
    layout->addSpacing(10);
    layout->addLayout(grid, 1);
    layout->addSpacing(12);
    layout->addLayout(more);

    Connect_Buttons();
}

// The title line (code and description) on the left, the new-version link and the icon buttons
// on the right.
QHBoxLayout* Main_Window::Build_Header()
{
    auto* title = new Title_Panel(this, QStringLiteral("L_SW_Code"), QStringLiteral("L_SW_Desc"));
    title->layout()->setContentsMargins(0, 0, 0, 0);
    Code_Label = title->Code();
    Description_Label = title->Title();

    New_Version_Link = new QLabel(this);
    New_Version_Link->setObjectName(QStringLiteral("LL_Update"));
    New_Version_Link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    New_Version_Link->setVisible(false);
    connect(New_Version_Link, &QLabel::linkActivated, this,
            [this](const QString& link) { Open_On_Desktop(QUrl(link), Program.Strings, Boxes); });

    // Icons of the platform's theme by their freedesktop names, the program's drawings as the
    // fall-back; the theme is asked when an icon is first drawn. The window's frame closes it.
    About_Button =
        Make_Icon_Button("Btn_Info", Theme_Icon({QStringLiteral("help-about")}, Drawn_Icon::Information), this);
    Options_Button = Make_Icon_Button(
        "Btn_Opz", Theme_Icon({QStringLiteral("preferences-system"), QStringLiteral("configure")}, Drawn_Icon::Options),
        this);
    Help_Button = Make_Icon_Button(
        "Btn_Help", Theme_Icon({QStringLiteral("help-contents"), QStringLiteral("help-browser")}, Drawn_Icon::Help),
        this);

    auto* icons = new QHBoxLayout;
    icons->setSpacing(6);
    icons->addWidget(New_Version_Link);
    icons->addWidget(Help_Button);
    icons->addWidget(About_Button);
    icons->addWidget(Options_Button);
    auto* header = new QHBoxLayout;
    header->addWidget(title, 1, Qt::AlignVCenter);
    header->addLayout(icons);
    return header;
}

// The name of the open configuration, or the hint to open one.
QFrame* Main_Window::Build_Configuration_Panel()
{
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("P_Name_Conf"));
    frame->setFrameShape(QFrame::StyledPanel);
    Configuration_Label = new QLabel(frame);
    Configuration_Label->setObjectName(QStringLiteral("L_Name_Conf"));
    Configuration_Name = new Elided_Label(frame); // a name of 255 characters must not widen the window
    Configuration_Name->setObjectName(QStringLiteral("L_Name_Conf_L2"));
    QFont name_font = Configuration_Name->font();
    name_font.setBold(true);
    Configuration_Name->setFont(name_font);
    auto* frame_layout = new QVBoxLayout(frame);
    frame_layout->setContentsMargins(10, 6, 10, 6);
    frame_layout->addWidget(Configuration_Label);
    frame_layout->addWidget(Configuration_Name);
    return frame;
}

// The heading, the four steps with their buttons, and the maker's link.
void Main_Window::Build_Steps()
{
    Begin_Label = new QLabel(this);
    Begin_Label->setObjectName(QStringLiteral("L_Begin"));
    QFont begin_font = Begin_Label->font();
    begin_font.setPointSize(begin_font.pointSize() + 4);
    begin_font.setBold(true);
    Begin_Label->setFont(begin_font);

    for (int i = 0; i < 4; ++i) {
        Step_Labels[i] = new QLabel(this);
        Step_Labels[i]->setObjectName(QStringLiteral("L_Step_%1").arg(i + 1));
        QFont step_font = Step_Labels[i]->font();
        step_font.setBold(true);
        Step_Labels[i]->setFont(step_font);
    }
    New_Button = Make_Button("Btn_New", this);
    Open_Button = Make_Button("Btn_Open", this);
    Parameters_Button = Make_Button("Btn_Prm_Gen", this);
    Topics_Button = Make_Button("Btn_MQTT_Set_Topic", this);
    Update_Button = Make_Button("Btn_CreateBin", this);
    Fleet_Button = Make_Button("Btn_Fleet", this, 120);
    Report_Button = Make_Button("Btn_Report", this, 120);

    Maker_Link = new QLabel(this);
    Maker_Link->setObjectName(QStringLiteral("L_Velmor"));
    Maker_Link->setText(QStringLiteral("<a href=\"%1\">www.velmor.example</a>").arg(Maker_Home_Page));
    Maker_Link->setCursor(Qt::PointingHandCursor);
    Maker_Link->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    connect(Maker_Link, &QLabel::linkActivated, this,
            [this](const QString& link) { Open_On_Desktop(QUrl(link), Program.Strings, Boxes); });
}

// Beside the steps: how far each has come. Filled after the first paint (Refresh_State).
QFrame* Main_Window::Build_State_Panel()
{
    auto* state_frame = new QFrame(this);
    state_frame->setObjectName(QStringLiteral("P_State"));
    state_frame->setFrameShape(QFrame::StyledPanel);
    State_Heading = new QLabel(state_frame);
    State_Heading->setObjectName(QStringLiteral("L_State_Heading"));
    QFont heading_font = State_Heading->font();
    heading_font.setBold(true);
    State_Heading->setFont(heading_font);
    auto* state_grid = new QGridLayout(state_frame);
    state_grid->setContentsMargins(10, 6, 10, 6);
    state_grid->setHorizontalSpacing(6);
    state_grid->setVerticalSpacing(4);
    state_grid->addWidget(State_Heading, 0, 0, 1, 2);
    static const char* const state_names[4] = {"L_State_Configuration", "L_State_Documents", "L_State_Images",
                                               "L_State_Update"};
    for (int i = 0; i < 4; ++i) {
        State_Marks[i] = new QLabel(state_frame);
        State_Marks[i]->setObjectName(QString::fromLatin1(state_names[i]) + QStringLiteral("_Mark"));
        State_Marks[i]->setAlignment(Qt::AlignCenter);
        State_Marks[i]->setMinimumWidth(State_Marks[i]->fontMetrics().height());
        State_Lines[i] = new Elided_Label(state_frame);
        State_Lines[i]->setObjectName(QString::fromLatin1(state_names[i]));
        State_Lines[i]->setMinimumWidth(State_Column_Width * 2 / 5);
        state_grid->addWidget(State_Marks[i], i + 1, 0);
        state_grid->addWidget(State_Lines[i], i + 1, 1);
    }
    state_grid->setColumnStretch(1, 1);
    state_grid->setRowStretch(5, 1);

    State_Timer = new QTimer(this);
    State_Timer->setSingleShot(true);
    State_Timer->setInterval(0);
    connect(State_Timer, &QTimer::timeout, this, &Main_Window::Refresh_State);
    return state_frame;
}

// Above the state: the configuration's summary in three lines, framed once it holds one.
QFrame* Main_Window::Build_Summary_Panel()
{
    Summary_Panel = new QFrame(this);
    Summary_Panel->setObjectName(QStringLiteral("P_Summary"));
    Summary_Panel->setFrameShape(QFrame::NoFrame);
    auto* summary_layout = new QVBoxLayout(Summary_Panel);
    summary_layout->setContentsMargins(10, 6, 10, 6);
    summary_layout->setSpacing(2);
    static const char* const summary_names[3] = {"L_Summary_Broker", "L_Summary_Device", "L_Summary_Sizes"};
    for (int i = 0; i < 3; ++i) {
        Summary_Lines[i] = new Elided_Label(Summary_Panel);
        Summary_Lines[i]->setObjectName(QString::fromLatin1(summary_names[i]));
        Summary_Lines[i]->setMinimumWidth(State_Column_Width * 2 / 5);
        summary_layout->addWidget(Summary_Lines[i]);
    }
    summary_layout->addStretch(1);
    return Summary_Panel;
}

void Main_Window::On_Click(QPushButton* button, std::function<void()> handler)
{
    connect(button, &QPushButton::clicked, this, [this, handler = std::move(handler)] { Run(handler); });
}

void Main_Window::Connect_Buttons()
{
    On_Click(New_Button, [this] { Create_New_Project(); });
    On_Click(Open_Button, [this] { Open_Project(); });
    On_Click(Parameters_Button, [this] { Edit_Parameters(); });
    On_Click(Topics_Button, [this] { Edit_Topics(); });
    On_Click(Update_Button, [this] { Update_Device(); });
    On_Click(Report_Button, [this] { Make_Report(this, Program, Boxes); });
    On_Click(Help_Button, [this] { Open_Manual(Program, Boxes); });
    On_Click(About_Button, [this] { Show_About(); });
    On_Click(Options_Button, [this] { Show_Options(); });
    connect(Fleet_Button, &QPushButton::clicked, this, &Main_Window::Open_Fleet);
    auto* help_key = new QShortcut(QKeySequence::HelpContents, this);
    connect(help_key, &QShortcut::activated, Help_Button, &QPushButton::click);
    // The frame closes the window; the platform's key for quitting does too.
    auto* quit_key = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    connect(quit_key, &QShortcut::activated, this, &QWidget::close);

    // Keyboard order follows the steps, then the report and the fleet, then the icon buttons.
    setTabOrder(New_Button, Open_Button);
    setTabOrder(Open_Button, Parameters_Button);
    setTabOrder(Parameters_Button, Topics_Button);
    setTabOrder(Topics_Button, Update_Button);
    setTabOrder(Update_Button, Report_Button);
    setTabOrder(Report_Button, Fleet_Button);
    setTabOrder(Fleet_Button, Help_Button);
    setTabOrder(Help_Button, About_Button);
    setTabOrder(About_Button, Options_Button);
}

void Main_Window::Set_Lang()
{
    // Every text fitted (Fit_Text): the window keeps its size whatever the language file holds.
    Set_Fitted_Text(Begin_Label, Program.Str(text::Main_Begin));
    for (int i = 0; i < 4; ++i)
        Set_Fitted_Text(Step_Labels[i], Program.Str(text::Main_Step_First + i));
    About_Button->setToolTip(Cut_Text(Program.Str(text::Main_Information_Tip), Max_Tooltip_Characters));
    Options_Button->setToolTip(Cut_Text(Program.Str(text::Main_Options_Tip), Max_Tooltip_Characters));
    Help_Button->setToolTip(
        Cut_Text(Program.Str(text::Help_Tip) + QStringLiteral(": ") + Program.Str(text::Help_Tip_Detail),
                 Max_Tooltip_Characters));
    const struct {
        QPushButton* button;
        int text;
        int tooltip;
    } buttons[] = {{New_Button, text::Main_New, text::Main_New_Tip},
                   {Open_Button, text::Main_Open, text::Main_Open_Tip},
                   {Parameters_Button, text::Main_Parameters, text::Main_Parameters_Tip},
                   {Topics_Button, text::Main_Topics, text::Main_Topics_Tip},
                   {Update_Button, text::Main_Update, text::Main_Update_Tip},
                   {Fleet_Button, text::Fleet_Button, text::Fleet_Button_Tip},
                   {Report_Button, text::Report_Report, text::Report_Button_Tip}};
    for (const auto& b : buttons) {
        Set_Fitted_Text(b.button, Program.Str(b.text), false);
        b.button->setToolTip(Cut_Text(Program.Str(b.tooltip), Max_Tooltip_Characters));
    }
    Set_Fitted_Text(State_Heading, Program.Str(text::Main_State_Heading));
    Summary_Panel->setAccessibleName(Program.Str(text::Main_Summary_Heading));
    Help_Button->setAccessibleName(Program.Str(text::Help_Tip));
    About_Button->setAccessibleName(Program.Str(text::Main_Information_Tip));
    Options_Button->setAccessibleName(Program.Str(text::Main_Options_Tip));
    Show_Configuration();
}

void Main_Window::Show_Configuration()
{
    if (Program.Has_Configuration()) {
        Set_Fitted_Text(Configuration_Label, Program.Str(text::Main_Configuration_Opened), true, 2);
        // A name takes the room there is, elided: it never widens the window.
        Configuration_Name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        Configuration_Name->setMinimumWidth(0);
        Configuration_Name->Set_Full_Text(Program.Conf_Name);
    } else {
        Set_Fitted_Text(Configuration_Label, Program.Str(text::Main_No_Configuration), true, 2);
        // The hint is one sentence of the language file, shown whole: the window widens for it.
        Configuration_Name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        Configuration_Name->setMinimumWidth(0);
        Configuration_Name->setMinimumWidth(
            std::min(Configuration_Name->fontMetrics().horizontalAdvance(Program.Str(text::Main_No_Configuration_Hint)),
                     Hint_Limit(this)));
        Configuration_Name->Set_Full_Text(
            Cut_Text(Program.Str(text::Main_No_Configuration_Hint), Max_Tooltip_Characters));
    }
    Refresh_State_Later();
}

void Main_Window::Refresh_State_Later()
{
    // Before the first paint nothing is read: the first paint asks for it.
    if (First_Paint_Done)
        State_Timer->start();
}

void Main_Window::Refresh_State()
{
    State_Timer->stop();
    Shown_Overview = Read_Configuration_Overview(Program);
    Show_Overview();
}

void Main_Window::Show_Overview()
{
    const Step_State* states[4] = {&Shown_Overview.configuration, &Shown_Overview.documents, &Shown_Overview.images,
                                   &Shown_Overview.last_update};
    for (int i = 0; i < 4; ++i) {
        State_Marks[i]->setText(states[i]->text.isEmpty() ? QString() : Mark_Text(states[i]->mark));
        QPalette palette = State_Marks[i]->palette();
        palette.setColor(QPalette::WindowText, Mark_Colour(states[i]->mark, this->palette()));
        State_Marks[i]->setPalette(palette);
        State_Lines[i]->Set_Full_Text(Cut_Text(states[i]->text, Max_Tooltip_Characters));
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
        Summary_Lines[i]->Set_Full_Text(Cut_Text(shown[i], Max_Tooltip_Characters));
    Summary_Panel->setFrameShape(lines.isEmpty() ? QFrame::NoFrame : QFrame::StyledPanel);
}

void Main_Window::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (!First_Paint_Done) {
        First_Paint_Done = true;
        State_Timer->start();
    }
}

void Main_Window::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The marks' colours follow the palette (a dark one chosen in the options).
    if (event->type() == QEvent::PaletteChange && State_Marks[0])
        Show_Overview();
}

void Main_Window::Change_Language()
{
    // Windows not built yet take the new texts when they are.
    Set_Lang();
    if (New_Project)
        New_Project->Set_Lang();
    if (Open_Dialog)
        Open_Dialog->Set_Lang();
    if (Options)
        Options->Set_Lang();
    if (Update)
        Update->Set_Lang();
    if (Parameters)
        Parameters->Set_Lang();
    if (Topics)
        Topics->Set_Lang();
}

void Main_Window::Run(const std::function<void()>& handler)
{
    Run_Guarded(Boxes, handler);
}

bool Main_Window::Configuration_Open()
{
    if (Program.Has_Configuration())
        return true;
    Boxes.Error(Program.Str(text::Main_Project_Not_Valid));
    return false;
}

void Main_Window::Show_About()
{
    About_Window().Show_Data_Place(Program.Str(text::Data_Place), Program.Projects_Dir);
    About_Window().exec();
}

void Main_Window::Show_Options()
{
    if (Options_Window().exec() == QDialog::Accepted) {
        if (const QString error = Save_Setting(Program); !error.isEmpty())
            Boxes.Error(error);
        Set_Version_Check_Timer();
    }
    Refresh_State_Later(); // the language may have changed, and with it every text
}

void Main_Window::Edit_Parameters()
{
    if (!Configuration_Open())
        return;
    Parameters_Window().exec();
    Refresh_State_Later();
}

void Main_Window::Edit_Topics()
{
    if (!Configuration_Open())
        return;
    Topic_Window().exec();
    Refresh_State_Later();
}

void Main_Window::Open_Fleet()
{
    Fleet_Dialog::Open(Program, Boxes, this);
}

void Main_Window::Create_New_Project()
{
    if (New_Project_Window().exec() == QDialog::Accepted)
        Show_Configuration();
}

void Main_Window::Open_Project()
{
    if (Open_Window().exec() != QDialog::Accepted)
        return;
    Open_Configuration(Program, Open_Window().Chosen_Name);
    Show_Configuration();
}

void Main_Window::Update_Device()
{
    if (!Configuration_Open())
        return;
    // A refused compile or an image that cannot be written stops here: the device is never
    // updated with missing or stale images.
    const Compile_Outcome outcome =
        Compile_Configuration(Program.Conf_Dir, Program.ParGen_File, Program.MQTT_Set_Topic_File, Program.Strings);
    if (!outcome.ok) {
        Boxes.Error(outcome.error);
    } else {
        Update_Window().exec();
    }
    Refresh_State_Later();
}

void Main_Window::Set_Version_Check_Timer()
{
    // A running timer keeps its time: confirming the options must not postpone the next check.
    if (Program.enable_internet && Program.enable_update) {
        if (!Version_Check_Timer->isActive())
            Version_Check_Timer->start();
    } else
        Version_Check_Timer->stop();
}

void Main_Window::Check_For_New_Version()
{
    // The answer arrives later, through the event loop; the next check is two hours away.
    Version_Check_Timer->stop();
    Check_Version(Fetch, this, [this](bool newer) { Show_Version_Check(newer); });
    Version_Check_Timer->setInterval(Later_Check_Ms);
    Version_Check_Timer->start();
}

void Main_Window::Show_Version_Check(bool newer)
{
    if (newer)
        New_Version_Link->setText(
            QStringLiteral("<a href=\"%1\">%2</a>")
                .arg(Maker_Download_Page,
                     Fit_Text(Program.Str(text::New_Version_Link), New_Version_Link->fontMetrics()).toHtmlEscaped()));
    New_Version_Link->setVisible(newer);
}

void Main_Window::closeEvent(QCloseEvent* event)
{
    // A settings file that cannot be written never keeps the program from closing.
    const QString error = Save_Setting(Program);
    if (!error.isEmpty())
        Boxes.Error(error);
    event->accept();
}

} // namespace kt
