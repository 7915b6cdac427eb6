// SPDX-License-Identifier: MIT
#include "update/boot_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

#include "state/program_state.h"
#include "common/ip_address.h"
#include "common/message_boxes.h"
#include "common/octet_chain.h"
#include "common/title_panel.h"
#include "update/busy_indicator.h"
#include "update/update_job.h"

namespace kt {

namespace {

// The least width of the dialog; FormShow widens it only when the title needs more room.
constexpr int Client_Width = 449;

QLineEdit* Make_Octet_Box(QWidget* parent, const char* name)
{
    // Each octet box starts at "0".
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
    // Handed to the ping as its event pump and called in the updater's wait callback, so windows
    // keep painting during both waits.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace

TFBoot::TFBoot(Program_State& state, Message_Boxes& boxes, QWidget* parent, Update_Services services)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      State(state), Boxes(boxes)
{
    setObjectName(QStringLiteral("TFBoot"));
    if (!services.echo)
        Own_Echo = std::make_unique<Icmp_Echo_Client>();
    if (!services.clock)
        Own_Clock = std::make_unique<Steady_Clock>();
    if (!services.launcher)
        Own_Launcher = std::make_unique<System_Launcher>();
    // Each service comes from the caller when given, otherwise from the matching Own_ object this
    // dialog owns. All later code uses only these pointers, so a caller's service must outlive the
    // dialog.
    Echo = services.echo ? services.echo : Own_Echo.get();
    Time = services.clock ? services.clock : Own_Clock.get();
    Launcher = services.launcher ? services.launcher : Own_Launcher.get();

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
    auto* options_layout = new QVBoxLayout(P_Options);
    options_layout->setContentsMargins(16, 8, 16, 8);
    options_layout->setSpacing(6);
    options_layout->addWidget(L_Update_Option);
    options_layout->addLayout(options_row);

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
    auto* buttons_row = new QHBoxLayout;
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
    layout->addWidget(line);
    layout->addWidget(P_Buttons);

    // Tab order follows the layout: the octets left to right, then the options, then Cancel and
    // Update.
    setTabOrder(E_IP1, E_IP2);
    setTabOrder(E_IP2, E_IP3);
    setTabOrder(E_IP3, E_IP4);
    setTabOrder(E_IP4, CB_Update_Options);
    setTabOrder(CB_Update_Options, CB_Update_Option_Read_Back);
    setTabOrder(CB_Update_Option_Read_Back, Btn_Cancel);
    setTabOrder(Btn_Cancel, Btn_Update);

    // Cancel goes through the overridden reject, which does nothing while a check or update runs.
    connect(Btn_Cancel, &QPushButton::clicked, this, &TFBoot::reject);
    connect(Btn_Update, &QPushButton::clicked, this, &TFBoot::Btn_UpdateClick);

    // Texts are set before the size is fixed, so the height from sizeHint covers them.
    Set_Lang();
    CB_Update_Option_Read_Back->setChecked(State.Update_Read_Back);
    L_SW_Code->setText(Software_Code);
    setFixedSize(Client_Width, sizeHint().height());
}

TFBoot::~TFBoot() = default;

void TFBoot::Set_Lang()
{
    // Every call refills the option list and selects its first item, so FormShow calls this first
    // and then restores the saved index.
    setWindowTitle(State.Str(1002));
    L_SW_Desc->setText(State.Str(1003));
    L_IP_Address->setText(State.Str(1006));
    E_IP1->setToolTip(State.Str(1021));
    E_IP2->setToolTip(State.Str(1022));
    E_IP3->setToolTip(State.Str(1023));
    E_IP4->setToolTip(State.Str(1024));
    L_Update_Option->setText(State.Str(1014));
    CB_Update_Options->clear();
    CB_Update_Options->addItems({State.Str(1015), State.Str(1016), State.Str(1017)});
    CB_Update_Options->setCurrentIndex(0);
    CB_Update_Options->setToolTip(State.Str(1032));
    CB_Update_Option_Read_Back->setText(State.Str(1018));
    CB_Update_Option_Read_Back->setToolTip(State.Str(1033));
    Btn_Cancel->setText(State.Str(1019));
    Btn_Cancel->setToolTip(State.Str(1034));
    Btn_Update->setText(State.Str(1020));
    Btn_Update->setToolTip(State.Str(1035));
    // The status text is renewed only while a check is running; otherwise the line stays empty.
    if (Checking)
        L_Status->setText(State.Str(1038));
    if (Busy)
        Busy->Set_Lang();
}

void TFBoot::FormShow()
{
    Set_Lang();
    L_SW_Code->setText(Software_Code);
    // The boxes are filled only when the saved address splits validly; otherwise they keep their
    // previous text.
    if (!State.Device_IP.isEmpty()) {
        const Split_IP_Result ip = Split_IP_Address(State.Device_IP);
        if (ip.valid) {
            E_IP1->setText(ip.parts[0]);
            E_IP2->setText(ip.parts[1]);
            E_IP3->setText(ip.parts[2]);
            E_IP4->setText(ip.parts[3]);
        }
    }
    // An index outside the list leaves the first item that Set_Lang selected.
    if (State.Update_Option_Index >= 0 && State.Update_Option_Index < CB_Update_Options->count())
        CB_Update_Options->setCurrentIndex(State.Update_Option_Index);
    CB_Update_Option_Read_Back->setChecked(State.Update_Read_Back);
    L_Status->clear();
    // As wide as its title in the chosen language, at least the usual width; fixed while shown.
    setFixedSize(std::max(Client_Width, P_Title->sizeHint().width()), sizeHint().height());
    if (E_IP1->isEnabled())
        E_IP1->setFocus();
}

void TFBoot::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Show events from the window system, such as restoring a minimized dialog, skip FormShow, so
    // edited boxes and choices are kept; only an explicit show reloads the state and recenters.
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

bool TFBoot::Send_Ping()
{
    return Check_Address(Host_Text());
}

bool TFBoot::Check_Address(const QString& host)
{
    // The whole outcome is kept in Last_Outcome for Btn_UpdateClick, and ping_res mirrors its
    // code.
    Last_Outcome = kt::Send_Ping(host, *Echo, *Time, Process_Pending_Events);
    ping_res = Last_Outcome.ping_res;
    return Last_Outcome.reachable;
}

void TFBoot::Btn_UpdateClick()
{
    // A press while a check or an update is running is ignored.
    if (Is_Busy())
        return;
    // The address checked is the one the job names, even if a box is edited during the check.
    const QString host = Host_Text();
    // Checking stays true for the whole check, so Set_Lang keeps the status text. Both buttons are
    // disabled because the ping pumps events while it waits.
    Checking = true;
    Btn_Update->setEnabled(false);
    Btn_Cancel->setEnabled(false);
    L_Status->setText(State.Str(1038));
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // The returned flag is not used here; the verdict below reads Last_Outcome.
    Check_Address(host);
    QApplication::restoreOverrideCursor();
    L_Status->clear();
    Btn_Update->setEnabled(true);
    Btn_Cancel->setEnabled(true);
    Checking = false;

    // Only a reachable device goes on. Each other verdict shows its own box and returns before
    // State is touched, so a failed check keeps the saved address and options.
    switch (Judge_Ping(Last_Outcome)) {
    case Ping_Verdict::Reachable:
        break;
    case Ping_Verdict::Not_Found:
        Boxes.Warning(State.Str(1036));
        return;
    case Ping_Verdict::System_Error:
        Boxes.Error(State.Str(1039).arg(Last_Outcome.error_text));
        return;
    case Ping_Verdict::Address_Error:
        Boxes.Error(State.Str(1037));
        return;
    }

    // The address, option and read-back choice are saved only after a successful check, before the
    // job is written.
    State.Device_IP = host;
    State.Update_Option_Index = CB_Update_Options->currentIndex();
    State.Update_Read_Back = CB_Update_Option_Read_Back->isChecked();

    Update_Job job;
    job.ip_address = host;
    job.option = Update_Option_From_Index(State.Update_Option_Index);
    job.read_back = State.Update_Read_Back;
    job.master_dir = State.Master_Dir;
    job.conf_dir = State.Conf_Dir;
    const QString error = Compile_XML_Parameter_New_Boot(State.Job_Dir, job);
    // A non-empty text is the error from writing the job; the updater is not started.
    if (!error.isEmpty()) {
        Boxes.Error(error);
        return;
    }
    Run_Updater();
}

void TFBoot::Run_Updater()
{
    Waiting = true;
    Btn_Update->setEnabled(false);
    Btn_Cancel->setEnabled(false);
    // Set on the first callback, so the busy window is shown once per run and only given the time
    // on later callbacks.
    bool shown = false;
    // The windows keep painting while the updater runs; the modal busy window keeps every input
    // away from them until the updater ends or the time limit passes.
    Last_Wait_Result = Start_Program(Updater_Program_Path(State.Updater_Dir), *Launcher, *Time, [&](qint64 waited_ms) {
        if (!Busy)
            Busy = new TFBusy(State, this);
        if (!shown) {
            // It is reset to 0 before being shown, so a reused window never flashes the previous
            // run's time.
            Busy->Set_Elapsed(0);
            Busy->show();
            shown = true;
        }
        Busy->Set_Elapsed(waited_ms);
        Process_Pending_Events();
    });
    // The busy window is hidden, not deleted, once the updater ends or the time limit passes.
    if (Busy)
        Busy->hide();
    Btn_Update->setEnabled(true);
    Btn_Cancel->setEnabled(true);
    Waiting = false;
}

void TFBoot::reject()
{
    // Escape and Cancel both reach this, so neither closes the dialog while busy.
    if (Is_Busy())
        return;
    QDialog::reject();
}

void TFBoot::closeEvent(QCloseEvent* event)
{
    if (Is_Busy()) {
        // Closing from the title bar is refused while busy, just as reject is.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace kt
