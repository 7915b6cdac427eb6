// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The command line's own fixed English lines, in one place: its usage errors, its progress and
// summary lines, the headers of its tables. The texts it shares with the windows come from the
// string table instead; the usage texts stand with their commands.

namespace kt::cli_text {

// The arguments every command reads
inline const QString Unknown_Option = QStringLiteral("unknown option %1");
// Reported by Take_Folder_Argument when a second argument that is not an option arrives; the first
// folder stays in conf_dir and the command ends with Exit_Usage.
inline const QString One_Folder_Only = QStringLiteral("one configuration folder only");
// Check_Folder_Argument fills %1 with the command's name as it passes it, so for check the line
// reads "check needs a configuration folder".
inline const QString Needs_Configuration_Folder = QStringLiteral("%1 needs a configuration folder");
// Check_Folder_Argument fills %1 with the path in native separators. It runs the link test first,
// so a linked folder ends with Exit_Refused (1) before this usage error can be reached.
inline const QString Not_A_Folder = QStringLiteral("%1 is not a folder");

// Handing a command over to the broker program
inline const QString Cannot_Start = QStringLiteral("%1 cannot be started: %2");

// compile
inline const QString Out_Needs_Folder = QStringLiteral("--out needs a folder");
inline const QString Written_File_Line = QStringLiteral("%1 (%2 bytes)\n");

// diff
inline const QString Does_Not_Exist = QStringLiteral("it does not exist");
// The colon before and the blank after let it sit between a name and the problem's text, in the
// form NAME: problem: TEXT.
inline const QString Problem_Separator = QStringLiteral(": problem: ");
// There are two usage errors for diff's inputs: fewer than two, and one image given with one
// folder.
inline const QString Diff_Needs_Two = QStringLiteral("diff needs two images or two configuration folders");
inline const QString Diff_Not_One_Of_Each =
    QStringLiteral("diff compares two images or two configuration folders, not one of each");
inline const QString Banks_Are_For_Images = QStringLiteral("--bank1 and --bank2 are for images");
// %1 and %2 are the two inputs. The text names the bank options as the way to settle the kind when
// the two files do not agree on it.
inline const QString Images_Not_One_Kind =
    QStringLiteral("%1 and %2 are not images of one kind (give --bank1 or --bank2)");

// dump
inline const QString Banks_Exclude_Each_Other = QStringLiteral("--bank1 and --bank2 exclude each other");
// dump takes a single FILE. A second one is reported with this line, and none at all with the
// next.
inline const QString One_File_Only = QStringLiteral("one file only");
inline const QString Dump_Needs_File = QStringLiteral("dump needs a file");

// export-topics
inline const QString Topics_Written = QStringLiteral("%1 %2 %3 written to %4\n");

// fleet-update: its options, its table, its questions and its summary
inline const QString Column_Last_Update = QStringLiteral("Last update");
// These are the headings of the fleet-update table. The headings shared by all tables stand
// further down with the one-word cells.
inline const QString Column_Changed_Since = QStringLiteral("Changed since");
inline const QString Column_Answers_Now = QStringLiteral("Answers now");
// This plan cell adds the canary mark to the word that Plan_Update gives without it.
inline const QString Plan_Update_Canary = QStringLiteral("update (canary)");
inline const QString Sheet_Needs_File = QStringLiteral("--sheet needs a file");
inline const QString Only_Needs_Name = QStringLiteral("--only needs a configuration name");
// The three ranges differ. --canary accepts 0, --max-failures starts at 1, and --parallel stops at
// 64. A bound that changes must change in its text as well.
inline const QString Canary_Needs_Number = QStringLiteral("--canary needs a whole number from 0");
inline const QString Max_Failures_Needs_Number = QStringLiteral("--max-failures needs a whole number from 1");
inline const QString Parallel_Needs_Number = QStringLiteral("--parallel needs a number from 1 to 64");
inline const QString Fleet_Update_Needs_Folder = QStringLiteral("fleet-update needs a folder");
// %1 is a name and %2 the folder it was looked for in.
inline const QString Not_A_Configuration_Of = QStringLiteral("%1 is not a configuration of %2");
inline const QString Holds_No_Configuration = QStringLiteral("%1 holds no configuration");
// The questions Ask_Update_Devices and Ask_Send need someone at a terminal to answer them. This
// refusal is the text for when standard input is not one.
inline const QString Not_A_Terminal =
    QStringLiteral("refused: standard input is not a terminal; give --yes to send without being asked");
// Filled in order, arg(3).arg(10) reads "Update 3 devices of 10?".
inline const QString Ask_Update_Devices = QStringLiteral("Update %1 devices of %2?");
inline const QString Nothing_Sent = QStringLiteral("nothing was sent");
// %1 is free text, and the failed count and report path follow it. For example,
// arg(S).arg(1).arg(R) gives "S; 1 failed; report: R".
inline const QString Fleet_Summary = QStringLiteral("%1; %2 failed; report: %3");
inline const QString Fleet_Interrupted_Earlier =
    QStringLiteral("%1 interrupted earlier: %2; --retry-interrupted sends them again");
// The three counts come in this order: without an address, refused, interrupted earlier. For
// example, arg(1).arg(2).arg(0) ends in "(1 without an address, 2 refused, 0 interrupted
// earlier)".
inline const QString Fleet_Nothing_Sent = QStringLiteral(
    "nothing was sent: no device could be updated (%1 without an address, %2 refused, %3 interrupted earlier)");
// arg(4).arg(6) gives "dry run: 4 of 6 configurations would be updated; nothing was sent".
inline const QString Fleet_Dry_Run =
    QStringLiteral("dry run: %1 of %2 configurations would be updated; nothing was sent");
// %1/%2 is the position in the run. %3 is a name and %4 an address. %5 follows "updating" with no
// blank, so it is either empty or brings its own separator, such as Fleet_Post_Flight_Separator.
inline const QString Fleet_Updating = QStringLiteral("[%1/%2] %3 at %4: updating%5");
inline const QString Fleet_Post_Flight_Separator = QStringLiteral("; post-flight: ");

// history
inline const QString History_Needs_Folder = QStringLiteral("history needs a configuration folder");
// The two leading blanks set this line under the entry it belongs to.
inline const QString History_Sent_Again_From = QStringLiteral("  sent again from %1");

// import-topics
inline const QString Nothing_Changed_Suffix = QStringLiteral(" Nothing was changed.");
// %1 is the file, %2 the row number and %3 the table. Unlike Nothing_Changed_Suffix, which starts
// with a blank so it can follow another sentence, this line carries the no-change clause itself.
inline const QString Row_After_Empty_Topic =
    QStringLiteral("%1: row %2 of the %3 table follows an empty Topic and would be left out; nothing was changed.");
// Ending in a line break, it is meant for output written as is, like Topics_Written above.
inline const QString Topics_Imported = QStringLiteral("%1 %2 %3 imported into %4\n");

// lng-template
inline const QString Template_Takes_No_Arguments = QStringLiteral("lng-template takes no arguments");

// monitor
inline const QString Count_Needs_Number = QStringLiteral("--count needs a whole number above 0");
// The same cap of 3600 seconds holds for update's timing options below. Here 0 is accepted, while
// --seconds on the next line needs more than 0.
inline const QString Timeout_Needs_Seconds_Range = QStringLiteral("--timeout needs a number of seconds from 0 to 3600");
inline const QString Seconds_Needs_Number = QStringLiteral("--seconds needs a number of seconds above 0");

// report
inline const QString Needs_Value = QStringLiteral("%1 needs a value");
// Either output option satisfies report; this line is for when neither is given.
inline const QString Report_Needs_Output = QStringLiteral("report needs --pdf FILE or --html FILE");
// %1 is the language exactly as it was given.
inline const QString Unknown_Language = QStringLiteral("unknown language %1");

// test-broker
inline const QString File_Does_Not_Exist = QStringLiteral("%1 does not exist");
// Unlike monitor's --timeout, test-broker's text states no range.
inline const QString Timeout_Needs_Seconds = QStringLiteral("--timeout needs a number of seconds");

// update: its options, its progress and its outcome
inline const QString Echo_Answered = QStringLiteral("echo: %1 of %2 requests answered");
inline const QString Address_Needs_Value = QStringLiteral("--address needs an address");
inline const QString Update_Needs_Address = QStringLiteral("update needs --address A");
inline const QString Echo_Checking = QStringLiteral("echo: checking %1");
// %1 is a number of seconds, so arg(600) gives "updater: started, waiting at most 600 s".
inline const QString Updater_Started = QStringLiteral("updater: started, waiting at most %1 s");
// %1 is the answer time. %2 is either empty or Post_Flight_First_Message filled in, so
// arg(60).arg(Post_Flight_First_Message.arg(30)) reads "(answer within 60 s, first message within
// 30 s)".
inline const QString Post_Flight_Watching =
    QStringLiteral("post-flight: watching the device come back (answer within %1 s%2)");
inline const QString Post_Flight_First_Message = QStringLiteral(", first message within %1 s");
// %1 is what would be sent and %2 the device's address.
inline const QString Ask_Send = QStringLiteral("Send %1 to the device at %2?");
// These prefixes end in ": " so that a reason or path can be appended directly, as in
// Archive_Not_Made + REASON.
inline const QString Archive_Not_Made = QStringLiteral("archive: not made: ");
inline const QString Job_File_Prefix = QStringLiteral("job file: ");
inline const QString Job_File_Line = QStringLiteral("job file: %1");
inline const QString Archive_Line = QStringLiteral("archive: %1");
// %1 fills the text before the second colon and %2 the text after it; Pre_Flight_Line below has
// the same shape.
inline const QString Post_Flight_Line = QStringLiteral("post-flight: %1: %2");
inline const QString Post_Flight_Not_Run = QStringLiteral("post-flight: not run");
inline const QString Outcome_Line = QStringLiteral("outcome: %1");
// --option takes exactly one of the three values 0, 1 or 2.
inline const QString Option_Needs_Value = QStringLiteral("--option needs 0, 1 or 2");
// The three timing options of update share one range, 0 to 3600 seconds. Keep their texts in step
// with the bound the parser checks.
inline const QString Answer_Within_Needs_Seconds =
    QStringLiteral("--answer-within needs a number of seconds from 0 to 3600");
inline const QString Message_Within_Needs_Seconds =
    QStringLiteral("--message-within needs a number of seconds from 0 to 3600");
inline const QString Wait_Needs_Seconds = QStringLiteral("--wait needs a number of seconds from 0 to 3600");
inline const QString Pre_Flight_Line = QStringLiteral("pre-flight: %1: %2");
// Both suffixes start with a blank so they can follow another sentence. One states the seconds
// waited, for example arg(30) gives " Waited 30 s; nothing was sent."; the other points to --wait.
inline const QString Waited_Nothing_Sent = QStringLiteral(" Waited %1 s; nothing was sent.");
inline const QString Nothing_Sent_Wait_Hint = QStringLiteral(" Nothing was sent; --wait S waits for it.");
// %1 is the seconds waited at most, and %2 the text after the colon.
inline const QString Job_File_Waiting = QStringLiteral("job file: waiting at most %1 s for another update: %2");
inline const QString Interrupted_While_Waiting =
    QStringLiteral("interrupted while waiting for the job file: nothing was sent");
// %1 is the seconds that may still be spent watching before the update is recorded.
inline const QString Interrupted_Watching =
    QStringLiteral("interrupted: the updater has ended; watching the device come back (at most %1 s more), then the "
                   "update is recorded");
// %1 is the seconds still waited for the updater, which this text says is left running.
inline const QString Interrupted_Waiting_For_Updater = QStringLiteral(
    "interrupted: the updater is still running and is not stopped; waiting for it to end (at most %1 s more)");
inline const QString Interrupted_Recorded =
    QStringLiteral("interrupted: waited for the updater; its outcome is recorded");

// variants
inline const QString Variant_Line_Blank_Name = QStringLiteral("line %1 %2");
inline const QString Variant_Line_Named = QStringLiteral("line %1 (%2)");
// There are five fields, the first two as a position such as 3/12, and the line ends in its own
// line break.
inline const QString Variants_Progress = QStringLiteral("variants: %1/%2 line %3 %4 %5\n");
// --jobs accepts 1 to 256, a wider range than fleet-update's --parallel.
inline const QString Jobs_Needs_Number = QStringLiteral("--jobs needs a number from 1 to 256");
inline const QString Variants_Needs_Inputs = QStringLiteral("variants needs a template folder and a sheet");
inline const QString Variants_Needs_Out = QStringLiteral("variants needs --out DIR");

// The command itself
inline const QString Command_Needed = QStringLiteral("a command is needed");
// %1 is the command name exactly as it was typed.
inline const QString Unknown_Command = QStringLiteral("unknown command %1");
// %1 is the word that asks for help, as in "kt40518-cli help COMMAND", which accepts exactly one
// name.
inline const QString Takes_One_Command = QStringLiteral("%1 takes one command name");

// The topic sheet commands' arguments
inline const QString Csv_Needs_File = QStringLiteral("--csv needs a file");
inline const QString Section_Needs_Value = QStringLiteral("--section needs publish or subscribe");
// %1 is the rejected value; Section_Needs_Value above covers a missing one.
inline const QString Section_Not_Value = QStringLiteral("--section needs publish or subscribe, not %1");
inline const QString Separator_Needs_Value = QStringLiteral("--separator needs , or ;");
// Folder_Needed and Csv_Needed are reported when the arguments end without the input they name.
inline const QString Folder_Needed = QStringLiteral("a configuration folder is needed");
inline const QString Csv_Needed = QStringLiteral("--csv FILE is needed");

// The words of the tables and the one-word outcomes
inline const QString Column_Name = QStringLiteral("Name");
inline const QString Column_Address = QStringLiteral("Address");
inline const QString Column_Plan = QStringLiteral("Plan");
inline const QString Column_Earliest_Expiry = QStringLiteral("Earliest expiry");
// This cell stands in for a value that could not be read, so a row still shows even when one of
// its values is missing.
inline const QString Cell_Unreadable = QStringLiteral("unreadable");
// %3 is empty or Expiry_Soon: arg(X, Y, Expiry_Soon) gives "X (Y, soon)", and with an empty %3 it
// gives "X (Y)".
inline const QString Expiry_Cell = QStringLiteral("%1 (%2%3)");
inline const QString Expiry_Soon = QStringLiteral(", soon");
inline const QString Column_Line = QStringLiteral("Line");
inline const QString Column_Result = QStringLiteral("Result");
inline const QString Cell_Missing = QStringLiteral("missing");
inline const QString Cell_Yes = QStringLiteral("yes");
inline const QString Cell_No = QStringLiteral("no");
inline const QString Plan_Update = QStringLiteral("update");
inline const QString Cell_Never = QStringLiteral("never");
// These are the one-word outcomes. Updated_With_Warnings takes the count, for example arg(2) gives
// "updated, 2 warnings".
inline const QString Passed = QStringLiteral("passed");
inline const QString Failed = QStringLiteral("failed");
inline const QString Interrupted = QStringLiteral("interrupted");
inline const QString Written = QStringLiteral("written");
inline const QString Updated = QStringLiteral("updated");
inline const QString Updated_With_Warnings = QStringLiteral("updated, %1 warnings");
inline const QString Unchanged = QStringLiteral("unchanged");
// These are the singular and plural of the noun that follows a count of table rows, as in 1 row
// and 2 rows.
inline const QString Row = QStringLiteral("row");
inline const QString Rows = QStringLiteral("rows");

// The usage lines of the commands of kt40518-cli (those of kt40518-cli-broker are in
// broker_commands.h, which both programs share)
inline constexpr char Compile_Usage[] =
    "  kt40518-cli compile CONFIG_DIR [--out DIR]\n"
    "      Compiles ParGen.xml and MQTT_Set_Topic.xml of CONFIG_DIR into bank1.bin and\n"
    "      bank2.bin, written into CONFIG_DIR/bin or DIR. Exit 0 when written, 1 when the\n"
    "      compile is refused or cannot write (no file is written), 2 on a usage error.\n";
// Each usage text is a command line indented by two blanks, then description lines indented by
// six, each ending in a line break, so the texts can be printed one after another.
inline constexpr char Dump_Usage[] =
    "  kt40518-cli dump [--json] [--show-secrets] [--bank1|--bank2] FILE\n"
    "      Decodes bank1.bin or bank2.bin into named fields with their offsets; the kind\n"
    "      comes from the option, else from the file name, else from the content (2048\n"
    "      bytes with a valid checksum are bank1), and the output says which. Passwords,\n"
    "      private keys and key passwords show as \"(hidden, N characters)\" unless\n"
    "      --show-secrets is given. Exit 1 when a problem was found.\n";
// This is export-topics' own list of formula characters. The certificates command's Csv_Field adds
// the apostrophe only before = + - and @.
inline constexpr char Export_Topics_Usage[] =
    "  kt40518-cli export-topics CONFIG_DIR --csv FILE [--section publish|subscribe] [--separator ,|;]\n"
    "      Writes the publish (default) or subscribe table of CONFIG_DIR's MQTT_Set_Topic.xml as CSV\n"
    "      (UTF-8 with a byte-order mark, a header of the document's attribute names); a cell that\n"
    "      begins with = + - @ ' a tab or a carriage return gets a leading apostrophe, so spreadsheet\n"
    "      programs never run it as a formula (import-topics removes it). FILE - is standard output.\n"
    "      Exit 0 when written, 1 when the document cannot be read or the file\n"
    "      cannot be written, 2 on a usage error.\n";
// The quoted phrase inside is escaped, so the usage text prints it with its double quotes.
inline constexpr char History_Usage[] =
    "  kt40518-cli history [--json] CONFIG_DIR\n"
    "      Lists the updates sent from a configuration, newest first: time (UTC), address,\n"
    "      option, and how the updater ended (with the post-flight's result); an entry left\n"
    "      pending by an update that is no longer running reads \"interrupted: not known\n"
    "      whether the device got the images\". One line that says so when none was sent.\n"
    "      An entry that cannot be read (a link, a pipe, too large, broken) is named on\n"
    "      standard error and the exit code is 1; a history folder that is a link is refused.\n";
// import-topics reads back what export-topics writes, so this text and Export_Topics_Usage must
// agree on the apostrophe rule.
inline constexpr char Import_Topics_Usage[] =
    "  kt40518-cli import-topics CONFIG_DIR --csv FILE [--section publish|subscribe]\n"
    "      Replaces the publish (default) or subscribe table of CONFIG_DIR's MQTT_Set_Topic.xml with\n"
    "      the rows of a CSV file (comma or semicolon, as its header uses), checked as the topic\n"
    "      editor checks them. Every problem is one line with its CSV line and column (the first\n"
    "      19, then how many more); then nothing is changed and the exit is 1. Cells written by\n"
    "      export-topics with a leading apostrophe (against formulas) come back without it.\n"
    "      Exit 0 when written, 2 on a usage error.\n";
// No arguments are accepted; Template_Takes_No_Arguments above is the error when any are given.
inline constexpr char Language_Template_Usage[] = "  kt40518-cli lng-template\n"
                                                  "      Prints the default string table as a language file.\n";

} // namespace kt::cli_text
