// SPDX-License-Identifier: MIT
#include "report/commissioning_report.h"

#include <QCryptographicHash>
#include <QDir>
#include <QList>
#include <QStringList>

#include <initializer_list>
#include <optional>
#include <tuple>

#include "broker/cert_doctor.h"
#include "certificates/certificate_inventory.h"
#include "certificates/certificate_texts.h"
#include "check/certificate_expiry.h"
#include "check/configuration_check.h"
#include "check/data_map.h"
#include "common/escaped_text.h"
#include "common/product_info.h"
#include "common/xml_document.h"
#include "compiler/configuration.h"
#include "compiler/secret_text.h"
#include "params/par_gen_document.h"
#include "report/data_map_picture.h"
#include "storage/bounded_file.h"
#include "text/string_table.h"
#include "topics/topic_document.h"
#include "topics/topic_tables.h"
#include "update/update_history.h"
#include "update/update_outcome.h"
#include "text/text_ids.h"

namespace kt {

namespace {

// Joined to the configuration folder to load the parameter document, and named in the note shown
// when that document is missing or unusable.
const QString Par_Gen_Name = QStringLiteral("ParGen.xml");

// A value of a document as text for the page: control characters escaped (so no value can break a
// line of its own), HTML escaped, and a private key pasted anywhere hidden like the client key.
QString Html_Value(const QString& text, const String_Table& s)
{
    // Checked first, so a key is hidden whatever else the value holds, empty checks and escaping
    // included.
    if (Holds_Private_Key(text))
        return Hidden_Secret_Text(text, &s).toHtmlEscaped();
    // An empty value shows the table's placeholder in italics instead of an empty cell.
    if (text.isEmpty())
        return QStringLiteral("<i>%1</i>").arg(s[text::Report_Empty].toHtmlEscaped());
    // Control characters are escaped before the HTML escaping, so whatever the first step writes
    // is made HTML as well.
    return Escape_Control_Characters(text).toHtmlEscaped();
}

// A secret as the page shows it: hidden with its length, or marked empty as every empty value is
// (an empty secret hides nothing, and "0 characters" beside "(empty)" would say one thing twice).
QString Secret_Html(const QString& secret, const String_Table& s)
{
    // An empty secret goes to Html_Value and so gets the same italic placeholder as any empty
    // value.
    if (secret.isEmpty())
        return Html_Value(secret, s);
    return Hidden_Secret_Text(secret, &s).toHtmlEscaped();
}

// Unlike Html_Value, this hides no key and adds no placeholder. It serves texts the program makes
// itself, such as verdict lines and problem texts.
QString Html_Text(const QString& text)
{
    return Escape_Control_Characters(text).toHtmlEscaped();
}

QString Octets(const Octet_Texts& octets)
{
    return QStringList{octets[0], octets[1], octets[2], octets[3]}.join(u'.');
}

// The labelled values of one panel: a two-column table. A value of the parameter document is
// named by its member: its caption and, for a list, its entry's text come from the field table.
class Fields final {
  public:
    using V = Par_Gen_Values;

    // Leaves Values null, so only the overloads that take a caption number may be used. Those
    // named by member would read through the null pointer.
    explicit Fields(const String_Table& strings) : S(strings) {}
    // Keeps a pointer to the caller's values, which must outlive this object.
    Fields(const String_Table& strings, const V& values) : S(strings), Values(&values) {}

    // A caption from the table and a value already made HTML.
    Fields& Html(int caption, const QString& html)
    {
        // Rows are added in call order, and every row method returns *this, so a panel is built as
        // one chain of calls.
        Rows += QStringLiteral("<tr><td width=\"38%\">%1</td><td>%2</td></tr>\n").arg(S[caption].toHtmlEscaped(), html);
        return *this;
    }
    Fields& Text(int caption, const QString& value) { return Html(caption, Html_Value(value, S)); }
    // Both the caption number and the value come from the member, through the parameter field
    // table and the pointer to member.
    Fields& Text(QString V::*member) { return Text(Caption(member), Values->*member); }
    Fields& Flag(int caption, bool on)
    {
        return Html(caption, S[on ? text::Report_Yes : text::Report_No].toHtmlEscaped());
    }
    Fields& Flag(bool V::*member) { return Flag(Caption(member), Values->*member); }
    Fields& Secret(QString V::*member) { return Html(Caption(member), Secret_Html(Values->*member, S)); }
    // The entry of a list as the editor shows it; a position outside the list as its number.
    Fields& List(int V::*member)
    {
        // Index_Count bounds the list. With 3 entries, values 0 to 2 show their entry text, while
        // 5 or -1 shows "5" or "-1".
        const Parameter_Field& field = Par_Gen_Field_Of(member);
        const int entry = Values->*member;
        return Text(field.Caption, entry >= 0 && entry < field.Index_Count
                                       ? List_Entry_Text(field, entry, [this](int index) { return S[index]; })
                                       : QString::number(entry));
    }
    Fields& Address(Octet_Texts V::*member) { return Text(Caption(member), Octets(Values->*member)); }
    // An address that is used only when switched on.
    Fields& Optional_Address(bool V::*on, Octet_Texts V::*member)
    {
        // When the switch is off, the row keeps its caption but shows the Off text, and the stored
        // address is not shown.
        return Values->*on ? Address(member) : Html(Caption(member), S[text::Report_Off].toHtmlEscaped());
    }

    // Public so that sections can build rows whose value they compute themselves, such as the
    // Wi-Fi channel.
    template <typename Member> static int Caption(Member member) { return Par_Gen_Field_Of(member).Caption; }

    // The table without a heading row, used where a heading of its own stands above it, as in the
    // last update section.
    QString Table() const { return Table_Start() + Rows + QStringLiteral("</table>\n"); }
    // The panel's caption heads the table, so it never stands alone at the foot of a page and
    // comes again on the next page when the table goes on there.
    QString Table(int heading) const
    {
        return Table_Start() +
               QStringLiteral("<thead><tr><th colspan=\"2\">%1</th></tr></thead>\n").arg(S[heading].toHtmlEscaped()) +
               Rows + QStringLiteral("</table>\n");
    }

  private:
    static QString Table_Start()
    {
        return QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\">\n");
    }

    // Held by reference, so the String_Table must outlive the Fields object.
    const String_Table& S;
    const V* Values = nullptr; // the parameter document's values, for the rows named by member
    // The HTML of every row added so far, in order. Both Table overloads wrap it.
    QString Rows;
};

QString Index_Text(const String_Table& s, int first, int index, int count)
{
    // Picks the string at first plus index, so the ids for the count entries must follow one
    // another. With count 3, index 2 reads s[first + 2], and index 7 shows "7".
    return index >= 0 && index < count ? s[first + index] : QString::number(index);
}

// A certificate box: the doctor's verdict and the facts of every certificate, never the PEM text;
// the days left beside each expiry date.
QString Certificate_Html(const Pem_Verdict& verdict, const QString& pem, const QDateTime& now, const String_Table& s)
{
    // Filled in step, so expiry_lines[i] and days_left[i] belong to the same certificate.
    QStringList expiry_lines, days_left;
    for (const Certificate_Record& record : Read_Certificate_Records(pem.toUtf8(), now)) {
        expiry_lines.append(s[text::Cert_Until].arg(record.not_after.toString(Qt::ISODate)));
        days_left.append(Days_Left_Text(now, record.not_after, s));
    }
    QString html = Html_Text(verdict.Line);
    for (const QString& line : verdict.Details) {
        // Only a detail line equal to one of the expiry lines gets its days left added; other
        // details pass unchanged. indexOf takes the first match, which does no harm because equal
        // expiry lines give equal days for the same now.
        const qsizetype at = expiry_lines.indexOf(line);
        html += QStringLiteral("<br>") + Html_Text(at < 0 ? line : QStringLiteral("%1 (%2)").arg(line, days_left[at]));
    }
    return html;
}

QString Device_Section(const Par_Gen_Values& v, const String_Table& s)
{
    using V = Par_Gen_Values;
    // Each Fields collects one panel's rows. The tables are put together only in the return
    // statement, in a fixed order that differs from the order the rows are built in.
    Fields devicenet(s, v);
    devicenet.Text(&V::DNETS_ID_DEV).List(&V::DNETS_BAUDRATE).Text(&V::DNETS_NB_IN).Text(&V::DNETS_NB_OUT);

    Fields ethernet(s, v);
    ethernet.Address(&V::Ethernet_IP)
        .Address(&V::Ethernet_SM)
        .Optional_Address(&V::Ethernet_EN_GAT, &V::Ethernet_GAT)
        .Optional_Address(&V::Ethernet_EN_DNS, &V::Ethernet_DNS);

    Fields wifi(s, v);
    wifi.List(&V::WiFi_Type)
        .Text(&V::WiFi_Name)
        .Text(&V::WiFi_SSID)
        .Secret(&V::WiFi_PWD)
        .List(&V::WiFi_Secure_Type)
        .Text(Fields::Caption(&V::WiFi_Channel),
              v.WiFi_Channel == 0 ? s[text::Par_Channel_Auto] : QString::number(v.WiFi_Channel))
        .Flag(&V::WiFi_IP_Auto);
    // The fixed addressing rows appear only when automatic addressing is off; otherwise they would
    // show values the device does not use.
    if (!v.WiFi_IP_Auto) {
        wifi.Address(&V::WiFi_IP)
            .Address(&V::WiFi_SM)
            .Optional_Address(&V::WiFi_EN_Gateway, &V::WiFi_GAT)
            .Optional_Address(&V::WiFi_EN_DNS, &V::WiFi_DNS);
    }

    Fields ntp(s, v);
    // The server and its poll time, as plain text.
    ntp.Text(&V::NTP_Server_URL).Text(&V::NTP_Poll_Time);

    // The images carry no Wi-Fi settings: the document's stand apart, under a heading that says
    // the device does not get them, never beside the addressing the device answers at.
    return QStringLiteral("<h2>%1</h2>\n").arg(s[text::Report_Device].toHtmlEscaped()) +
           devicenet.Table(Parameter_Panel_Caption(Parameter_Panel::DeviceNet)) +
           ethernet.Table(Parameter_Panel_Caption(Parameter_Panel::Ethernet)) +
           ntp.Table(Parameter_Panel_Caption(Parameter_Panel::NTP)) +
           QStringLiteral("<h2>%1</h2>\n<p>%2</p>\n")
               .arg(s[text::Report_WiFi_Not_Sent].toHtmlEscaped(), s[text::Report_WiFi_Not_Sent_Note].toHtmlEscaped()) +
           wifi.Table(Parameter_Panel_Caption(Parameter_Panel::WiFi));
}

QString Broker_Section(const Par_Gen_Values& v, const String_Table& s, const QDateTime& now)
{
    using V = Par_Gen_Values;
    // The connection rows come first. The Will rows follow only when the Will flag is set, so a
    // switched-off Will shows none of its settings.
    Fields mqtt(s, v);
    mqtt.Text(&V::MQTT_Server_URL)
        .Text(&V::MQTT_Server_Port)
        .Text(&V::MQTT_Client_ID)
        .Text(&V::MQTT_Keep_Alive)
        .Flag(&V::MQTT_Clean_Session)
        .Flag(&V::MQTT_WillFlag);
    if (v.MQTT_WillFlag) {
        mqtt.Text(&V::MQTT_Will_Topic_Name)
            .Text(&V::MQTT_Will_Message)
            .Flag(&V::MQTT_Will_Retained)
            .List(&V::MQTT_Will_QoS);
    }
    // The password goes through Secret, so it shows hidden with its length or as the empty
    // placeholder.
    mqtt.Text(&V::MQTT_Username).Secret(&V::MQTT_Password).Text(&V::MQTT_ASync_Send_Time);

    Fields tls(s, v);
    // Each certificate row shows the verdict of the doctor and its details, with days left, built
    // by Certificate_Html from the same text at the same now.
    tls.Flag(&V::TLS_Enable)
        .Flag(&V::TLS_En_Server_Auth)
        .Html(Fields::Caption(&V::TLS_Server_Auth_Certificate),
              Certificate_Html(Examine_Server_Certificate(s, v.TLS_Server_Auth_Certificate.toUtf8(), now),
                               v.TLS_Server_Auth_Certificate, now, s))
        .Flag(&V::TLS_En_Client_Auth)
        .Html(Fields::Caption(&V::TLS_Client_Auth_Certificate),
              Certificate_Html(Examine_Client_Certificate(s, v.TLS_Client_Auth_Certificate.toUtf8(), now),
                               v.TLS_Client_Auth_Certificate, now, s));
    // The key itself stays hidden; what the doctor says of it (its kind, whether the password opens
    // it, whether it belongs to the certificate) names no secret.
    QString key = Secret_Html(v.TLS_Client_Auth_Key, s);
    // Only a key with non-blank text is examined; a blank key shows just the empty marker.
    if (!v.TLS_Client_Auth_Key.trimmed().isEmpty()) {
        key += QStringLiteral("<br>") +
               Html_Text(Examine_Client_Key(s, v.TLS_Client_Auth_Key.toUtf8(), v.TLS_Client_Auth_Key_Password.toUtf8(),
                                            v.TLS_Client_Auth_Certificate.toUtf8())
                             .Line);
    }
    // The key row carries the hidden key, plus the doctor's line when there is one. The key
    // password follows as a secret.
    tls.Html(Fields::Caption(&V::TLS_Client_Auth_Key), key).Secret(&V::TLS_Client_Auth_Key_Password);

    return QStringLiteral("<h2>%1</h2>\n").arg(s[text::Report_Broker].toHtmlEscaped()) +
           mqtt.Table(Parameter_Panel_Caption(Parameter_Panel::MQTT)) +
           tls.Table(Parameter_Panel_Caption(Parameter_Panel::TLS));
}

QString Flag_Cell(const QString& cell, const String_Table& s)
{
    // Only "Y" after trimming counts as yes; anything else, the empty cell included, shows no.
    return s[cell.trimmed() == u"Y" ? text::Report_Yes : text::Report_No];
}

// Rows per HTML table in the topic tables; Table_Html starts a new table after each such group.
constexpr int Rows_Per_Table = 64;

// A value of a table cell as plain text: like Html_Value, the placeholder of an empty value marked.
QString Cell_Value(const QString& text, const String_Table& s, quint32 bit, quint32& marked)
{
    // Like Html_Value but without HTML escaping, which Table_Html does later. An empty value sets
    // its column bit in marked, so that cell is drawn in italics.
    if (Holds_Private_Key(text))
        return Hidden_Secret_Text(text, &s);
    if (text.isEmpty()) {
        marked |= bit;
        return s[text::Report_Empty];
    }
    return Escape_Control_Characters(text);
}

Report_Table Topic_Table(const Topic_Table_Data& table, const Data_Map& map, const String_Table& s)
{
    const bool publish = table.Kind() == Topic_Table_Kind::Publish;
    // Rows are numbered from 1 to this length. An empty table stops at the note, which makes
    // Table_Html write no table element.
    const int rows = Topic_List_Length(table);
    Report_Table out;
    out.heading = s[publish ? text::Findings_Publish : text::Findings_Subscribe];
    if (rows == 0) {
        out.note = s[text::Report_No_Rows];
        return out;
    }
    // Picks the singular or plural text for the count of rows in use.
    out.note = Count_Text(s, text::Report_Row_In_Use, text::Report_Rows_In_Use, rows);
    for (const int header : std::initializer_list<int>{
             text::Findings_Row, text::Publish_Topic, text::Report_Bytes, text::Publish_Data_Type, text::Publish_QoS,
             text::Publish_Retained, text::Report_Timing, text::Publish_Template})
        out.columns << s[header];
    // Column numbers of the two tables agree up to Position; the template's differs.
    const int template_column = publish ? Publish_Template_Column : Subscribe_Template_Column;
    out.rows.reserve(std::size_t(rows));
    // A long table goes as tables of Rows_Per_Table rows, one under the other: the page layout of
    // one table grows much faster than its rows.
    out.rows_per_html_table = Rows_Per_Table;
    for (int row = 1; row <= rows; ++row) {
        QString bytes;
        // A row known to the data map shows its first and last byte. Start 10 with dimension 4
        // gives 10 and 13, and the qint64 keeps the sum from overflowing int. Other rows show
        // their raw Position and Dimension cells.
        if (const Data_Map_Range* range = map.Range_Of(row))
            bytes = s[text::Report_Byte_Range].arg(range->start).arg(qint64(range->start) + range->dimension - 1);
        else
            bytes = table.Cell(row, Publish_Col::Position) + QStringLiteral(" / ") +
                    table.Cell(row, Publish_Col::Dimension);
        QStringList timing;
        // Only publish rows have timing; subscribe rows keep the timing column empty.
        if (publish) {
            if (table.Cell(row, Publish_Col::On_Change).trimmed() == u"Y")
                timing << s[text::Report_On_Change];
            if (table.Cell(row, Publish_Col::On_CMD).trimmed() == u"Y")
                timing << s[text::Report_On_Command];
            if (table.Cell(row, Publish_Col::On_Timer).trimmed() == u"Y")
                timing << s[text::Report_On_Timer].arg(Escape_Control_Characters(table.Cell(row, Publish_Col::Time)));
        }
        Report_Table::Row line;
        // The bits 1<<1, 1<<3 and 1<<7 equal the column numbers of topic, data type and template,
        // because Table_Html tests bit n for cell n.
        line.cells = QStringList{QString::number(row),
                                 Cell_Value(table.Cell(row, Publish_Col::Topic), s, 1u << 1, line.marked),
                                 Escape_Control_Characters(bytes),
                                 Cell_Value(table.Cell(row, Publish_Col::Data_Type), s, 1u << 3, line.marked),
                                 Escape_Control_Characters(table.Cell(row, Publish_Col::QoS)),
                                 Flag_Cell(table.Cell(row, Publish_Col::Retained), s),
                                 Escape_Control_Characters(timing.join(QStringLiteral(", "))),
                                 Cell_Value(table.Cell(row, template_column), s, 1u << 7, line.marked)};
        // Moved into the table, so the row's cells are not copied.
        out.rows.push_back(std::move(line));
    }
    return out;
}

QString Table_Html(const Report_Table& table)
{
    QString html;
    if (!table.section.isEmpty())
        html += QStringLiteral("<h2>%1</h2>\n").arg(table.section.toHtmlEscaped());
    if (!table.heading.isEmpty())
        html += QStringLiteral("<h3>%1</h3>\n").arg(table.heading.toHtmlEscaped());
    if (!table.note.isEmpty())
        html += QStringLiteral("<p>%1</p>\n").arg(table.note.toHtmlEscaped());
    // Without rows, only the section, heading and note are written.
    if (table.rows.empty())
        return html;
    QString table_start =
        QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\" width=\"100%\">\n<thead><tr>");
    for (const QString& column : table.columns)
        table_start += QStringLiteral("<th>%1</th>").arg(column.toHtmlEscaped());
    table_start += QStringLiteral("</tr></thead>\n");
    html.reserve(html.size() + qsizetype(table.rows.size()) * 200);
    for (std::size_t index = 0; index < table.rows.size(); ++index) {
        // A table starts at row 0 and at each multiple of rows_per_html_table, closing the one
        // before and repeating the header. 130 rows in groups of 64 give tables starting at rows
        // 0, 64 and 128, holding 64, 64 and 2 rows. A value of 0 or less keeps all rows in one
        // table.
        if (index == 0 || (table.rows_per_html_table > 0 && index % std::size_t(table.rows_per_html_table) == 0))
            html += (index > 0 ? QStringLiteral("</table>\n") : QString()) + table_start;
        const Report_Table::Row& row = table.rows[index];
        html += QStringLiteral("<tr>");
        for (qsizetype cell = 0; cell < row.cells.size(); ++cell) {
            const QString text = row.cells[cell].toHtmlEscaped();
            // Every cell is HTML escaped here. Only cells whose bit is set in marked are put in
            // italics.
            html += (row.marked & (1u << cell)) ? QStringLiteral("<td><i>%1</i></td>").arg(text)
                                                : QStringLiteral("<td>%1</td>").arg(text);
        }
        html += QStringLiteral("</tr>\n");
    }
    // Closes the last table, which the loop leaves open.
    return html + QStringLiteral("</table>\n");
}

void Findings_Section(const Findings& findings, const String_Table& s, Commissioning_Report& report)
{
    const QString heading = QStringLiteral("<h2>%1</h2>\n").arg(s[text::Report_Findings].toHtmlEscaped());
    // With no findings the section is one HTML part holding only a note, not a table.
    if (findings.empty()) {
        report.parts.push_back(
            {heading + QStringLiteral("<p>%1</p>\n").arg(s[text::Findings_None].toHtmlEscaped()), {}});
        return;
    }
    Report_Table table;
    table.section = s[text::Report_Findings];
    table.columns = QStringList{s[text::Findings_Severity], s[text::Report_Where], s[text::Findings_Finding]};
    table.rows.reserve(findings.size());
    for (const Finding& f : findings) {
        // Located as the windows locate it: by the editor's caption and the row ("MQTT Publish 3").
        Report_Table::Row row;
        // The severity text is the string at Findings_Error offset by the severity's integer
        // value. Column 2, the finding itself, is the one that can show the empty placeholder.
        row.cells = QStringList{s[text::Findings_Error + static_cast<int>(f.severity)],
                                Escape_Control_Characters(f.Location_Text(s)),
                                Cell_Value(f.Shown_Text(s), s, 1u << 2, row.marked)};
        table.rows.push_back(std::move(row));
    }
    // The HTML is left empty so that Body_Html draws this part from its table.
    report.parts.push_back({QString(), std::move(table)});
}

// The size and checksum of an image of the entry, read as every file is.
QString Image_Facts(const History_Entry& e, const QString& path, const String_Table& s)
{
    // The image path is read below the entry's folder by the same bounded reader as other files. A
    // missing file is reported differently from any other failure.
    const File_Read file = Read_Bounded_File_Below(e.folder, QDir::fromNativeSeparators(path));
    if (file.status == File_Read_Status::Absent)
        return s[text::File_Missing].arg(QDir::toNativeSeparators(path));
    if (file.status != File_Read_Status::Ok)
        return s[text::History_Cannot_Read].arg(QDir::toNativeSeparators(path), file.error);
    // Shows the size in bytes and the SHA-256 of the contents as hexadecimal.
    return s[text::Report_Image_Facts]
        .arg(file.bytes.size())
        .arg(QString::fromLatin1(QCryptographicHash::hash(file.bytes, QCryptographicHash::Sha256).toHex()));
}

QString Last_Update_Section(const QString& conf_dir, const QString& job_dir, const String_Table& s)
{
    QString html = QStringLiteral("<h2>%1</h2>\n").arg(s[text::Report_Last_Update].toHtmlEscaped());
    // A pending entry is interrupted unless an update of ours still holds the job file for it.
    const History_Listing listing =
        Read_History(conf_dir, job_dir.isEmpty() ? Live_Update_Check() : Job_Lock_Check(job_dir));
    // What cannot be read is named: it may be the record of the last update.
    QStringList problems = listing.unreadable;
    // The refusal comes first and the unreadable files after it, each on its own bold line.
    if (!listing.refusal.isEmpty())
        problems.prepend(listing.refusal);
    for (const QString& problem : problems)
        html += QStringLiteral("<p><b>%1</b></p>\n").arg(Html_Text(s[text::History_Unreadable].arg(problem)));
    const QList<History_Entry>& entries = listing.entries;
    // With no entries, the "none sent" text appears only when nothing was unreadable. Otherwise
    // the problem lines stand alone, since one of them may be the missing record.
    if (entries.isEmpty())
        return html + (problems.isEmpty()
                           ? QStringLiteral("<p>%1</p>\n").arg(s[text::History_None_Sent].toHtmlEscaped())
                           : QString());
    // Only the first entry of the listing is reported.
    const History_Entry& e = entries.front();
    Fields fields(s);
    // Option values 0 to 2 show their text, counted from Update_Option_Both; any other value shows
    // its number.
    QString option = Index_Text(s, text::Update_Option_Both, static_cast<int>(e.option), 3);
    if (!e.sent_again_from.isEmpty())
        option += QStringLiteral(" (%1)").arg(s[text::History_Sent_Again_From].arg(e.sent_again_from));
    fields
        .Text(text::History_Date_Column,
              s[text::Report_Time_UTC].arg(e.time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))))
        .Text(text::History_Address_Column, e.ip_address)
        .Text(text::History_Option_Column, option)
        .Flag(text::Update_Read_Back, e.read_back)
        .Text(text::History_Result_Column, Outcome_Text_With_Duration(e, s))
        .Text(text::Fleet_Column_Post_Flight, Post_Flight_Text(e, s))
        .Text(text::History_Bank1, Image_Facts(e, e.Bank1_Path(), s))
        .Text(text::History_Bank2, Image_Facts(e, e.Bank2_Path(), s));
    // Uses the table without a heading row, since the section's h2 already stands above it.
    return html + fields.Table();
}

QString Document_Note(const Configuration_Document& doc, const QString& name, const String_Table& s)
{
    // Not present and absent means the file is not there at all. Any other failure is named by the
    // document's own problem text.
    if (!doc.Present() && doc.status == File_Read_Status::Absent)
        return QStringLiteral("<p><b>%1</b></p>\n").arg(s[text::Report_Document_Missing].arg(name).toHtmlEscaped());
    if (const QString problem = doc.Problem(); !problem.isEmpty())
        return QStringLiteral("<p><b>%1</b></p>\n")
            .arg(Html_Text(s[text::Report_Document_Unusable].arg(name, problem)));
    // A usable document adds no note.
    return {};
}

} // namespace

Commissioning_Report Make_Commissioning_Report(const QString& conf_dir, const QString& conf_name, const String_Table& s,
                                               const QDateTime& now, const QString& job_dir)
{
    Commissioning_Report report;
    report.configuration = conf_name;
    // Escaped once and used both in the page header and under the title. The unescaped name is
    // kept in configuration.
    const QString name = Escape_Control_Characters(conf_name);
    report.title = s[text::Report_Title];
    report.header = s[text::Report_Header].arg(name);
    report.page_number = s[text::Report_Page_Number];

    const QDir dir(conf_dir);
    const Loaded_Configuration configuration(dir.filePath(Par_Gen_Name), dir.filePath(Topic_Document_Name));

    // Starts from a new configuration's values, so that with no readable parameter document every
    // section still shows defaults.
    Par_Gen_Values values = Par_Gen_New_Configuration();
    if (const pugi::xml_document* tree = configuration.Par_Gen().Tree())
        values = Par_Gen_From_Root(Document_Root(*tree));
    Topic_Table_Data publish(Topic_Table_Kind::Publish);
    Topic_Table_Data subscribe(Topic_Table_Kind::Subscribe);
    // Without a topic tree both tables stay empty, and each shows only its "no rows" note.
    if (const pugi::xml_document* tree = configuration.Topics().Tree())
        Read_Topic_Document(*tree, publish, subscribe);
    // Each map is built from its table. It is used both for the picture and for the byte ranges in
    // the topic tables.
    const Data_Map publish_map(publish);
    const Data_Map subscribe_map(subscribe);

    QString body;
    body += QStringLiteral("<h1>%1</h1>\n<p><b>%2</b></p>\n<p>%3</p>\n")
                .arg(s[text::Report_Title].toHtmlEscaped(), name.toHtmlEscaped(),
                     s[text::Report_Made]
                         .arg(now.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm 'UTC'")),
                              Software_Code + u' ' + Software_Desc, Software_Version)
                         .toHtmlEscaped());
    // Notes about missing or unusable documents come right under the title, before any section
    // that shows their values.
    body += Document_Note(configuration.Par_Gen(), Par_Gen_Name, s);
    body += Document_Note(configuration.Topics(), Topic_Document_Name, s);
    body += Device_Section(values, s);
    body += Broker_Section(values, s, now);

    // The first part holds the title, the notes and the device and broker sections.
    report.parts.push_back({body, {}});

    // Both arrays together, on the page where they fit after the broker's panels.
    QString map_html = QStringLiteral("<div style=\"page-break-inside: avoid\">\n<h2>%1</h2>\n")
                           .arg(s[text::Report_Data_Map].toHtmlEscaped());
    // The same file name goes into the pictures list and into the img src, which is what links
    // each image to its picture.
    for (const auto& [map, heading, picture] :
         {std::tuple{&publish_map, text::Map_Publish, QStringLiteral("data-map-publish.png")},
          std::tuple{&subscribe_map, text::Map_Subscribe, QStringLiteral("data-map-subscribe.png")}}) {
        const QSize shown = Data_Map_Picture_Size(*map);
        report.pictures.push_back({picture, Data_Map_Picture(*map), shown});
        map_html += QStringLiteral("<h3>%1</h3>\n<p><img src=\"%2\" width=\"%3\" height=\"%4\"></p>\n")
                        .arg(s[heading].toHtmlEscaped(), picture)
                        .arg(shown.width())
                        .arg(shown.height());
    }
    map_html += QStringLiteral("<p><i>%1</i></p>\n</div>\n").arg(s[text::Map_Legend].toHtmlEscaped());
    // The data map is its own part, following the body part.
    report.parts.push_back({map_html, {}, true});
    Report_Table first = Topic_Table(publish, publish_map, s);
    // Only the first topic table gets the section, so the topic tables heading appears once, above
    // both tables.
    first.section = s[text::Report_Topic_Tables];
    report.parts.push_back({QString(), std::move(first)});
    report.parts.push_back({QString(), Topic_Table(subscribe, subscribe_map, s)});

    // The findings come from the same loaded configuration and now as the rest of the report.
    Findings_Section(Check_Configuration(configuration, s, now), s, report);
    // Reads the update history from the configuration folder, with the job folder deciding how
    // pending entries are judged.
    report.parts.push_back({Last_Update_Section(conf_dir, job_dir, s), {}});
    return report;
}

QString Commissioning_Report::Body_Html() const
{
    QString body;
    // A part with HTML is used as it is. A part without HTML is drawn from its table, and an empty
    // table adds nothing.
    for (const Report_Part& part : parts)
        body += part.html.isEmpty() ? Table_Html(part.table) : part.html;
    return body;
}

} // namespace kt
