// SPDX-License-Identifier: MIT
#include "gui/fleet/fleet_dialog.h"

#include <QEvent>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QShowEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <QLocale>
#include <QStyle>

#include "certificates/cert_doctor.h"
#include "check/certificate_expiry.h"
#include "gui/common/status_mark.h"
#include "gui/common/title_panel.h"
#include "gui/fleet/fleet_texts.h"
#include "gui/common/window_memory.h"
#include "common/message_boxes.h"
#include "fleet/fleet_message_watch.h"
#include "gui/update/history_dialog.h"
#include "common/escaped_text.h"
#include "state/program_state.h"
#include "update/configuration_overview.h"
#include "update/job_lock.h"
#include "update/preflight.h"
#include "update/update_outcome.h"
#include "text/text_ids.h"

namespace kt {

namespace {

// Column indices of the device list. Set_Lang gives the headers in this same order, and
// Build_Device_List sets the column count to 9, so a column added here needs its header at the
// same place in Set_Lang and a raised count.
enum Column {
    Col_Name,
    Col_Address,
    Col_Last,
    Col_Changed,
    Col_Answers,
    Col_Outcome,
    Col_Post_Flight,
    Col_Duration,
    Col_Expiry
};

// The earliest end of the configuration's certificates in days, its date on hover, and a warning
// sign within the warning period.
void Set_Expiry_Cell(QTreeWidgetItem& item, const QString& conf_dir, const Program_State& state)
{
    // Taken once, so the certificates are read, the days are counted and the warning is judged
    // against the same instant.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const std::optional<QDateTime> earliest = Read_Folder_Certificates(conf_dir, state.Strings, now).Earliest();
    // When no end is read, the cell shows a dash and gets neither tooltip nor icon.
    item.setText(Col_Expiry, earliest ? Days_Left_Text(now, *earliest, state.Strings) : QStringLiteral("-"));
    if (!earliest)
        return;
    item.setToolTip(
        Col_Expiry,
        state.Str(text::Fleet_Expiry_Tip).arg(QLocale().toString(earliest->toLocalTime(), QLocale::LongFormat)));
    // The icon is set when the earliest end falls before now plus the warning period, and an end
    // already passed counts too. With a period of 30 days, an end 10 days away gets the icon and
    // one 40 days away does not.
    if (*earliest < now.addDays(Expiry_Warning_Days))
        item.setIcon(Col_Expiry, QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning));
}

// The text of a device's change state, with its argument filled by case: the number of changes for
// Changed and the note for Unknown. Not_Passed discards the looked-up text and picks one by
// whether the device was interrupted. First_Update and Unchanged use the text as it is. Both the
// Changed column and the details pane use it.
QString Change_Cell(const Fleet_Device& d, const Program_State& state)
{
    const QString text = state.Str(Change_Text_Id(d.change));
    switch (d.change) {
    case Fleet_Device::Change::Changed:
        return text.arg(d.changes);
    case Fleet_Device::Change::Unknown:
        return text.arg(d.change_note);
    case Fleet_Device::Change::Not_Passed:
        return state.Str(d.interrupted ? text::Fleet_Changed_Interrupted : text::Fleet_Changed_Not_Passed);
    case Fleet_Device::Change::First_Update:
    case Fleet_Device::Change::Unchanged:
        break;
    }
    return text;
}

// The longest outcome reason the Outcome cell shows; the whole is in its tooltip and the details pane.
constexpr qsizetype Outcome_Cell_Reason = 60;

// Why a device did not pass, on one line: the updater's line or the refusal, else the post-flight.
QString Reason_Of(const Fleet_Line& line)
{
    // Empty unless the line Failed or Stopped, or is still To_Do but carries an outcome. A Passed
    // line with post-flight text gives no reason, so its cell shows the status alone.
    if (line.status != Fleet_Status::Failed && line.status != Fleet_Status::Stopped &&
        !(line.status == Fleet_Status::To_Do && !line.outcome.isEmpty()))
        return {};
    // The updater's outcome wins over the post-flight. Control characters are escaped so the
    // reason stays on one line of the cell.
    return Escape_Control_Characters(line.outcome.isEmpty() ? line.post_flight : line.outcome);
}

// The mark of a device's outcome in the run; none for a device the run left alone.
std::optional<Status_Mark> Status_Mark_Of(Fleet_Status status)
{
    // Each status is named and there is no default. A status added to Fleet_Status and not handled
    // here falls out of the switch and gets no mark.
    switch (status) {
    case Fleet_Status::Passed:
    case Fleet_Status::Done_Earlier:
        return Status_Mark::Passed;
    case Fleet_Status::Failed:
        return Status_Mark::Failed;
    case Fleet_Status::Interrupted:
    case Fleet_Status::Stopped:
    case Fleet_Status::Skipped_Address:
        return Status_Mark::Warning;
    case Fleet_Status::Skipped_Unchanged:
    case Fleet_Status::To_Do:
        break;
    }
    return std::nullopt;
}

// The widget with its object name, by which the window's tests find it.
template <class Widget> Widget* Named(Widget* widget, const char* name)
{
    // Returns the same pointer, so a widget can be made and named in one expression.
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

// The order of steps matters. Services are completed before anything uses them. The Build_ steps
// create every widget that Connect_Controls and Set_Lang touch. The combo box's items exist only
// once Set_Lang has filled them, so the choice is set last.
Fleet_Dialog::Fleet_Dialog(Program_State& state, Message_Boxes& boxes, QWidget* parent, Fleet_Services services)
    : QDialog(parent), State(state), Boxes(boxes), Services(std::move(services))
{
    // A window of its own beside the main window, not a modal dialog over it: a fleet run takes
    // long, and its list is looked at while the rest of the program is used.
    setWindowModality(Qt::NonModal);
    setObjectName(QStringLiteral("TFFleet"));
    Use_Own_Services();
    QGridLayout* sources = Build_Sources();
    Build_Device_List();
    QHBoxLayout* options = Build_Options();
    QHBoxLayout* buttons = Build_Run_Controls();

    // Made before Set_Lang, which sets its title.
    Title_Bar = new Title_Panel(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Title_Bar);
    layout->addLayout(sources);
    layout->addWidget(Device_List, 1);
    layout->addWidget(Details);
    layout->addLayout(options);
    layout->addWidget(Progress_Bar);
    layout->addWidget(Progress_Line);
    layout->addLayout(buttons);
    Allow_Maximize(this);
    resize(960, 560);
    new Window_Memory(State, this);

    Connect_Controls();
    Set_Lang();
    // A fleet sends the configuration only unless the firmware is asked for.
    Option_Choice->setCurrentIndex(int(Update_Option::Configuration));
}

// Services not handed in are the real ones, owned by the window.
void Fleet_Dialog::Use_Own_Services()
{
    // Each null service is replaced by one the window owns through its Own_ pointer. Services
    // keeps only the raw pointer, valid as long as the dialog lives. The answers check is not
    // filled here and is used as handed in.
    if (!Services.echo) {
        Own_Echo = std::make_unique<Icmp_Echo_Client>();
        Services.echo = Own_Echo.get();
    }
    if (!Services.clock) {
        Own_Clock = std::make_unique<Steady_Clock>();
        Services.clock = Own_Clock.get();
    }
    if (!Services.launcher) {
        Own_Launcher = std::make_unique<System_Launcher>();
        Services.launcher = Own_Launcher.get();
    }
    if (!Services.watch) {
        Own_Watch = std::make_unique<Broker_Message_Watch>(State.Strings);
        Services.watch = Own_Watch.get();
    }
}

// Where the configurations come from: the folder and the sheet of addresses.
QGridLayout* Fleet_Dialog::Build_Sources()
{
    Folder_Label = Named(new QLabel(this), "L_Folder");
    // The folder starts at the program's projects folder.
    Folder_Box = Named(new QLineEdit(State.Projects_Dir, this), "E_Folder");
    Sheet_Label = Named(new QLabel(this), "L_Sheet");
    Sheet_Box = Named(new QLineEdit(this), "E_Sheet");
    Browse_Folder_Button = Named(new QPushButton(this), "Btn_Browse_Folder");
    Browse_Sheet_Button = Named(new QPushButton(this), "Btn_Browse_Sheet");
    // With autoDefault off, Enter typed in a path box presses neither browse button.
    for (QPushButton* browse : {Browse_Folder_Button, Browse_Sheet_Button})
        browse->setAutoDefault(false);
    Folder_Label->setBuddy(Folder_Box);
    Sheet_Label->setBuddy(Sheet_Box);
    List_Button = Named(new QPushButton(this), "Btn_List");
    Check_Answers_Button = Named(new QPushButton(this), "Btn_Check_Answers");
    // Row 0 is the folder and row 1 the sheet. Column 3 holds each row's action: List for the
    // folder, the answers check for the sheet.
    auto* sources = new QGridLayout;
    sources->addWidget(Folder_Label, 0, 0);
    sources->addWidget(Folder_Box, 0, 1);
    sources->addWidget(Browse_Folder_Button, 0, 2);
    sources->addWidget(List_Button, 0, 3);
    sources->addWidget(Sheet_Label, 1, 0);
    sources->addWidget(Sheet_Box, 1, 1);
    sources->addWidget(Browse_Sheet_Button, 1, 2);
    sources->addWidget(Check_Answers_Button, 1, 3);
    return sources;
}

// The devices of the list, their details below it.
void Fleet_Dialog::Build_Device_List()
{
    Device_List = Named(new QTreeWidget(this), "TV_Devices");
    Device_List->setRootIsDecorated(false);
    Device_List->setColumnCount(9);
    Device_List->setSelectionMode(QAbstractItemView::SingleSelection);
    // A header wider than its column is cut with an ellipsis; its tooltip says it whole.
    Device_List->header()->setTextElideMode(Qt::ElideRight);
    // An elided header is narrowed no further than 40 pixels.
    Device_List->header()->setMinimumSectionSize(40);
    Details = Named(new QPlainTextEdit(this), "M_Details");
    Details->setReadOnly(true);
    // Five lines of the font's spacing at most, so the list, which has the stretch in the layout,
    // keeps the room.
    Details->setMaximumHeight(5 * Details->fontMetrics().lineSpacing());
}

// How the fleet is sent: what to send, what to watch, and when to stop.
QHBoxLayout* Fleet_Dialog::Build_Options()
{
    Only_Changed_Box = Named(new QCheckBox(this), "CB_Only_Changed");
    Watch_Broker_Box = Named(new QCheckBox(this), "CB_Watch_Broker");
    Retry_Interrupted_Box = Named(new QCheckBox(this), "CB_Retry_Interrupted");
    Option_Label = Named(new QLabel(this), "L_Option");
    Option_Choice = Named(new QComboBox(this), "CB_Option");
    Option_Label->setBuddy(Option_Choice);
    Canary_Label = Named(new QLabel(this), "L_Canary");
    Canary_Count = Named(new QSpinBox(this), "SE_Canary");
    // Zero canaries may be chosen.
    Canary_Count->setRange(0, 1000);
    Canary_Count->setValue(1);
    Max_Failures_Label = Named(new QLabel(this), "L_Max_Failures");
    Max_Failures = Named(new QSpinBox(this), "SE_Max_Failures");
    // The failure limit never goes below 1.
    Max_Failures->setRange(1, 1000);
    Max_Failures->setValue(1);
    Canary_Label->setBuddy(Canary_Count);
    Max_Failures_Label->setBuddy(Max_Failures);
    auto* options = new QHBoxLayout;
    options->addWidget(Only_Changed_Box);
    options->addWidget(Watch_Broker_Box);
    options->addWidget(Retry_Interrupted_Box);
    options->addStretch(1);
    options->addWidget(Option_Label);
    options->addWidget(Option_Choice);
    options->addWidget(Canary_Label);
    options->addWidget(Canary_Count);
    options->addWidget(Max_Failures_Label);
    options->addWidget(Max_Failures);
    return options;
}

// The progress and the buttons that start, stop and look back.
QHBoxLayout* Fleet_Dialog::Build_Run_Controls()
{
    Progress_Bar = Named(new QProgressBar(this), "PB_Progress");
    Progress_Line = Named(new QLabel(this), "L_Progress");
    // Plain text, so device names from the folder that contain markup characters are shown
    // literally.
    Progress_Line->setTextFormat(Qt::PlainText);
    Run_Button = Named(new QPushButton(this), "Btn_Run");
    Stop_Button = Named(new QPushButton(this), "Btn_Stop");
    // Enabled only by Set_Running(true), for the length of a run.
    Stop_Button->setEnabled(false);
    History_Button = Named(new QPushButton(this), "Btn_History");
    Close_Button = Named(new QPushButton(this), "Btn_Close");
    for (QPushButton* button : {Run_Button, Stop_Button, History_Button, Close_Button})
        button->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(History_Button);
    buttons->addStretch(1);
    buttons->addWidget(Stop_Button);
    buttons->addWidget(Run_Button);
    buttons->addWidget(Close_Button);
    return buttons;
}

void Fleet_Dialog::Connect_Controls()
{
    // The Tab chain follows the order the controls were made in, but for the details: after the
    // options' choice of what to send, before the limits.
    setTabOrder(Option_Choice, Details);
    // Public, so a test can replace it. The sheet dialog starts at the typed sheet path; if the
    // box is blank it starts at the folder.
    Choose_Path = [this](bool folder) {
        if (folder) {
            return QFileDialog::getExistingDirectory(this, Folder_Label->text(), Folder_Box->text());
        }
        const QString sheet = Sheet_Box->text().trimmed();
        return QFileDialog::getOpenFileName(this, Sheet_Label->text(), sheet.isEmpty() ? Folder_Box->text() : sheet,
                                            State.Str(text::Sheet_File_Filter));
    };
    // Lambdas, because Browse needs to know which box to fill.
    connect(Browse_Folder_Button, &QPushButton::clicked, this, [this] { Browse(true); });
    connect(Browse_Sheet_Button, &QPushButton::clicked, this, [this] { Browse(false); });
    connect(List_Button, &QPushButton::clicked, this, &Fleet_Dialog::List_Devices);
    connect(Check_Answers_Button, &QPushButton::clicked, this, &Fleet_Dialog::Ask_Devices);
    connect(Run_Button, &QPushButton::clicked, this, &Fleet_Dialog::Run_Updates);
    connect(Stop_Button, &QPushButton::clicked, this, &Fleet_Dialog::Stop_Run);
    connect(History_Button, &QPushButton::clicked, this, &Fleet_Dialog::Show_History);
    // Close goes through reject(), which refuses while a run goes on.
    connect(Close_Button, &QPushButton::clicked, this, &Fleet_Dialog::reject);
    connect(Device_List, &QTreeWidget::currentItemChanged, this, [this] { Show_Details(); });
}

Fleet_Dialog::~Fleet_Dialog() = default;

void Fleet_Dialog::Set_Lang()
{
    setWindowTitle(State.Str(text::Fleet_Title));
    Title_Bar->Set_Title(State.Str(text::Fleet_Title));
    Folder_Label->setText(State.Str(text::Fleet_Folder_Label));
    Sheet_Label->setText(State.Str(text::Fleet_Sheet_Label));
    List_Button->setText(State.Str(text::Fleet_List));
    Check_Answers_Button->setText(State.Str(text::Fleet_Check_Answers));
    Only_Changed_Box->setText(State.Str(text::Fleet_Only_Changed));
    Canary_Label->setText(State.Str(text::Fleet_Canaries));
    Max_Failures_Label->setText(State.Str(text::Fleet_Max_Failures));
    Run_Button->setText(State.Str(text::Fleet_Run));
    Stop_Button->setText(State.Str(text::Fleet_Stop));
    History_Button->setText(State.Str(text::Fleet_History));
    Close_Button->setText(State.Str(text::History_Close));
    Watch_Broker_Box->setText(State.Str(text::Fleet_Watch_Broker));
    Retry_Interrupted_Box->setText(State.Str(text::Fleet_Retry_Interrupted));
    Retry_Interrupted_Box->setToolTip(State.Str(text::Fleet_Retry_Interrupted_Tip));
    Option_Label->setText(State.Str(text::Fleet_Option_Label));
    {
        // clear() leaves the current index at -1, so the choice is saved first and put back on the
        // rebuilt items. On the first call the box is empty, chosen is -1, and Configuration is
        // chosen.
        const int chosen = Option_Choice->currentIndex();
        Option_Choice->clear();
        // Relies on the three option texts being consecutive ids from Update_Option_Both, in the
        // order that Update_Option_From_Index maps back in Run_Updates.
        for (int option = 0; option < 3; ++option)
            Option_Choice->addItem(State.Str(text::Update_Option_Both + option));
        Option_Choice->setCurrentIndex(chosen < 0 ? int(Update_Option::Configuration) : chosen);
    }
    Details->setAccessibleName(State.Str(text::Fleet_Details_Name));
    for (QPushButton* browse : {Browse_Folder_Button, Browse_Sheet_Button})
        browse->setText(State.Str(text::Browse_Button));
    Device_List->setAccessibleName(State.Str(text::Fleet_Devices_Name));
    Progress_Bar->setAccessibleName(State.Str(text::Fleet_Progress_Name));
    QStringList headers;
    for (const int index :
         {text::Fleet_Column_Configuration, text::Fleet_Column_Address, text::Fleet_Column_Last_Update,
          text::Fleet_Column_Changed_Since, text::Fleet_Column_Answers_Now, text::Fleet_Column_Outcome,
          text::Fleet_Column_Post_Flight, text::Fleet_Column_Duration, text::Fleet_Expiry_Column})
        headers.append(State.Str(index));
    Device_List->setHeaderLabels(headers);
    for (int column = 0; column < headers.size(); ++column)
        Device_List->headerItem()->setToolTip(column, headers[column]);
    // Texts in the new language have other widths, so the columns are fitted again.
    Fit_Columns();
}

void Fleet_Dialog::Fit_Columns()
{
    // Each column as wide as its header and its texts, so that no header is cut in any language.
    for (int column = 0; column < Device_List->columnCount(); ++column)
        Device_List->resizeColumnToContents(column);
}

void Fleet_Dialog::Browse(bool folder)
{
    // During a run the paths stay as they are.
    if (Running)
        return;
    const QString chosen = Choose_Path(folder);
    // Empty means the dialog was cancelled, and the box keeps its text.
    if (chosen.isEmpty())
        return;
    (folder ? Folder_Box : Sheet_Box)->setText(QDir::toNativeSeparators(chosen));
}

void Fleet_Dialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The window opens on the list of the folder it names, not on an empty table.
    if (!event->spontaneous() && !Listed_Once) {
        Listed_Once = true;
        List_Devices();
    }
}

void Fleet_Dialog::Relist(const QString& folder)
{
    // The answers of a device whose address stayed are kept: listing asks no device.
    const QList<Fleet_Device> before = Listed.devices;
    // Listed is replaced whole, which is why the old devices were copied first.
    Listed = List_Fleet(folder, Sheet_Box->text().trimmed(), Job_Lock_Check(State.Job_Dir));
    for (Fleet_Device& d : Listed.devices) {
        const auto old = std::find_if(before.cbegin(), before.cend(), [&](const Fleet_Device& b) {
            return b.name == d.name && b.address == d.address;
        });
        if (old != before.cend() && !d.answers)
            d.answers = old->answers;
    }
}

void Fleet_Dialog::List_Devices()
{
    if (Running)
        return;
    Relist(Folder_Box->text());
    // The previous run's outcomes are dropped, so the details pane shows none for the new list.
    Lines.clear();
    // The problems go into one warning, a line each. The rows are filled all the same.
    if (!Listed.problems.isEmpty())
        Boxes.Warning(Listed.problems.join(u'\n'));
    Fill_Rows();
}

void Fleet_Dialog::Fill_Rows()
{
    // The check marks stay with the devices that are listed again, and so does the current row.
    const QStringList checked = Checked_Names();
    const QString current = Device_List->currentItem() ? Device_List->currentItem()->text(Col_Name) : QString();
    // Every item is made anew, so no text or icon of the previous list lingers.
    Device_List->clear();
    for (const Fleet_Device& d : Listed.devices) {
        auto* item = new QTreeWidgetItem(Device_List);
        // The default flags are kept and the check box is added; only the name column carries it.
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Col_Name, checked.contains(d.name) ? Qt::Checked : Qt::Unchecked);
        item->setText(Col_Name, d.name);
        item->setText(Col_Address, d.address.isEmpty() ? QStringLiteral("-") : d.address);
        item->setToolTip(Col_Address, State.Str(Address_Source_Text_Id(d.address_source)));
        item->setText(Col_Last, d.last ? Last_Update_Text(*d.last, State.Strings) : QStringLiteral("-"));
        item->setText(Col_Changed, Change_Cell(d, State));
        item->setText(Col_Answers, d.answers ? State.Str(Answers_Text_Id(*d.answers)) : QStringLiteral("-"));
        Set_Expiry_Cell(*item, d.conf_dir, State);
        // A device not yet asked gets no icon. One that answers gets the passed mark, one that
        // does not gets the failed mark.
        if (d.answers)
            item->setIcon(Col_Answers, Status_Mark_Icon(*d.answers ? Status_Mark::Passed : Status_Mark::Failed,
                                                        Device_List->palette()));
        if (d.last)
            item->setIcon(Col_Last, Status_Mark_Icon(History_Mark(*d.last), Device_List->palette()));
        // The current row is found again by name.
        if (d.name == current)
            Device_List->setCurrentItem(item);
    }
    Fit_Columns();
}

void Fleet_Dialog::Ask_Devices()
{
    if (Running)
        return;
    // Check_Answers runs in the calling thread. The busy cursor is set for its length and restored
    // before the rows are refilled from Listed.devices.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    Check_Answers(Listed.devices, 8, Services.answers);
    QApplication::restoreOverrideCursor();
    Fill_Rows();
}

QStringList Fleet_Dialog::Checked_Names() const
{
    QStringList names;
    for (int i = 0; i < Device_List->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = Device_List->topLevelItem(i);
        // Only the name column carries the check. The result follows list order and is empty when
        // nothing is checked.
        if (item->checkState(Col_Name) == Qt::Checked)
            names.append(item->text(Col_Name));
    }
    return names;
}

void Fleet_Dialog::Show_Line(const Fleet_Line& line)
{
    // A second line for the same name replaces the first in the hash.
    Lines.insert(line.name, line);
    // The loop does not stop at the first match: every row with this name is updated.
    for (int i = 0; i < Device_List->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = Device_List->topLevelItem(i);
        if (item->text(Col_Name) != line.name)
            continue;
        // The reason of a failure is in the cell, shortened; whole in its tooltip and the details pane.
        QString outcome =
            State.Str(Fleet_Status_Text_Id(line.status)) + (line.canary ? QStringLiteral(" *") : QString());
        // A reason longer than 60 characters keeps its first 59 plus an ellipsis. A 75-character
        // reason becomes 60 characters, and the tooltip holds the outcome whole.
        if (const QString reason = Reason_Of(line); !reason.isEmpty())
            outcome +=
                QStringLiteral(": ") +
                (reason.size() > Outcome_Cell_Reason ? reason.left(Outcome_Cell_Reason - 1) + QChar(0x2026) : reason);
        item->setText(Col_Outcome, outcome);
        const std::optional<Status_Mark> mark = Status_Mark_Of(line.status);
        item->setIcon(Col_Outcome, mark ? Status_Mark_Icon(*mark, Device_List->palette()) : QIcon());
        item->setToolTip(Col_Outcome, Escape_Control_Characters(line.outcome));
        item->setText(Col_Post_Flight, Escape_Control_Characters(line.post_flight));
        item->setToolTip(Col_Post_Flight, Escape_Control_Characters(line.post_flight));
        // A negative duration leaves the cell blank. 1234 ms shows as "1.2 s".
        item->setText(Col_Duration, line.duration_ms < 0 ? QString()
                                                         : QString::number(double(line.duration_ms) / 1000.0, 'f', 1) +
                                                               QStringLiteral(" s"));
    }
    // The pane is refreshed for the current row, whichever device this line was.
    Show_Details();
}

void Fleet_Dialog::Show_Details()
{
    // With no current row the pane is emptied.
    const QTreeWidgetItem* item = Device_List->currentItem();
    if (!item) {
        Details->clear();
        return;
    }
    const QString name = item->text(Col_Name);
    QStringList parts{name};
    const auto device = std::find_if(Listed.devices.cbegin(), Listed.devices.cend(),
                                     [&](const Fleet_Device& d) { return d.name == name; });
    // A row no longer in Listed gets no change line.
    if (device != Listed.devices.cend())
        parts.append(State.Str(text::Fleet_Column_Changed_Since) + QStringLiteral(": ") + Change_Cell(*device, State));
    if (const auto line = Lines.constFind(name); line != Lines.constEnd()) {
        parts.append(State.Str(text::Fleet_Column_Outcome) + QStringLiteral(": ") +
                     State.Str(Fleet_Status_Text_Id(line->status)));
        if (!line->outcome.isEmpty())
            parts.append(Escape_Control_Characters(line->outcome));
        if (!line->post_flight.isEmpty())
            parts.append(State.Str(text::Postflight_Line).arg(Escape_Control_Characters(line->post_flight)));
    }
    Details->setPlainText(parts.join(u'\n'));
}

void Fleet_Dialog::Run_Updates()
{
    if (Running)
        return;
    const QString folder = Folder_Box->text();
    // With nothing listed yet, the folder is listed first, warnings included. The run still uses
    // the folder taken just before.
    if (Listed.devices.isEmpty())
        List_Devices();
    Fleet_Options options{Only_Changed_Box->isChecked(), Canary_Count->value(), Max_Failures->value()};
    options.retry_interrupted = Retry_Interrupted_Box->isChecked();
    const Update_Option option = Update_Option_From_Index(Option_Choice->currentIndex());
    const QStringList chosen = Checked_Names();
    QString error;
    const QList<Fleet_Line> planned =
        Plan_Fleet_Run(Listed, options, chosen, Read_Fleet_Progress_Images(folder, error));
    if (!error.isEmpty()) {
        Boxes.Error(error);
        return;
    }
    const auto to_do = std::count_if(planned.cbegin(), planned.cend(),
                                     [](const Fleet_Line& l) { return l.status == Fleet_Status::To_Do; });
    // When the plan leaves nothing To_Do, the user is told so and no confirmation is asked.
    if (to_do == 0) {
        Boxes.Information(State.Str(text::Fleet_Nothing_To_Update));
        return;
    }
    if (!Boxes.Confirm(State.Str(text::Fleet_Confirm_Update).arg(to_do)))
        return;

    // Cleared so that a stop asked in an earlier run does not end this one.
    Stop_Asked = false;
    Set_Running(true);
    // The bar counts only To_Do devices and advances once for each finished one.
    Progress_Bar->setRange(0, int(to_do));
    Progress_Bar->setValue(0);

    Update_Session::Callbacks session_calls;
    // The session's waits run the event loop, so the window repaints and Stop can be pressed. For
    // the same reason the other slots test Running, and close is refused, since their events can
    // arrive mid-run.
    session_calls.idle = [] { QCoreApplication::processEvents(); };
    session_calls.waiting = [](qint64) { QCoreApplication::processEvents(); };
    Update_Session session(State.Strings, *Services.echo, *Services.clock, *Services.launcher, session_calls);
    int done = 0;
    Fleet_Run_Calls calls;
    // Captures the session, option and options by reference. That holds because Run_Fleet returns
    // before this function does.
    calls.update = [&](const Fleet_Device& device) { return Update_Device(session, device, option, options); };
    // A finished device advances the bar. Otherwise the line names the device at index and its
    // place in the run: after 2 of 5 are done it says 3 of 5.
    calls.progress = [&](const QList<Fleet_Line>& lines, qsizetype index, bool finished) {
        for (const Fleet_Line& l : lines)
            Show_Line(l);
        Fit_Columns();
        if (finished)
            Progress_Bar->setValue(++done);
        else
            Progress_Line->setText(State.Str(text::Fleet_Updating).arg(lines[index].name).arg(done + 1).arg(to_do));
        QCoreApplication::processEvents();
    };
    // Run_Fleet reads Stop_Run's request through this.
    calls.stop_requested = [this] { return Stop_Asked; };
    Run_Result = Run_Fleet(folder, Listed, options, chosen, calls);
    for (const Fleet_Line& l : Run_Result.lines)
        Show_Line(l);
    Progress_Line->setText(Run_Summary(folder));
    // The progress error is shown only after the summary line is written.
    if (!Run_Result.progress_error.isEmpty())
        Boxes.Error(Run_Result.progress_error);
    // Cleared before listing again, because Relist and Fill_Rows are not guarded by Running.
    Set_Running(false);
    // The list shows the new last updates; the outcome columns keep the run's.
    const Fleet_Run_Result kept = Run_Result;
    // Fill_Rows rebuilds every row and drops the outcome cells, so the run's lines are shown again
    // afterwards.
    Relist(folder);
    Fill_Rows();
    for (const Fleet_Line& l : kept.lines)
        Show_Line(l);
    Fit_Columns();
}

// While a run goes on, only Stop and the choices that do not change the run are open.
void Fleet_Dialog::Set_Running(bool running)
{
    // The path boxes, Only_Changed_Box, the limits and Watch_Broker_Box stay enabled.
    // Watch_Broker_Box is read as each device is sent, so a change applies to the devices after
    // it.
    Running = running;
    for (QWidget* w : std::initializer_list<QWidget*>{Run_Button, List_Button, Check_Answers_Button, History_Button,
                                                      Browse_Folder_Button, Browse_Sheet_Button, Option_Choice,
                                                      Retry_Interrupted_Box, Close_Button})
        w->setEnabled(!running);
    Stop_Button->setEnabled(running);
}

// One device of the run: sent through the session as an ordinary update, its outcome on one line.
Device_Update Fleet_Dialog::Update_Device(Update_Session& session, const Fleet_Device& device, Update_Option option,
                                          const Fleet_Options& options)
{
    Update_Request request;
    // The device's address and configuration folder. The remaining fields come from the program
    // state, as for a single update.
    request.host = device.address;
    request.option = option;
    request.read_back = State.Update_Read_Back;
    request.master_dir = State.Master_Dir;
    request.conf_dir = device.conf_dir;
    request.job_dir = State.Job_Dir;
    request.updater_dir = State.Updater_Dir;
    request.post_flight.watch = Watch_Broker_Box->isChecked() ? Services.watch : nullptr;
    // Retrying interrupted devices means not leaving them interrupted.
    request.leave_interrupted = !options.retry_interrupted;
    // Measured with the service clock, so a clock handed in decides the durations.
    const qint64 started = Services.clock->Now_Ms();
    const Update_Result r = session.Run(request);
    Device_Update out;
    out.passed = r.Passed();
    // Counted as sent only when the session did not stop and the updater was started.
    out.sent = r.stop == Update_Result::Stop::None && r.run.wait != Program_Wait::Not_Started;
    // Another update holds the job file: nothing was sent, the run stops naming the holder.
    out.busy = r.stop == Update_Result::Stop::Busy;
    out.left_interrupted = r.stop == Update_Result::Stop::Left_Interrupted;
    out.duration_ms = Services.clock->Now_Ms() - started;
    out.post_flight = r.post_flight.ran ? r.post_flight.text : QString();
    // A stopped session gives its message, not its outcome. A busy stop with a known holder names
    // the holder instead.
    out.outcome = r.stop == Update_Result::Stop::None ? r.outcome : r.message;
    if (out.busy && r.holder)
        out.outcome = Job_Holder_Text(*r.holder, State.Strings);
    // One line for the cell and the report: "a\nb" becomes "a; b".
    out.outcome.replace(u'\n', QStringLiteral("; "));
    return out;
}

// The line below the list once the run ended: why it stopped, the failures and the report, and
// when nothing was sent, why.
QString Fleet_Dialog::Run_Summary(const QString& folder) const
{
    QString stop = State.Str(Fleet_Stop_Text_Id(Run_Result.stop));
    // Only the Busy text takes an argument, the job's holder.
    if (Run_Result.stop == Fleet_Run_Result::Stop::Busy)
        stop = stop.arg(Escape_Control_Characters(Run_Result.busy_holder));
    // The arguments fill in order: why the run stopped, the number of failures, and the report's
    // path in the folder.
    QString done_text = State.Str(text::Fleet_Done)
                            .arg(stop)
                            .arg(Run_Result.failures)
                            .arg(QDir::toNativeSeparators(QDir(folder).filePath(Fleet_Report_File_Name)));
    // When nothing was sent, the devices without an address, the failed ones and the interrupted
    // ones are counted from the run's lines.
    if (Run_Result.Nothing_Sent()) {
        const auto count = [&](Fleet_Status status) {
            return std::count_if(Run_Result.lines.cbegin(), Run_Result.lines.cend(),
                                 [&](const Fleet_Line& l) { return l.status == status; });
        };
        done_text += u'\n' + State.Str(text::Fleet_Nothing_Sent)
                                 .arg(count(Fleet_Status::Skipped_Address))
                                 .arg(count(Fleet_Status::Failed))
                                 .arg(count(Fleet_Status::Interrupted));
    }
    return done_text;
}

void Fleet_Dialog::Stop_Run()
{
    // The device being updated is finished first: an updater is never abandoned.
    Stop_Asked = true;
    // Disabled so the request is not made twice. Set_Running(false) at the run's end leaves it
    // disabled.
    Stop_Button->setEnabled(false);
}

void Fleet_Dialog::Show_History()
{
    if (Running)
        return;
    // History follows the current row, not the checked ones.
    const QTreeWidgetItem* item = Device_List->currentItem();
    if (!item)
        return;
    const auto device = std::find_if(Listed.devices.cbegin(), Listed.devices.cend(),
                                     [&](const Fleet_Device& d) { return d.name == item->text(Col_Name); });
    if (device == Listed.devices.cend())
        return;
    // The History window shows the open configuration's history: the chosen device's is shown
    // in its place while the window is open, and the open configuration comes back afterwards.
    const QString conf_dir = State.Conf_Dir;
    const QString conf_name = State.Conf_Name;
    // Swapped in Program_State itself, so anything reading the state while the History window is
    // open sees the chosen device.
    State.Conf_Dir = device->conf_dir;
    State.Conf_Name = device->name;
    {
        // In its own block, so the History window is destroyed before the open configuration is
        // restored.
        History_Dialog history(State, Boxes, this);
        history.exec();
    }
    State.Conf_Dir = conf_dir;
    State.Conf_Name = conf_name;
}

void Fleet_Dialog::reject()
{
    // QDialog sends the Escape key here too, so Escape cannot close the window during a run.
    if (Running)
        return;
    QDialog::reject();
}

void Fleet_Dialog::closeEvent(QCloseEvent* event)
{
    // The window's frame closes it as Close does: never while a run goes on.
    if (Running) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

Fleet_Dialog* Fleet_Dialog::Open(Program_State& state, Message_Boxes& boxes, QWidget* parent)
{
    // One Fleet window at a time: opened again, the open one comes to the front.
    static QPointer<Fleet_Dialog> open;
    // The QPointer turns null once the closed window has deleted itself. A different parent gets a
    // new window, and the earlier one is left as it is.
    if (!open || open->parentWidget() != parent) {
        open = new Fleet_Dialog(state, boxes, parent);
        open->setAttribute(Qt::WA_DeleteOnClose);
    }
    // For a window already open this only brings it to the front; Listed_Once keeps it from
    // listing again.
    open->show();
    open->raise();
    open->activateWindow();
    return open;
}

void Fleet_Dialog::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // The program's language was changed while the window is open.
    if (event->type() == QEvent::LanguageChange)
        Set_Lang();
}

} // namespace kt
