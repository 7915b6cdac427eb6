// SPDX-License-Identifier: MIT
// The windows of the broker link offscreen: the parameter editor's connection test and
// certificate verdicts, and the live monitor opened from the topic editor, against a real
// mosquitto broker on 127.0.0.1.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTableWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

#include "accessible_names.h"
#include "broker/broker_texts.h"
#include "broker/connection_test.h"
#include "gui/broker/connection_test_panel.h"
#include "broker/live_monitor.h"
#include "gui/broker/live_monitor_dialog.h"
#include "common/product_info.h"
#include "gui/common/title_panel.h"
#include "message_recorder.h"
#include "params/par_gen_document.h"
#include "gui/params/parameter_editor.h"
#include "state/program_state.h"
#include "temp_folder.h"
#include "test_broker.h"
#include "text/text_ids.h"
#include "topics/topic_document.h"
#include "gui/topics/topic_editor.h"
#include "gui/topics/topic_template_dialog.h"

namespace kt {
namespace {

using namespace text;
using test::Loopback;

// Fixture for the window tests: one broker is shared by every test of the suite, while each test
// gets a fresh configuration folder and its own program state, so the files one test writes are
// never seen by another.
class Broker_Windows : public ::testing::Test {
  protected:
    // Runs once, before the first test. The broker is started inside the temporary folder and
    // allows anonymous clients, so every window here connects without credentials. If Start fails,
    // ASSERT_TRUE returns from this setup and leaves the broker object created but not started.
    static void SetUpTestSuite()
    {
        // The folder is made first because the broker is started inside its path.
        Folder = std::make_unique<QTemporaryDir>();
        Broker = std::make_unique<test::Test_Broker>();
        ASSERT_TRUE(Broker->Start(Folder->path(), QStringLiteral("allow_anonymous true")));
    }
    static void TearDownTestSuite()
    {
        // The broker is reset before the folder, so it is torn down while the folder it was
        // started in still exists.
        Broker.reset();
        Folder.reset();
    }
    // Points the configuration folder, the parameter file and the topic file into this test's own
    // folder. This lets a test check that no ParGen.xml was written, and lets it save files the
    // windows then read.
    Broker_Windows()
    {
        State.Conf_Dir = Dir.Path();
        State.ParGen_File = Dir.File(QStringLiteral("ParGen.xml"));
        State.MQTT_Set_Topic_File = Dir.File(Topic_Document_Name);
    }
    // Finds a child by object name anywhere below parent. A missing child is recorded as a
    // non-fatal failure that carries the name, and nullptr is returned. Callers that cannot go on
    // without the child check the result with ASSERT_TRUE.
    template <class T> static T* Find(QWidget& parent, const char* name)
    {
        T* widget = parent.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    test::Temp_Folder Dir;
    // Handed to every window; its Str gives the texts the checks compare against, so they do not
    // depend on the wording of the string table.
    Program_State State;
    test::Message_Recorder Boxes;
    // Suite-wide, shared by every test; it is made in SetUpTestSuite and freed in
    // TearDownTestSuite.
    static inline std::unique_ptr<QTemporaryDir> Folder;
    static inline std::unique_ptr<test::Test_Broker> Broker;
};

TEST_F(Broker_Windows, ParameterEditorTestsTheValuesAsTypedAndEndsTheTestOnClosing)
{
    // The editor opens on an empty folder, so no parameter file exists yet.
    Parameter_Editor dialog(State, Boxes);
    dialog.show();
    // Lets the shown window lay itself out and handle pending events before its children are
    // looked up and clicked.
    QCoreApplication::processEvents();
    auto* panel = Find<Connection_Test_Panel>(dialog, "P_Test_Connection");
    auto* button = Find<QPushButton>(dialog, "Btn_Test_Connection");
    auto* result = Find<QLabel>(dialog, "L_Test_Result");
    ASSERT_TRUE(panel && button && result);
    EXPECT_EQ(button->text(), State.Str(Test_Button));

    // Typed, never saved.
    Find<QLineEdit>(dialog, "E_MQTT_Server")->setText(Loopback);
    // Points at the shared broker. The server, port and client ID are only typed into the boxes,
    // never saved.
    Find<QLineEdit>(dialog, "E_MQTT_Server_Port")->setText(QString::number(Broker->Port));
    Find<QLineEdit>(dialog, "E_MQTT_Client_ID")->setText(QStringLiteral("kt-editor"));
    // The click starts the test, and Wait_For waits for it to stop running. The assertion fails if
    // the test is still running when Wait_For gives up.
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(test::Wait_For([&] { return !panel->Test().Is_Running(); }));
    EXPECT_EQ(result->text(), State.Str(Test_Connected));
    // Five step lines are expected. Step 0 is the parameter check, and step 3 must be the CONNECT
    // with the client ID typed above, which shows that the typed values were used.
    const QStringList steps = panel->Step_Texts();
    ASSERT_EQ(steps.size(), 5);
    EXPECT_TRUE(steps[0].startsWith(QStringLiteral("✔ ") + State.Str(Step_Parameters))) << steps[0].toStdString();
    EXPECT_TRUE(steps[3].startsWith(QStringLiteral("✔ MQTT CONNECT as \"kt-editor\""))) << steps[3].toStdString();
    // The test ran on the typed values alone: the parameter file path still has no file.
    EXPECT_FALSE(QFile::exists(State.ParGen_File));

    // A test that waits on a silent listener ends when the editor closes.
    QTcpServer silent;
    // Port 0 lets the system pick a free port. Nothing on this server ever answers MQTT, so the
    // CONNECT step waits.
    ASSERT_TRUE(silent.listen(QHostAddress(Loopback), 0));
    Find<QLineEdit>(dialog, "E_MQTT_Server_Port")->setText(QString::number(silent.serverPort()));
    QTest::mouseClick(button, Qt::LeftButton);
    // Waiting until step 3 is Running makes sure the test is stuck in the middle and has not
    // finished before the editor is closed. Checking size() > 3 first keeps the index in range.
    ASSERT_TRUE(test::Wait_For(
        [&] { return panel->Test().Steps().size() > 3 && panel->Test().Steps()[3].State == Step_State::Running; }));
    EXPECT_TRUE(Find<QPushButton>(dialog, "Btn_Stop_Test")->isEnabled());
    // reject closes the editor as Cancel does. With no event processing in between, the test must
    // already be stopped, and the waiting step must carry the Stopped reason.
    dialog.reject();
    EXPECT_FALSE(panel->Test().Is_Running());
    EXPECT_EQ(panel->Test().Steps()[3].Reason, State.Str(Stopped));
}

// The step and summary lines wrap inside the column: after any test the editor keeps its width and
// every field its right edge inside the window (long lines used to push them out of view).
TEST_F(Broker_Windows, ParameterEditorStaysInsideItsWindowAfterATest)
{
    Parameter_Editor dialog(State, Boxes);
    dialog.show();
    QCoreApplication::processEvents();
    auto* panel = Find<Connection_Test_Panel>(dialog, "P_Test_Connection");
    auto* scroll = Find<QScrollArea>(dialog, "P_Panels");
    auto* column = Find<QWidget>(dialog, "P_Panel_Column");
    ASSERT_TRUE(panel && scroll && column);
    // The width before any test has run. Every case below must leave the editor exactly this wide.
    const int width = dialog.width();
    ASSERT_EQ(width, dialog.minimumWidth()); // opened at its narrowest
    // 700 × 1024 = 716,800 characters of 'A' used as a certificate. Its case expects the test to
    // end unconnected.
    const QString huge_certificate(700 * 1024, u'A');
    // One case per kind of outcome: connected, port refused, certificate refused and host missing.
    // Each leaves different step and summary lines to lay out.
    const struct {
        const char* name;
        QString host;
        quint16 port;
        QString certificate;
        bool connected;
    } cases[] = {
        {"connected", Loopback, Broker->Port, QString(), true},
        {"nothing listens", Loopback, test::Free_Port(), QString(), false},
        {"certificate the compile refuses", Loopback, Broker->Port, huge_certificate, false},
        {"no broker address", QString(), Broker->Port, QString(), false},
    };
    // All cases run in the same dialog, one after another, so every box is set again each time.
    // Otherwise the huge certificate from the third case would still be there in the fourth.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Find<QLineEdit>(dialog, "E_MQTT_Server")->setText(c.host);
        Find<QLineEdit>(dialog, "E_MQTT_Server_Port")->setText(QString::number(c.port));
        // A long client ID makes the CONNECT line long; that line is the one that must wrap inside
        // the column.
        Find<QLineEdit>(dialog, "E_MQTT_Client_ID")->setText(QStringLiteral("kt-editor-with-a-rather-long-client-id"));
        Find<QPlainTextEdit>(dialog, "E_TLS_Server_Cert")->setPlainText(c.certificate);
        QTest::mouseClick(Find<QPushButton>(dialog, "Btn_Test_Connection"), Qt::LeftButton);
        ASSERT_TRUE(test::Wait_For([&] { return !panel->Test().Is_Running(); }));
        EXPECT_EQ(panel->Test().Connected(), c.connected);
        // Lets the layout react to the new step texts before any width is measured.
        QCoreApplication::processEvents();
        EXPECT_EQ(dialog.width(), width);
        // The visible width of the scroll area. The column and the right edge of every field must
        // fit inside it, so nothing is pushed out of view sideways.
        const int inside = scroll->viewport()->width();
        EXPECT_LE(column->width(), inside);
        for (QWidget* field : column->findChildren<QWidget*>()) {
            // Only visible widgets that carry text are checked: line edits, text edits, combo
            // boxes and labels. Containers and hidden rows are skipped.
            if (!field->isVisibleTo(&dialog) ||
                !(qobject_cast<QLineEdit*>(field) || qobject_cast<QPlainTextEdit*>(field) ||
                  qobject_cast<QComboBox*>(field) || qobject_cast<QLabel*>(field)))
                continue;
            // Maps the field's top-right corner into column coordinates. For example, a field at x
            // 12 that is 300 wide has a right edge of 312, which must not exceed inside.
            const int right = field->mapTo(column, QPoint(field->width(), 0)).x();
            EXPECT_LE(right, inside) << field->objectName().toStdString();
        }
        // Every line of the test is whole: wrapped, never cut or elided.
        for (const QString& line : panel->Step_Texts())
            EXPECT_FALSE(line.isEmpty());
        // Only the "no broker address" case has an empty host.
        if (c.host.isEmpty()) {
            // An empty address is named as missing, never shown as a blank between two words.
            const QStringList lines = panel->Step_Texts();
            EXPECT_TRUE(lines.value(1).startsWith(
                QStringLiteral("✘ ") + State.Str(Step_Resolve).arg(State.Str(No_Host)) + QStringLiteral(" — ")))
                << lines.value(1).toStdString();
            EXPECT_TRUE(lines.value(1).endsWith(QStringLiteral(" — ") + State.Str(Host_Empty)));
            EXPECT_TRUE(lines.value(2).contains(State.Str(No_Host))) << lines.value(2).toStdString();
        }
    }
}

TEST_F(Broker_Windows, TlsBoxesShowTheirVerdict)
{
    // Makes sure the test certificates exist before the editor opens. The same call reads the CA
    // below.
    test::Certificates_Once();
    Parameter_Editor dialog(State, Boxes);
    dialog.show();
    QCoreApplication::processEvents();
    auto* server = Find<QPlainTextEdit>(dialog, "E_TLS_Server_Cert");
    auto* key = Find<QPlainTextEdit>(dialog, "E_TLS_Client_Cert_Key");
    auto* server_verdict = Find<QLabel>(dialog, "L_TLS_Server_Cert_Verdict");
    auto* key_verdict = Find<QLabel>(dialog, "L_TLS_Client_Cert_Key_Verdict");
    ASSERT_TRUE(server && key && server_verdict && key_verdict);
    // With nothing typed, the server box shows the empty-PEM verdict.
    EXPECT_EQ(server_verdict->text(), State.Str(Pem_Empty));
    server->setPlainText(QString::fromUtf8(test::Certificates_Once().Pem(QStringLiteral("ca.crt"))));
    // The label is polled rather than read at once, because the verdict is checked only when
    // Wait_For finds it. A CA gets a ✔ line that names its subject and says it is a CA.
    ASSERT_TRUE(test::Wait_For([&] {
        return server_verdict->text().startsWith(QStringLiteral("✔ a certificate for Test CA"));
    })) << server_verdict->text().toStdString();
    EXPECT_TRUE(server_verdict->text().contains(State.Str(Cert_Is_Ca)));
    // A certificate that was read enables its details button.
    EXPECT_TRUE(Find<QToolButton>(dialog, "Btn_TLS_Server_Cert_Details")->isEnabled());
    key->setPlainText(QStringLiteral("not a key"));
    // Text with no PEM block in it gets ✘ followed by the Pem_Nothing text.
    ASSERT_TRUE(test::Wait_For([&] { return key_verdict->text() == QStringLiteral("✘ ") + State.Str(Pem_Nothing); }))
        << key_verdict->text().toStdString();
    // The verdict rows show and hide with their boxes.
    EXPECT_FALSE(server_verdict->isVisibleTo(&dialog));
}

TEST_F(Broker_Windows, TopicEditorOpensTheLiveMonitorWhichShowsMessagesAndEndsWithTheEditor)
{
    // These values are saved to the parameter file before the topic editor opens. The status line
    // later shows this host and port.
    Par_Gen_Values values = Par_Gen_New_Configuration();
    values.MQTT_Server_URL = Loopback;
    values.MQTT_Server_Port = QString::number(Broker->Port);
    values.MQTT_Client_ID = QStringLiteral("kt-window");
    // An empty error string means the write succeeded; the same holds for Save_Topic_Document
    // below.
    ASSERT_EQ(Write_Par_Gen(State.ParGen_File, values), QString());
    // Row 1 of each table sets up a publish topic kt/window and a subscribe topic kt/window/cmd,
    // both at QoS 0. The received row and send row 1 of the monitor come from these.
    Topic_Table_Data publish(Topic_Table_Kind::Publish);
    Topic_Table_Data subscribe(Topic_Table_Kind::Subscribe);
    publish.Set_Cell(1, Publish_Col::Topic, QStringLiteral("kt/window"));
    publish.Set_Cell(1, Publish_Col::QoS, QStringLiteral("0"));
    subscribe.Set_Cell(1, Subscribe_Col::Topic, QStringLiteral("kt/window/cmd"));
    subscribe.Set_Cell(1, Subscribe_Col::QoS, QStringLiteral("0"));
    ASSERT_EQ(Save_Topic_Document(State.MQTT_Set_Topic_File, publish, subscribe), QString());

    Topic_Template_Dialog templates(State);
    Topic_Editor editor(State, Boxes, templates);
    editor.show();
    QCoreApplication::processEvents();
    // Window() returns the monitor window that its click opened.
    auto* open = Find<Live_Monitor_Button>(editor, "Btn_Live_Monitor");
    ASSERT_TRUE(open);
    EXPECT_EQ(open->text(), State.Str(Monitor_Button));
    // The window is visible right after the click, with no wait.
    QTest::mouseClick(open, Qt::LeftButton);
    Live_Monitor_Dialog* window = open->Window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    auto* status = Find<QLabel>(*window, "L_Monitor_Status");
    // Status is polled until Connected; the status line then names the broker's host and port.
    ASSERT_TRUE(test::Wait_For([&] { return window->Monitor().Status() == Monitor_Status::Connected; }));
    EXPECT_EQ(status->text(), State.Str(Status_Connected).arg(Loopback, QString::number(Broker->Port)));

    QProcess pub;
    // Publishes "7.25" on kt/window with the retain flag, and waits up to 10 s for mosquitto_pub
    // to end.
    pub.start(QStringLiteral("mosquitto_pub"),
              {QStringLiteral("-h"), Loopback, QStringLiteral("-p"), QString::number(Broker->Port),
               QStringLiteral("-t"), QStringLiteral("kt/window"), QStringLiteral("-m"), QStringLiteral("7.25"),
               QStringLiteral("-r")});
    ASSERT_TRUE(pub.waitForFinished(10000));
    auto* received = Find<QTableWidget>(*window, "ACG_Received");
    // Row 0 is kt/window. Column 3 counts the messages received for it: "1" after the first one.
    // Column 1 shows the payload in quotes.
    ASSERT_TRUE(test::Wait_For([&] { return received->item(0, 3)->text() == u"1"; }));
    EXPECT_EQ(received->item(0, 0)->text(), QStringLiteral("kt/window"));
    EXPECT_EQ(received->item(0, 1)->text(), QStringLiteral("\"7.25\""));
    // Published while the monitor listens: delivered live, so not marked retained.
    EXPECT_EQ(received->item(0, 4)->text(), State.Str(No));

    // A long payload is cut in its cell, with the count of what is hidden; the details show it whole.
    QProcess big;
    // -s sends standard input as the message: 200,000 'x' plus CR LF, which is 200,002 bytes.
    big.start(QStringLiteral("mosquitto_pub"),
              {QStringLiteral("-h"), Loopback, QStringLiteral("-p"), QString::number(Broker->Port),
               QStringLiteral("-t"), QStringLiteral("kt/window"), QStringLiteral("-s")});
    big.write(QByteArray(200000, 'x') + "\r\n");
    big.closeWriteChannel();
    ASSERT_TRUE(big.waitForFinished(10000));
    // The same row counts the second message.
    ASSERT_TRUE(test::Wait_For([&] { return received->item(0, 3)->text() == u"2"; }));
    // Cut by the monitor to what the cell shows (never elided by the table), the hidden bytes counted.
    const QString cell = received->item(0, 1)->text();
    const QRegularExpressionMatch cut =
        QRegularExpression(QStringLiteral("^\"(x+)\" … ([0-9,]+) more bytes$")).match(cell);
    ASSERT_TRUE(cut.hasMatch()) << cell.toStdString();
    // The shown x's plus the hidden count make up the whole payload. For example, if 40 x's are
    // shown the cell ends "… 199,962 more bytes", and 40 + 199,962 = 200,002. The commas are
    // removed before toInt.
    EXPECT_EQ(cut.captured(1).size() + cut.captured(2).remove(u',').toInt(), 200002);
    // The cut text fits column 1 in the table's font, so the table itself never needs to elide it.
    EXPECT_LE(received->fontMetrics().horizontalAdvance(cell), received->columnWidth(1));
    EXPECT_TRUE(received->item(0, 1)->toolTip().endsWith(State.Str(Payload_Hint)));
    Payload_Details_Dialog* details = window->Show_Payloads(0);
    ASSERT_NE(details, nullptr);
    auto* whole = Find<QPlainTextEdit>(*details, "M_Payloads");
    ASSERT_TRUE(whole);
    const QStringList shown = whole->toPlainText().split(u'\n');
    ASSERT_GE(shown.size(), 4);
    EXPECT_TRUE(shown[0].endsWith(QStringLiteral(" — 4 bytes"))) << shown[0].toStdString();
    EXPECT_EQ(shown[1], QStringLiteral("\"7.25\""));
    EXPECT_TRUE(shown[3].endsWith(QStringLiteral(" — 200,002 bytes"))) << shown[3].toStdString();
    EXPECT_EQ(shown[4], u'"' + QString(200000, u'x') + QStringLiteral("\\r\\n\""));
    auto* details_title = details->findChild<Title_Panel*>(QStringLiteral("P_Title"));
    ASSERT_NE(details_title, nullptr);
    EXPECT_EQ(details_title->Title()->text(), State.Str(Details_Of_Topic).arg(QStringLiteral("kt/window")));
    details->close();

    // Send row 1 is the subscribe topic kt/window/cmd. The value typed there is sent, and L_Sent
    // names the quoted payload and the topic.
    Find<QLineEdit>(*window, "E_Send_Value_1")->setText(QStringLiteral("9"));
    QTest::mouseClick(Find<QPushButton>(*window, "Btn_Send_1"), Qt::LeftButton);
    EXPECT_EQ(Find<QLabel>(*window, "L_Sent")->text(),
              State.Str(Sent_Payload).arg(QStringLiteral("\"9\""), QStringLiteral("kt/window/cmd")));

    // Every control without a label of its own is named: the tables by their headings, the value
    // boxes by their column and topic.
    EXPECT_EQ(test::Unnamed_Controls(*window), QStringList());
    // The value box's accessible name is the value column heading followed by its topic.
    EXPECT_EQ(Find<QLineEdit>(*window, "E_Send_Value_1")->accessibleName(),
              State.Str(Col_Value) + QStringLiteral(": kt/window/cmd"));

    // The window has the title every window has.
    auto* title = window->findChild<Title_Panel*>(QStringLiteral("P_Title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->Code()->text(), Software_Code);
    EXPECT_EQ(title->Title()->text(), State.Str(Monitor_Title));

    // Closing the editor must close the monitor it opened and stop it. The status keeps a final
    // line with the time connected and the two messages received.
    editor.reject();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->Monitor().Status(), Monitor_Status::Stopped);
    // The last line says what happened.
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("Disconnected after "))) << status->text().toStdString();
    EXPECT_TRUE(status->text().endsWith(QStringLiteral(" s; messages received: 2"))) << status->text().toStdString();
}

TEST_F(Broker_Windows, CertificateDetailsHaveTheTitleOfEveryWindow)
{
    Parameter_Editor dialog(State, Boxes);
    dialog.show();
    QCoreApplication::processEvents();
    // TLS and server authentication are switched on before the CA is pasted. The details button is
    // then polled until it is enabled.
    Find<QCheckBox>(dialog, "CB_TLS_Enable")->setChecked(true);
    Find<QCheckBox>(dialog, "CB_TLS_En_Server_Auth")->setChecked(true);
    Find<QPlainTextEdit>(dialog, "E_TLS_Server_Cert")
        ->setPlainText(QString::fromUtf8(test::Certificates_Once().Pem(QStringLiteral("ca.crt"))));
    auto* open = Find<QToolButton>(dialog, "Btn_TLS_Server_Cert_Details");
    ASSERT_TRUE(open);
    ASSERT_TRUE(test::Wait_For([&] { return open->isEnabled(); }));
    QTest::mouseClick(open, Qt::LeftButton);
    // The details open as a child QDialog of the editor, found by the name FCert_Details.
    auto* details = dialog.findChild<QDialog*>(QStringLiteral("FCert_Details"));
    ASSERT_NE(details, nullptr);
    auto* title = details->findChild<Title_Panel*>(QStringLiteral("P_Title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->Code()->text(), Software_Code);
    EXPECT_EQ(title->Title()->text(), State.Str(Details_Title));
    EXPECT_TRUE(Find<QPlainTextEdit>(*details, "M_Cert_Details")->toPlainText().contains(QStringLiteral("Test CA")));
    // Its one button has words only, from the string table, as every other button.
    auto* close = Find<QPushButton>(*details, "Btn_Close");
    // The close button's text is History_Close, with no icon.
    EXPECT_EQ(close->text(), State.Str(text::History_Close));
    EXPECT_TRUE(close->icon().isNull());
    details->close();
}

TEST_F(Broker_Windows, EachCertificatesDetailsAreTheNextTabStopAfterItsBoxAndOpenWithSpace)
{
    Parameter_Editor dialog(State, Boxes);
    dialog.show();
    // The window must be active for focus and Tab to work; qWaitForWindowActive waits until it is.
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    Find<QCheckBox>(dialog, "CB_TLS_Enable")->setChecked(true);
    Find<QCheckBox>(dialog, "CB_TLS_En_Server_Auth")->setChecked(true);
    // All three TLS options are on, so every box in the cases below is in use.
    Find<QCheckBox>(dialog, "CB_TLS_En_Client_Auth")->setChecked(true);
    const auto pem = [](const char* name) {
        return QString::fromUtf8(test::Certificates_Once().Pem(QString::fromLatin1(name)));
    };
    // Each case gives a box, the PEM to paste into it, the object name Tab must reach after the
    // box's details button, and a text the details must contain.
    const struct {
        const char* box;
        const char* pem;
        const char* next_after_details;
        const char* shown;
    } cases[] = {
        {"E_TLS_Server_Cert", "ca.crt", "CB_TLS_En_Client_Auth", "Test CA"},
        {"E_TLS_Client_Cert", "client.crt", "E_TLS_Client_Cert_Key", "device-client"},
        {"E_TLS_Client_Cert_Key", "client.key", "E_TLS_Client_Cert_Key_Pass", "RSA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        auto* box = Find<QPlainTextEdit>(dialog, c.box);
        box->setPlainText(pem(c.pem));
        // The button name comes from the box name: "E_TLS_Server_Cert" loses "E_" through mid(2)
        // and becomes "Btn_TLS_Server_Cert_Details".
        auto* details = Find<QToolButton>(
            dialog, (QStringLiteral("Btn_") + QString::fromLatin1(c.box).mid(2) + QStringLiteral("_Details"))
                        .toLatin1()
                        .constData());
        ASSERT_TRUE(test::Wait_For([&] { return details->isEnabled(); }));
        dialog.activateWindow(); // the details window took the activation when it closed
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        // Focus is given for a Tab reason. One Tab from the box must land on its details button
        // rather than insert a tab into the text.
        box->setFocus(Qt::TabFocusReason);
        QTest::keyClick(box, Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), details);
        // Space on the focused button opens the details.
        QTest::keyClick(details, Qt::Key_Space);
        auto* shown = dialog.findChild<QDialog*>(QStringLiteral("FCert_Details"));
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(
            Find<QPlainTextEdit>(*shown, "M_Cert_Details")->toPlainText().contains(QString::fromLatin1(c.shown)));
        // Delete-on-close is switched off so that the delete below is the only deletion, and it
        // happens at once. The next case's findChild then cannot find this dialog.
        shown->setAttribute(Qt::WA_DeleteOnClose, false);
        shown->close();
        delete shown;
        // The Tab after the button goes on down the panel.
        details->setFocus(Qt::TabFocusReason);
        QTest::keyClick(details, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QString::fromLatin1(c.next_after_details));
    }
}

} // namespace
} // namespace kt
