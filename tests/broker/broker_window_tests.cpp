// SPDX-License-Identifier: MIT
// The windows of the broker link offscreen: the parameter editor's connection test and
// certificate verdicts, and the live monitor opened from the topic editor, against a real
// mosquitto broker on 127.0.0.1.
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

#include "broker/broker_texts.h"
#include "broker/connection_test.h"
#include "broker/connection_test_panel.h"
#include "broker/live_monitor.h"
#include "broker/live_monitor_window.h"
#include "message_recorder.h"
#include "params/par_gen_document.h"
#include "params/par_gen_window.h"
#include "state/program_state.h"
#include "temp_folder.h"
#include "test_broker.h"
#include "topics/topic_document.h"
#include "topics/topic_editor_window.h"
#include "topics/topic_template_window.h"

namespace kt {
namespace {

using namespace broker_text;
using test::Loopback;

class Broker_Windows : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        Folder = std::make_unique<QTemporaryDir>();
        Broker = std::make_unique<test::Test_Broker>();
        ASSERT_TRUE(Broker->Start(Folder->path(), QStringLiteral("allow_anonymous true")));
    }
    static void TearDownTestSuite()
    {
        Broker.reset();
        Folder.reset();
    }
    Broker_Windows()
    {
        State.Conf_Dir = Dir.Path();
        State.ParGen_File = Dir.File(QStringLiteral("ParGen.xml"));
        State.MQTT_Set_Topic_File = Dir.File(Topic_Document_Name);
    }
    template <class T> static T* Find(QWidget& parent, const char* name)
    {
        T* widget = parent.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    test::Temp_Folder Dir;
    Program_State State;
    test::Message_Recorder Boxes;
    static inline std::unique_ptr<QTemporaryDir> Folder;
    static inline std::unique_ptr<test::Test_Broker> Broker;
};

TEST_F(Broker_Windows, ParameterEditorTestsTheValuesAsTypedAndEndsTheTestOnClosing)
{
    TFParGen dialog(State, Boxes);
    dialog.show();
    QCoreApplication::processEvents();
    auto* panel = Find<Connection_Test_Panel>(dialog, "P_Test_Connection");
    auto* button = Find<QPushButton>(dialog, "Btn_Test_Connection");
    auto* steps = Find<QListWidget>(dialog, "LB_Test_Steps");
    auto* result = Find<QLabel>(dialog, "L_Test_Result");
    ASSERT_TRUE(panel && button && steps && result);
    EXPECT_EQ(button->text(), State.Str(Test_Button));

    // Typed, never saved.
    Find<QLineEdit>(dialog, "E_MQTT_Server")->setText(Loopback);
    Find<QLineEdit>(dialog, "E_MQTT_Server_Port")->setText(QString::number(Broker->Port));
    Find<QLineEdit>(dialog, "E_MQTT_Client_ID")->setText(QStringLiteral("kt-editor"));
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(test::Wait_For([&] { return !panel->Test().Is_Running(); }));
    EXPECT_EQ(result->text(), State.Str(Test_Connected));
    ASSERT_EQ(steps->count(), 4);
    EXPECT_TRUE(steps->item(2)->text().startsWith(QStringLiteral("✔ MQTT CONNECT as \"kt-editor\"")))
        << steps->item(2)->text().toStdString();
    EXPECT_FALSE(QFile::exists(State.ParGen_File));

    // A test that waits on a silent listener ends when the editor closes.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress(Loopback), 0));
    Find<QLineEdit>(dialog, "E_MQTT_Server_Port")->setText(QString::number(silent.serverPort()));
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(test::Wait_For(
        [&] { return panel->Test().Steps().size() > 2 && panel->Test().Steps()[2].State == Step_State::Running; }));
    EXPECT_TRUE(Find<QPushButton>(dialog, "Btn_Stop_Test")->isEnabled());
    dialog.reject();
    EXPECT_FALSE(panel->Test().Is_Running());
    EXPECT_EQ(panel->Test().Steps()[2].Reason, State.Str(Stopped));
}

TEST_F(Broker_Windows, TlsBoxesShowTheirVerdict)
{
    test::Certificates_Once();
    TFParGen dialog(State, Boxes);
    dialog.show();
    QCoreApplication::processEvents();
    auto* server = Find<QPlainTextEdit>(dialog, "E_TLS_Server_Cert");
    auto* key = Find<QPlainTextEdit>(dialog, "E_TLS_Client_Cert_Key");
    auto* server_verdict = Find<QLabel>(dialog, "L_TLS_Server_Cert_Verdict");
    auto* key_verdict = Find<QLabel>(dialog, "L_TLS_Client_Cert_Key_Verdict");
    ASSERT_TRUE(server && key && server_verdict && key_verdict);
    EXPECT_EQ(server_verdict->text(), State.Str(Pem_Empty));
    server->setPlainText(QString::fromUtf8(test::Certificates_Once().Pem(QStringLiteral("ca.crt"))));
    ASSERT_TRUE(test::Wait_For([&] {
        return server_verdict->text().startsWith(QStringLiteral("✔ a certificate for Test CA"));
    })) << server_verdict->text().toStdString();
    EXPECT_TRUE(server_verdict->text().contains(State.Str(Cert_Is_Ca)));
    EXPECT_TRUE(Find<QToolButton>(dialog, "Btn_TLS_Server_Cert_Details")->isEnabled());
    key->setPlainText(QStringLiteral("not a key"));
    ASSERT_TRUE(test::Wait_For([&] { return key_verdict->text() == QStringLiteral("✘ ") + State.Str(Pem_Nothing); }))
        << key_verdict->text().toStdString();
    // The verdict rows show and hide with their boxes.
    EXPECT_FALSE(server_verdict->isVisibleTo(&dialog));
}

TEST_F(Broker_Windows, TopicEditorOpensTheLiveMonitorWhichShowsMessagesAndEndsWithTheEditor)
{
    Par_Gen_Values values = Par_Gen_New_Configuration();
    values.MQTT_Server_URL = Loopback;
    values.MQTT_Server_Port = QString::number(Broker->Port);
    values.MQTT_Client_ID = QStringLiteral("kt-window");
    ASSERT_EQ(Write_Par_Gen(State.ParGen_File, values), QString());
    Topic_Table_Data publish(Topic_Table_Kind::Publish);
    Topic_Table_Data subscribe(Topic_Table_Kind::Subscribe);
    publish.Set_Cell(1, Publish_Col::Topic, QStringLiteral("kt/window"));
    publish.Set_Cell(1, Publish_Col::QoS, QStringLiteral("0"));
    subscribe.Set_Cell(1, Subscribe_Col::Topic, QStringLiteral("kt/window/cmd"));
    subscribe.Set_Cell(1, Subscribe_Col::QoS, QStringLiteral("0"));
    ASSERT_EQ(Save_Topic_Document(State.MQTT_Set_Topic_File, publish, subscribe), QString());

    TFTopicTemplate templates(State);
    TFMQTT_Set_Topic editor(State, Boxes, templates);
    editor.show();
    QCoreApplication::processEvents();
    auto* open = Find<Live_Monitor_Button>(editor, "Btn_Live_Monitor");
    ASSERT_TRUE(open);
    EXPECT_EQ(open->text(), State.Str(Monitor_Button));
    QTest::mouseClick(open, Qt::LeftButton);
    TFLive_Monitor* window = open->Window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    auto* status = Find<QLabel>(*window, "L_Monitor_Status");
    ASSERT_TRUE(test::Wait_For([&] { return window->Monitor().Status() == Monitor_Status::Connected; }));
    EXPECT_EQ(status->text(), State.Str(Status_Connected).arg(Loopback, QString::number(Broker->Port)));

    QProcess pub;
    pub.start(QStringLiteral("mosquitto_pub"),
              {QStringLiteral("-h"), Loopback, QStringLiteral("-p"), QString::number(Broker->Port),
               QStringLiteral("-t"), QStringLiteral("kt/window"), QStringLiteral("-m"), QStringLiteral("7.25"),
               QStringLiteral("-r")});
    ASSERT_TRUE(pub.waitForFinished(10000));
    auto* received = Find<QTableWidget>(*window, "ACG_Received");
    ASSERT_TRUE(test::Wait_For([&] { return received->item(0, 3)->text() == u"1"; }));
    EXPECT_EQ(received->item(0, 0)->text(), QStringLiteral("kt/window"));
    EXPECT_EQ(received->item(0, 1)->text(), QStringLiteral("7.25"));
    // Published while the monitor listens: delivered live, so not marked retained.
    EXPECT_EQ(received->item(0, 4)->text(), State.Str(No));

    Find<QLineEdit>(*window, "E_Send_Value_1")->setText(QStringLiteral("9"));
    QTest::mouseClick(Find<QPushButton>(*window, "Btn_Send_1"), Qt::LeftButton);
    EXPECT_EQ(Find<QLabel>(*window, "L_Sent")->text(),
              State.Str(Published).arg(QStringLiteral("9"), QStringLiteral("kt/window/cmd")));

    editor.reject();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->Monitor().Status(), Monitor_Status::Stopped);
}

} // namespace
} // namespace kt
