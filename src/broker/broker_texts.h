// SPDX-License-Identifier: MIT
#pragma once

#include "certificates/certificate_texts.h"

// String-table indices of the broker link's texts (the certificate doctor's are in
// certificates/certificate_texts.h).
namespace kt::text {

// Connection test (parameter editor, kt40518-cli test-broker)
inline constexpr int Test_Button = 619;
inline constexpr int Stop_Button = 620;
inline constexpr int Step_Resolve = 621;    // Name resolution of %1
inline constexpr int Step_Tcp = 622;        // TCP connection to port %1 of %2
inline constexpr int Step_Tls = 623;        // TLS handshake
inline constexpr int Step_Mqtt = 624;       // MQTT CONNECT as "%1"
inline constexpr int Step_Disconnect = 625; // Clean disconnection
inline constexpr int Resolve_Skipped = 626; // %1 is a numeric address
inline constexpr int Resolve_Failed = 627;  // the name %1 cannot be resolved: %2
inline constexpr int Resolve_Timeout = 628; // no answer ... within %1 s
inline constexpr int Tcp_Timeout = 629;     // nothing answers on port %1 of %2 within %3 s
inline constexpr int Tcp_Refused = 630;     // nothing listens on port %1 of %2 (connection refused)
inline constexpr int Tcp_Unreachable = 631; // %1 cannot be reached: %2
inline constexpr int Tls_Not_Signed = 632;
inline constexpr int Tls_Expired = 633;
inline constexpr int Tls_Not_Yet_Valid = 634;
inline constexpr int Tls_Wrong_Name = 635;     // %1
inline constexpr int Tls_Client_Refused = 636; // %1: the alert
inline constexpr int Tls_Timeout = 637;        // %1 s
inline constexpr int Tls_Failed = 638;         // %1
inline constexpr int Tls_No_Server_Cert = 639;
inline constexpr int Tls_No_Client_Cert = 640;
inline constexpr int Tls_Key_Unreadable = 641; // %1
inline constexpr int Tls_Key_Password = 642;
inline constexpr int Tls_Key_Mismatch = 643;
inline constexpr int Connack_1 = 644;        // return codes 1 ... 5
inline constexpr int Connack_Other = 649;    // %1
inline constexpr int Mqtt_Timeout = 650;     // %1 s
inline constexpr int Closed_By_Broker = 651; // %1
inline constexpr int Mqtt_Accepted = 652;
inline constexpr int Disconnected = 653;
inline constexpr int Stopped = 654;
inline constexpr int Not_Reached = 655;
inline constexpr int Empty_Id_Without_Clean = 656;
inline constexpr int Library_Refused = 657; // %1
inline constexpr int Host_Empty = 658;
inline constexpr int Test_Connected = 659;      // summary: connected
inline constexpr int Test_Not_Connected = 660;  // summary: not connected
inline constexpr int Tls_Closed = 661;          // the broker closed the connection during the handshake
inline constexpr int Tls_Client_Required = 662; // the broker asks for a client certificate
inline constexpr int Milliseconds = 663;        // %1 ms
inline constexpr int Test_Running = 664;        // Testing the connection...

inline constexpr int Keep_Alive_Raised = 696; // (tried with a keep-alive of %1 s ...)

// Connection test: the device's own check of the parameters, before anything is sent
inline constexpr int Step_Parameters = 697;       // Parameters for the device
inline constexpr int Parameters_Taken = 698;      // the compile takes them
inline constexpr int Parameters_Refused = 699;    // the compile refuses them: %1
inline constexpr int Test_Not_Tried = 842;        // summary: the device cannot take these parameters
inline constexpr int No_Host = 843;               // (no broker address), in place of an empty host
inline constexpr int Closed_Before_Connack = 844; // closed without answering CONNECT (%1): TLS port?

// Live monitor window
inline constexpr int Monitor_Title = 870;
inline constexpr int Col_Topic = 871;
inline constexpr int Col_Payload = 872;
inline constexpr int Col_Arrived = 873;
inline constexpr int Col_Count = 874;
inline constexpr int Col_Retained = 875;
inline constexpr int Send_Button = 876;
inline constexpr int Col_Value = 877;
inline constexpr int Status_Connecting = 878; // Connecting to %1:%2...
inline constexpr int Status_Connected = 879;  // Connected to %1:%2
inline constexpr int Status_Lost = 880;       // Connection lost (%1); next attempt in %2 s
inline constexpr int Status_Failed = 881;     // Not connected: %1; next attempt in %2 s
inline constexpr int Published = 882;         // Sent "%1" to %2
inline constexpr int Publish_Failed = 883;    // Cannot send to %1: not connected
inline constexpr int Close_Button = 884;
inline constexpr int Monitor_Button = 885;
inline constexpr int Monitor_Hint = 886;
inline constexpr int Yes = 887;
inline constexpr int No = 888;
inline constexpr int Received_Heading = 889;
inline constexpr int Send_Heading = 890;
inline constexpr int Col_QoS = 891;
inline constexpr int Col_Template = 892;
inline constexpr int Status_Stopped = 893;      // Not connected
inline constexpr int No_Topics = 894;           // The publish table has no topics to watch
inline constexpr int Col_History = 895;         // Last messages
inline constexpr int Status_Retrying = 845;     // Connecting to %1:%2 (attempt %3)...
inline constexpr int Status_Ended = 846;        // Not connected: %1 (the last status of a run never connected)
inline constexpr int Status_Disconnected = 847; // Disconnected after %1 s; messages received: %2
inline constexpr int Status_Ended_Lost = 848;   // Not connected: %1 (connected before for %2 s; messages ...: %3)
inline constexpr int Payload_Empty = 849;       // (empty)
inline constexpr int Payload_Hex = 850;         // hex: %1
inline constexpr int Payload_More = 851;        // … %1 more bytes
inline constexpr int Sent_Payload = 852;        // Sent %1 to %2
inline constexpr int Payload_Hint = 853;        // Double-click a row to see its payloads whole
inline constexpr int Details_Of_Topic = 854;    // Last messages on %1
inline constexpr int Payload_Size = 855;        // %1 bytes
inline constexpr int Payload_Retained = 856;    // retained
inline constexpr int Digit_Group = 857;         // the separator of thousands in counts: ","

} // namespace kt::text
