// SPDX-License-Identifier: MIT
#include "gui/update/boot_window.h"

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
#include "gui/common/title_panel.h"
#include "gui/common/window_memory.h"
#include "gui/update/busy_indicator.h"
#include "gui/update/history_window.h"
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

// The sign before a pre-flight line and its colour, readable on the palette's window colour (a dark
// palette's too).
QString Mark_Html(Preflight_Line::Mark mark, const QPalette& palette)
{
    QString sign = QStringLiteral("&#x2713;");
    Tone tone = Tone::Good;
    switch (mark) {
    case Preflight_Line::Mark::Warning:
        sign = QStringLiteral("&#x26A0;");
        tone = Tone::Warning;
        break;
    case Preflight_Line::Mark::Error:
        sign = QStringLiteral("&#x2717;");
        tone = Tone::Bad;
        break;
    case Preflight_Line::Mark::Ok:
        break;
    }
    return QStringLiteral("<span style=\"color:%1\">%2</span>").arg(Tone_Colour(tone, palette).name(), sign);
}

} // namespace

TFBoot::TFBoot(Program_State& state, Message_Boxes& boxes, QWidget* parent, Update_Services services)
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
    P_Title = title;
    L_SW_Code = title->Code();
    L_SW_Desc = title->Title();

    // Address panel: four octet boxes separated by dots.
    P_Address = new QWidget(this);
    P_Address->setObjectName(QStringLiteral("P_Address"));
    L_IP_Address = new QLabel(P_Address);
    L_IP_Address->setObjectName(QStringLiteral("L_IP_Address"));
    E_IP1 = Make_Octet_Box(P_Address, "E_IP1");
    E_IP2 = Make_Octet_Box(P_Address, "E_IP2");
    E_IP3 = Make_Octet_Box(P_Address, "E_IP3");
    E_IP4 = Make_Octet_Box(P_Address, "E_IP4");
    auto* octets = new QHBoxLayout;
    octets->setSpacing(4);
    octets->addWidget(E_IP1);
    octets->addWidget(Make_Dot(P_Address));
    octets->addWidget(E_IP2);
    octets->addWidget(Make_Dot(P_Address));
    octets->addWidget(E_IP3);
    octets->addWidget(Make_Dot(P_Address));
    octets->addWidget(E_IP4);
    octets->addStretch(1);
    auto* address_layout = new QVBoxLayout(P_Address);
    address_layout->setContentsMargins(16, 8, 16, 8);
    address_layout->setSpacing(6);
    address_layout->addWidget(L_IP_Address);
    address_layout->addLayout(octets);
    Install_Dot_Chain({E_IP1, E_IP2, E_IP3, E_IP4});

    // Options panel.
    P_Options = new QWidget(this);
    P_Options->setObjectName(QStringLiteral("P_Options"));
    L_Update_Option = new QLabel(P_Options);
    L_Update_Option->setObjectName(QStringLiteral("L_Update_Option"));
    CB_Update_Options = new QComboBox(P_Options);
    CB_Update_Options->setObjectName(QStringLiteral("CB_Update_Options"));
    CB_Update_Option_Read_Back = new QCheckBox(P_Options);
    CB_Update_Option_Read_Back->setObjectName(QStringLiteral("CB_Update_Option_Read_Back"));
    auto* options_row = new QHBoxLayout;
    options_row->addWidget(CB_Update_Options, 1);
    options_row->addSpacing(12);
    options_row->addWidget(CB_Update_Option_Read_Back);
    CB_Watch_Broker = new QCheckBox(P_Options);
    CB_Watch_Broker->setObjectName(QStringLiteral("CB_Watch_Broker"));
    auto* options_layout = new QVBoxLayout(P_Options);
    options_layout->setContentsMargins(16, 8, 16, 8);
    options_layout->setSpacing(6);
    options_layout->addWidget(L_Update_Option);
    options_layout->addLayout(options_row);
    options_layout->addWidget(CB_Watch_Broker);

    // Pre-flight panel: what will be sent and what it changes, one marked line each, and the line
    // that tells how the updater ended.
    P_Preflight = new QWidget(this);
    P_Preflight->setObjectName(QStringLiteral("P_Preflight"));
    L_Preflight = new QLabel(P_Preflight);
    L_Preflight->setObjectName(QStringLiteral("L_Preflight"));
    // The lines and the outcome scroll inside a box of fixed height, so the dialog keeps its size
    // and place whatever the lines say.
    P_Preflight_Scroll = new QScrollArea(P_Preflight);
    P_Preflight_Scroll->setObjectName(QStringLiteral("P_Preflight_Scroll"));
    P_Preflight_Scroll->setFrameShape(QFrame::NoFrame);
    P_Preflight_Scroll->setWidgetResizable(true);
    P_Preflight_Scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* scrolled = new QWidget;
    scrolled->setObjectName(QStringLiteral("P_Preflight_Content"));
    P_Preflight_Lines = new QWidget(scrolled);
    P_Preflight_Lines->setObjectName(QStringLiteral("P_Preflight_Lines"));
    auto* lines_layout = new QVBoxLayout(P_Preflight_Lines);
    lines_layout->setContentsMargins(0, 0, 0, 0);
    lines_layout->setSpacing(2);
    L_Outcome = new QLabel(scrolled);
    L_Outcome->setObjectName(QStringLiteral("L_Outcome"));
    L_Outcome->setWordWrap(true);
    L_Outcome->setTextFormat(Qt::PlainText);
    L_Outcome->hide();
    auto* scrolled_layout = new QVBoxLayout(scrolled);
    scrolled_layout->setContentsMargins(0, 0, 0, 0);
    scrolled_layout->setSpacing(4);
    scrolled_layout->addWidget(P_Preflight_Lines);
    scrolled_layout->addWidget(L_Outcome);
    scrolled_layout->addStretch(1);
    P_Preflight_Scroll->setWidget(scrolled);
    // At least its usual lines; a taller window gives the pre-flight lines the room.
    P_Preflight_Scroll->setMinimumHeight(Preflight_Text_Lines * fontMetrics().lineSpacing());
    P_Preflight_Scroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto* preflight_layout = new QVBoxLayout(P_Preflight);
    preflight_layout->setContentsMargins(16, 4, 16, 8);
    preflight_layout->setSpacing(4);
    preflight_layout->addWidget(L_Preflight);
    preflight_layout->addWidget(P_Preflight_Scroll);

    // Button panel, with the line that tells what the dialog is doing.
    P_Buttons = new QFrame(this);
    P_Buttons->setObjectName(QStringLiteral("P_Buttons"));
    L_Status = new QLabel(P_Buttons);
    L_Status->setObjectName(QStringLiteral("L_Status"));
    // A line of its own, its height kept even while empty: the check's text neither wraps nor
    // moves the controls.
    L_Status->setFixedHeight(L_Status->fontMetrics().height());
    Btn_Cancel = new QPushButton(P_Buttons);
    Btn_Cancel->setObjectName(QStringLiteral("Btn_Cancel"));
    Btn_Update = new QPushButton(P_Buttons);
    Btn_Update->setObjectName(QStringLiteral("Btn_Update"));
    Btn_Update->setDefault(true);
    // The History button sits at the left end of the row and last in the Tab chain, so the keys
    // from the address to "Execute Update Firmware" stay as they were.
    Btn_History = new QPushButton(P_Buttons);
    Btn_History->setObjectName(QStringLiteral("Btn_History"));
    auto* buttons_row = new QHBoxLayout;
    buttons_row->addWidget(Btn_History);
    buttons_row->addStretch(1);
    buttons_row->addWidget(Btn_Cancel);
    buttons_row->addWidget(Btn_Update);
    auto* buttons_layout = new QVBoxLayout(P_Buttons);
    buttons_layout->setContentsMargins(16, 8, 16, 14);
    buttons_layout->setSpacing(6);
    buttons_layout->addWidget(L_Status);
    buttons_layout->addLayout(buttons_row);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(P_Title);
    layout->addWidget(P_Address);
    layout->addWidget(P_Options);
    layout->addWidget(P_Preflight, 1);
    layout->addWidget(line);
    layout->addWidget(P_Buttons);

    setTabOrder(E_IP1, E_IP2);
    setTabOrder(E_IP2, E_IP3);
    setTabOrder(E_IP3, E_IP4);
    setTabOrder(E_IP4, CB_Update_Options);
    setTabOrder(CB_Update_Options, CB_Update_Option_Read_Back);
    setTabOrder(CB_Update_Option_Read_Back, Btn_Cancel);
    setTabOrder(Btn_Cancel, Btn_Update);
    setTabOrder(Btn_Update, Btn_History);
    // Last, so that the keys from the address to the update button stay as they were.
    setTabOrder(Btn_History, CB_Watch_Broker);

    connect(Btn_Cancel, &QPushButton::clicked, this, &TFBoot::reject);
    connect(Btn_Update, &QPushButton::clicked, this, &TFBoot::Btn_UpdateClick);
    connect(Btn_History, &QPushButton::clicked, this, &TFBoot::Btn_HistoryClick);
    // The pre-flight lines follow the option and the address as they are chosen.
    connect(CB_Update_Options, &QComboBox::currentIndexChanged, this, &TFBoot::Show_Preflight);
    // An address typed changes the address line only: nothing is read again.
    for (QLineEdit* box : {E_IP1, E_IP2, E_IP3, E_IP4})
        connect(box, &QLineEdit::textChanged, this, &TFBoot::Show_Address_Line);

    Set_Lang();
    CB_Update_Option_Read_Back->setChecked(State.Update_Read_Back);
    L_SW_Code->setText(Software_Code);
    Fit_Size();
    new Window_Memory(State, this);
}

void TFBoot::Fit_Size()
{
    // At least as wide as its title in the chosen language and the usual width, and at least that
    // size; the user may make it larger. The height does not depend on the pre-flight lines, which
    // scroll in their box.
    layout()->activate();
    const int width = std::max(Client_Width, P_Title->sizeHint().width());
    const int height =
        layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : layout()->totalSizeHint().height();
    setMinimumSize(width, height);
    if (!testAttribute(Qt::WA_Resized))
        resize(width, height); // the first time: the smallest size is its usual size
    else if (this->width() < width || this->height() < height)
        resize(std::max(this->width(), width), std::max(this->height(), height));
}

TFBoot::~TFBoot() = default;

void TFBoot::Set_Lang()
{
    setWindowTitle(State.Str(text::Update_Title));
    L_SW_Desc->setText(State.Str(text::Update_Heading));
    L_IP_Address->setText(State.Str(text::Update_Address_Label));
    E_IP1->setToolTip(State.Str(text::Update_Address_Byte_1_Tip));
    E_IP2->setToolTip(State.Str(text::Update_Address_Byte_2_Tip));
    E_IP3->setToolTip(State.Str(text::Update_Address_Byte_3_Tip));
    E_IP4->setToolTip(State.Str(text::Update_Address_Byte_4_Tip));
    L_Update_Option->setText(State.Str(text::Update_Option_Label));
    CB_Update_Options->clear();
    CB_Update_Options->addItems({State.Str(text::Update_Option_Both), State.Str(text::Update_Option_Firmware),
                                 State.Str(text::Update_Option_Configuration)});
    CB_Update_Options->setCurrentIndex(0);
    CB_Update_Options->setToolTip(State.Str(text::Update_Option_Tip));
    CB_Update_Option_Read_Back->setText(State.Str(text::Update_Read_Back));
    CB_Update_Option_Read_Back->setToolTip(State.Str(text::Update_Read_Back_Tip));
    CB_Watch_Broker->setText(State.Str(text::Update_Watch_Broker));
    Btn_Cancel->setText(State.Str(text::Update_Cancel));
    Btn_Cancel->setToolTip(State.Str(text::Update_Cancel_Tip));
    Btn_Update->setText(State.Str(text::Update_Execute));
    Btn_Update->setToolTip(State.Str(text::Update_Execute_Tip));
    L_Preflight->setText(State.Str(text::Update_Preflight_Label));
    Btn_History->setText(State.Str(text::Update_History_Button));
    Btn_History->setToolTip(State.Str(text::Update_History_Tip));
    Fit_Size();
    Show_Preflight();
    if (Session.Stage() == Update_Stage::Checking)
        L_Status->setText(State.Str(text::Update_Checking_Device));
    if (Busy)
        Busy->Set_Lang();
}

void TFBoot::FormShow()
{
    // The boxes and the list are filled below; the lines are drawn once, at the end.
    Filling = true;
    Set_Lang();
    L_SW_Code->setText(Software_Code);
    if (!State.Device_IP.isEmpty()) {
        const Split_IP_Result ip = Split_IP_Address(State.Device_IP);
        if (ip.valid) {
            E_IP1->setText(ip.parts[0]);
            E_IP2->setText(ip.parts[1]);
            E_IP3->setText(ip.parts[2]);
            E_IP4->setText(ip.parts[3]);
        }
    }
    if (State.Update_Option_Index >= 0 && State.Update_Option_Index < CB_Update_Options->count())
        CB_Update_Options->setCurrentIndex(State.Update_Option_Index);
    CB_Update_Option_Read_Back->setChecked(State.Update_Read_Back);
    L_Status->clear();
    L_Outcome->clear();
    L_Outcome->hide();
    Filling = false;
    Refresh_Preflight();
    if (E_IP1->isEnabled())
        E_IP1->setFocus();
}

void TFBoot::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    FormShow();
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

QString TFBoot::Host_Text() const
{
    return E_IP1->text() + u'.' + E_IP2->text() + u'.' + E_IP3->text() + u'.' + E_IP4->text();
}

Update_Request TFBoot::Request() const
{
    Update_Request request;
    request.host = Host_Text();
    request.option = Update_Option_From_Index(CB_Update_Options->currentIndex());
    request.read_back = CB_Update_Option_Read_Back->isChecked();
    request.master_dir = State.Master_Dir;
    request.conf_dir = State.Has_Configuration() ? State.Conf_Dir : QString();
    request.job_dir = State.Job_Dir;
    request.updater_dir = State.Updater_Dir;
    request.resend = Resend;
    request.fingerprints = Certificate_Fingerprints;
    request.loader = Loader;
    request.post_flight.watch = CB_Watch_Broker->isChecked() ? Watch : nullptr;
    return request;
}

void TFBoot::Show_Stage(Update_Stage stage)
{
    const bool idle = stage == Update_Stage::Idle;
    Btn_Update->setEnabled(idle);
    Btn_Cancel->setEnabled(idle);
    if (stage == Update_Stage::Checking) {
        L_Status->setText(State.Str(text::Update_Checking_Device));
        QApplication::setOverrideCursor(Qt::BusyCursor);
        Cursor_Set = true;
        return;
    }
    if (Cursor_Set) {
        QApplication::restoreOverrideCursor();
        Cursor_Set = false;
    }
    L_Status->clear();
    if (stage == Update_Stage::Waiting)
        Busy_Shown = false;
    else if (Busy)
        Busy->hide();
}

void TFBoot::Show_Waiting(qint64 waited_ms)
{
    // The windows keep painting while the updater runs; the modal busy window keeps every input
    // away from them until the updater ends or the time limit passes.
    if (!Busy)
        Busy = new TFBusy(State, this);
    if (!Busy_Shown) {
        Busy->Set_Elapsed(0);
        Busy->show();
        Busy_Shown = true;
    }
    Busy->Set_Elapsed(waited_ms);
    Process_Pending_Events();
}

void TFBoot::Show_Post_Flight(const Post_Flight_Progress& p)
{
    const QString waited = QString::number(p.waited_ms / 1000);
    const QString limit = QString::number(p.limit_ms / 1000);
    L_Status->setText(p.phase == Post_Flight_Progress::Phase::Echo
                          ? State.Str(text::Update_Postflight_Echo).arg(p.address, waited, limit)
                          : State.Str(text::Update_Postflight_Message).arg(waited, limit));
}

void TFBoot::Offer_Last_Good(const Update_Result& result)
{
    if (!result.post_flight.ran || result.post_flight.Passed() || Resend || !State.Has_Configuration())
        return;
    const std::optional<History_Entry> good = Last_Passed_Post_Flight(List_History(State.Conf_Dir));
    if (!good || (result.archived && good->id == result.archived->id))
        return;
    if (Boxes.Confirm(State.Str(text::Update_Postflight_Failed).arg(Local_Time_Text(*good))))
        Send_Again(*good);
}

void TFBoot::Btn_UpdateClick()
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
            State.Update_Option_Index = CB_Update_Options->currentIndex();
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
    L_Outcome->setText(result.outcome);
    L_Outcome->show();
    L_Status->clear();
    // The user closed the dialog while the updater ran: its outcome is in the history.
    if (close_asked) {
        QDialog::reject();
        return;
    }
    Refresh_Preflight(); // the history has a new entry: the changes line starts from it
    Offer_Last_Good(result);
}

std::unique_ptr<Job_Lock> TFBoot::Wait_For_Job_Lock(const Update_Request& request, const Job_Holder& holder)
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

Preflight_Report TFBoot::Refresh_Preflight()
{
    Preflight = Session.Preflight(Request());
    Draw_Preflight();
    return Preflight;
}

void TFBoot::Draw_Preflight()
{
    QLayout* lines = P_Preflight_Lines->layout();
    while (QLayoutItem* item = lines->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const Preflight_Line& line : Preflight.lines) {
        auto* label = new QLabel(Mark_Html(line.mark, P_Preflight_Lines->palette()) + QStringLiteral("&nbsp;") +
                                     line.text.toHtmlEscaped(),
                                 P_Preflight_Lines);
        label->setObjectName(QStringLiteral("L_Preflight_Line"));
        label->setTextFormat(Qt::RichText);
        label->setWordWrap(true);
        lines->addWidget(label);
        label->show();
    }
}

void TFBoot::Show_Preflight()
{
    // Only a shown dialog keeps its lines current; FormShow draws them when it opens.
    if (isVisible() && !Is_Busy() && !Filling)
        Refresh_Preflight();
}

void TFBoot::Show_Address_Line()
{
    if (!isVisible() || Is_Busy() || Filling)
        return;
    Preflight.Set_Target(Host_Text(), State.Strings);
    Draw_Preflight();
}

QString TFBoot::Outcome_Text() const
{
    return L_Outcome->text();
}

void TFBoot::Send_Again(const History_Entry& entry)
{
    if (Is_Busy())
        return;
    Resend = entry;
    L_Status->setText(State.Str(text::Update_Sending_Again).arg(Local_Time_Text(entry)));
    Btn_UpdateClick();
    Resend.reset();
    L_Status->clear();
    Refresh_Preflight();
}

void TFBoot::Btn_HistoryClick()
{
    if (Is_Busy())
        return;
    TFHistory history(State, Boxes, this);
    history.exec();
    if (history.Chosen_To_Send())
        Send_Again(*history.Chosen_To_Send());
}

void TFBoot::reject()
{
    if (Is_Busy())
        return;
    QDialog::reject();
}

void TFBoot::closeEvent(QCloseEvent* event)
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
