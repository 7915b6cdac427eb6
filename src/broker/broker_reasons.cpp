// SPDX-License-Identifier: MIT
#include "broker/broker_reasons.h"

#include <cerrno>

#include <mosquitto.h>
#include <openssl/x509_vfy.h>

#include "broker/broker_link.h"
#include "broker/broker_settings.h"
#include "broker/broker_texts.h"
#include "certificates/tls_context.h"
#include "text/string_table.h"
#include "storage/os_error.h"

namespace kt {

namespace {

QString System_Error_Text(int error_number)
{
    return Os_Error_Text(error_number);
}

// What the library says of an ended connection: the system's words when it passes on an errno.
QString Library_Loss_Text(int library_error, int error_number)
{
    // MOSQ_ERR_ERRNO with no errno recorded gives no system cause, so the library's own text for
    // the code is used.
    return library_error == MOSQ_ERR_ERRNO && error_number != 0 ? System_Error_Text(error_number)
                                                                : Broker_Library_Error_Text(library_error);
}

} // namespace

QString Host_In_Lines(const String_Table& strings, const QString& host)
{
    // An empty host is shown as the No_Host text rather than as a blank.
    return host.isEmpty() ? strings[text::No_Host] : host;
}

QString Tls_Setup_Reason(const String_Table& strings, Tls_Setup_Error error, const QString& detail)
{
    // None gives an empty reason. Only Key_Unreadable and Internal put detail into their text.
    switch (error) {
    case Tls_Setup_Error::None:
        return {};
    case Tls_Setup_Error::No_Server_Cert:
        return strings[text::Tls_No_Server_Cert];
    case Tls_Setup_Error::No_Client_Cert:
        return strings[text::Tls_No_Client_Cert];
    case Tls_Setup_Error::Key_Unreadable:
        return strings[text::Tls_Key_Unreadable].arg(detail);
    case Tls_Setup_Error::Key_Password:
        return strings[text::Tls_Key_Password];
    case Tls_Setup_Error::Key_Password_Missing:
        return strings[text::Key_Password_Missing];
    case Tls_Setup_Error::Key_Mismatch:
        return strings[text::Tls_Key_Mismatch];
    case Tls_Setup_Error::Internal:
        return strings[text::Tls_Failed].arg(detail);
    }
    // This is reached only by a value outside the enum's cases, which is then worded like
    // Internal.
    return strings[text::Tls_Failed].arg(detail);
}

QString Tcp_Failure_Reason(const String_Table& strings, const Link_Facts& facts, int error_number)
{
    const QString port = QString::number(facts.Settings.Port);
    // A refused connect and a timed-out connect have their own texts with the port and address.
    // Any other errno, such as EHOSTUNREACH, is worded by the system's text for it.
    if (error_number == ECONNREFUSED)
        return strings[text::Tcp_Refused].arg(port, facts.Address);
    if (error_number == ETIMEDOUT)
        return strings[text::Tcp_Timeout].arg(port, facts.Address, facts.Seconds);
    return strings[text::Tcp_Unreachable].arg(facts.Address, System_Error_Text(error_number));
}

QString Tls_Handshake_Reason(const String_Table& strings, const Link_Facts& facts)
{
    // Without a TLS context there is no observation of the handshake, so the plain closed text is
    // used.
    if (!facts.Tls)
        return strings[text::Tls_Closed];
    const Tls_Observation& seen = facts.Tls->Observed();
    // A verify error takes precedence over any alert. The six chain and signature errors share the
    // Tls_Not_Signed text, and any unlisted code is passed on in the context's own words.
    switch (seen.Verify_Error) {
    case 0:
        break;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        return strings[text::Tls_Not_Signed];
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return strings[text::Tls_Expired];
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return strings[text::Tls_Not_Yet_Valid];
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        // Both a name mismatch and an address mismatch put facts.Host in the text.
        return strings[text::Tls_Wrong_Name].arg(facts.Host);
    default:
        return strings[text::Tls_Failed].arg(Tls_Context::Verify_Error_Text(seen.Verify_Error));
    }
    // Once verification has passed, any received alert (0 or above) explains the end. A refused
    // client certificate has its own text, which depends on whether client authentication was set.
    if (seen.Received_Alert >= 0) {
        if (facts.Tls->Client_Certificate_Refused())
            return facts.Settings.Client_Auth ? strings[text::Tls_Client_Refused].arg(seen.Alert_Text)
                                              : strings[text::Tls_Client_Required];
        return strings[text::Tls_Failed].arg(seen.Alert_Text);
    }
    // With no verify error and no alert, the peer closed the connection without giving a cause.
    return strings[text::Tls_Closed];
}

Step_Failure Loss_Reason(const String_Table& strings, const Link_Facts& facts, Test_Step current, int library_error,
                         int error_number)
{
    // An end during the TLS step is always explained by the handshake, whatever code the library
    // gave.
    if (current == Test_Step::Tls)
        return {Test_Step::Tls, Tls_Handshake_Reason(strings, facts)};
    if (current == Test_Step::Mqtt && facts.Tls && facts.Tls->Observed().Received_Alert >= 0 &&
        facts.Tls->Client_Certificate_Refused()) {
        // With TLS 1.3 the broker judges our certificate after our side of the handshake ended:
        // its refusal arrives while we wait for the CONNACK, but it belongs to the handshake.
        return {Test_Step::Tls, Tls_Handshake_Reason(strings, facts)};
    }
    // why is either the system's words or the library's words, which are placed inside the step's
    // sentence.
    const QString why = Library_Loss_Text(library_error, error_number);
    if (current == Test_Step::Mqtt && !facts.Settings.Tls) {
        // A TLS listener takes our CONNECT for a broken handshake and hangs up without a word.
        return {Test_Step::Mqtt, strings[text::Closed_Before_Connack].arg(why)};
    }
    return {current, strings[text::Closed_By_Broker].arg(why)};
}

QString Time_Limit_Reason(const String_Table& strings, const Link_Facts& facts, Test_Step step)
{
    // Parameters and Disconnect share the plain Stopped text. Every other step names what it was
    // waiting for, together with facts.Seconds.
    switch (step) {
    case Test_Step::Parameters:
    case Test_Step::Disconnect:
        return strings[text::Stopped];
    case Test_Step::Resolve:
        return strings[text::Resolve_Timeout].arg(facts.Host, facts.Seconds);
    case Test_Step::Tcp:
        return strings[text::Tcp_Timeout].arg(QString::number(facts.Settings.Port), facts.Address, facts.Seconds);
    case Test_Step::Tls:
        return strings[text::Tls_Timeout].arg(facts.Seconds);
    case Test_Step::Mqtt:
        return strings[text::Mqtt_Timeout].arg(facts.Seconds);
    }
    // This is reached only by a value outside the enum's cases.
    return strings[text::Stopped];
}

QString Connack_Reason(const String_Table& strings, int return_code)
{
    // Codes 1 to 5 map to consecutive entries from Connack_1, so 3 gives Connack_1 + 2. Any other
    // code, including 0, gets Connack_Other with the number.
    if (return_code >= 1 && return_code <= 5)
        return strings[text::Connack_1 + return_code - 1];
    return strings[text::Connack_Other].arg(return_code);
}

} // namespace kt
