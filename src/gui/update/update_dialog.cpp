// SPDX-License-Identifier: MIT
#include "gui/update/update_dialog.h"

#include <QApplication>
#include <QTimer>
#include <QProgressDialog>
#include <QEventLoop>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "broker/certificate_fingerprint.h"
#include "state/program_state.h"
#include "common/ip_address.h"
#include "common/message_boxes.h"
#include "gui/common/octet_chain.h"
#include "gui/common/palette_colors.h"
#include "gui/common/status_mark.h"
#include "gui/common/title_panel.h"
#include "gui/common/window_memory.h"
#include "state/window_layout.h"
#include "gui/update/busy_indicator.h"
#include "gui/update/history_dialog.h"
#include "fleet/fleet_message_watch.h"
#include "text/text_ids.h"

namespace kt {

namespace {

constexpr int Client_Width = 449;
// The lines of text the pre-flight box shows without scrolling: the longest list of checks (option 0
// with findings, changes and a new address), each line wrapped once, and the outcome below.
constexpr int Preflight_Text_Lines = 12;

QLineEdit* Make_Octet_Box(QWidget* parent, const char* name)
{
    auto* box = new QLineEdit(QStringLiteral("0"), parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setFixedWidth(56);
    box->setAlignment(Qt::AlignCenter);
    return box;
}

QLabel* Make_Dot(QWidget* parent)
{
    auto* dot = new QLabel(QStringLiteral("."), parent);
    QFont font = dot->font();
    font.setBold(true);
    dot->setFont(font);
    return dot;
}

void Process_Pending_Events()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

Status_Mark Mark_Of(Preflight_Line::Mark mark)
{
    switch (mark) {
    case Preflight_Line::Mark::Warning:
        return Status_Mark::Warning;
    case Preflight_Line::Mark::Error:
        return Status_Mark::Failed;
    case Preflight_Line::Mark::Ok:
        break;
    }
    return Status_Mark::Passed;
}

// The mark of the updater's line: ended with 0, still running (not known), or failed.
Status_Mark Run_Mark(const Program_Run& run)
{
    switch (run.wait) {
    case Program_Wait::Ended:
        return run.exit_code == 0 ? Status_Mark::Passed : Status_Mark::Failed;
    case Program_Wait::Time_Limit:
        return Status_Mark::Warning;
    case Program_Wait::Not_Started:
        break;
    }
    return Status_Mark::Failed;
}

// The post-flight's mark: the device came back, came back but the broker could not be watched,
// or did not come back.
Status_Mark Post_Flight_Mark(const Post_Flight_Result& result)
{
    if (!result.Passed())
        return Status_Mark::Failed;
    const bool watched = result.message == Post_Flight_Result::Message::Arrived ||
                         result.message == Post_Flight_Result::Message::Not_Watched;
    return watched ? Status_Mark::Passed : Status_Mark::Warning;
}

// A marked line: the mark at the height of the first line of the text beside it.
QWidget* Make_Marked_Line(Status_Mark mark, const QString& text, const char* name, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* mark_label = New_Status_Mark_Label(mark, row);
    mark_label->setObjectName(QString::fromLatin1(name) + QStringLiteral("_Mark"));
    auto* text_label = new QLabel(text, row);
    text_label->setObjectName(QString::fromLatin1(name));
    text_label->setTextFormat(Qt::PlainText);
    text_label->setWordWrap(true);
    text_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(mark_label, 0, Qt::AlignTop);
    layout->addWidget(text_label, 1);
    return row;
}

// The option last chosen for a configuration is kept with the windows' sizes, under a key made of
// the configuration's name (in hexadecimal: any name makes a plain key).
QString Option_Key(const QString& conf_name)
{
    return QStringLiteral("Update/option/") + QString::fromLatin1(conf_name.toUtf8().toHex());
}

} // namespace

Update_Dialog::Update_Dialog(Program_State& state, Message_Boxes& boxes, QWidget* parent, Update_Services services)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowCloseButtonHint),
      State(state), Boxes(boxes), Own_Echo(services.echo ? nullptr : std::make_unique<Icmp_Echo_Client>()),
      Own_Clock(services.clock ? nullptr : std::make_unique<Steady_Clock>()),
      Own_Launcher(services.launcher ? nullptr : std::make_unique<System_Launcher>()),
      Own_Watch(services.watch ? nullptr : std::make_unique<Broker_Message_Watch>(state.Strings)),
      Watch(services.watch ? services.watch : Own_Watch.get()),
      Session(state.Strings, services.echo ? *services.echo : *Own_Echo, services.clock ? *services.clock : *Own_Clock,
              services.launcher ? *services.launcher : *Own_Launcher,
              Update_Session::Callbacks{[this](Update_Stage stage) { Show_Stage(stage); },
                                        [this](const Preflight_Report& report) {
                                            Preflight = report;
                                            Draw_Preflight();
                                        },
                                        Process_Pending_Events,
                                        [this](qint64 waited_ms) { Show_Waiting(waited_ms); },
                                        {},
                                        [this](const Post_Flight_Progress& p) { Show_Post_Flight(p); },
                                        {}})
{
    setObjectName(QStringLiteral("TFBoot"));

    // The title, in the style of every window.
    auto* title = new Title_Panel(this, QStringLiteral("L_SW_Code"), QStringLiteral("L_SW_Desc"));
    Title_Bar = title;
    Code_Label = title->Code();
    Title_Label = title->Title();

    Build_Address_Panel();
    Build_Options_Panel();
    Build_Preflight_Panel();
    Build_Buttons_Panel();

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Title_Bar);
    layout->addWidget(Address_Panel);
    layout->addWidget(Options_Panel);
    layout->addWidget(Preflight_Panel, 1);
    layout->addWidget(line);
    layout->addWidget(Buttons_Panel);

    Connect_Controls();

    Set_Lang();
    Read_Back_Box->setChecked(State.Update_Read_Back);
    Code_Label->setText(Software_Code);
    Fit_Size();
    new Window_Memory(State, this);
}

void Update_Dialog::Build_Address_Panel()
{
    // Address panel: four octet boxes separated by dots.
    Address_Panel = new QWidget(this);
    Address_Panel->setObjectName(QStringLiteral("P_Address"));
    Address_Label = new QLabel(Address_Panel);
    Address_Label->setObjectName(QStringLiteral("L_IP_Address"));
    Octet_1 = Make_Octet_Box(Address_Panel, "E_IP1");
    Octet_2 = Make_Octet_Box(Address_Panel, "E_IP2");
    Octet_3 = Make_Octet_Box(Address_Panel, "E_IP3");
    Octet_4 = Make_Octet_Box(Address_Panel, "E_IP4");
    auto* octets = new QHBoxLayout;
    octets->setSpacing(4);
    octets->addWidget(Octet_1);
    octets->addWidget(Make_Dot(Address_Panel));
    octets->addWidget(Octet_2);
    octets->addWidget(Make_Dot(Address_Panel));
    octets->addWidget(Octet_3);
    octets->addWidget(Make_Dot(Address_Panel));
    octets->addWidget(Octet_4);
    octets->addStretch(1);
    auto* address_layout = new QVBoxLayout(Address_Panel);
    address_layout->setContentsMargins(16, 8, 16, 8);
    address_layout->setSpacing(6);
    address_layout->addWidget(Address_Label);
    address_layout->addLayout(octets);
    Install_Dot_Chain({Octet_1, Octet_2, Octet_3, Octet_4});
}

void Update_Dialog::Build_Options_Panel()
{
    // Options panel.
    Options_Panel = new QWidget(this);
    Options_Panel->setObjectName(QStringLiteral("P_Options"));
    Option_Label = new QLabel(Options_Panel);
    Option_Label->setObjectName(QStringLiteral("L_Update_Option"));
    Option_Choice = new QComboBox(Options_Panel);
    Option_Choice->setObjectName(QStringLiteral("CB_Update_Options"));
    Read_Back_Box = new QCheckBox(Options_Panel);
    Read_Back_Box->setObjectName(QStringLiteral("CB_Update_Option_Read_Back"));
    auto* options_row = new QHBoxLayout;
    options_row->addWidget(Option_Choice, 1);
    options_row->addSpacing(12);
    options_row->addWidget(Read_Back_Box);
    Watch_Broker_Box = new QCheckBox(Options_Panel);
    Watch_Broker_Box->setObjectName(QStringLiteral("CB_Watch_Broker"));
    auto* options_layout = new QVBoxLayout(Options_Panel);
    options_layout->setContentsMargins(16, 8, 16, 8);
    options_layout->setSpacing(6);
    options_layout->addWidget(Option_Label);
    options_layout->addLayout(options_row);
    options_layout->addWidget(Watch_Broker_Box);
}

void Update_Dialog::Build_Preflight_Panel()
{
    // Pre-flight panel: what will be sent and what it changes, one marked line each, and the line
    // that tells how the updater ended.
    Preflight_Panel = new QWidget(this);
    Preflight_Panel->setObjectName(QStringLiteral("P_Preflight"));
    Preflight_Heading = new QLabel(Preflight_Panel);
    Preflight_Heading->setObjectName(QStringLiteral("L_Preflight"));
    // The lines and the outcome scroll inside a box of fixed height, so the dialog keeps its size
    // and place whatever the lines say.
    Preflight_Scroll = new QScrollArea(Preflight_Panel);
    Preflight_Scroll->setObjectName(QStringLiteral("P_Preflight_Scroll"));
    Preflight_Scroll->setFrameShape(QFrame::NoFrame);
    Preflight_Scroll->setWidgetResizable(true);
    Preflight_Scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* scrolled = new QWidget;
    scrolled->setObjectName(QStringLiteral("P_Preflight_Content"));
    Preflight_Lines = new QWidget(scrolled);
    Preflight_Lines->setObjectName(QStringLiteral("P_Preflight_Lines"));
    auto* lines_layout = new QVBoxLayout(Preflight_Lines);
    lines_layout->setContentsMargins(0, 0, 0, 0);
    lines_layout->setSpacing(2);
    Outcome_Panel = new QWidget(scrolled);
    Outcome_Panel->setObjectName(QStringLiteral("P_Outcome"));
    auto* outcome_layout = new QVBoxLayout(Outcome_Panel);
    outcome_layout->setContentsMargins(0, 0, 0, 0);
    outcome_layout->setSpacing(2);
    Outcome_Panel->hide();
    auto* scrolled_layout = new QVBoxLayout(scrolled);
    scrolled_layout->setContentsMargins(0, 0, 0, 0);
    scrolled_layout->setSpacing(4);
    scrolled_layout->addWidget(Preflight_Lines);
    scrolled_layout->addWidget(Outcome_Panel);
    scrolled_layout->addStretch(1);
    Preflight_Scroll->setWidget(scrolled);
    // At least its usual lines; a taller window gives the pre-flight lines the room.
    Preflight_Scroll->setMinimumHeight(Preflight_Text_Lines * fontMetrics().lineSpacing());
    Preflight_Scroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto* preflight_layout = new QVBoxLayout(Preflight_Panel);
    preflight_layout->setContentsMargins(16, 4, 16, 8);
    preflight_layout->setSpacing(4);
    preflight_layout->addWidget(Preflight_Heading);
    preflight_layout->addWidget(Preflight_Scroll);
}

void Update_Dialog::Build_Buttons_Panel()
{
    // Button panel, with the line that tells what the dialog is doing.
    Buttons_Panel = new QFrame(this);
    Buttons_Panel->setObjectName(QStringLiteral("P_Buttons"));
    Status_Line = new QLabel(Buttons_Panel);
    Status_Line->setObjectName(QStringLiteral("L_Status"));
    // A line of its own, its height kept even while empty: the check's text neither wraps nor
    // moves the controls.
    Status_Line->setFixedHeight(Status_Line->fontMetrics().height());
    Cancel_Button = new QPushButton(Buttons_Panel);
    Cancel_Button->setObjectName(QStringLiteral("Btn_Cancel"));
    Update_Button = new QPushButton(Buttons_Panel);
    Update_Button->setObjectName(QStringLiteral("Btn_Update"));
    Update_Button->setDefault(true);
    // The History button sits at the left end of the row and last in the Tab chain, so the keys
    // from the address to "Execute Update Firmware" stay as they were.
    History_Button = new QPushButton(Buttons_Panel);
    History_Button->setObjectName(QStringLiteral("Btn_History"));
    auto* buttons_row = new QHBoxLayout;
    buttons_row->addWidget(History_Button);
    buttons_row->addStretch(1);
    buttons_row->addWidget(Cancel_Button);
    buttons_row->addWidget(Update_Button);
    auto* buttons_layout = new QVBoxLayout(Buttons_Panel);
    buttons_layout->setContentsMargins(16, 8, 16, 14);
    buttons_layout->setSpacing(6);
    buttons_layout->addWidget(Status_Line);
    buttons_layout->addLayout(buttons_row);
}

void Update_Dialog::Connect_Controls()
{
    setTabOrder(Octet_1, Octet_2);
    setTabOrder(Octet_2, Octet_3);
    setTabOrder(Octet_3, Octet_4);
    setTabOrder(Octet_4, Option_Choice);
    setTabOrder(Option_Choice, Read_Back_Box);
    setTabOrder(Read_Back_Box, Cancel_Button);
    setTabOrder(Cancel_Button, Update_Button);
    setTabOrder(Update_Button, History_Button);
    // Last, so that the keys from the address to the update button stay as they were.
    setTabOrder(History_Button, Watch_Broker_Box);

    connect(Cancel_Button, &QPushButton::clicked, this, &Update_Dialog::reject);
    connect(Update_Button, &QPushButton::clicked, this, &Update_Dialog::Start_Update);
    connect(History_Button, &QPushButton::clicked, this, &Update_Dialog::Show_History);
    // The pre-flight lines follow the option and the address as they are chosen.
    connect(Option_Choice, &QComboBox::currentIndexChanged, this, &Update_Dialog::Show_Preflight);
    // The option the user picks is the configuration's from now on.
    connect(Option_Choice, &QComboBox::activated, this, &Update_Dialog::Remember_Option);
    // An address typed changes the address line only: nothing is read again.
    for (QLineEdit* box : {Octet_1, Octet_2, Octet_3, Octet_4})
        connect(box, &QLineEdit::textChanged, this, &Update_Dialog::Show_Address_Line);
}

void Update_Dialog::Fit_Size()
{
    // At least as wide as its title in the chosen language and the usual width, and at least that
    // size; the user may make it larger. The height does not depend on the pre-flight lines, which
    // scroll in their box.
    layout()->activate();
    const int width = std::max(Client_Width, Title_Bar->sizeHint().width());
    const int height =
        layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : layout()->totalSizeHint().height();
    setMinimumSize(width, height);
    if (!testAttribute(Qt::WA_Resized))
        resize(width, height); // the first time: the smallest size is its usual size
    else if (this->width() < width || this->height() < height)
        resize(std::max(this->width(), width), std::max(this->height(), height));
}

Update_Dialog::~Update_Dialog() = default;

void Update_Dialog::Set_Lang()
{
    setWindowTitle(State.Str(text::Update_Title));
    Title_Label->setText(State.Str(text::Update_Heading));
    Address_Label->setText(State.Str(text::Update_Address_Label));
    Octet_1->setToolTip(State.Str(text::Update_Address_Byte_1_Tip));
    Octet_2->setToolTip(State.Str(text::Update_Address_Byte_2_Tip));
    Octet_3->setToolTip(State.Str(text::Update_Address_Byte_3_Tip));
    Octet_4->setToolTip(State.Str(text::Update_Address_Byte_4_Tip));
    Option_Label->setText(State.Str(text::Update_Option_Label));
    // The texts change, the option chosen stays.
    const int option = std::max(0, Option_Choice->currentIndex());
    Option_Choice->clear();
    Option_Choice->addItems({State.Str(text::Update_Option_Both), State.Str(text::Update_Option_Firmware),
                             State.Str(text::Update_Option_Configuration)});
    Option_Choice->setCurrentIndex(std::clamp(option, 0, Option_Choice->count() - 1));
    Option_Choice->setToolTip(State.Str(text::Update_Option_Tip));
    Read_Back_Box->setText(State.Str(text::Update_Read_Back));
    Read_Back_Box->setToolTip(State.Str(text::Update_Read_Back_Tip));
    Watch_Broker_Box->setText(State.Str(text::Update_Watch_Broker));
    Show_Close_Button();
    Update_Button->setText(State.Str(text::Update_Execute));
    Update_Button->setToolTip(State.Str(text::Update_Execute_Tip));
    Preflight_Heading->setText(State.Str(text::Update_Preflight_Label));
    History_Button->setText(State.Str(text::Update_History_Button));
    History_Button->setToolTip(State.Str(text::Update_History_Tip));
    Fit_Size();
    Show_Preflight();
    if (Session.Stage() == Update_Stage::Checking)
        Status_Line->setText(State.Str(text::Update_Checking_Device));
    if (Busy)
        Busy->Set_Lang();
}

void Update_Dialog::Fill_Controls()
{
    // The boxes and the list are filled below; the lines are drawn once, at the end.
    Filling = true;
    Set_Lang();
    Code_Label->setText(Software_Code);
    if (!State.Device_IP.isEmpty()) {
        const Split_IP_Result ip = Split_IP_Address(State.Device_IP);
        if (ip.valid) {
            Octet_1->setText(ip.parts[0]);
            Octet_2->setText(ip.parts[1]);
            Octet_3->setText(ip.parts[2]);
            Octet_4->setText(ip.parts[3]);
        }
    }
    const int option = Remembered_Option();
    if (option >= 0 && option < Option_Choice->count())
        Option_Choice->setCurrentIndex(option);
    Read_Back_Box->setChecked(State.Update_Read_Back);
    Status_Line->clear();
    Show_Outcome({});
    Filling = false;
    Refresh_Preflight();
    if (Octet_1->isEnabled())
        Octet_1->setFocus();
}

void Update_Dialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    Fill_Controls();
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

QString Update_Dialog::Host_Text() const
{
    return Octet_1->text() + u'.' + Octet_2->text() + u'.' + Octet_3->text() + u'.' + Octet_4->text();
}

Update_Request Update_Dialog::Request() const
{
    Update_Request request;
    request.host = Host_Text();
    request.option = Update_Option_From_Index(Option_Choice->currentIndex());
    request.read_back = Read_Back_Box->isChecked();
    request.master_dir = State.Master_Dir;
    request.conf_dir = State.Has_Configuration() ? State.Conf_Dir : QString();
    request.job_dir = State.Job_Dir;
    request.updater_dir = State.Updater_Dir;
    request.resend = Resend;
    request.fingerprints = Certificate_Fingerprints;
    request.loader = Loader;
    request.post_flight.watch = Watch_Broker_Box->isChecked() ? Watch : nullptr;
    return request;
}

void Update_Dialog::Show_Stage(Update_Stage stage)
{
    const bool idle = stage == Update_Stage::Idle;
    Update_Button->setEnabled(idle);
    Cancel_Button->setEnabled(idle);
    if (stage == Update_Stage::Checking) {
        Status_Line->setText(State.Str(text::Update_Checking_Device));
        QApplication::setOverrideCursor(Qt::BusyCursor);
        Cursor_Set = true;
        return;
    }
    if (Cursor_Set) {
        QApplication::restoreOverrideCursor();
        Cursor_Set = false;
    }
    Status_Line->clear();
    if (stage == Update_Stage::Waiting)
        Busy_Shown = false;
    else if (Busy)
        Busy->hide();
}

void Update_Dialog::Show_Waiting(qint64 waited_ms)
{
    // The windows keep painting while the updater runs; the modal busy window keeps every input
    // away from them until the updater ends or the time limit passes.
    if (!Busy)
        Busy = new Busy_Indicator(State, this);
    if (!Busy_Shown) {
        Busy->Set_Elapsed(0);
        Busy->show();
        Busy_Shown = true;
    }
    Busy->Set_Elapsed(waited_ms);
    Process_Pending_Events();
}

void Update_Dialog::Show_Post_Flight(const Post_Flight_Progress& p)
{
    const QString waited = QString::number(p.waited_ms / 1000);
    const QString limit = QString::number(p.limit_ms / 1000);
    Status_Line->setText(p.phase == Post_Flight_Progress::Phase::Echo
                             ? State.Str(text::Update_Postflight_Echo).arg(p.address, waited, limit)
                             : State.Str(text::Update_Postflight_Message).arg(waited, limit));
}

void Update_Dialog::Offer_Last_Good(const Update_Result& result)
{
    if (!result.post_flight.ran || result.post_flight.Passed() || Resend || !State.Has_Configuration())
        return;
    const std::optional<History_Entry> good = Last_Passed_Post_Flight(List_History(State.Conf_Dir));
    if (!good || (result.archived && good->id == result.archived->id))
        return;
    if (Boxes.Confirm(State.Str(text::Update_Postflight_Failed).arg(Local_Time_Text(*good))))
        Send_Again(*good);
}

void Update_Dialog::Start_Update()
{
    // A press while a check or an update is running is ignored.
    if (Is_Busy())
        return;
    // The address checked is the one the job names, even if a box is edited during the check.
    Update_Request request = Request();
    Update_Result result = Session.Run(request);
    if (result.stop == Update_Result::Stop::Busy) {
        // Another update holds the job file: it is named, and the user may wait for it.
        if (!Boxes.Confirm(result.message + u'\n' + State.Str(text::Update_Busy_Wait)))
            return;
        std::unique_ptr<Job_Lock> lock = Wait_For_Job_Lock(request, *result.holder);
        if (!lock)
            return;
        request.lock = lock.get();
        result = Session.Run(request);
    }
    if (result.Reached_Device()) {
        State.Device_IP = request.host;
        if (!Resend) // sending an entry again leaves the chosen option as it was
            Remember_Option(Option_Choice->currentIndex());
        State.Update_Read_Back = request.read_back;
    }
    const bool close_asked = Close_Asked;
    Close_Asked = false;
    switch (result.stop) {
    case Update_Result::Stop::None:
        break;
    case Update_Result::Stop::Not_Found:
        Boxes.Warning(result.message);
        return;
    case Update_Result::Stop::Preflight:
    case Update_Result::Stop::Address_Error:
    case Update_Result::Stop::Echo_Error:
    case Update_Result::Stop::Job_File:
    case Update_Result::Stop::Busy:
    case Update_Result::Stop::Lock_Error:
    case Update_Result::Stop::Compile:
    case Update_Result::Stop::Not_Recorded:
    case Update_Result::Stop::Interrupted:
    case Update_Result::Stop::Left_Interrupted:
        Boxes.Error(result.message);
        Refresh_Preflight();
        return;
    }
    Last_Wait_Result = result.run.wait;
    Show_Outcome(Outcome_Lines(result));
    Status_Line->clear();
    // The user closed the dialog while the updater ran: its outcome is in the history.
    if (close_asked) {
        QDialog::reject();
        return;
    }
    Refresh_Preflight(); // the history has a new entry: the changes line starts from it
    Offer_Last_Good(result);
}

std::unique_ptr<Job_Lock> Update_Dialog::Wait_For_Job_Lock(const Update_Request& request, const Job_Holder& holder)
{
    QProgressDialog progress(State.Str(text::Update_Waiting_For_Lock).arg(Job_Holder_Text(holder, State.Strings)),
                             State.Str(text::Box_Cancel), 0, 0, this);
    progress.setObjectName(QStringLiteral("PD_Wait_For_Job"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.show();
    for (;;) {
        std::optional<Job_Holder> now;
        QString error;
        if (std::unique_ptr<Job_Lock> lock = Job_Lock::Try_Take(request.job_dir, Holder_For(request), &now, &error))
            return lock;
        if (!now) {
            Boxes.Error(State.Str(text::Update_Lock_Failed).arg(error));
            return nullptr;
        }
        progress.setLabelText(State.Str(text::Update_Waiting_For_Lock).arg(Job_Holder_Text(*now, State.Strings)));
        // About twice a second, the window painted and its Cancel heard meanwhile.
        QEventLoop pause;
        QTimer::singleShot(Job_Wait_Step_Ms, &pause, &QEventLoop::quit);
        pause.exec();
        if (progress.wasCanceled())
            return nullptr;
    }
}

Preflight_Report Update_Dialog::Refresh_Preflight()
{
    Preflight = Session.Preflight(Request());
    Draw_Preflight();
    return Preflight;
}

void Update_Dialog::Draw_Preflight()
{
    QLayout* lines = Preflight_Lines->layout();
    while (QLayoutItem* item = lines->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const Preflight_Line& line : Preflight.lines) {
        QWidget* row = Make_Marked_Line(Mark_Of(line.mark), line.text, "L_Preflight_Line", Preflight_Lines);
        lines->addWidget(row);
        row->show();
    }
}

void Update_Dialog::Show_Preflight()
{
    // Only a shown dialog keeps its lines current; Fill_Controls draws them when it opens.
    if (isVisible() && !Is_Busy() && !Filling)
        Refresh_Preflight();
}

void Update_Dialog::Show_Address_Line()
{
    if (!isVisible() || Is_Busy() || Filling)
        return;
    Preflight.Set_Target(Host_Text(), State.Strings);
    Draw_Preflight();
}

QString Update_Dialog::Outcome_Text() const
{
    QStringList texts;
    for (const auto& [mark, text] : Outcome)
        texts.append(text);
    return texts.join(u'\n');
}

QList<std::pair<Status_Mark, QString>> Update_Dialog::Outcome_Lines(const Update_Result& result) const
{
    // The lines of result.outcome, each with its mark.
    QList<std::pair<Status_Mark, QString>> lines{
        {Run_Mark(result.run), Update_Session::Outcome_Text(result.run, {}, State.Updater_Dir, State.Strings)}};
    if (result.post_flight.ran)
        lines.append(
            {Post_Flight_Mark(result.post_flight), State.Str(text::Postflight_Line).arg(result.post_flight.text)});
    if (!result.archive_error.isEmpty())
        lines.append({Status_Mark::Warning, State.Str(text::Update_Not_Archived).arg(result.archive_error)});
    return lines;
}

void Update_Dialog::Show_Outcome(const QList<std::pair<Status_Mark, QString>>& lines)
{
    Outcome = lines;
    QLayout* layout = Outcome_Panel->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto& [mark, text] : lines)
        layout->addWidget(Make_Marked_Line(mark, text, "L_Outcome_Line", Outcome_Panel));
    Outcome_Panel->setVisible(!lines.isEmpty());
    Show_Close_Button();
}

void Update_Dialog::Show_Close_Button()
{
    // Once an update ran there is nothing left to cancel: the dialog is closed, and Enter closes it
    // rather than starting the same update again.
    const bool ran = !Outcome.isEmpty();
    Cancel_Button->setText(State.Str(ran ? text::History_Close : text::Update_Cancel));
    Cancel_Button->setToolTip(ran ? QString() : State.Str(text::Update_Cancel_Tip));
    Cancel_Button->setDefault(ran);
    Update_Button->setDefault(!ran);
}

int Update_Dialog::Remembered_Option() const
{
    if (State.Has_Configuration()) {
        bool ok = false;
        const int option = Load_Window_Layout(Window_Layout_Path(State)).value(Option_Key(State.Conf_Name)).toInt(&ok);
        if (ok)
            return option;
    }
    return State.Update_Option_Index;
}

void Update_Dialog::Remember_Option(int option)
{
    State.Update_Option_Index = option;
    if (State.Has_Configuration())
        (void)Store_Window_Layout(State, {{Option_Key(State.Conf_Name), QByteArray::number(option)}});
}

void Update_Dialog::Send_Again(const History_Entry& entry)
{
    if (Is_Busy())
        return;
    Resend = entry;
    Status_Line->setText(State.Str(text::Update_Sending_Again).arg(Local_Time_Text(entry)));
    Start_Update();
    Resend.reset();
    Status_Line->clear();
    Refresh_Preflight();
}

void Update_Dialog::Show_History()
{
    if (Is_Busy())
        return;
    History_Dialog history(State, Boxes, this);
    history.exec();
    if (history.Chosen_To_Send())
        Send_Again(*history.Chosen_To_Send());
}

void Update_Dialog::reject()
{
    if (Is_Busy())
        return;
    QDialog::reject();
}

void Update_Dialog::closeEvent(QCloseEvent* event)
{
    if (Is_Busy()) {
        event->ignore();
        // While the updater runs the user may close the dialog, once asked: the updater is never
        // stopped; the dialog goes when the wait has ended and the outcome is recorded.
        if (Session.Stage() == Update_Stage::Waiting && !Close_Asked &&
            Boxes.Confirm(State.Str(text::Update_Close_Running))) {
            Close_Asked = true;
            hide();
        }
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace kt
