// SPDX-License-Identifier: MIT
// The windows that read a configuration, each against the same faults of the file system as the
// commands: a linked document, a linked folder, a pipe where a document belongs, a folder where a
// file belongs, a file over the size limit. Each shows the one refusal the commands print, word for
// word, and leaves every byte and time of the tree as it was.
#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "fault_tree.h"
#include "gui/params/parameter_editor.h"
#include "gui/topics/topic_editor.h"
#include "gui/topics/topic_template_dialog.h"
#include "gui/update/update_dialog.h"
#include "gui/update/history_dialog.h"
#include "message_recorder.h"
#include "modal_closer.h"
#include "state/program_state.h"
#include "storage/bounded_file.h"
#include "temp_folder.h"
#include "update/preflight.h"
#include "update/update_history.h"
#include "update/update_job.h"
#include "update_fakes.h"

namespace kt {
namespace {

using test::Document_Faults;
using test::Fault;
using test::Fault_Name;
using test::Fault_Tree;
using test::Reason_Of;
using test::Snapshot;

const std::vector<Fault> All_Faults{Fault::Linked_Document, Fault::Linked_Folder, Fault::Pipe, Fault::Folder,
                                    Fault::Over_Limit};

// A fault tree whose configuration is the program's active one, with one update in its history.
struct Window_Tree final {
    Window_Tree()
    {
        State.Set_Exe_Dir(Exe.Path());
        State.Conf_Name = QStringLiteral("conf");
        State.Conf_Dir = Tree.Conf();
        State.Set_Files();
        State.Device_IP = QStringLiteral("127.0.0.1");
        const Update_Job job{QStringLiteral("127.0.0.1"), Update_Option::Configuration, true, State.Master_Dir,
                             State.Conf_Dir};
        const Archive_Result archived =
            Archive_Update(State.Conf_Dir, job, {}, QDateTime::currentDateTimeUtc().addSecs(-60));
        EXPECT_TRUE(archived.error.isEmpty()) << archived.error.toStdString();
        Entry = archived.entry;
    }

    // Where below the tree the entry's files lie.
    QString Entry_Relative(const QString& name) const
    {
        return QDir(Tree.Root()).relativeFilePath(QDir(Entry.folder).filePath(name));
    }

    test::Temp_Folder Exe;
    Fault_Tree Tree;
    Program_State State;
    History_Entry Entry;
    test::Message_Recorder Boxes;
};

// Opens a dialog modally, as the program does; it closes itself on a refusal (the guard only
// keeps a broken test from hanging).
void Open_Modally(QDialog& dialog)
{
    QTimer::singleShot(5000, &dialog, &QDialog::reject);
    dialog.exec();
}

// One window: the file or folder its fault goes into, the faults it is tried against, and what it
// shows of the refusal after being opened on the broken tree.
struct Window_Case final {
    const char* name;
    std::function<QString(const Window_Tree&)> target; // below the tree
    std::vector<Fault> faults;
    std::function<QStringList(Window_Tree&)> open; // the texts shown, each after how: "error: ", "line: "
    const char* shown_as;                          // how the refusal must be shown
    // A linked folder below the configuration is named by the file read through it, for the link
    // on its way; a linked configuration folder is named itself.
    const char* read_below = nullptr;
};

QStringList Shown_Errors(const test::Message_Recorder& boxes)
{
    QStringList errors;
    for (const test::Message_Recorder::Shown& m : boxes.Messages)
        errors.append(m.kind + QStringLiteral(": ") + m.text);
    return errors;
}

std::vector<Window_Case> Window_Cases()
{
    const auto fixed = [](const char* relative) {
        return [relative](const Window_Tree&) { return QString::fromLatin1(relative); };
    };
    const auto entry = [](const char* name) {
        return [name](const Window_Tree& t) { return t.Entry_Relative(QString::fromLatin1(name)); };
    };
    const auto parameter_editor = [](Window_Tree& t) {
        Parameter_Editor dialog(t.State, t.Boxes);
        Open_Modally(dialog);
        return Shown_Errors(t.Boxes);
    };
    const auto topic_editor = [](Window_Tree& t) {
        Topic_Template_Dialog templates(t.State);
        Topic_Editor dialog(t.State, t.Boxes, templates);
        Open_Modally(dialog);
        return Shown_Errors(t.Boxes);
    };
    // The differences of the newest entry against the images of today, one line each.
    const auto history = [](Window_Tree& t) {
        History_Dialog window(t.State, t.Boxes, nullptr);
        window.show();
        QStringList lines;
        for (const QString& line : window.Differences_Text().split(u'\n'))
            lines.append(QStringLiteral("line: ") + line.trimmed());
        return lines + Shown_Errors(t.Boxes);
    };
    const auto update_dialog = [](Window_Tree& t) {
        test::Fake_Clock clock;
        test::Script_Echo echo(clock, QStringLiteral("R"));
        test::Fake_Launcher launcher;
        Update_Dialog dialog(t.State, t.Boxes, nullptr, Update_Services{&echo, &clock, &launcher});
        dialog.show();
        // Each line of the pre-flight that the dialog shows beside its mark.
        QStringList shown;
        const QList<QLabel*> labels = dialog.findChildren<QLabel*>(QStringLiteral("L_Preflight_Line"));
        for (const Preflight_Line& line : dialog.Last_Preflight().lines) {
            if (std::any_of(labels.begin(), labels.end(), [&](const QLabel* l) { return l->text() == line.text; }))
                shown.append(QStringLiteral("line: ") + line.text);
        }
        EXPECT_TRUE(dialog.Last_Preflight().Blocks());
        EXPECT_TRUE(launcher.Started.isEmpty());
        return shown + Shown_Errors(t.Boxes);
    };
    // Send again: the entry chosen in the History window is refused by the update dialog.
    const auto send_again = [](Window_Tree& t) {
        test::Fake_Clock clock;
        test::Script_Echo echo(clock, QStringLiteral("R"));
        test::Fake_Launcher launcher;
        Update_Dialog dialog(t.State, t.Boxes, nullptr, Update_Services{&echo, &clock, &launcher});
        dialog.show();
        test::When_Modal_Opens(
            [](QWidget* modal) { modal->findChild<QPushButton*>(QStringLiteral("Btn_Send_Again"))->click(); });
        dialog.findChild<QPushButton*>(QStringLiteral("Btn_History"))->click();
        EXPECT_TRUE(launcher.Started.isEmpty());
        return Shown_Errors(t.Boxes);
    };
    const std::vector<Fault> folder{Fault::Linked_Folder};
    return {
        {"parameter editor", fixed("conf/ParGen.xml"), Document_Faults, parameter_editor, "error"},
        {"parameter editor", fixed("conf"), folder, parameter_editor, "error"},
        {"topic editor", fixed("conf/MQTT_Set_Topic.xml"), Document_Faults, topic_editor, "error"},
        {"topic editor", fixed("conf"), folder, topic_editor, "error"},
        {"History window", entry("bin/bank1.bin"), Document_Faults, history, "line"},
        {"History window", entry("bin"), folder, history, "line", "bank1.bin"},
        {"pre-flight", fixed("conf/bin/bank1.bin"), Document_Faults, update_dialog, "line"},
        {"pre-flight", fixed("conf/bin"), folder, update_dialog, "line", "bank1.bin"},
        {"Send again", entry("bin/bank1.bin"), Document_Faults, send_again, "error"},
        {"Send again", entry("bin"), folder, send_again, "error", "bank1.bin"},
    };
}

TEST(Storage_Refusal, EveryWindowShowsTheCommandsRefusalAndTouchesNothing)
{
    for (const Window_Case& c : Window_Cases()) {
        for (const Fault fault : c.faults) {
            Window_Tree tree;
            const QString target = c.target(tree);
            SCOPED_TRACE(std::string(c.name) + " / " + target.toStdString() + " / " + Fault_Name(fault));
            const QString broken = tree.Tree.Break(target, fault);
            const QMap<QString, QString> before = Snapshot(tree.Tree.Root());
            const QStringList shown = c.open(tree);
            const QString named = c.read_below ? QDir(broken).filePath(QString::fromLatin1(c.read_below)) : broken;
            const QString expected =
                QString::fromLatin1(c.shown_as) + QStringLiteral(": ") + Read_Refusal(named, Reason_Of(fault));
            EXPECT_TRUE(shown.contains(expected))
                << "expected: " << expected.toStdString() << "\nshown: " << shown.join(u'|').toStdString();
            EXPECT_EQ(Snapshot(tree.Tree.Root()), before);
        }
    }
}

} // namespace
} // namespace kt
