// SPDX-License-Identifier: MIT
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "common/xml_document.h"
#include "temp_folder.h"
#include "test_needs.h"
#include "test_platform.h"
#include "wait_until.h"
#include "update/job_check.h"
#include "platform/program_launcher.h"
#include "update/reachability.h"
#include "update/update_job.h"
#include "update_fakes.h"
#include "update_test_files.h"

namespace kt {
namespace {

using test::Fake_Clock;
using test::Fake_Launcher;
using test::Script_Echo;

// ---------------------------------------------------------------------------------------------
// Reachability check

TEST(SendPing, ScriptsOfReplies)
{
    // Letters of script stand for echo attempts in turn, the last letter repeating; the elapsed
    // times imply R replies after 1 ms, S stays silent for the 400 ms timeout and L replies at 399
    // ms, each followed by a 10 ms pause, while U and F end at once.
    struct Case {
        const char16_t* script;
        bool reachable;
        int ping_res;
        int attempts;
        qint64 elapsed_ms;
        Ping_Verdict verdict;
    };
    // From the cases: two replies, in any positions, make the address reachable at once; otherwise
    // a new attempt starts while under 5000 ms have passed and the last one decides, ping_res 1
    // after a reply, 2 after silence, 0 when no attempt finished. U after silence still judges
    // Not_Found, since ping_res 2 is kept.
    const Case cases[] = {
        // two replies confirm after two round trips and two 10 ms pauses
        {u"R", true, 1, 2, 22, Ping_Verdict::Reachable},
        // a silent address: 12 attempts end at 4920 ms, the 13th at 5330 ms
        {u"S", false, 2, 13, 13 * 410, Ping_Verdict::Not_Found},
        // a first reply, then silence: the last attempt decides
        {u"RS", false, 2, 14, 11 + 13 * 410, Ping_Verdict::Not_Found},
        // replies need not follow each other
        {u"RSR", true, 1, 3, 11 + 410 + 11, Ping_Verdict::Reachable},
        {u"SSRR", true, 1, 4, 2 * 410 + 22, Ping_Verdict::Reachable},
        // one slow reply in the very last attempt is enough
        {u"SSSSSSSSSSSSL", true, 1, 13, 12 * 410 + 409, Ping_Verdict::Reachable},
        // a reply in the second to last attempt does not help
        {u"SSSSSSSSSSSRS", false, 2, 14, 13 * 410 + 11, Ping_Verdict::Not_Found},
        // errors end the check; ping_res keeps the last finished attempt
        {u"U", false, 0, 1, 0, Ping_Verdict::Address_Error},
        {u"RU", false, 1, 2, 11, Ping_Verdict::Address_Error},
        {u"SU", false, 2, 2, 410, Ping_Verdict::Not_Found},
        {u"F", false, 0, 1, 0, Ping_Verdict::System_Error},
    };
    for (const Case& c : cases) {
        const QString script = QString::fromUtf16(c.script);
        SCOPED_TRACE(script.toStdString());
        Fake_Clock clock;
        Script_Echo echo(clock, script);
        int idles = 0;
        // Elapsed time is read from the fake clock, so the expected times are exact sums of
        // attempt lengths and pauses.
        const qint64 start = clock.Now;
        const Ping_Outcome out = Send_Ping(QStringLiteral("127.1.2.3"), echo, clock, [&] { ++idles; });
        EXPECT_EQ(out.reachable, c.reachable);
        EXPECT_EQ(out.ping_res, c.ping_res);
        EXPECT_EQ(out.attempts, c.attempts);
        EXPECT_EQ(Judge_Ping(out), c.verdict);
        EXPECT_EQ(clock.Now - start, c.elapsed_ms);
        // Idle must run at least once, even when the check stops at the first attempt.
        EXPECT_GT(idles, 0);
        // Each attempt sends exactly one request, so the hosts the fake saw equal the attempt
        // count.
        EXPECT_EQ(echo.Hosts.size(), c.attempts);
    }
}

TEST(SendPing, ReplyWithoutDataKeepsTryingForFiveSeconds)
{
    Fake_Clock clock;
    Script_Echo echo(clock, QStringLiteral("Z"));
    const Ping_Outcome out = Send_Ping(QStringLiteral("127.1.2.3"), echo, clock);
    // Z is a reply with no data: it is not counted, so the check cannot confirm and runs its full
    // time. Attempts start at 0, 11, and so on up to 4994 ms, all under 5000, which makes 455.
    EXPECT_FALSE(out.reachable);
    EXPECT_EQ(out.ping_res, 2);
    EXPECT_EQ(out.replies, 0);
    // every attempt takes 11 ms: the check ends with the first attempt that starts after 5000 ms
    EXPECT_EQ(out.attempts, 5000 / 11 + 1);
}

TEST(SendPing, SendsTheHostTextAsTypedIn1024Bytes)
{
    Fake_Clock clock;
    Script_Echo echo(clock, QStringLiteral("R"));
    // The host keeps its leading zeros: the typed text is what is sent and what fills the payload.
    // The R script gives two replies, so two requests go out.
    Send_Ping(QStringLiteral("127.000.02.7"), echo, clock);
    ASSERT_EQ(echo.Hosts, QStringList({QStringLiteral("127.000.02.7"), QStringLiteral("127.000.02.7")}));
    // Each attempt waits 400 ms for its reply.
    EXPECT_EQ(echo.Last_Timeout, 400);
    ASSERT_EQ(echo.Last_Data.size(), 1024);
    EXPECT_TRUE(echo.Last_Data.startsWith("127.000.02.7"));
    EXPECT_EQ(echo.Last_Data.mid(12), QByteArray(1024 - 12, '\0'));
}

// Addresses that reach no device or every host are refused before any request; loopback and
// the neighbours of each refused block stay allowed.
TEST(SendPing, AddressesThatCannotBeADeviceAreRefusedWithoutARequest)
{
    struct Case {
        const char16_t* host;
        bool refused;
    };
    const Case cases[] = {
        {u"0.0.0.0", true},    {u"0.1.2.3", true},          {u"0.255.255.255", true},    {u"255.255.255.255", true},
        {u"224.0.0.1", true},  {u"230.1.2.3", true},        {u"239.255.255.250", true},  {u"000.0.0.0", true},
        {u"1.0.0.0", false},   {u"127.0.0.1", false},       {u"127.255.255.254", false}, {u"223.255.255.255", false},
        {u"240.0.0.1", false}, {u"255.255.255.254", false},
    };
    for (const Case& c : cases) {
        const QString host = QString::fromUtf16(c.host);
        SCOPED_TRACE(host.toStdString());
        const auto octets = Parse_Numeric_IPv4(host);
        ASSERT_TRUE(octets);
        EXPECT_EQ(Is_Device_Address(*octets), !c.refused);
        Fake_Clock clock;
        Script_Echo echo(clock, QStringLiteral("R"));
        const qint64 start = clock.Now;
        // A refused address is judged before any attempt, so it costs no time on the clock and
        // reaches no echo.
        const Ping_Outcome out = Send_Ping(host, echo, clock);
        EXPECT_EQ(echo.Hosts.isEmpty(), c.refused);
        EXPECT_EQ(Judge_Ping(out), c.refused ? Ping_Verdict::Address_Error : Ping_Verdict::Reachable);
        if (c.refused) {
            EXPECT_EQ(out.attempts, 0);
            EXPECT_EQ(clock.Now, start);
        }
        // The system's client refuses them too, before any socket.
        if (c.refused) {
            Icmp_Echo_Client client;
            EXPECT_EQ(client.Echo(host, Make_Echo_Payload(host), 400, {}).status, Echo_Result::Status::Unresolvable);
            EXPECT_EQ(client.Last_Socket(), Icmp_Echo_Client::Socket_Kind::None);
        }
    }
}

TEST(EchoClient, NumericAddressesOnly)
{
    struct Case {
        const char16_t* host;
        bool valid;
        std::array<std::uint8_t, 4> octets;
    };
    // The cases accept four dot-separated decimal parts of one to three ASCII digits, each at most
    // 255, reading 002 as 2; spaces, empty parts, a fourth digit, hexadecimal, signs, names and
    // non-ASCII digits all fail.
    const Case cases[] = {
        {u"127.0.0.1", true, {127, 0, 0, 1}},
        {u"192.168.2.205", true, {192, 168, 2, 205}},
        {u"192.168.002.205", true, {192, 168, 2, 205}},
        {u"0.0.0.0", true, {0, 0, 0, 0}},
        {u"255.255.255.255", true, {255, 255, 255, 255}},
        {u"", false, {}},
        {u"192..2.205", false, {}},
        {u"192.168.2.", false, {}},
        {u" 192.168.2.205", false, {}},
        {u"192.168.2.205 ", false, {}},
        {u"192.168.2", false, {}},
        {u"1.2.3.4.5", false, {}},
        {u"256.1.1.1", false, {}},
        {u"1.2.3.0004", false, {}},
        {u"0x7f.0.0.1", false, {}},
        {u"+1.2.3.4", false, {}},
        {u"-1.2.3.4", false, {}},
        {u"localhost", false, {}},
        {u"device.example", false, {}},
        {u"\uFF11.2.3.4", false, {}},
    };
    for (const Case& c : cases) {
        const QString host = QString::fromUtf16(c.host);
        SCOPED_TRACE(host.toStdString());
        const auto parsed = Parse_Numeric_IPv4(host);
        ASSERT_EQ(parsed.has_value(), c.valid);
        if (c.valid) {
            EXPECT_EQ(*parsed, c.octets);
        } else {
            // never handed to a resolver: the client answers at once
            Icmp_Echo_Client client;
            const Echo_Result r = client.Echo(host, Make_Echo_Payload(host), 400, {});
            EXPECT_EQ(r.status, Echo_Result::Status::Unresolvable);
            EXPECT_EQ(client.Last_Socket(), Icmp_Echo_Client::Socket_Kind::None);
        }
    }
}

TEST(EchoClient, InternetChecksum)
{
    // the worked example of the Internet checksum: the sum is 0xDDF2
    const unsigned char even[] = {0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7};
    // Summing the big-endian 16-bit words 0x0001 + 0xF203 + 0xF4F5 + 0xF6F7 with each carry folded
    // back gives 0xDDF2; the checksum is its complement, 0x220D.
    EXPECT_EQ(Icmp_Checksum(even, sizeof even), 0x220D);
    // With an odd length the last byte is padded as the high half of a word, so 0x41 counts as
    // 0x4100.
    const unsigned char odd[] = {0x08, 0x00, 0x00, 0x00, 0x12, 0x34, 0x00, 0x00, 0x41};
    // 0x0800 + 0x1234 + 0x4100 = 0x5B34
    EXPECT_EQ(Icmp_Checksum(odd, sizeof odd), static_cast<std::uint16_t>(~0x5B34 & 0xFFFF));
    // a message that carries its checksum sums to zero
    unsigned char message[12] = {0x08, 0x00, 0x00, 0x00, 0xBE, 0xEF, 0x00, 0x00, 'a', 'b', 'c', 0};
    const std::uint16_t sum = Icmp_Checksum(message, sizeof message);
    // The checksum is stored high byte first in bytes 2 and 3, where an ICMP header keeps it;
    // summing again then gives all ones, whose complement is 0.
    message[2] = static_cast<unsigned char>(sum >> 8);
    message[3] = static_cast<unsigned char>(sum & 0xFF);
    EXPECT_EQ(Icmp_Checksum(message, sizeof message), 0);
}

// The real echo client against this machine's loopback: the only address besides a test's own
// network namespace that a test may send to.
TEST(EchoClient, LoopbackAnswers)
{
    Icmp_Echo_Client client;
    const QString host = QStringLiteral("127.0.0.1");
    int idles = 0;
    const Echo_Result r = client.Echo(host, Make_Echo_Payload(host), 400, [&] { ++idles; });
    // A failed echo is skipped only when the user lacks administrator rights; with those rights a
    // failure still fails the test.
    if (r.status == Echo_Result::Status::Failed && !test::Has_Administrator_Rights())
        KT_SKIP_FOR_NEED(test::Need::Root) << "echo not permitted to this user: " << r.error.toStdString();
    ASSERT_EQ(r.status, Echo_Result::Status::Answered) << r.error.toStdString();
    // 8 bytes of ICMP header plus the 1024-byte payload.
    EXPECT_EQ(r.bytes, 8 + 1024);
#ifdef Q_OS_WIN
    EXPECT_EQ(client.Last_Socket(), Icmp_Echo_Client::Socket_Kind::None); // the system's ICMP service sends it
#else
    EXPECT_NE(client.Last_Socket(), Icmp_Echo_Client::Socket_Kind::None);
#endif

    Fake_Clock clock; // the replies come at once; the fake clock keeps the check short
    // The real client paired with the fake clock: two immediate replies confirm after two
    // attempts.
    const Ping_Outcome out = Send_Ping(host, client, clock);
    EXPECT_TRUE(out.reachable);
    EXPECT_EQ(out.ping_res, 1);
    EXPECT_EQ(out.attempts, 2);
}

// ---------------------------------------------------------------------------------------------
// Job file

// Every element of a document in order as "path=text", with the attributes counted.
QStringList Flatten(const pugi::xml_node node, const QString& path = {})
{
    // Only element nodes are listed, so comments and processing instructions drop out. An element
    // whose first child is an element is descended into with its path extended by a slash; any
    // other element yields its text, empty when it has none. Attributes get a line of their own
    // rather than their values, so an unexpected attribute still changes the list.
    QStringList lines;
    for (pugi::xml_node child : node.children()) {
        if (child.type() != pugi::node_element)
            continue;
        const QString here = path.isEmpty() ? To_QString(child.name()) : path + u'/' + To_QString(child.name());
        if (child.first_attribute())
            lines.append(here + QStringLiteral(" has attributes"));
        if (child.first_child() && child.first_child().type() == pugi::node_element)
            lines += Flatten(child, here);
        else
            lines.append(here + u'=' + To_QString(child.child_value()));
    }
    return lines;
}

QStringList Operation_Lines(const QString& file, const char* start, const char* bank, const char* css, bool read_back,
                            bool go_to_app)
{
    // The 20 lines one Operation element gives, in order; only the file, start address, bank type,
    // CSS flag, read-back flag and the return to the application afterwards vary, every other
    // child is fixed.
    const QString o = QStringLiteral("Ethernet_Update/Operations/Operation/");
    return {
        o + QStringLiteral("Ope_Protection_Enabled="),
        o + QStringLiteral("Ope_GoToBoot_Before=0"),
        o + QStringLiteral("Ope_GoToApp_Before=0"),
        o + QStringLiteral("Ope_IP_Address="),
        o + QStringLiteral("Ope_Port=2008"),
        o + QStringLiteral("Ope_Port_Sec=2007"),
        o + QStringLiteral("Ope_Erase_Memory=0"),
        o + QStringLiteral("Ope_FileName=") + file,
        o + QStringLiteral("Ope_Start_Address=") + QString::fromLatin1(start),
        o + QStringLiteral("Ope_Memory_Type=0"),
        o + QStringLiteral("Ope_Bank_Type=") + QString::fromLatin1(bank),
        o + QStringLiteral("Ope_Read_Back=") + (read_back ? u'1' : u'0'),
        o + QStringLiteral("Ope_Write_CSS=") + QString::fromLatin1(css),
        o + QStringLiteral("Ope_Address_CSS=0x07A00"),
        o + QStringLiteral("Ope_Command_CSS=0x02"),
        o + QStringLiteral("Ope_Write_Internal_Data=0"),
        o + QStringLiteral("Ope_WID_Address=0x07810"),
        o + QStringLiteral("Ope_WID_Command=0x02"),
        o + QStringLiteral("Ope_WID_Data=0x00, 0x00, 0x00, 0x01"),
        o + QStringLiteral("Ope_GoToApp_After=") + (go_to_app ? u'1' : u'0'),
    };
}

TEST(UpdateJob, ElementTreeForEveryOption)
{
    const QString master = QStringLiteral("/opt/kt/MASTER");
    const QString conf = QStringLiteral("/opt/kt/PROJECTS/Plant 1");
    // The job names the files as the system writes paths.
    const QString fw = QDir::toNativeSeparators(QStringLiteral("/opt/kt/MASTER/Sim40518.sim"));
    const QString b1 = QDir::toNativeSeparators(QStringLiteral("/opt/kt/PROJECTS/Plant 1/bin/bank1.bin"));
    const QString b2 = QDir::toNativeSeparators(QStringLiteral("/opt/kt/PROJECTS/Plant 1/bin/bank2.bin"));
    // The header elements, the same for every option; the device address appears exactly as typed,
    // with its leading zero.
    const QStringList head = {
        QStringLiteral("Ethernet_Update/Version=1000"),
        QStringLiteral("Ethernet_Update/Title=Velmor - KT40518 Ethernet Update"),
        QStringLiteral("Ethernet_Update/IP_Address_Dev=192.168.02.205"),
        QStringLiteral("Ethernet_Update/Application_Port=10000"),
        QStringLiteral("Ethernet_Update/Boot_Port=2008"),
        QStringLiteral("Ethernet_Update/Boot_Port_Sec=2007"),
        QStringLiteral("Ethernet_Update/Address_Protection=0x07800"),
        QStringLiteral("Ethernet_Update/Protections/Protection=0x2C5"),
    };
    struct Case {
        Update_Option option;
        bool read_back;
        QStringList operations;
    };
    // Firmware, when included, comes first with bank type 1 and CSS written; the two bank images
    // follow with bank type 2 and no CSS. Only the last operation returns to the application, and
    // the read-back flag is copied to every operation.
    const Case cases[] = {
        {Update_Option::Firmware_And_Configuration, true,
         Operation_Lines(fw, "0x8000", "1", "1", true, false) + Operation_Lines(b1, "0x07000", "2", "0", true, false) +
             Operation_Lines(b2, "0x80000", "2", "0", true, true)},
        {Update_Option::Firmware_And_Configuration, false,
         Operation_Lines(fw, "0x8000", "1", "1", false, false) +
             Operation_Lines(b1, "0x07000", "2", "0", false, false) +
             Operation_Lines(b2, "0x80000", "2", "0", false, true)},
        {Update_Option::Firmware, true, Operation_Lines(fw, "0x8000", "1", "1", true, true)},
        {Update_Option::Firmware, false, Operation_Lines(fw, "0x8000", "1", "1", false, true)},
        {Update_Option::Configuration, true,
         Operation_Lines(b1, "0x07000", "2", "0", true, false) + Operation_Lines(b2, "0x80000", "2", "0", true, true)},
        {Update_Option::Configuration, false,
         Operation_Lines(b1, "0x07000", "2", "0", false, false) +
             Operation_Lines(b2, "0x80000", "2", "0", false, true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "option " << int(c.option) << " read back " << c.read_back);
        Update_Job job{QStringLiteral("192.168.02.205"), c.option, c.read_back, master, conf};
        const QByteArray bytes = Build_Update_Job(job);
        pugi::xml_document doc;
        ASSERT_TRUE(Load_Xml_Bytes(bytes, doc, Xml_Prolog::Any).ok);
        // Comparing the whole flattened lists checks element order and the absence of attributes,
        // not just the values.
        EXPECT_EQ(Flatten(doc), head + c.operations);
        EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
        // exactly one Operations element whose children are Operation elements
        EXPECT_EQ(c.operations.size() % 20, 0);
    }
}

TEST(UpdateJob, OptionIndexOutsideTheListIsTheFirstItem)
{
    // Indexes 0 to 2 follow the list order; anything outside falls back to the option at index 0.
    EXPECT_EQ(Update_Option_From_Index(0), Update_Option::Firmware_And_Configuration);
    EXPECT_EQ(Update_Option_From_Index(1), Update_Option::Firmware);
    EXPECT_EQ(Update_Option_From_Index(2), Update_Option::Configuration);
    EXPECT_EQ(Update_Option_From_Index(-1), Update_Option::Firmware_And_Configuration);
    EXPECT_EQ(Update_Option_From_Index(3), Update_Option::Firmware_And_Configuration);
}

TEST(UpdateJob, WrittenBesideTheProgramReplacingTheOldFile)
{
    test::Temp_Folder exe;
    exe.Write(QStringLiteral("Ethernet_Update.xml"), "old job, much longer than nothing at all");
    Update_Job job{QStringLiteral("127.0.0.1"), Update_Option::Firmware, true, exe.File(QStringLiteral("MASTER")),
                   exe.File(QStringLiteral("PROJECTS/A"))};
    // A file already there is replaced: afterwards its bytes are exactly the new job.
    EXPECT_EQ(Compile_XML_Parameter_New_Boot(exe.Path(), job), QString());
    EXPECT_EQ(exe.Read(QStringLiteral("Ethernet_Update.xml")), Build_Update_Job(job));
    // Only the job file is left in the folder, so no temporary or backup file stays behind.
    EXPECT_EQ(QDir(exe.Path()).entryList(QDir::Files), QStringList{QStringLiteral("Ethernet_Update.xml")});

    // paths are absolute and native, whatever form the folders came in
    const Update_Job relative{
        {}, Update_Option::Configuration, true, QStringLiteral("MASTER/../MASTER"), QStringLiteral("PROJECTS/A")};
    // Relative folders are resolved against the current directory, and MASTER/../MASTER comes out
    // as MASTER.
    EXPECT_EQ(Job_Bank1_Path(relative),
              QDir::toNativeSeparators(QDir::current().absoluteFilePath(QStringLiteral("PROJECTS/A/bin/bank1.bin"))));
    EXPECT_EQ(Job_Firmware_Path(relative),
              QDir::toNativeSeparators(QDir::current().absoluteFilePath(QStringLiteral("MASTER/Sim40518.sim"))));

    // a folder that does not exist: the error names the file and nothing is written
    const QString missing = exe.File(QStringLiteral("no/such/folder"));
    // The missing folder is passed as the program folder; writing fails there and the folder is
    // not created either.
    const QString error = Compile_XML_Parameter_New_Boot(missing, job);
    EXPECT_TRUE(error.contains(QStringLiteral("Ethernet_Update.xml"))) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(missing));
}

// ---------------------------------------------------------------------------------------------
// Job check of the stand-in updater

TEST(JobCheck, SoundJobsOfEveryOption)
{
    // Each option's sound job passes, with three, one or two operations as in the element tree
    // above.
    for (const Update_Option option :
         {Update_Option::Firmware_And_Configuration, Update_Option::Firmware, Update_Option::Configuration}) {
        test::Temp_Folder folder;
        const Update_Job job = test::Write_Sound_Job_Files(folder, option, false);
        const Job_Check_Result r = Check_Update_Job(Build_Update_Job(job));
        EXPECT_TRUE(r.ok) << r.problems.join(u'\n').toStdString();
        EXPECT_EQ(r.ip_address, QStringLiteral("127.0.0.1"));
        EXPECT_EQ(r.operations.size(), option == Update_Option::Firmware_And_Configuration ? 3
                                       : option == Update_Option::Firmware                 ? 1
                                                                                           : 2);
    }
}

TEST(JobCheck, BrokenJobsAreRefused)
{
    struct Case {
        const char* what;
        std::function<void(QByteArray& xml, test::Temp_Folder& folder)> spoil;
        const char* problem; // part of the expected fault text
    };
    // replace changes every occurrence of from in the job, write overwrites a file in the job's
    // folder; both return spoilers for the table.
    const auto replace = [](const char* from, const char* to) {
        return [from, to](QByteArray& xml, test::Temp_Folder&) { xml.replace(from, to); };
    };
    const auto write = [](const char* name, QByteArray bytes) {
        return
            [name, bytes](QByteArray&, test::Temp_Folder& folder) { folder.Write(QString::fromLatin1(name), bytes); };
    };
    // Adding one to a single byte moves the sum by one, so the stored checksum no longer matches.
    QByteArray bad_sum = test::Bank1_Image();
    bad_sum[100] = char(bad_sum[100] + 1);
    // The job covers firmware and configuration with read back, so the firmware file and both
    // banks are examined; bank1 must be exactly 2048 bytes, and bank2 is refused at 0x80000, which
    // is 524288 bytes.
    const Case cases[] = {
        {"not XML", replace("</Ethernet_Update>", ""), "not well-formed"},
        {"other root", replace("Ethernet_Update>", "Update>"), "root"},
        {"missing element", replace("<Boot_Port_Sec>2007</Boot_Port_Sec>", ""), "Boot_Port_Sec"},
        {"elements out of order",
         [](QByteArray& xml, test::Temp_Folder&) {
             // Version is removed and put after Title, so the first element found is Title.
             xml.replace("<Version>1000</Version>", "");
             xml.replace("</Title>", "</Title><Version>1000</Version>");
         },
         "expected element Version at position 1, found Title"},
        {"extra element", replace("</Operations>", "</Operations><Extra/>"), "unexpected element Extra"},
        {"device address not numeric", replace("127.0.0.1", "device.local"), "IP_Address_Dev"},
        {"port not a number", replace("<Boot_Port>2008", "<Boot_Port>20O8"), "Boot_Port"},
        {"operation without a child", replace("<Ope_Memory_Type>0</Ope_Memory_Type>", ""), "Ope_Memory_Type"},
        {"no operation",
         [](QByteArray& xml, test::Temp_Folder&) {
             // 12 is the length of "<Operations>": everything between the two tags goes, leaving
             // an empty Operations element.
             const qsizetype from = xml.indexOf("<Operations>") + 12;
             xml.remove(from, xml.indexOf("</Operations>") - from);
         },
         "holds 0 operations"},
        {"four operations",
         [](QByteArray& xml, test::Temp_Folder&) {
             // The first Operation, from its tag through "</Operation>" of 12 characters, is
             // copied in front of itself, turning three operations into four.
             const qsizetype from = xml.indexOf("<Operation>");
             xml.insert(from, xml.mid(from, xml.indexOf("</Operation>") + 12 - from));
         },
         "holds 4 operations"},
        {"last does not go to the application",
         [](QByteArray& xml, test::Temp_Folder&) {
             // 20 is the length of "<Ope_GoToApp_After>1": only the last operation's flag becomes
             // 0.
             const qsizetype at = xml.lastIndexOf("<Ope_GoToApp_After>1");
             xml.replace(at, 20, "<Ope_GoToApp_After>0");
         },
         "does not return to the application"},
        {"bank1 missing",
         [](QByteArray&, test::Temp_Folder& f) { QFile::remove(f.File(QStringLiteral("P/bin/bank1.bin"))); },
         "bank1.bin does not exist"},
        {"bank1 short", write("P/bin/bank1.bin", test::Bank1_Image().left(2047)), "2047 bytes instead of 2048"},
        {"bank1 checksum", write("P/bin/bank1.bin", bad_sum), "checksum"},
        {"bank2 too large", write("P/bin/bank2.bin", QByteArray(0x80000, '\0')), "524288 bytes"},
        {"bank2 shorter than the fixed part", write("P/bin/bank2.bin", QByteArray(173, '\0')), "173 bytes"},
        {"firmware missing",
         [](QByteArray&, test::Temp_Folder& f) { QFile::remove(f.File(QStringLiteral("MASTER/Sim40518.sim"))); },
         "Sim40518.sim does not exist"},
        {"firmware empty", write("MASTER/Sim40518.sim", QByteArray()), "empty"},
        {"unknown start address", replace("0x07000", "0x07001"), "start address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::Temp_Folder folder;
        // Each case starts from sound files and a sound job, so exactly one fault is present.
        const Update_Job job = test::Write_Sound_Job_Files(folder, Update_Option::Firmware_And_Configuration, true);
        QByteArray xml = Build_Update_Job(job);
        c.spoil(xml, folder);
        const Job_Check_Result r = Check_Update_Job(xml);
        EXPECT_FALSE(r.ok);
        // Only part of the problem text is compared, so the wording around the named item may
        // change.
        EXPECT_TRUE(r.problems.join(u'\n').contains(QString::fromLatin1(c.problem)))
            << r.problems.join(u'\n').toStdString();
    }
    // A job file that cannot be read gives a single problem rather than one per missing element.
    const Job_Check_Result absent = Check_Update_Job_File(QStringLiteral("/nonexistent-folder/Ethernet_Update.xml"));
    EXPECT_FALSE(absent.ok);
    EXPECT_EQ(absent.problems.size(), 1);
}

TEST(JobCheck, ParameterBlockChecksum)
{
    // 2044 bytes of 1 sum to 2044 = 0x7FC, stored little-endian in the last four bytes
    QByteArray image(2048, '\x01');
    image.replace(2044, 4, QByteArray::fromHex("FC070000"));
    EXPECT_TRUE(Bank1_Checksum_Ok(image));
    EXPECT_TRUE(Bank1_Checksum_Ok(test::Bank1_Image()));
    // Changing a stored checksum byte, or any summed byte, breaks the match.
    QByteArray wrong = image;
    wrong[2047] = 1;
    EXPECT_FALSE(Bank1_Checksum_Ok(wrong));
    wrong = image;
    wrong[0] = 2;
    EXPECT_FALSE(Bank1_Checksum_Ok(wrong));
    // Anything other than 2048 bytes fails, one byte short or one byte long.
    EXPECT_FALSE(Bank1_Checksum_Ok(image.left(2047)));
    EXPECT_FALSE(Bank1_Checksum_Ok(image + '\0'));
}

// ---------------------------------------------------------------------------------------------
// Running the updater

TEST(StartProgram, WaitsWithTheFakeClock)
{
    // The table shows one look every 10 ms: ending at once takes one look and 10 ms, ending after
    // three looks takes four looks and 40 ms. A program ending at look 15001 still counts as Ended
    // at 150010 ms, while one that never ends stops at the 150000 ms limit after the same 15001
    // looks.
    struct Case {
        const char* what;
        bool startable;
        int ends_after; // looks before the program has ended, -1 never
        Program_Wait result;
        qint64 waited_ms;
        int looks;
    };
    const Case cases[] = {
        {"not startable", false, 0, Program_Wait::Not_Started, 0, 0},
        {"ends at once", true, 0, Program_Wait::Ended, 10, 1},
        {"ends after three looks", true, 3, Program_Wait::Ended, 40, 4},
        {"ends in the last look", true, 15000, Program_Wait::Ended, 150010, 15001},
        {"never ends", true, -1, Program_Wait::Time_Limit, 150000, 15001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fake_Clock clock;
        Fake_Launcher launcher;
        launcher.Startable = c.startable;
        launcher.Ends_After = c.ends_after;
        qint64 last_idle = -1;
        int idles = 0;
        const qint64 start = clock.Now;
        // idle receives the milliseconds waited so far, which must rise on every call.
        const Program_Run run = Run_Program(QStringLiteral("/x/Ethernet_Update"), launcher, clock, [&](qint64 waited) {
            EXPECT_GT(waited, last_idle);
            last_idle = waited;
            ++idles;
        });
        EXPECT_EQ(run.wait, c.result);
        EXPECT_EQ(clock.Now - start, c.waited_ms);
        EXPECT_EQ(launcher.Looks, c.looks);
        // Even when the start fails, the launcher was asked exactly once, with the path as given.
        EXPECT_EQ(launcher.Started, QStringList{QStringLiteral("/x/Ethernet_Update")});
        // Idle runs once per 10 ms waited, so 15000 times when the limit is reached.
        EXPECT_EQ(idles, c.waited_ms / 10);
    }
}

TEST(StartProgram, UpdaterBesideTheProgram)
{
#ifdef Q_OS_WIN
    // On Windows the updater carries the .exe suffix; elsewhere it has none.
    EXPECT_EQ(Updater_Program_Path(QStringLiteral("C:\\KT")), QStringLiteral("C:\\KT\\Ethernet_Update.exe"));
#else
    EXPECT_EQ(Updater_Program_Path(QStringLiteral("/opt/kt")), QStringLiteral("/opt/kt/Ethernet_Update"));
#endif
}

// Real programs: small scripts standing in for the updater.
TEST(StartProgram, RealPrograms)
{
    test::Temp_Folder folder;
    const QString report = folder.File(QStringLiteral("report"));
    const auto script = [&](const char* name, test::Stand_In_Script steps, bool executable = true) {
        return test::Write_Stand_In(folder.Path(), QString::fromLatin1(name), steps, executable);
    };
    // Real clock and launcher: these scripts really run and really take time.
    Steady_Clock clock;
    System_Launcher launcher;

    // it ends early: arguments none, the folder inherited, the exit code not examined
    const QString ends = script("ends", {.report = report, .report_folder = true, .exit_code = 3});
    EXPECT_EQ(Run_Program(ends, launcher, clock).wait, Program_Wait::Ended);
    EXPECT_EQ(folder.Read(QStringLiteral("report")).trimmed(), "0:" + test::Stand_In_Folder_Text(QDir::currentPath()));

    // it takes a while and is waited for
    const QString waits = script("waits", {.pause_ms = 300, .report = report});
    // The report is removed first, so its presence proves this run wrote it, which the script does
    // only after its 300 ms pause.
    QFile::remove(report);
    EXPECT_EQ(Run_Program(waits, launcher, clock).wait, Program_Wait::Ended);
    EXPECT_TRUE(QFileInfo::exists(report));

    // the exit code, kept when the outcome is wanted; a program killed by a signal tells none
    struct Exit_Case {
        const char* name;
        int exit_code;
        bool killed;
        std::optional<int> code;
    };
    // A program killed by a signal still counts as Ended but gives no exit code.
    const Exit_Case exits[] = {{"exit0", 0, false, 0}, {"exit3", 3, false, 3}, {"killed", 0, true, std::nullopt}};
    for (const Exit_Case& c : exits) {
        if (c.killed && !test::Signals_Unavailable().isEmpty())
            continue;
        test::Stand_In_Script steps;
        steps.exit_code = c.exit_code;
        steps.killed = c.killed;
        const Program_Run run = Run_Program(script(c.name, steps), launcher, clock);
        EXPECT_EQ(run.wait, Program_Wait::Ended) << c.name;
        EXPECT_EQ(run.exit_code, c.code) << c.name;
    }

    // missing, or not executable: not started, and nothing else happens
    EXPECT_EQ(Run_Program(folder.File(QStringLiteral("missing")), launcher, clock).wait, Program_Wait::Not_Started);
    // Only where execute permission can be withheld is a plain file shown to stay unstarted.
    if (test::Execute_Permission_Unavailable().isEmpty()) {
        EXPECT_EQ(Run_Program(script("plain", {}, false), launcher, clock).wait, Program_Wait::Not_Started);
    }

    // it outlives a shortened limit and is still running afterwards: never stopped
    QFile::remove(report);
    const QString outlives = script("outlives", {.pause_ms = 1000, .report = report});
    // The limit is cut to 100 ms against a 1000 ms pause, so the wait ends first and reports
    // Time_Limit.
    EXPECT_EQ(Run_Program(outlives, launcher, clock, {}, 100).wait, Program_Wait::Time_Limit);
    // Right after Time_Limit the report is still missing, since the script writes it only after
    // its pause.
    EXPECT_FALSE(QFileInfo::exists(report));
    EXPECT_TRUE(test::Wait_Until([&] { return QFileInfo::exists(report); }, std::chrono::seconds(10)))
        << "the program was stopped when the wait ended";

    // the next start reaps the program left running, so no zombie stays behind
    EXPECT_EQ(Run_Program(ends, launcher, clock).wait, Program_Wait::Ended);
}

} // namespace
} // namespace kt
