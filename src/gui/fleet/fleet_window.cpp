// SPDX-License-Identifier: MIT
#include "gui/fleet/fleet_window.h"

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
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "gui/common/title_panel.h"
#include "gui/fleet/fleet_texts.h"
#include "gui/common/window_memory.h"
#include "common/message_boxes.h"
#include "fleet/fleet_message_watch.h"
#include "gui/update/history_window.h"
#include "common/escaped_text.h"
#include "state/program_state.h"
#include "update/job_lock.h"
#include "update/preflight.h"
#include "update/update_outcome.h"
#include "text/text_ids.h"

namespace kt {

namespace {

// Column indices of TV_Devices, in the same order as the header texts built in Set_Lang; the count
// of eight matches setColumnCount in the constructor.
enum Column { Col_Name, Col_Address, Col_Last, Col_Changed, Col_Answers, Col_Outcome, Col_Post_Flight, Col_Duration };

// Looks up the text for d.change and fills its %1 only where that text takes one: Changed gets
// d.changes and Unknown gets d.change_note. For example, Changed with d.changes of 3 yields the
// "changed" text with 3 in place of %1. Not_Passed discards the looked-up text and picks the
// interrupted or the not-passed text by d.interrupted.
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
    // Only Failed and Stopped lines, and To_Do lines that already carry an outcome, get a reason.
    // Every other status returns empty, so its cell shows the status alone.
    if (line.status != Fleet_Status::Failed && line.status != Fleet_Status::Stopped &&
        !(line.status == Fleet_Status::To_Do && !line.outcome.isEmpty()))
        return {};
    // The outcome is preferred and the post-flight text is the fallback; escaping control
    // characters keeps a newline or tab from breaking the one-line cell.
    return Escape_Control_Characters(line.outcome.isEmpty() ? line.post_flight : line.outcome);
}

} // namespace

// Each of echo, clock, launcher and watch left null is replaced by an instance this window creates
// and keeps in its Own_ pointer, so the raw pointer in Services stays valid as long as the window
// lives.
TFFleet::TFFleet(Program_State& state, Message_Boxes& boxes, QWidget* parent, Fleet_Services services)
    : QDialog(parent), State(state), Boxes(boxes), Services(std::move(services))
{
    setObjectName(QStringLiteral("TFFleet"));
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

    // Sets the object name and hands the widget back with its own type, so each widget is created,
    // named and stored in one expression.
    const auto named = [this](auto* widget, const char* name) {
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    };
    L_Folder = named(new QLabel(this), "L_Folder");
    E_Folder = named(new QLineEdit(State.Projects_Dir, this), "E_Folder");
    L_Sheet = named(new QLabel(this), "L_Sheet");
    E_Sheet = named(new QLineEdit(this), "E_Sheet");
    Btn_Browse_Folder = named(new QPushButton(this), "Btn_Browse_Folder");
    Btn_Browse_Sheet = named(new QPushButton(this), "Btn_Browse_Sheet");
    // Without auto-default, a focused browse button does not become the dialog's default button,
    // so Enter in a line edit does not open a file dialog.
    for (QPushButton* browse : {Btn_Browse_Folder, Btn_Browse_Sheet})
        browse->setAutoDefault(false);
    L_Folder->setBuddy(E_Folder);
    L_Sheet->setBuddy(E_Sheet);
    Btn_List = named(new QPushButton(this), "Btn_List");
    Btn_Check_Answers = named(new QPushButton(this), "Btn_Check_Answers");
    TV_Devices = named(new QTreeWidget(this), "TV_Devices");
    TV_Devices->setRootIsDecorated(false);
    TV_Devices->setColumnCount(8);
    TV_Devices->setSelectionMode(QAbstractItemView::SingleSelection);
    // A header wider than its column is cut with an ellipsis; its tooltip says it whole.
    TV_Devices->header()->setTextElideMode(Qt::ElideRight);
    TV_Devices->header()->setMinimumSectionSize(40);
    CB_Only_Changed = named(new QCheckBox(this), "CB_Only_Changed");
    CB_Watch_Broker = named(new QCheckBox(this), "CB_Watch_Broker");
    CB_Retry_Interrupted = named(new QCheckBox(this), "CB_Retry_Interrupted");
    L_Option = named(new QLabel(this), "L_Option");
    CB_Option = named(new QComboBox(this), "CB_Option");
    L_Option->setBuddy(CB_Option);
    M_Details = named(new QPlainTextEdit(this), "M_Details");
    M_Details->setReadOnly(true);
    // The details pane is capped at five lines of its current font, leaving the rest of the height
    // to the device list.
    M_Details->setMaximumHeight(5 * M_Details->fontMetrics().lineSpacing());
    L_Canary = named(new QLabel(this), "L_Canary");
    SE_Canary = named(new QSpinBox(this), "SE_Canary");
    // Canaries may be zero; max failures starts at one, so at least one failure is always allowed
    // before the run stops.
    SE_Canary->setRange(0, 1000);
    SE_Canary->setValue(1);
    L_Max_Failures = named(new QLabel(this), "L_Max_Failures");
    SE_Max_Failures = named(new QSpinBox(this), "SE_Max_Failures");
    SE_Max_Failures->setRange(1, 1000);
    SE_Max_Failures->setValue(1);
    L_Canary->setBuddy(SE_Canary);
    L_Max_Failures->setBuddy(SE_Max_Failures);
    PB_Progress = named(new QProgressBar(this), "PB_Progress");
    L_Progress = named(new QLabel(this), "L_Progress");
    L_Progress->setTextFormat(Qt::PlainText);
    Btn_Run = named(new QPushButton(this), "Btn_Run");
    Btn_Stop = named(new QPushButton(this), "Btn_Stop");
    Btn_Stop->setEnabled(false);
    Btn_History = named(new QPushButton(this), "Btn_History");

    auto* sources = new QGridLayout;
    sources->addWidget(L_Folder, 0, 0);
    sources->addWidget(E_Folder, 0, 1);
    sources->addWidget(Btn_Browse_Folder, 0, 2);
    sources->addWidget(Btn_List, 0, 3);
    sources->addWidget(L_Sheet, 1, 0);
    sources->addWidget(E_Sheet, 1, 1);
    sources->addWidget(Btn_Browse_Sheet, 1, 2);
    sources->addWidget(Btn_Check_Answers, 1, 3);
    auto* options = new QHBoxLayout;
    options->addWidget(CB_Only_Changed);
    options->addWidget(CB_Watch_Broker);
    options->addWidget(CB_Retry_Interrupted);
    options->addStretch(1);
    options->addWidget(L_Option);
    options->addWidget(CB_Option);
    options->addWidget(L_Canary);
    options->addWidget(SE_Canary);
    options->addWidget(L_Max_Failures);
    options->addWidget(SE_Max_Failures);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Btn_History);
    buttons->addStretch(1);
    buttons->addWidget(Btn_Stop);
    buttons->addWidget(Btn_Run);
    P_Title = new Title_Panel(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(P_Title);
    layout->addLayout(sources);
    layout->addWidget(TV_Devices, 1);
    layout->addWidget(M_Details);
    layout->addLayout(options);
    layout->addWidget(PB_Progress);
    layout->addWidget(L_Progress);
    layout->addLayout(buttons);
    Allow_Maximize(this);
    resize(960, 560);
    new Window_Memory(State, this);

    // The default path chooser opens a folder dialog at the folder field's text; for the sheet it
    // starts at the sheet field, or at the folder when the sheet field is blank.
    Choose_Path = [this](bool folder) {
        if (folder) {
            return QFileDialog::getExistingDirectory(this, L_Folder->text(), E_Folder->text());
        }
        const QString sheet = E_Sheet->text().trimmed();
        return QFileDialog::getOpenFileName(this, L_Sheet->text(), sheet.isEmpty() ? E_Folder->text() : sheet,
                                            State.Str(text::Sheet_File_Filter));
    };
    connect(Btn_Browse_Folder, &QPushButton::clicked, this, [this] { Browse(true); });
    connect(Btn_Browse_Sheet, &QPushButton::clicked, this, [this] { Browse(false); });
    connect(Btn_List, &QPushButton::clicked, this, &TFFleet::Btn_ListClick);
    connect(Btn_Check_Answers, &QPushButton::clicked, this, &TFFleet::Btn_Check_AnswersClick);
    connect(Btn_Run, &QPushButton::clicked, this, &TFFleet::Btn_RunClick);
    connect(Btn_Stop, &QPushButton::clicked, this, &TFFleet::Btn_StopClick);
    connect(Btn_History, &QPushButton::clicked, this, &TFFleet::Btn_HistoryClick);
    connect(TV_Devices, &QTreeWidget::currentItemChanged, this, [this] { Show_Details(); });
    // Set_Lang fills the option combo, so it must run before an index is chosen; the index set
    // afterwards picks the configuration-only entry.
    Set_Lang();
    // A fleet sends the configuration only unless the firmware is asked for.
    CB_Option->setCurrentIndex(int(Update_Option::Configuration));
}

TFFleet::~TFFleet() = default;

void TFFleet::Set_Lang()
{
    setWindowTitle(State.Str(text::Fleet_Title));
    P_Title->Set_Title(State.Str(text::Fleet_Title));
    L_Folder->setText(State.Str(text::Fleet_Folder_Label));
    L_Sheet->setText(State.Str(text::Fleet_Sheet_Label));
    Btn_List->setText(State.Str(text::Fleet_List));
    Btn_Check_Answers->setText(State.Str(text::Fleet_Check_Answers));
    CB_Only_Changed->setText(State.Str(text::Fleet_Only_Changed));
    L_Canary->setText(State.Str(text::Fleet_Canaries));
    L_Max_Failures->setText(State.Str(text::Fleet_Max_Failures));
    Btn_Run->setText(State.Str(text::Fleet_Run));
    Btn_Stop->setText(State.Str(text::Fleet_Stop));
    Btn_History->setText(State.Str(text::Fleet_History));
    CB_Watch_Broker->setText(State.Str(text::Fleet_Watch_Broker));
    CB_Retry_Interrupted->setText(State.Str(text::Fleet_Retry_Interrupted));
    CB_Retry_Interrupted->setToolTip(State.Str(text::Fleet_Retry_Interrupted_Tip));
    L_Option->setText(State.Str(text::Fleet_Option_Label));
    {
        // Clearing the combo drops its selection, so the index is saved first and put back
        // afterwards. On the first call the combo is empty and the index is -1, which falls back
        // to Configuration. The three items come from consecutive string indices starting at
        // Update_Option_Both, so an item's position is the index later read by
        // Update_Option_From_Index.
        const int chosen = CB_Option->currentIndex();
        CB_Option->clear();
        for (int option = 0; option < 3; ++option)
            CB_Option->addItem(State.Str(text::Update_Option_Both + option));
        CB_Option->setCurrentIndex(chosen < 0 ? int(Update_Option::Configuration) : chosen);
    }
    M_Details->setAccessibleName(State.Str(text::Fleet_Details_Name));
    for (QPushButton* browse : {Btn_Browse_Folder, Btn_Browse_Sheet})
        browse->setText(State.Str(text::Browse_Button));
    TV_Devices->setAccessibleName(State.Str(text::Fleet_Devices_Name));
    PB_Progress->setAccessibleName(State.Str(text::Fleet_Progress_Name));
    QStringList headers;
    for (const int index :
         {text::Fleet_Column_Configuration, text::Fleet_Column_Address, text::Fleet_Column_Last_Update,
          text::Fleet_Column_Changed_Since, text::Fleet_Column_Answers_Now, text::Fleet_Column_Outcome,
          text::Fleet_Column_Post_Flight, text::Fleet_Column_Duration})
        headers.append(State.Str(index));
    TV_Devices->setHeaderLabels(headers);
    for (int column = 0; column < headers.size(); ++column)
        TV_Devices->headerItem()->setToolTip(column, headers[column]);
    // Translated headers change width, so the columns are fitted again after every language
    // change.
    Fit_Columns();
}

void TFFleet::Fit_Columns()
{
    // Each column as wide as its header and its texts, so that no header is cut in any language.
    for (int column = 0; column < TV_Devices->columnCount(); ++column)
        TV_Devices->resizeColumnToContents(column);
}

void TFFleet::Browse(bool folder)
{
    // A run pumps events through processEvents, so this handler can be reached while Btn_RunClick
    // is still on the stack; returning keeps the fields unchanged during a run.
    if (Running)
        return;
    const QString chosen = Choose_Path(folder);
    if (chosen.isEmpty())
        return;
    (folder ? E_Folder : E_Sheet)->setText(QDir::toNativeSeparators(chosen));
}

void TFFleet::Btn_ListClick()
{
    if (Running)
        return;
    // Re-reads the plan from the folder and the trimmed sheet path. The job directory's lock check
    // is passed along. Clearing Lines drops outcomes from an earlier run, so they do not show
    // against the new list. Any problems go into one warning, and the rows are still filled.
    Listed = List_Fleet(E_Folder->text(), E_Sheet->text().trimmed(), Job_Lock_Check(State.Job_Dir));
    Lines.clear();
    if (!Listed.problems.isEmpty())
        Boxes.Warning(Listed.problems.join(u'\n'));
    Fill_Rows();
}

void TFFleet::Fill_Rows()
{
    // Rebuilding the rows empties the outcome, post-flight and duration cells; callers that need
    // them call Show_Line afterwards. Each row starts unchecked, and "-" marks a missing address,
    // no last update, or an answer that has not been checked.
    TV_Devices->clear();
    for (const Fleet_Device& d : Listed.devices) {
        auto* item = new QTreeWidgetItem(TV_Devices);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Col_Name, Qt::Unchecked);
        item->setText(Col_Name, d.name);
        item->setText(Col_Address, d.address.isEmpty() ? QStringLiteral("-") : d.address);
        item->setToolTip(Col_Address, State.Str(Address_Source_Text_Id(d.address_source)));
        item->setText(Col_Last, d.last ? Last_Update_Text(*d.last, State.Strings) : QStringLiteral("-"));
        item->setText(Col_Changed, Change_Cell(d, State));
        item->setText(Col_Answers, d.answers ? State.Str(Answers_Text_Id(*d.answers)) : QStringLiteral("-"));
    }
    Fit_Columns();
}

void TFFleet::Btn_Check_AnswersClick()
{
    if (Running)
        return;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // The check blocks the event loop, so a busy cursor is shown around it. The rows are then
    // refilled from Listed.devices, which is passed to the check.
    Check_Answers(Listed.devices, 8, Services.answers);
    QApplication::restoreOverrideCursor();
    Fill_Rows();
}

// Collects the names of the checked rows in tree order. The list is empty when no row is checked.
QStringList TFFleet::Checked_Names() const
{
    QStringList names;
    for (int i = 0; i < TV_Devices->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = TV_Devices->topLevelItem(i);
        if (item->checkState(Col_Name) == Qt::Checked)
            names.append(item->text(Col_Name));
    }
    return names;
}

void TFFleet::Show_Line(const Fleet_Line& line)
{
    // Lines keeps the latest line for the name even when no row shows it, and every row with that
    // name is updated.
    Lines.insert(line.name, line);
    for (int i = 0; i < TV_Devices->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = TV_Devices->topLevelItem(i);
        if (item->text(Col_Name) != line.name)
            continue;
        // The reason of a failure is in the cell, shortened; whole in its tooltip and the details pane.
        QString outcome =
            State.Str(Fleet_Status_Text_Id(line.status)) + (line.canary ? QStringLiteral(" *") : QString());
        // A reason longer than 60 characters is cut to 59 and followed by an ellipsis character.
        // For example, a failed canary with a 75-character reason shows the status text, " *: ",
        // 59 characters and then the ellipsis.
        if (const QString reason = Reason_Of(line); !reason.isEmpty())
            outcome +=
                QStringLiteral(": ") +
                (reason.size() > Outcome_Cell_Reason ? reason.left(Outcome_Cell_Reason - 1) + QChar(0x2026) : reason);
        item->setText(Col_Outcome, outcome);
        item->setToolTip(Col_Outcome, Escape_Control_Characters(line.outcome));
        item->setText(Col_Post_Flight, Escape_Control_Characters(line.post_flight));
        item->setToolTip(Col_Post_Flight, Escape_Control_Characters(line.post_flight));
        // A negative duration leaves the cell blank; 12345 ms shows as "12.3 s".
        item->setText(Col_Duration, line.duration_ms < 0 ? QString()
                                                         : QString::number(double(line.duration_ms) / 1000.0, 'f', 1) +
                                                               QStringLiteral(" s"));
    }
    // The details pane is refreshed in case the current row is the one just updated.
    Show_Details();
}

void TFFleet::Show_Details()
{
    // With no current row the pane is cleared. Otherwise it shows the name, then the change line
    // if the device is still in Listed, then the outcome lines if Lines has the name.
    const QTreeWidgetItem* item = TV_Devices->currentItem();
    if (!item) {
        M_Details->clear();
        return;
    }
    const QString name = item->text(Col_Name);
    QStringList parts{name};
    const auto device = std::find_if(Listed.devices.cbegin(), Listed.devices.cend(),
                                     [&](const Fleet_Device& d) { return d.name == name; });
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
    M_Details->setPlainText(parts.join(u'\n'));
}

void TFFleet::Btn_RunClick()
{
    if (Running)
        return;
    // The folder is read once and used for planning, the run and the report path. The folder field
    // is not disabled during a run, so an edit made mid-run does not reach this run.
    const QString folder = E_Folder->text();
    // With nothing listed yet, the list is built first; that also clears Lines.
    if (Listed.devices.isEmpty())
        Btn_ListClick();
    Fleet_Options options{CB_Only_Changed->isChecked(), SE_Canary->value(), SE_Max_Failures->value()};
    options.retry_interrupted = CB_Retry_Interrupted->isChecked();
    const Update_Option option = Update_Option_From_Index(CB_Option->currentIndex());
    const QStringList chosen = Checked_Names();
    QString error;
    const QList<Fleet_Line> planned =
        Plan_Fleet_Run(Listed, options, chosen, Read_Fleet_Progress_Images(folder, error));
    if (!error.isEmpty()) {
        Boxes.Error(error);
        return;
    }
    // Only To_Do lines count. With none, the click ends after a message and the window stays idle;
    // otherwise the count is shown in the confirmation and is the progress bar's maximum.
    const auto to_do = std::count_if(planned.cbegin(), planned.cend(),
                                     [](const Fleet_Line& l) { return l.status == Fleet_Status::To_Do; });
    if (to_do == 0) {
        Boxes.Information(State.Str(text::Fleet_Nothing_To_Update));
        return;
    }
    if (!Boxes.Confirm(State.Str(text::Fleet_Confirm_Update).arg(to_do)))
        return;

    // Running makes reject() and the other handlers refuse while the run is on the stack.
    // Stop_Asked is reset so that a stop from an earlier run does not end this one at once.
    Running = true;
    Stop_Asked = false;
    for (QWidget* w :
         std::initializer_list<QWidget*>{Btn_Run, Btn_List, Btn_Check_Answers, Btn_History, Btn_Browse_Folder,
                                         Btn_Browse_Sheet, CB_Option, CB_Retry_Interrupted})
        w->setEnabled(false);
    Btn_Stop->setEnabled(true);
    PB_Progress->setRange(0, int(to_do));
    PB_Progress->setValue(0);

    Update_Session::Callbacks session_calls;
    // Both session callbacks pump events, so the window repaints and a Stop click is delivered
    // while a single device is being updated.
    session_calls.idle = [] { QCoreApplication::processEvents(); };
    session_calls.waiting = [](qint64) { QCoreApplication::processEvents(); };
    Update_Session session(State.Strings, *Services.echo, *Services.clock, *Services.launcher, session_calls);
    // Counts finished devices; the progress callback captures it by reference and advances it.
    int done = 0;
    Fleet_Run_Calls calls;
    // Builds one request per device from the window state and the option captured before the run.
    // It times the update with the injected clock and maps the session's result to a
    // Device_Update.
    calls.update = [&](const Fleet_Device& device) {
        Update_Request request;
        request.host = device.address;
        request.option = option;
        request.read_back = State.Update_Read_Back;
        request.master_dir = State.Master_Dir;
        request.conf_dir = device.conf_dir;
        request.job_dir = State.Job_Dir;
        request.updater_dir = State.Updater_Dir;
        request.post_flight.watch = CB_Watch_Broker->isChecked() ? Services.watch : nullptr;
        // Interrupted updates are left alone unless the retry box was checked when the run
        // started.
        request.leave_interrupted = !options.retry_interrupted;
        const qint64 started = Services.clock->Now_Ms();
        const Update_Result r = session.Run(request);
        Device_Update out;
        out.passed = r.Passed();
        // Sent is true only when the session did not stop early and the updater program was
        // started.
        out.sent = r.stop == Update_Result::Stop::None && r.run.wait != Program_Wait::Not_Started;
        // Another update holds the job file: nothing was sent, the run stops naming the holder.
        out.busy = r.stop == Update_Result::Stop::Busy;
        out.left_interrupted = r.stop == Update_Result::Stop::Left_Interrupted;
        out.duration_ms = Services.clock->Now_Ms() - started;
        out.post_flight = r.post_flight.ran ? r.post_flight.text : QString();
        // A normal end reports the session's outcome, and an early stop reports its message; when
        // busy, the holder's description replaces it. Newlines become "; ", so "a\nb" reads "a; b"
        // in the one-line cell.
        out.outcome = r.stop == Update_Result::Stop::None ? r.outcome : r.message;
        if (out.busy && r.holder)
            out.outcome = Job_Holder_Text(*r.holder, State.Strings);
        out.outcome.replace(u'\n', QStringLiteral("; "));
        return out;
    };
    // Called with all lines and the index of the current device. A finished call advances the bar;
    // otherwise the label names the device and shows done + 1 of to_do, for example 1 of 5 before
    // the first device ends.
    calls.progress = [&](const QList<Fleet_Line>& lines, qsizetype index, bool finished) {
        for (const Fleet_Line& l : lines)
            Show_Line(l);
        Fit_Columns();
        if (finished)
            PB_Progress->setValue(++done);
        else
            L_Progress->setText(State.Str(text::Fleet_Updating).arg(lines[index].name).arg(done + 1).arg(to_do));
        QCoreApplication::processEvents();
    };
    // Run_Fleet polls this; Btn_StopClick sets the flag while processEvents runs inside the
    // session or the progress callback.
    calls.stop_requested = [this] { return Stop_Asked; };
    // Run_Fleet gets the same plan, options and checked names that were used for the to-do count
    // above.
    Run_Result = Run_Fleet(folder, Listed, options, chosen, calls);
    for (const Fleet_Line& l : Run_Result.lines)
        Show_Line(l);
    QString stop = State.Str(Fleet_Stop_Text_Id(Run_Result.stop));
    // Only the Busy stop text carries a %1, filled with the escaped name of the job file's holder.
    if (Run_Result.stop == Fleet_Run_Result::Stop::Busy)
        stop = stop.arg(Escape_Control_Characters(Run_Result.busy_holder));
    QString done_text = State.Str(text::Fleet_Done)
                            .arg(stop)
                            .arg(Run_Result.failures)
                            .arg(QDir::toNativeSeparators(QDir(folder).filePath(Fleet_Report_File_Name)));
    // When no device was sent anything, counts of skipped-address, failed and interrupted lines
    // are added to the summary.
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
    L_Progress->setText(done_text);
    if (!Run_Result.progress_error.isEmpty())
        Boxes.Error(Run_Result.progress_error);
    // Running is cleared before the controls are enabled again, so the handlers stop refusing from
    // here on.
    Running = false;
    for (QWidget* w :
         std::initializer_list<QWidget*>{Btn_Run, Btn_List, Btn_Check_Answers, Btn_History, Btn_Browse_Folder,
                                         Btn_Browse_Sheet, CB_Option, CB_Retry_Interrupted})
        w->setEnabled(true);
    Btn_Stop->setEnabled(false);
    // The list shows the new last updates; the outcome columns keep the run's.
    const Fleet_Run_Result kept = Run_Result;
    // List_Fleet is called directly instead of through Btn_ListClick, so Lines keeps the run's
    // outcomes and no problems warning appears after the run.
    Listed = List_Fleet(folder, E_Sheet->text().trimmed(), Job_Lock_Check(State.Job_Dir));
    Fill_Rows();
    for (const Fleet_Line& l : kept.lines)
        Show_Line(l);
    Fit_Columns();
}

void TFFleet::Btn_StopClick()
{
    // The device being updated is finished first: an updater is never abandoned.
    Stop_Asked = true;
    // The button is disabled so that a second click changes nothing; it is enabled again only when
    // the next run starts.
    Btn_Stop->setEnabled(false);
}

void TFFleet::Btn_HistoryClick()
{
    if (Running)
        return;
    // Nothing happens without a current row, or when that row's name is no longer in Listed.
    const QTreeWidgetItem* item = TV_Devices->currentItem();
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
    State.Conf_Dir = device->conf_dir;
    State.Conf_Name = device->name;
    {
        // The inner scope destroys the History window before the open configuration's directory
        // and name are put back.
        TFHistory history(State, Boxes, this);
        history.exec();
    }
    State.Conf_Dir = conf_dir;
    State.Conf_Name = conf_name;
}

void TFFleet::reject()
{
    // Escape and the close button are ignored during a run, because Btn_RunClick is still on the
    // stack pumping events for this dialog.
    if (Running)
        return;
    QDialog::reject();
}

} // namespace kt
