// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QDialog>
#include <QList>

#include <array>
#include <optional>
#include <utility>

#include "params/par_gen_document.h"
#include "params/par_gen_layout.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace kt {

struct Program_State;
class Message_Boxes;
class Multi_Line_Box;
class Collapsible_Panel;
class Connection_Test_Panel;
class Tls_Verdicts;

using Octet_Fields = std::array<QLineEdit*, 4>;

// The communication parameters editor: six collapsible panels (DeviceNet slave, MQTT, Ethernet,
// Wi-Fi, TLS, NTP) in one scrolled column. Every opening loads ParGen.xml; OK validates, rewrites
// the document and closes; Cancel and the close box discard the edits.
class TFParGen final : public QDialog {
    Q_OBJECT

  public:
    TFParGen(Program_State& state, Message_Boxes& boxes, QWidget* parent = nullptr);
    ~TFParGen() override;

    // Re-reads every text of the dialog from the string table, except the panel captions.
    void Set_Lang();

    // Loads the document into the fields and lays the rows out (every opening). Returns the error
    // text of a document that cannot be read; the fields then hold the defaults.
    QString FormShow();

    // Validates; on success writes the document and closes with the OK result.
    void Btn_OKClick();

    // Shows and hides the dependent rows from the current field values.
    void Move_GroupBoxs();
    // Widens the caption column to its widest caption and gives the drop-downs of each panel one
    // width (after every change of texts).
    void Fit_Captions_And_Lists();

    Par_Gen_Values Values_From_Fields() const;
    void Fields_From_Values(const Par_Gen_Values& values);

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Build();
    void Order_TAB_Panels();
    // The field a validation message of OK names (nullptr: none), and bringing it before the user:
    // its panel opened, scrolled into view, focused with its text selected.
    QLineEdit* Field_Of_Message(int message) const;
    void Show_Field(QLineEdit* field);
    void Arrange_Panels();

    Program_State& State;
    Message_Boxes& Boxes;
    // The saved topic document as read at the opening (none when absent or refused): the topic
    // editor cannot change it while this dialog is open.
    std::optional<QByteArray> Saved_Topics;

    QLabel* L_Title = nullptr;
    QLabel* L_Subtitle = nullptr;
    QPushButton* Btn_OK = nullptr;
    QPushButton* Btn_Cancel = nullptr;
    QScrollArea* P_Panels = nullptr;
    QVBoxLayout* Panel_Column = nullptr;
    int Panel_Columns = 1;                            // the panels' columns now: one, or two in a wide window
    int Single_Column_Width = 0;                      // the narrowest width of one column of panels
    QList<std::pair<Collapsible_Panel*, int>> Panels; // in order, with their caption text

    // DeviceNet slave
    QLineEdit* E_DeviceNet_Slave_IDDevice = nullptr;
    QComboBox* CB_DeviceNet_Slave_Baudrate = nullptr;
    QLineEdit* E_DeviceNet_Slave_NumByteIn = nullptr;
    QLineEdit* E_DeviceNet_Slave_NumByteOut = nullptr;

    // MQTT
    QLineEdit* E_MQTT_Server = nullptr;
    QLineEdit* E_MQTT_Server_Port = nullptr;
    QLineEdit* E_MQTT_Client_ID = nullptr;
    QLineEdit* E_MQTT_Keep_Alive = nullptr;
    QCheckBox* CB_MQTT_Clean_Session = nullptr;
    QCheckBox* CB_MQTT_WillFlag = nullptr;
    QLineEdit* E_MQTT_Will_TopicName = nullptr;
    QLineEdit* E_MQTT_Will_Message = nullptr;
    QCheckBox* CB_MQTT_Will_Retained = nullptr;
    QComboBox* CB_MQTT_Will_QoS = nullptr;
    QLineEdit* E_MQTT_Username = nullptr;
    Multi_Line_Box* E_MQTT_Password = nullptr;
    QLineEdit* E_MQTT_ASync_Send_Time = nullptr;
    QList<QWidget*> Will_Rows;
    QWidget* Send_Time_Row = nullptr;
    Connection_Test_Panel* P_Test_Connection = nullptr;

    // Ethernet
    Octet_Fields E_Ethernet_IP{};
    Octet_Fields E_Ethernet_SM{};
    QCheckBox* CB_Ethernet_En_GAT = nullptr;
    Octet_Fields E_Ethernet_GAT{};
    QCheckBox* CB_Ethernet_DNS = nullptr;
    Octet_Fields E_Ethernet_DNS{};

    // Wi-Fi
    QComboBox* CB_WiFi_Type = nullptr;
    QCheckBox* CB_WiFi_IP_Auto = nullptr;
    Octet_Fields E_WiFi_IP{};
    Octet_Fields E_WiFi_SM{};
    QCheckBox* CB_WiFi_En_Gat = nullptr;
    Octet_Fields E_WiFi_GAT{};
    QCheckBox* CB_WiFi_En_DNS = nullptr;
    Octet_Fields E_WiFi_DNS{};
    QLineEdit* E_WiFi_Name = nullptr;
    QLineEdit* E_WiFi_Port = nullptr;
    QCheckBox* CB_WiFi_En_WPS = nullptr;
    QLineEdit* E_WiFi_SSID = nullptr;
    QComboBox* CB_WiFi_Secure_Type = nullptr;
    QLineEdit* E_WiFi_Password = nullptr;
    QCheckBox* CB_WiFi_En_DHCP = nullptr;
    Octet_Fields E_WiFi_DHCP_First_IP{};
    Octet_Fields E_WiFi_DHCP_SM{};
    QLineEdit* E_WiFi_Lease_Time = nullptr;
    QComboBox* CB_WiFi_Max_Client = nullptr;
    QComboBox* CB_WiFi_Channel = nullptr;
    std::array<QWidget*, WiFi_Row_Count> WiFi_Rows{};

    // TLS
    QCheckBox* CB_TLS_Enable = nullptr;
    QCheckBox* CB_TLS_En_Server_Auth = nullptr;
    Multi_Line_Box* E_TLS_Server_Cert = nullptr;
    QCheckBox* CB_TLS_En_Client_Auth = nullptr;
    Multi_Line_Box* E_TLS_Client_Cert = nullptr;
    Multi_Line_Box* E_TLS_Client_Cert_Key = nullptr;
    QLineEdit* E_TLS_Client_Cert_Key_Pass = nullptr;
    QWidget* TLS_Server_Auth_Row = nullptr;
    QWidget* TLS_Server_Cert_Row = nullptr;
    QWidget* TLS_Client_Auth_Row = nullptr;
    QList<QWidget*> TLS_Client_Rows;
    Tls_Verdicts* TLS_Verdicts_Below = nullptr;

    // NTP
    QLineEdit* E_NTP_Server_URL = nullptr;
    QLineEdit* E_NTP_Poll_Time = nullptr;

    // Texts applied by Set_Lang: captions (label, check box or button text) and hints.
    QList<std::pair<QWidget*, int>> Caption_Texts;
    QList<std::pair<QWidget*, int>> Hint_Texts;
    // Lists whose entries come from the string table.
    QList<std::pair<QComboBox*, QList<int>>> List_Texts;
};

} // namespace kt
