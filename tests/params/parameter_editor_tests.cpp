// SPDX-License-Identifier: MIT
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>

#include "state/program_state.h"
#include "message_recorder.h"
#include "par_gen_samples.h"
#include "params/par_gen_validation.h"
#include "gui/params/parameter_editor.h"
#include "temp_folder.h"

namespace kt {
namespace {

// Each test gets a fresh temporary folder, program state, message recorder and a Parameter_Editor
// built on them. Boxes the editor would show are recorded in Boxes, so tests read their kind and
// text instead.
class ParGenWindow : public ::testing::Test {
  protected:
    // The path is set after the dialog is built. The dialog reads State.ParGen_File when it opens
    // and again when it writes, as FailedWriteShowsItsErrorAndStaysOpen shows by changing the path
    // between the two.
    ParGenWindow() { State.ParGen_File = Dir.File(QStringLiteral("ParGen.xml")); }

    // Looks a child up by object name. A missing one records a failure naming it and yields
    // nullptr.
    template <class T> T* Find(const char* name)
    {
        T* widget = Dialog.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QLineEdit* Edit(const char* name) { return Find<QLineEdit>(name); }
    QCheckBox* Check(const char* name) { return Find<QCheckBox>(name); }
    QComboBox* List(const char* name) { return Find<QComboBox>(name); }
    // Visibility relative to the dialog: a row hidden itself, or inside a folded panel, counts as
    // not shown, while a row scrolled out of the viewport still counts as shown.
    bool Shown(const char* name) { return Find<QWidget>(name)->isVisibleTo(&Dialog); }

    // Opens the dialog as the main window does, without entering its modal loop.
    void Open()
    {
        Dialog.show();
        // show rather than exec keeps control in the test. Processing events lets the opening's
        // layout and queued work finish before geometry or focus is read.
        QCoreApplication::processEvents();
    }
    // A real mouse click, so the button's clicked signal runs as it would for a user.
    void Press(const char* button) { QTest::mouseClick(Find<QPushButton>(button), Qt::LeftButton); }

    // Whether a document exists at the state's current path, which is how the tests tell whether
    // OK wrote.
    bool Document_Exists() const { return QFile::exists(State.ParGen_File); }

    // Declared before Dialog, so they exist when it is built with them and, being destroyed in
    // reverse order, outlive it.
    test::Temp_Folder Dir;
    Program_State State;
    test::Message_Recorder Boxes;
    Parameter_Editor Dialog{State, Boxes};
};

TEST_F(ParGenWindow, PanelsCaptionsAndTwoColumnsWhenWide)
{
    const char* const panels[] = {"CP_DeviceNet_Slave", "CP_MQTT", "CP_Ethernet", "CP_WiFi", "CP_TLS", "CP_NTP"};
    // String indexes of the panel captions, in the same order as panels. Each header reads "N. "
    // followed by its caption.
    const int captions[] = {1859, 428, 455, 478, 554, 569};
    Open();
    int previous_y = -1;
    for (int i = 0; i < 6; ++i) {
        auto* header = Find<QToolButton>((std::string(panels[i]) + "_Header").c_str());
        EXPECT_EQ(header->text(), QStringLiteral("%1. ").arg(i + 1) + State.Str(captions[i]));
        EXPECT_TRUE(header->isChecked()) << "expanded at start";
        QWidget* panel = Find<QWidget>(panels[i]);
        // The dialog opens 460 wide, in one column, so each panel must lie lower than the one
        // before.
        EXPECT_GT(panel->y(), previous_y) << panels[i];
        previous_y = panel->y();
    }
    EXPECT_EQ(Dialog.windowTitle(), State.Str(400));
    EXPECT_EQ(Find<QLabel>("L_Title")->text(), Software_Code);
    EXPECT_EQ(Find<QLabel>("L_Subtitle")->text(), State.Str(401));
    EXPECT_EQ(Find<QPushButton>("Btn_OK")->toolTip(), State.Str(404));
    EXPECT_EQ(Find<QLabel>("L_MQTT_Server")->text(), State.Str(429));
    EXPECT_EQ(Edit("E_WiFi_DNS3")->toolTip(), State.Str(506));
    EXPECT_EQ(Check("CB_Ethernet_En_GAT")->text(), State.Str(466));
    EXPECT_EQ(List("CB_WiFi_Channel")->itemText(0), State.Str(542));
    EXPECT_EQ(List("CB_WiFi_Channel")->count(), 12);
    EXPECT_EQ(List("CB_DeviceNet_Slave_Baudrate")->itemText(2), QStringLiteral("500K"));
    EXPECT_EQ(List("CB_WiFi_Max_Client")->itemText(9), QStringLiteral("10"));

    EXPECT_EQ(Dialog.width(), 460) << "opened at its narrowest, one column";
    EXPECT_TRUE(Dialog.windowFlags() & Qt::WindowMaximizeButtonHint);

    // Narrow: one column; wide: two, the panels still in their order, down the left column first.
    struct Case {
        int width;
        int columns;
    };
    // 700 after 1100 checks that narrowing the dialog again brings it back to one column.
    for (const Case c : {Case{600, 1}, Case{1100, 2}, Case{700, 1}}) {
        Dialog.resize(c.width, 500);
        QCoreApplication::processEvents();
        EXPECT_EQ(Dialog.size(), QSize(c.width, 500));
        QSet<int> lefts;
        QWidget* previous = nullptr;
        for (const char* name : panels) {
            QWidget* panel = Find<QWidget>(name);
            // Every panel stays inside the same column widget whatever the width.
            EXPECT_EQ(panel->parentWidget()->objectName(), QStringLiteral("P_Panel_Column"));
            lefts.insert(panel->x());
            if (previous) {
                // A panel either sits below the previous one at the same x, or starts more than
                // half the previous panel's width to the right, in the next column. So with two
                // columns the left one is filled first.
                const bool below = panel->x() == previous->x() && panel->y() > previous->y();
                const bool next_column = panel->x() > previous->x() + previous->width() / 2;
                EXPECT_TRUE(below || next_column) << name << " at " << c.width;
            }
            previous = panel;
        }
        // The distinct left edges count the columns.
        EXPECT_EQ(lefts.size(), c.columns) << c.width;
    }
}

// Set_Lang renews labels, tooltips and list items from the string table but leaves panel headers
// as they were built: string 1859 becomes "Esclavo", yet the header still reads "1. DeviceNet
// Slave". A list's chosen entry survives its texts being renewed.
TEST_F(ParGenWindow, SetLangRenewsTextsButNotPanelCaptions)
{
    Open();
    List("CB_WiFi_Secure_Type")->setCurrentIndex(2);
    State.Strings.Set(1859, QStringLiteral("Esclavo"));
    State.Strings.Set(429, QStringLiteral("URL del servidor"));
    State.Strings.Set(520, QStringLiteral("WPA2-X"));
    State.Strings.Set(1861, QStringLiteral("Hint"));
    Dialog.Set_Lang();
    EXPECT_EQ(Find<QToolButton>("CP_DeviceNet_Slave_Header")->text(), QStringLiteral("1. DeviceNet Slave"));
    EXPECT_EQ(Find<QLabel>("L_MQTT_Server")->text(), QStringLiteral("URL del servidor"));
    EXPECT_EQ(Edit("E_DeviceNet_Slave_IDDevice")->toolTip(), QStringLiteral("Hint"));
    EXPECT_EQ(List("CB_WiFi_Secure_Type")->itemText(2), QStringLiteral("WPA2-X"));
    EXPECT_EQ(List("CB_WiFi_Secure_Type")->currentIndex(), 2);
}

TEST_F(ParGenWindow, WiFiRowsFollowTypeAndBoxes)
{
    // The Wi-Fi rows in the order they stand in the panel. Each case's pattern has one letter per
    // row.
    const char* const rows[] = {"CB_WiFi_Type",      "CB_WiFi_IP_Auto",       "E_WiFi_IP1",
                                "E_WiFi_SM1",        "CB_WiFi_En_Gat",        "CB_WiFi_En_DNS",
                                "E_WiFi_Name",       "E_WiFi_Port",           "CB_WiFi_En_WPS",
                                "E_WiFi_SSID",       "CB_WiFi_Secure_Type",   "E_WiFi_Password",
                                "CB_WiFi_En_DHCP",   "E_WiFi_DHCP_First_IP1", "E_WiFi_DHCP_SM1",
                                "E_WiFi_Lease_Time", "CB_WiFi_Max_Client",    "CB_WiFi_Channel"};
    struct Case {
        int type;
        bool automatic;
        int secure;
        bool dhcp;
        const char* shown; // one letter per row above: x shown, . hidden
    };
    // For type 0 the first two cases differ only in the twelfth letter: a secure type other than 0
    // shows the password row. For type 1, ticking the automatic box hides the address rows, and
    // the DHCP box, DHCP rows, max clients and channel never show. For type 2, max clients and
    // channel hide and the DHCP rows follow their box.
    const Case cases[] = {
        {0, false, 0, false, "x.xxxx.x.xx.x...xx"}, {0, false, 1, false, "x.xxxx.x.xxxx...xx"},
        {0, true, 3, true, "x.xxxx.x.xxxxxxxxx"},   {1, true, 0, false, "xx....xx.x.x......"},
        {1, true, 2, true, "xx....xx.x.x......"},   {1, false, 0, true, "xxxxxx.x.x.x......"},
        {2, false, 0, false, "x.xxxx.x.x.xx....."}, {2, true, 1, true, "x.xxxx.x.x.xxxxx.."},
    };
    Open();
    for (const Case& c : cases) {
        // Through the controls, so the layout follows their signals.
        List("CB_WiFi_Type")->setCurrentIndex(c.type);
        // Set through the controls rather than the values, so the layout reacts through their
        // signals.
        Check("CB_WiFi_IP_Auto")->setChecked(c.automatic);
        List("CB_WiFi_Secure_Type")->setCurrentIndex(c.secure);
        Check("CB_WiFi_En_DHCP")->setChecked(c.dhcp);
        // Lets the layout settle, so the positions read below are current.
        QCoreApplication::processEvents();
        QString shown;
        int previous_bottom = -1;
        bool stacked = true;
        for (const char* row : rows) {
            const bool visible = Shown(row);
            shown += visible ? QLatin1Char('x') : QLatin1Char('.');
            if (visible) {
                // Shown rows follow one another from the top in table order.
                const int top = Find<QWidget>(row)->mapTo(&Dialog, QPoint(0, 0)).y();
                // Tops must strictly increase: shown rows keep table order, and no two start at
                // the same height.
                stacked = stacked && top > previous_bottom;
                previous_bottom = top;
            }
        }
        EXPECT_EQ(shown, QString::fromLatin1(c.shown)) << c.type << c.automatic << c.secure << c.dhcp;
        EXPECT_TRUE(stacked) << c.shown;
    }
}

TEST_F(ParGenWindow, WillAndTlsRowsFollowTheirBoxes)
{
    struct Case {
        bool will, tls, server, client;
        const char* shown; // topic, message, retained, QoS, send time; server auth, server cert, client auth,
                           // client cert, key, key password
    };
    // The send time row is hidden in every case. The server certificate needs both TLS and its
    // box; the client certificate, key and password need TLS and the client box. The first case
    // shows TLS off hiding its sub-rows even with both boxes ticked.
    const Case cases[] = {
        {false, false, true, true, "..... ......"},  {true, false, false, false, "xxxx. ......"},
        {false, true, false, false, "..... x.x..."}, {false, true, true, false, "..... xxx..."},
        {false, true, false, true, "..... x.xxxx"},  {true, true, true, true, "xxxx. xxxxxx"},
    };
    const char* const rows[] = {"E_MQTT_Will_TopicName", "E_MQTT_Will_Message",    "CB_MQTT_Will_Retained",
                                "CB_MQTT_Will_QoS",      "E_MQTT_ASync_Send_Time", nullptr,
                                "CB_TLS_En_Server_Auth", "E_TLS_Server_Cert",      "CB_TLS_En_Client_Auth",
                                "E_TLS_Client_Cert",     "E_TLS_Client_Cert_Key",  "E_TLS_Client_Cert_Key_Pass"};
    Open();
    Edit("E_MQTT_Will_TopicName")->setText(QStringLiteral("kept"));
    // Events are not processed between the clicks and the reading, so visibility has to follow
    // each box at once.
    for (const Case& c : cases) {
        Check("CB_MQTT_WillFlag")->setChecked(c.will);
        Check("CB_TLS_Enable")->setChecked(c.tls);
        Check("CB_TLS_En_Server_Auth")->setChecked(c.server);
        Check("CB_TLS_En_Client_Auth")->setChecked(c.client);
        QString shown;
        for (const char* row : rows)
            shown += !row ? QLatin1Char(' ') : Shown(row) ? QLatin1Char('x') : QLatin1Char('.');
        EXPECT_EQ(shown, QString::fromLatin1(c.shown));
        // The username and the top will and TLS boxes stay shown in every combination.
        EXPECT_TRUE(Shown("E_MQTT_Username") && Shown("CB_TLS_Enable") && Shown("CB_MQTT_WillFlag"));
    }
    // Hiding the will rows keeps their values.
    EXPECT_EQ(Dialog.Values_From_Fields().MQTT_Will_Topic_Name, QStringLiteral("kept"));
}

// Types text as the keyboard does: every key goes to the widget that has the focus.
void Type(const QString& text)
{
    // Each key goes to whatever has the focus now, so a move made by one key applies to the next.
    // toLatin1 limits this helper to Latin-1 text.
    for (const QChar ch : text)
        QTest::keyClick(QApplication::focusWidget(), ch.toLatin1());
}

TEST_F(ParGenWindow, DotKeyMovesAlongTheOctetChains)
{
    Open();
    Dialog.activateWindow();
    // Key events and QApplication::focusWidget need the dialog to be the active window. Waiting
    // makes the test fail rather than type into nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Dialog));

    // Cleared first, so the typed digits are not added to the default octets.
    for (const char* name : {"E_Ethernet_IP1", "E_Ethernet_IP2", "E_Ethernet_IP3", "E_Ethernet_IP4"})
        Edit(name)->clear();
    Edit("E_Ethernet_IP1")->setFocus();
    Type(QStringLiteral("192.168.1.5"));
    EXPECT_EQ(Edit("E_Ethernet_IP1")->text(), QStringLiteral("192"));
    EXPECT_EQ(Edit("E_Ethernet_IP2")->text(), QStringLiteral("168"));
    EXPECT_EQ(Edit("E_Ethernet_IP3")->text(), QStringLiteral("1"));
    EXPECT_EQ(Edit("E_Ethernet_IP4")->text(), QStringLiteral("5"));

    Check("CB_WiFi_En_DHCP")->setChecked(true); // the DHCP rows are shown
    struct Case {
        const char* from;
        const char* to; // the same field: the chain ends there
    };
    // A dot in a group's last octet jumps to the next group's first octet. At the last octet of a
    // chain's last group (Ethernet DNS, Wi-Fi DNS, DHCP mask) the focus stays put.
    const Case cases[] = {
        {"E_Ethernet_IP4", "E_Ethernet_SM1"},
        {"E_Ethernet_SM4", "E_Ethernet_GAT1"},
        {"E_Ethernet_GAT4", "E_Ethernet_DNS1"},
        {"E_Ethernet_DNS4", "E_Ethernet_DNS4"},
        {"E_WiFi_IP4", "E_WiFi_SM1"},
        {"E_WiFi_SM4", "E_WiFi_GAT1"},
        {"E_WiFi_GAT4", "E_WiFi_DNS1"},
        {"E_WiFi_DNS4", "E_WiFi_DNS4"},
        {"E_WiFi_DHCP_First_IP2", "E_WiFi_DHCP_First_IP3"},
        {"E_WiFi_DHCP_First_IP4", "E_WiFi_DHCP_SM1"},
        {"E_WiFi_DHCP_SM4", "E_WiFi_DHCP_SM4"},
    };
    for (const Case& c : cases) {
        QLineEdit* from = Edit(c.from);
        const QString before = from->text();
        from->setFocus();
        Type(QStringLiteral("."));
        EXPECT_EQ(QApplication::focusWidget(), Edit(c.to)) << c.from;
        // The dot is never inserted, whether or not the focus moves.
        EXPECT_EQ(from->text(), before) << c.from;
    }
}

// The names of the controls that Tab visits, from the one that has the focus, once round.
QStringList Tab_Walk(QWidget& dialog)
{
    QStringList names;
    QWidget* first = QApplication::focusWidget();
    // At most 200 steps, so a Tab order that never returns to the start still ends.
    for (int i = 0; i < 200; ++i) {
        names.append(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
        // With no focus widget, Tab goes to the dialog so the walk can go on.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &dialog, Qt::Key_Tab);
        // Stops once round. The start appears only once, as the first name.
        if (QApplication::focusWidget() == first)
            break;
    }
    return names;
}

TEST_F(ParGenWindow, KeyboardGoesPanelByPanelThenToTheButtons)
{
    Open();
    Dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Dialog));
    // The opening puts the focus in the first field, its text selected so that typing replaces it.
    EXPECT_EQ(QApplication::focusWidget(), Edit("E_DeviceNet_Slave_IDDevice"));
    // With no document the dialog shows a new configuration, whose device ID is "10".
    EXPECT_EQ(Edit("E_DeviceNet_Slave_IDDevice")->selectedText(), QStringLiteral("10"));

    const QStringList walk = Tab_Walk(Dialog);
    // Each panel header takes a stop before its fields, and the broker test button follows the
    // MQTT password. The Wi-Fi part is checked only up to its first address field, since the rest
    // depends on the type.
    const QStringList first_panels = {QStringLiteral("E_DeviceNet_Slave_IDDevice"),
                                      QStringLiteral("CB_DeviceNet_Slave_Baudrate"),
                                      QStringLiteral("E_DeviceNet_Slave_NumByteIn"),
                                      QStringLiteral("E_DeviceNet_Slave_NumByteOut"),
                                      QStringLiteral("CP_MQTT_Header"),
                                      QStringLiteral("E_MQTT_Server"),
                                      QStringLiteral("E_MQTT_Server_Port"),
                                      QStringLiteral("E_MQTT_Client_ID"),
                                      QStringLiteral("E_MQTT_Keep_Alive"),
                                      QStringLiteral("CB_MQTT_Clean_Session"),
                                      QStringLiteral("CB_MQTT_WillFlag"),
                                      QStringLiteral("E_MQTT_Username"),
                                      QStringLiteral("E_MQTT_Password"),
                                      QStringLiteral("Btn_Test_Connection"),
                                      QStringLiteral("CP_Ethernet_Header"),
                                      QStringLiteral("E_Ethernet_IP1"),
                                      QStringLiteral("E_Ethernet_IP2"),
                                      QStringLiteral("E_Ethernet_IP3"),
                                      QStringLiteral("E_Ethernet_IP4"),
                                      QStringLiteral("E_Ethernet_SM1"),
                                      QStringLiteral("E_Ethernet_SM2"),
                                      QStringLiteral("E_Ethernet_SM3"),
                                      QStringLiteral("E_Ethernet_SM4"),
                                      QStringLiteral("CB_Ethernet_En_GAT"),
                                      QStringLiteral("E_Ethernet_GAT1"),
                                      QStringLiteral("E_Ethernet_GAT2"),
                                      QStringLiteral("E_Ethernet_GAT3"),
                                      QStringLiteral("E_Ethernet_GAT4"),
                                      QStringLiteral("CB_Ethernet_DNS"),
                                      QStringLiteral("E_Ethernet_DNS1"),
                                      QStringLiteral("E_Ethernet_DNS2"),
                                      QStringLiteral("E_Ethernet_DNS3"),
                                      QStringLiteral("E_Ethernet_DNS4"),
                                      QStringLiteral("CP_WiFi_Header"),
                                      QStringLiteral("CB_WiFi_Type"),
                                      QStringLiteral("E_WiFi_IP1")};
    EXPECT_EQ(walk.mid(0, first_panels.size()), first_panels);
    // The walk ends with the NTP fields, OK, Cancel and then the first header, because it began at
    // the first field, just after that header.
    const QStringList last_panels = {QStringLiteral("CB_WiFi_Channel"),
                                     QStringLiteral("CP_TLS_Header"),
                                     QStringLiteral("CB_TLS_Enable"),
                                     QStringLiteral("CP_NTP_Header"),
                                     QStringLiteral("E_NTP_Server_URL"),
                                     QStringLiteral("E_NTP_Poll_Time"),
                                     QStringLiteral("Btn_OK"),
                                     QStringLiteral("Btn_Cancel"),
                                     QStringLiteral("CP_DeviceNet_Slave_Header")};
    EXPECT_EQ(walk.mid(walk.size() - last_panels.size()), last_panels);
    // Hidden rows take no stop, shown ones exactly one.
    EXPECT_FALSE(walk.contains(QStringLiteral("E_MQTT_Will_TopicName")));
    // With the defaults the will rows, the send time and the Wi-Fi name are hidden. A shown row
    // like the SSID is visited exactly once, and the scroll area itself takes no stop.
    EXPECT_FALSE(walk.contains(QStringLiteral("E_MQTT_ASync_Send_Time")));
    EXPECT_FALSE(walk.contains(QStringLiteral("E_WiFi_Name")));
    EXPECT_EQ(walk.count(QStringLiteral("E_WiFi_SSID")), 1);
    EXPECT_FALSE(walk.contains(QStringLiteral("P_Panels")));

    // Backwards from the first field: its header, then round to the buttons and the last field.
    Edit("E_DeviceNet_Slave_IDDevice")->setFocus();
    // Backwards, the first field leads to its header, then wraps round past the buttons to the
    // last field.
    for (const char* name : {"CP_DeviceNet_Slave_Header", "Btn_Cancel", "Btn_OK", "E_NTP_Poll_Time"}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QString::fromLatin1(name));
    }
    // A row that is shown again takes its place in the order.
    Check("CB_MQTT_WillFlag")->setChecked(true);
    // Once the will box is ticked, its topic row is back in the Tab order right after the box.
    Check("CB_MQTT_WillFlag")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Edit("E_MQTT_Will_TopicName"));
}

TEST_F(ParGenWindow, EnterInAFieldPressesNoButton)
{
    Open();
    Dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Dialog));
    // Were the broker test pressed, it would go to this closed port of this machine.
    Edit("E_MQTT_Server")->setText(QStringLiteral("127.0.0.1"));
    Edit("E_MQTT_Server_Port")->setText(QStringLiteral("1"));
    // No button is default or auto-default, so Return has nothing to press.
    for (QPushButton* button : Dialog.findChildren<QPushButton*>())
        EXPECT_FALSE(button->autoDefault() || button->isDefault()) << button->objectName().toStdString();
    for (const char* field : {"E_DeviceNet_Slave_IDDevice", "E_MQTT_Server", "E_MQTT_Client_ID", "E_NTP_Poll_Time"}) {
        Edit(field)->setFocus();
        QTest::keyClick(Edit(field), Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_TRUE(Dialog.isVisible()) << field;
        // A disabled stop button and an empty result label show that no broker test was started.
        EXPECT_FALSE(Find<QPushButton>("Btn_Stop_Test")->isEnabled()) << field;
        EXPECT_TRUE(Find<QLabel>("L_Test_Result")->text().isEmpty()) << field;
    }
    // OK was not pressed either, so no document exists.
    EXPECT_FALSE(Document_Exists());
}

TEST_F(ParGenWindow, WheelScrollsThePanelColumnOnlyOverIt)
{
    Open();
    QScrollBar* bar = Find<QScrollArea>("P_Panels")->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the expanded panels are taller than the column";
    // Sends one notch down (angle delta -120) straight to the given widget at local point (5, 5).
    const auto wheel = [](QWidget* target) {
        const QPointF at(5, 5);
        QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    };
    wheel(Find<QLabel>("L_Title"));
    wheel(Find<QPushButton>("Btn_OK"));
    // The title and OK lie outside the scrolled column, so wheel events over them move nothing.
    EXPECT_EQ(bar->value(), 0);

    // Over a list the column scrolls and the list keeps its entry.
    QComboBox* baudrate = List("CB_DeviceNet_Slave_Baudrate");
    // Over a list, the wheel scrolls the column instead of changing the list's entry.
    const int entry = baudrate->currentIndex();
    wheel(baudrate);
    EXPECT_GT(bar->value(), 0);
    EXPECT_EQ(baudrate->currentIndex(), entry);
    const int after_list = bar->value();
    // Over the viewport itself the column scrolls further down.
    wheel(Find<QScrollArea>("P_Panels")->viewport());
    EXPECT_GT(bar->value(), after_list);
}

TEST_F(ParGenWindow, NewConfigurationNeedsAPollTimeBeforeItIsWritten)
{
    Open();
    // With no document the fields show the new configuration: Ethernet fourth octet 10, baud rate
    // 500K, channel 1.
    EXPECT_EQ(Edit("E_Ethernet_IP4")->text(), QStringLiteral("10"));
    EXPECT_EQ(List("CB_DeviceNet_Slave_Baudrate")->currentText(), QStringLiteral("500K"));
    EXPECT_EQ(List("CB_WiFi_Channel")->currentText(), QStringLiteral("1"));
    Edit("E_MQTT_Server")->setText(QStringLiteral("broker.test"));

    Press("Btn_OK");
    // The missing poll time fails rule 618 in an error box. Nothing is written and the dialog
    // stays open with the edits.
    ASSERT_EQ(Boxes.Messages.size(), 1);
    EXPECT_EQ(Boxes.Messages[0].kind, QStringLiteral("error"));
    EXPECT_EQ(Boxes.Messages[0].text, State.Str(618));
    EXPECT_FALSE(Document_Exists());
    EXPECT_TRUE(Dialog.isVisible());
    EXPECT_EQ(Edit("E_MQTT_Server")->text(), QStringLiteral("broker.test"));

    Edit("E_NTP_Poll_Time")->setText(QStringLiteral("60"));
    Press("Btn_OK");
    // With the poll time entered, OK gives no further message, accepts the dialog and writes the
    // document.
    EXPECT_EQ(Boxes.Messages.size(), 1);
    EXPECT_EQ(Dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(Dialog.isVisible());
    const Par_Gen_Read_Result written = Read_Par_Gen(State.ParGen_File);
    // The send time, never edited here, is written with the new configuration's "10".
    EXPECT_EQ(written.Values.MQTT_ASync_Send_Time, QStringLiteral("10"));
    EXPECT_EQ(written.Values.MQTT_Server_URL, QStringLiteral("broker.test"));
    EXPECT_EQ(written.Values.NTP_Poll_Time, QStringLiteral("60"));
}

// A rule broken on OK brings its field before the user: its panel opened, scrolled into view, the
// focus in it with its text selected, wherever the column was scrolled to.
TEST_F(ParGenWindow, BrokenRuleLandsOnItsField)
{
    struct Case {
        const char* what;
        std::function<void(Par_Gen_Values&)> change;
        const char* fold; // a panel folded before OK
        const char* field;
    };
    // The first case replaces the whole sample with a new configuration, whose poll time is empty.
    const Case cases[] = {
        {"a new configuration's empty poll time", [](Par_Gen_Values& v) { v = Par_Gen_New_Configuration(); }, nullptr,
         "E_NTP_Poll_Time"},
        {"the poll time in a folded panel", [](Par_Gen_Values& v) { v.NTP_Poll_Time.clear(); }, "CP_NTP_Header",
         "E_NTP_Poll_Time"},
        {"the third octet of the Ethernet address", [](Par_Gen_Values& v) { v.Ethernet_IP[2] = QStringLiteral("300"); },
         nullptr, "E_Ethernet_IP3"},
        {"the DeviceNet ID, the column scrolled to its end",
         [](Par_Gen_Values& v) { v.DNETS_ID_DEV = QStringLiteral("64"); }, nullptr, "E_DeviceNet_Slave_IDDevice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Par_Gen_Values values = test::Sample_Values();
        values.MQTT_Server_URL = QStringLiteral("broker.test");
        c.change(values);
        // Set again after the change, because the first case replaces every value, the broker URL
        // included.
        values.MQTT_Server_URL = QStringLiteral("broker.test");
        // An empty returned text means the write succeeded.
        ASSERT_EQ(Write_Par_Gen(State.ParGen_File, values), QString());
        // At 420 high the column is shorter than its panels. Unfolded cases start scrolled to the
        // end, away from the DeviceNet ID at the top; the folded case starts at the top with the
        // NTP panel closed.
        Dialog.resize(700, 420);
        Open();
        auto* column = Find<QScrollArea>("P_Panels");
        column->verticalScrollBar()->setValue(c.fold ? 0 : column->verticalScrollBar()->maximum());
        if (c.fold)
            Find<QToolButton>(c.fold)->setChecked(false);
        QCoreApplication::processEvents();
        // Messages from earlier cases are dropped, so only the one from this OK is counted.
        Boxes.Messages.clear();
        Press("Btn_OK");
        QCoreApplication::processEvents();
        ASSERT_EQ(Boxes.Messages.size(), 1);
        QLineEdit* field = Edit(c.field);
        EXPECT_EQ(Dialog.focusWidget(), field);
        EXPECT_TRUE(field->isVisibleTo(&Dialog));
        // The field's rectangle, mapped into viewport coordinates, must lie wholly inside the
        // viewport.
        const QRect shown(field->mapTo(column->viewport(), QPoint(0, 0)), field->size());
        EXPECT_TRUE(column->viewport()->rect().contains(shown))
            << shown.y() << " in a view of " << column->viewport()->height();
        // The whole text is selected, so typing replaces it.
        EXPECT_EQ(field->selectedText(), field->text());
        // Closes without writing, so the next Open reads the next case's document.
        Dialog.reject();
    }
}

TEST_F(ParGenWindow, DocumentPassesThroughTheEditorUnchanged)
{
    // Every one of the 82 values, hidden ones and pasted certificates included, goes from the
    // document into the fields and back into the same bytes.
    ASSERT_EQ(Write_Par_Gen(State.ParGen_File, test::Sample_Values()), QString());
    const QByteArray original = Dir.Read(QStringLiteral("ParGen.xml"));
    Open();
    EXPECT_TRUE(Boxes.Messages.isEmpty());
    // The fields give back exactly the sample values, hidden ones, outer blanks and every kind of
    // line break included.
    EXPECT_TRUE(Dialog.Values_From_Fields() == test::Sample_Values());
    Press("Btn_OK");
    EXPECT_TRUE(Boxes.Messages.isEmpty());
    // OK with unchanged fields writes the same bytes.
    EXPECT_EQ(Dir.Read(QStringLiteral("ParGen.xml")), original);

    // A certificate pasted over the old one keeps the box's CR LF line breaks.
    Open();
    auto* box = Find<QPlainTextEdit>("E_TLS_Server_Cert");
    box->setPlainText(QStringLiteral("-----BEGIN CERTIFICATE-----\nABC\n-----END CERTIFICATE-----\n"));
    Press("Btn_OK");
    // Text pasted with LF line breaks only is written with CR LF.
    EXPECT_EQ(Read_Par_Gen(State.ParGen_File).Values.TLS_Server_Auth_Certificate,
              QStringLiteral("-----BEGIN CERTIFICATE-----\r\nABC\r\n-----END CERTIFICATE-----\r\n"));
}

TEST_F(ParGenWindow, BrokenRuleKeepsInputAndWritesNothing)
{
    Par_Gen_Values values = test::Sample_Values();
    ASSERT_EQ(Write_Par_Gen(State.ParGen_File, values), QString());
    const QByteArray original = Dir.Read(QStringLiteral("ParGen.xml"));
    Open();
    Edit("E_Ethernet_IP1")->setText(QStringLiteral("300"));
    Edit("E_DeviceNet_Slave_IDDevice")->setText(QStringLiteral("64"));
    // The MQTT port has no rule, and Ethernet is checked before DeviceNet, so the first message is
    // 576.
    Edit("E_MQTT_Server_Port")->setText(QStringLiteral("abc"));
    const Par_Gen_Values edited = Dialog.Values_From_Fields();
    Press("Btn_OK");
    ASSERT_EQ(Boxes.Messages.size(), 1);
    EXPECT_EQ(Boxes.Messages[0].text, State.Str(576));
    EXPECT_EQ(Dir.Read(QStringLiteral("ParGen.xml")), original);
    EXPECT_TRUE(Dialog.isVisible());
    // A failed OK leaves every field as the user left it.
    EXPECT_TRUE(Dialog.Values_From_Fields() == edited);

    // Fixing the Ethernet octet uncovers the next broken rule, the device ID's 1868. The bad port
    // still passes.
    Edit("E_Ethernet_IP1")->setText(QStringLiteral("10"));
    Press("Btn_OK");
    ASSERT_EQ(Boxes.Messages.size(), 2);
    EXPECT_EQ(Boxes.Messages[1].text, State.Str(1868));
}

TEST_F(ParGenWindow, CancelDiscardsEditsAndReopeningShowsTheDocument)
{
    ASSERT_EQ(Write_Par_Gen(State.ParGen_File, test::Sample_Values()), QString());
    const QByteArray original = Dir.Read(QStringLiteral("ParGen.xml"));
    Open();
    Edit("E_WiFi_SSID")->setText(QStringLiteral("edited"));
    Check("CB_TLS_Enable")->setChecked(false);
    // Cancel rejects and hides the dialog and leaves the document untouched.
    Press("Btn_Cancel");
    EXPECT_EQ(Dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(Dialog.isVisible());
    EXPECT_EQ(Dir.Read(QStringLiteral("ParGen.xml")), original);

    // Reopening reads the document again, not the discarded edits.
    Open();
    EXPECT_EQ(Edit("E_WiFi_SSID")->text(), QStringLiteral("Hall B"));
    EXPECT_TRUE(Check("CB_TLS_Enable")->isChecked());

    // The close box discards too.
    Edit("E_WiFi_SSID")->setText(QStringLiteral("edited"));
    // Closing the window counts as a rejection and writes nothing.
    Dialog.close();
    EXPECT_EQ(Dialog.result(), QDialog::Rejected);
    EXPECT_EQ(Dir.Read(QStringLiteral("ParGen.xml")), original);
    // Neither Cancel nor close shows any box.
    EXPECT_TRUE(Boxes.Messages.isEmpty());
}

TEST_F(ParGenWindow, FailedWriteShowsItsErrorAndStaysOpen)
{
    // The folder "gone" is never created, so the write fails.
    State.ParGen_File = Dir.File(QStringLiteral("gone/ParGen.xml"));
    Open();
    // A poll time is entered so that validation passes and the write itself is reached.
    Edit("E_NTP_Poll_Time")->setText(QStringLiteral("60"));
    Press("Btn_OK");
    ASSERT_EQ(Boxes.Messages.size(), 1);
    EXPECT_EQ(Boxes.Messages[0].kind, QStringLiteral("error"));
    // The storage layer's refusal, as every refused write reads.
    EXPECT_TRUE(Boxes.Messages[0].text.startsWith(
        QStringLiteral("Cannot write %1: ").arg(QDir::toNativeSeparators(State.ParGen_File))))
        << Boxes.Messages[0].text.toStdString();
    EXPECT_TRUE(Dialog.isVisible());
    // The dialog stays open and the field keeps what was entered.
    EXPECT_EQ(Edit("E_NTP_Poll_Time")->text(), QStringLiteral("60"));

#ifndef Q_OS_WIN
    // A document that is a link to a file elsewhere: refused, the file elsewhere untouched. (On
    // Windows QFile::link makes a shortcut, an ordinary file; the storage layer's own tests refuse
    // reparse points there.)
    Dir.Write(QStringLiteral("elsewhere.xml"), "outside");
    // The path changes after the opening. This OK writes to the new path, showing that the dialog
    // reads it at write time.
    State.ParGen_File = Dir.File(QStringLiteral("ParGen.xml"));
    ASSERT_TRUE(QFile::link(Dir.File(QStringLiteral("elsewhere.xml")), State.ParGen_File));
    Press("Btn_OK");
    ASSERT_EQ(Boxes.Messages.size(), 2);
    EXPECT_EQ(Boxes.Messages[1].text, QStringLiteral("Cannot write %1: it is a symbolic link, which is never followed")
                                          .arg(QDir::toNativeSeparators(State.ParGen_File)));
    // The link's target keeps its content.
    EXPECT_EQ(Dir.Read(QStringLiteral("elsewhere.xml")), "outside");
    EXPECT_TRUE(Dialog.isVisible());
#endif
}

TEST_F(ParGenWindow, UnreadableDocumentIsReportedAndNotEdited)
{
    // Values of a previous opening must not survive into a document that cannot be read.
    ASSERT_EQ(Write_Par_Gen(State.ParGen_File, test::Sample_Values()), QString());
    // A first opening fills the fields from a good document, so the checks below show those values
    // do not carry over.
    Open();
    Dialog.reject();
    // Not well formed, or well formed with a declaration before the root (read by the first-node
    // rule it would show every default, and OK would write them over the user's document).
    for (const QByteArray& broken : {QByteArray("<Par_Gen><DNETS_ID_DEV>5</DNETS_ID_DEV>"),
                                     QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Par_Gen><DNETS_ID_DEV>5"
                                                "</DNETS_ID_DEV></Par_Gen>")}) {
        Dir.Write(QStringLiteral("ParGen.xml"), broken);
        Boxes.Clear();
        QTimer::singleShot(5000, &Dialog, &QDialog::reject); // never hang
        // exec opens the dialog modally and must end with Rejected. The timer only bounds the
        // wait.
        EXPECT_EQ(Dialog.exec(), QDialog::Rejected);
        ASSERT_EQ(Boxes.Messages.size(), 1);
        EXPECT_EQ(Boxes.Messages[0].kind, QStringLiteral("error"));
        EXPECT_TRUE(Boxes.Messages[0].text.contains(QStringLiteral("ParGen.xml")));
        // The fields hold default-constructed values: neither the previous document's nor a new
        // configuration.
        EXPECT_TRUE(Dialog.Values_From_Fields() == Par_Gen_Values());
        // The unreadable document is left byte for byte.
        EXPECT_EQ(Dir.Read(QStringLiteral("ParGen.xml")), broken);
    }
}

TEST_F(ParGenWindow, ModalOpeningWritesOnOk)
{
    // A zero-delay timer fires inside exec's event loop once the dialog is up, enters a valid poll
    // time and presses OK.
    QTimer::singleShot(0, &Dialog, [this] {
        Edit("E_NTP_Poll_Time")->setText(QStringLiteral("0"));
        Press("Btn_OK");
    });
    QTimer::singleShot(5000, &Dialog, &QDialog::reject); // never hang
    EXPECT_EQ(Dialog.exec(), QDialog::Accepted);
    EXPECT_TRUE(Boxes.Messages.isEmpty());
    // A poll time of "0" is accepted, as the validation table shows, and is written.
    EXPECT_EQ(Read_Par_Gen(State.ParGen_File).Values.NTP_Poll_Time, QStringLiteral("0"));
}

} // namespace
} // namespace kt
