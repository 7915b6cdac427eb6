// SPDX-License-Identifier: MIT
#include "broker/live_monitor.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QSet>
#include <QStringDecoder>

#include "broker/broker_link.h"
#include "broker/broker_texts.h"
#include "certificates/tls_context.h"
#include "common/escaped_text.h"
#include "common/int_conversion.h"
#include "common/xml_document.h"
#include "compiler/configuration.h"
#include "text/string_table.h"
#include "topics/topic_document.h"
#include "topics/topic_tables.h"

namespace kt {

namespace {

// The device removes every line break from a topic.
QString Strip_Line_Breaks(QString text)
{
    // CR and LF are removed separately, so "a\r\nb" becomes "ab".
    text.remove(u'\r');
    text.remove(u'\n');
    return text;
}

// Text that is not a number gives the default 0, and numbers are clamped into 0..2. For example,
// "5" gives 2 and "-1" gives 0.
int QoS_Of(const QString& text)
{
    return qBound(0, Str_To_Int_Def(text, 0), 2);
}

} // namespace

// Works on the digits without the sign and inserts the separator every three places from the
// right. The loop runs downward so that an insertion never moves a position still to come. For
// example, 1234567 becomes "1,234,567" with ",", and -1234 becomes "-1,234".
QString Grouped_Number(const String_Table& strings, qint64 number)
{
    const QString& separator = strings[text::Digit_Group];
    QString digits = QString::number(number < 0 ? -number : number);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, separator);
    return number < 0 ? u'-' + digits : digits;
}

QString Monitor_Topics(const Loaded_Configuration& configuration, Topic_Table_Data& publish,
                       Topic_Table_Data& subscribe)
{
    const Configuration_Document& topics = configuration.Topics();
    // A refusal from the storage layer empties both tables, so no rows from an earlier read
    // remain.
    if (const QString refused = topics.Refusal(); !refused.isEmpty()) {
        publish.Reset();
        subscribe.Reset();
        return refused;
    }
    const pugi::xml_document none;
    // Only the reader's error text is returned, so an empty string means the rows were read.
    return Read_Topic_Document(topics.Present() ? topics.tree : none, publish, subscribe).error;
}

QString Payload_Display(const String_Table& strings, const QByteArray& payload, int max_chars, qint64 size)
{
    // The default size of -1, or any size below the bytes at hand, becomes the payload's own size.
    if (size < payload.size())
        size = payload.size();
    if (size == 0)
        return strings[text::Payload_Empty];
    const bool whole = size == payload.size();
    // A piece fits when the text shown so far plus the piece stays within max_chars. For example,
    // with 120 and 118 already used, a 2-character "\\\"" fits but a 3-character piece does not.
    const auto room = [max_chars](qsizetype used, qsizetype more) { return max_chars < 0 || used + more <= max_chars; };

    // A whole payload must be UTF-8 to its last byte; of a start, a character cut at the end is
    // simply not shown.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           whole ? QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom
                                 : QStringConverter::Flag::ConvertInitialBom);
    // With Stateless, an incomplete UTF-8 sequence at the end counts as an error, and the whole
    // payload falls back to hex. Without it, the decoder keeps the incomplete tail as pending
    // state, so a truncated start still decodes as text.
    const QString text = decoder.decode(payload);
    qint64 shown_bytes = 0;
    QString shown;
    bool cut = false;
    if (!decoder.hasError()) {
        // Steps by code point: a surrogate pair is taken as one 2-unit piece so that it is never
        // split or escaped half by half.
        for (qsizetype i = 0; i < text.size();) {
            char32_t code = text[i].unicode();
            qsizetype units = 1;
            if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                code = QChar::surrogateToUcs4(text[i], text[i + 1]);
                units = 2;
            }
            QString piece;
            if (code == u'"')
                piece = QStringLiteral("\\\"");
            else // control and invisible characters in the one escaped form of every output
                piece = Escape_Control_Characters(QStringView(text).mid(i, units), Backslash::Escape);
            // The cut happens before a piece that would not fit, so an escape is never half shown.
            // The quotes added after the loop are not counted against max_chars.
            if (!room(shown.size(), piece.size())) {
                cut = true;
                break;
            }
            shown += piece;
            // Counts the UTF-8 length of each shown code point for the hidden-bytes tail. For
            // example, U+00E9 counts 2 bytes, U+20AC counts 3 and U+1F600 counts 4.
            shown_bytes += code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
            i += units;
        }
        shown = u'"' + shown + u'"';
    } else {
        static constexpr char Digits[] = "0123456789ABCDEF";
        QByteArray hex;
        // Each byte takes at most 3 characters (two digits and a space). The reservation is capped
        // at max_chars + 1 when there is a limit.
        hex.reserve(max_chars < 0 ? payload.size() * 3 : qMin<qsizetype>(payload.size() * 3, max_chars + 1));
        for (const char byte : payload) {
            // The first byte needs 2 characters and every later one needs 3. With max_chars 8, "00
            // 01 FF" fits, but a fourth byte would make 11 and is cut.
            const qsizetype more = hex.isEmpty() ? 2 : 3;
            if (!room(hex.size(), more)) {
                cut = true;
                break;
            }
            if (!hex.isEmpty())
                hex += ' ';
            const auto value = static_cast<unsigned char>(byte);
            hex += Digits[value >> 4];
            hex += Digits[value & 0xF];
            ++shown_bytes;
        }
        shown = strings[text::Payload_Hex].arg(QString::fromLatin1(hex));
    }
    // The tail counts the bytes of the whole payload that were not shown. For example, a size of
    // 2000 with all 1024 given bytes shown says "976 more bytes". A character held back by the
    // decoder at the end of a start is counted as hidden too.
    if (cut || shown_bytes < size)
        shown += u' ' + strings[text::Payload_More].arg(Grouped_Number(strings, size - shown_bytes));
    return shown;
}

QByteArray Payload_From_Template(const QString& template_text, const QString& value)
{
    QString payload = template_text;
    // Replaces every occurrence. A template without "$VALUE$" is sent unchanged, whatever the
    // value.
    payload.replace(QStringLiteral("$VALUE$"), value);
    return payload.toUtf8();
}

// Compares level by level. "#" matches only as the last filter level and also matches the parent,
// so "a/#" matches "a". A filter whose first level is a wildcard does not match a topic starting
// with "$". Otherwise the level counts must be equal, so "a/+" does not match "a/b/c".
bool Topic_Matches(const QString& subscription, const QString& topic)
{
    const QStringList filter = subscription.split(u'/');
    const QStringList levels = topic.split(u'/');
    for (qsizetype i = 0; i < filter.size(); ++i) {
        if (filter[i] == u"#")
            return i == filter.size() - 1 && !(i == 0 && topic.startsWith(u'$'));
        if (i >= levels.size())
            return false;
        if (filter[i] == u"+") {
            if (i == 0 && levels[0].startsWith(u'$'))
                return false;
            continue;
        }
        if (filter[i] != levels[i])
            return false;
    }
    return filter.size() == levels.size();
}

Live_Monitor::Live_Monitor(const String_Table& strings, QObject* parent) : QObject(parent), Strings(strings)
{
    // Both timers are single-shot. The retry timer starts the next attempt, and the limit timer
    // ends a stage that takes too long.
    Retry_Timer.setSingleShot(true);
    connect(&Retry_Timer, &QTimer::timeout, this, &Live_Monitor::Connect_Now);
    Limit_Timer.setSingleShot(true);
    connect(&Limit_Timer, &QTimer::timeout, this, &Live_Monitor::On_Time_Limit);
    Status_Line = Strings[text::Status_Stopped];
}

Live_Monitor::~Live_Monitor()
{
    // Nobody is left to read an end line.
    blockSignals(true);
    Retry_Timer.stop();
    Drop_Link();
}

// Replaces both lists, so counts and histories of earlier rows are lost. Rows are read from 1 to
// the list length, and a watched row's index is what Row_Changed reports.
void Live_Monitor::Set_Rows(const Topic_Table_Data& publish, const Topic_Table_Data& subscribe)
{
    Watched.clear();
    Sendable.clear();
    const int published = Topic_List_Length(publish);
    for (int row = 1; row <= published; ++row) {
        Monitor_Row r;
        r.Topic = Strip_Line_Breaks(publish.Cell(row, Publish_Col::Topic));
        r.QoS = QoS_Of(publish.Cell(row, Publish_Col::QoS));
        r.Mnemonic = publish.Cell(row, Publish_Col::Mnemonic);
        Watched.append(r);
    }
    const int subscribed = Topic_List_Length(subscribe);
    for (int row = 1; row <= subscribed; ++row) {
        Send_Row r;
        r.Topic = Strip_Line_Breaks(subscribe.Cell(row, Subscribe_Col::Topic));
        r.QoS = QoS_Of(subscribe.Cell(row, Subscribe_Col::QoS));
        const QString& text = subscribe.Cell(row, Subscribe_Col::Template);
        // An empty template becomes "$VALUE$", so the value alone is the payload.
        r.Template = text.isEmpty() ? QStringLiteral("$VALUE$") : text;
        r.Mnemonic = subscribe.Cell(row, Subscribe_Col::Mnemonic);
        Sendable.append(r);
    }
}

void Live_Monitor::Set_Pauses(int first_ms, int longest_ms)
{
    // The first pause is at least 1 ms, and the longest is never below the first. For example,
    // Set_Pauses(0, 0) gives 1 and 1.
    First_Pause_Ms = qMax(1, first_ms);
    Longest_Pause_Ms = qMax(First_Pause_Ms, longest_ms);
}

void Live_Monitor::Start(const Broker_Settings& settings)
{
    Retry_Timer.stop();
    // The old link is dropped before Settings and Host change, because it was opened with them.
    Drop_Link();
    Settings = settings;
    Host = Broker_Host(settings);
    Attempts = 0;
    Failures = 0;
    Messages = 0;
    Ever_Connected = false;
    Connected_Ms = 0;
    Connected_Clock.invalidate();
    Last_Reason.clear();
    // State is Stopped before the first attempt, so a check that ends the run at once makes
    // End_Run choose the never-connected line.
    State = Monitor_Status::Stopped;
    Connect_Now();
}

void Live_Monitor::Stop()
{
    // Not started, or ended for good: its last line stays.
    if (State == Monitor_Status::Stopped) {
        // Cleanup only, without calling Set_Status, so the existing end line and its reason stay.
        Retry_Timer.stop();
        Drop_Link();
        return;
    }
    End_Run();
}

void Live_Monitor::End_For_Good(const QString& why)
{
    // Waiting cannot mend it (the saved settings stay as they are): no further attempt.
    Last_Reason = why;
    End_Run();
}

void Live_Monitor::End_Run()
{
    // Read before Count_Connected_Time and Drop_Link, which do not change State but run before the
    // end line is chosen.
    const bool connected = State == Monitor_Status::Connected;
    Retry_Timer.stop();
    Count_Connected_Time();
    Drop_Link();
    // One decimal of seconds: a Connected_Ms of 12345 shows as "12.3".
    const QString seconds = QString::number(Connected_Ms / 1000.0, 'f', 1);
    const QString messages = Grouped_Number(Strings, Messages);
    const QString why = Last_Reason.isEmpty() ? Strings[text::Stopped] : Last_Reason;
    // There are three endings: stopped while connected, ended after a connection was lost earlier,
    // or never connected, with the reason.
    if (connected)
        Set_Status(Monitor_Status::Stopped, Strings[text::Status_Disconnected].arg(seconds, messages));
    else if (Ever_Connected)
        Set_Status(Monitor_Status::Stopped, Strings[text::Status_Ended_Lost].arg(why, seconds, messages));
    else
        Set_Status(Monitor_Status::Stopped, Strings[text::Status_Ended].arg(why));
}

void Live_Monitor::Count_Connected_Time()
{
    // Adds the elapsed time only while connected, then invalidates the clock so a second call adds
    // nothing. For example, End_Run after Retry_Later does not count the same span twice.
    if (State == Monitor_Status::Connected && Connected_Clock.isValid())
        Connected_Ms += Connected_Clock.elapsed();
    Connected_Clock.invalidate();
}

void Live_Monitor::Drop_Link()
{
    Limit_Timer.stop();
    if (Lookup_Id >= 0) {
        QHostInfo::abortHostLookup(Lookup_Id);
        Lookup_Id = -1;
    }
    if (Link) {
        // Detaching first keeps the link's Lost or Closed signals raised during this teardown from
        // reaching Retry_Later.
        Link->disconnect(this);
        if (Link->Is_Connected())
            Link->Disconnect();
        Link->Abort();
        // Deletion is deferred to the event loop, so Drop_Link can run from a handler that the
        // link's own signal called.
        Link->deleteLater();
        Link = nullptr;
    }
    // Released only after the link is gone, since the link was opened with this context's raw
    // pointer.
    Tls.reset();
}

void Live_Monitor::Set_Status(Monitor_Status status, const QString& text)
{
    State = status;
    Status_Line = text;
    Q_EMIT Status_Changed();
}

Link_Facts Live_Monitor::Facts() const
{
    // The time limit is written in seconds with 3 significant digits: 5000 gives "5" and 2500
    // gives "2.5".
    return Link_Facts{Settings, Host, Address, QString::number(Limit_Ms / 1000.0, 'g', 3), Tls.get()};
}

void Live_Monitor::Enter(Test_Step step)
{
    Stage = step;
    // Every stage restarts the full limit rather than sharing one limit per attempt.
    Limit_Timer.start(Limit_Ms);
}

// Runs from Start and from the retry timer. Settings checks come before the attempt count rises,
// so a run refused by its settings ends with Attempts unchanged.
void Live_Monitor::Connect_Now()
{
    Drop_Link();
    Address.clear();
    // What the settings alone decide ends the run before anything is tried.
    if (Host.isEmpty()) {
        End_For_Good(Strings[text::Host_Empty]);
        return;
    }
    if (Settings.Client_ID.isEmpty() && !Settings.Clean_Session) {
        End_For_Good(Strings[text::Empty_Id_Without_Clean]);
        return;
    }
    if (Settings.Tls) {
        Tls_Setup_Error error = Tls_Setup_Error::None;
        QString detail;
        // A fresh context for every attempt, built as the connection test builds it, so that a
        // refused client certificate shows as such.
        Tls = Tls_Context::Build(Settings, Host, true, error, detail);
        if (!Tls) {
            End_For_Good(Tls_Setup_Reason(Strings, error, detail));
            return;
        }
    }
    ++Attempts;
    const QString port = QString::number(Settings.Port);
    Set_Status(Monitor_Status::Connecting,
               Attempts == 1 ? Strings[text::Status_Connecting].arg(Host, port)
                             : Strings[text::Status_Retrying].arg(Host, port, QString::number(Attempts)));
    // A numeric host skips the lookup. QHostAddress gives its normal written form.
    if (Is_Numeric_Address(Host)) {
        Open_Link(QHostAddress(Host).toString());
        return;
    }
    Enter(Test_Step::Resolve);
    // The id is kept so that Drop_Link can abort a lookup still running. Only the first address
    // found is tried.
    Lookup_Id = QHostInfo::lookupHost(Host, this, [this](const QHostInfo& info) {
        Lookup_Id = -1;
        if (info.addresses().isEmpty()) {
            Retry_Later(Strings[text::Resolve_Failed].arg(Host, info.errorString()));
            return;
        }
        Open_Link(info.addresses().first().toString());
    });
}

void Live_Monitor::Open_Link(const QString& address)
{
    // Ends the resolve stage's limit. Enter restarts it for the TCP stage below.
    Limit_Timer.stop();
    Address = address;
    Link = new Broker_Link(this);
    connect(Link, &Broker_Link::Tcp_Connected, this, &Live_Monitor::On_Tcp_Connected);
    connect(Link, &Broker_Link::Tcp_Failed, this,
            [this](int error_number) { Retry_Later(Tcp_Failure_Reason(Strings, Facts(), error_number)); });
    connect(Link, &Broker_Link::Activity, this, &Live_Monitor::On_Activity);
    connect(Link, &Broker_Link::Connack, this, &Live_Monitor::On_Connack);
    connect(Link, &Broker_Link::Message, this, &Live_Monitor::On_Message);
    connect(Link, &Broker_Link::Lost, this, &Live_Monitor::On_Lost);
    connect(Link, &Broker_Link::Closed, this,
            [this] { Retry_Later(Strings[text::Closed_By_Broker].arg(Strings[text::Not_Reached])); });
    Enter(Test_Step::Tcp);
    QString detail;
    // A refusal from the library ends the run for good, since retrying with the same settings
    // would be refused again.
    if (!Link->Open(Settings, address, Tls.get(), detail))
        End_For_Good(Strings[text::Library_Refused].arg(detail));
}

void Live_Monitor::On_Tcp_Connected()
{
    // After TCP, the next stage is TLS when TLS is on, otherwise MQTT directly.
    Enter(Settings.Tls ? Test_Step::Tls : Test_Step::Mqtt);
}

void Live_Monitor::On_Activity()
{
    // Moves on from TLS only on activity seen after the handshake has completed, and only while
    // still connecting.
    if (State == Monitor_Status::Connecting && Stage == Test_Step::Tls && Tls && Tls->Observed().Handshake_Done)
        Enter(Test_Step::Mqtt);
}

void Live_Monitor::On_Lost(int library_error, int error_number)
{
    // After the CONNACK a loss is the broker's ending, as during the connection test's last step.
    const Test_Step stage = State == Monitor_Status::Connected ? Test_Step::Disconnect : Stage;
    Retry_Later(Loss_Reason(Strings, Facts(), stage, library_error, error_number).Reason);
}

void Live_Monitor::On_Time_Limit()
{
    // A timeout that arrives once connected, waiting or stopped is ignored.
    if (State != Monitor_Status::Connecting)
        return;
    Retry_Later(Time_Limit_Reason(Strings, Facts(), Stage));
}

void Live_Monitor::Retry_Later(const QString& why)
{
    const bool was_connected = State == Monitor_Status::Connected;
    Count_Connected_Time();
    Drop_Link();
    Last_Reason = why;
    // 1, 2, 4, ... times the first pause, up to the longest.
    const int shift = qMin(Failures, 20);
    // Failures is capped at 20 so the shift stays small. With first 1000 and longest 30000, the
    // pauses run 1000, 2000, 4000, 8000, 16000, 30000, 30000…
    Pause_Ms = static_cast<int>(qMin<qint64>(qint64(First_Pause_Ms) << shift, Longest_Pause_Ms));
    ++Failures;
    // Shown seconds are rounded up: 2500 ms shows as 3.
    const QString seconds = QString::number((Pause_Ms + 999) / 1000);
    Set_Status(Monitor_Status::Waiting,
               Strings[was_connected ? text::Status_Lost : text::Status_Failed].arg(why, seconds));
    Retry_Timer.start(Pause_Ms);
}

void Live_Monitor::On_Connack(int return_code)
{
    Limit_Timer.stop();
    // A non-zero return code is a refused connect and is retried like any other failure.
    if (return_code != 0) {
        Retry_Later(Connack_Reason(Strings, return_code));
        return;
    }
    // A successful connect resets the backoff, so the next loss waits only the first pause again.
    Attempts = 0;
    Failures = 0;
    Pause_Ms = 0;
    Ever_Connected = true;
    Connected_Clock.start();
    Set_Status(Monitor_Status::Connected, Strings[text::Status_Connected].arg(Host, QString::number(Settings.Port)));
    // Each distinct non-empty topic is subscribed once, even when several publish rows share it.
    QSet<QString> done;
    for (const Monitor_Row& r : std::as_const(Watched)) {
        if (r.Topic.isEmpty() || done.contains(r.Topic))
            continue;
        done.insert(r.Topic);
        Link->Subscribe(r.Topic.toUtf8(), r.QoS);
    }
}

void Live_Monitor::On_Message(const QString& topic, const QByteArray& payload, int, bool retained)
{
    // Size keeps the full length while the payload is cut to Kept_Last_Payload_Bytes.
    const Monitor_Message message{QDateTime::currentDateTime(), payload.left(Kept_Last_Payload_Bytes), retained,
                                  payload.size()};
    ++Messages;
    // One message can match several rows through wildcards or repeated topics, and each matching
    // row counts it.
    for (int i = 0; i < Watched.size(); ++i) {
        Monitor_Row& r = Watched[i];
        if (!Topic_Matches(r.Topic, topic))
            continue;
        ++r.Count;
        // The previous newest entry is shortened to Kept_Payload_Bytes before the new one is
        // appended, so only the newest keeps up to the larger size.
        if (!r.Last.isEmpty())
            r.Last.back().Payload.truncate(Kept_Payload_Bytes);
        r.Last.append(message);
        while (r.Last.size() > History_Size)
            r.Last.removeFirst();
        Q_EMIT Row_Changed(i);
    }
    Q_EMIT Message_Arrived(topic, payload, message);
}

bool Live_Monitor::Send(int send_row, const QString& value, QByteArray& payload)
{
    // An index out of range returns false and leaves payload untouched.
    if (send_row < 0 || send_row >= Sendable.size())
        return false;
    const Send_Row& r = Sendable[send_row];
    // The payload is built even when not connected, so the caller can show what would have been
    // sent. It is published without the retain flag.
    payload = Payload_From_Template(r.Template, value);
    return Link && Link->Is_Connected() && Link->Publish(r.Topic.toUtf8(), payload, r.QoS, false);
}

} // namespace kt
