// SPDX-License-Identifier: MIT
#pragma once

// The commands that need the network or the cryptography libraries: those that talk to a broker,
// diff (it names changed certificates by their fingerprints) and those that check whole
// configurations (the certificate doctor judges their TLS material). They live in a program of
// their own, kt40518-cli-broker, so that the other commands (a compile above all) start without
// loading those libraries; kt40518-cli hands these commands over to it (see
// Run_In_Broker_Program). Their names and usage lines are shared by both programs.

#include <QString>

#include <memory>

namespace kt {
// Declared without definitions, which the reference parameters of Read_Broker_Configuration do not
// need.
class Loaded_Configuration;
struct Par_Gen_Values;
} // namespace kt

namespace kt::cli {

// Reads both documents of the configuration folder once (kept in configuration for the caller) and
// takes its broker parameters, as test-broker and monitor start. A missing ParGen.xml or parameters
// the compile refuses are written to standard error. Returns the exit code to end with, or -1 to
// go on.
int Read_Broker_Configuration(const QString& conf_dir, std::unique_ptr<Loaded_Configuration>& configuration,
                              Par_Gen_Values& values);

// The program the broker commands are handed to. It is inline constexpr, so both programs share
// one definition of the text.
inline constexpr char Broker_Program_Name[] = "kt40518-cli-broker";

// Each *_Name is the word that selects the command on the command line. The *_Usage that follows
// it is its help text.
inline constexpr char Test_Broker_Name[] = "test-broker";
// Each usage text starts with a line indented by two spaces, continues with lines indented by six
// and ends with a newline. The texts can therefore be printed one after another as a single
// listing.
inline constexpr char Test_Broker_Usage[] =
    "  kt40518-cli test-broker CONFIG_DIR [--timeout S]\n"
    "      Connects to the broker with the saved parameters of CONFIG_DIR, as the device will, and\n"
    "      prints each step (the compile's check of the parameters, name resolution, TCP, TLS, MQTT\n"
    "      CONNECT, disconnection) with its time and reason; parameters the compile refuses are not\n"
    "      tried. Each step waits at most S seconds (5). Exit 0 when connected, 1 otherwise.\n";

// The command word for watching the device's messages.
inline constexpr char Monitor_Name[] = "monitor";
// Per its usage, this command's exit code tells only whether a connection was made, not how many
// messages arrived. A long payload is cut unless --full is given.
inline constexpr char Monitor_Usage[] =
    "  kt40518-cli monitor CONFIG_DIR [--count N] [--seconds S] [--timeout T] [--full]\n"
    "      Connects with the saved parameters of CONFIG_DIR, subscribes to every publish-row topic\n"
    "      and prints each message as a line: time, topic, [retained], payload. A payload is text in\n"
    "      double quotes (control characters, \\ and \" escaped: \"a\\nb\"), hex: 00 FF for bytes that\n"
    "      are not UTF-8, or (empty); a long one is cut (\"… N more bytes\"), unless --full is given.\n"
    "      The connection status goes to standard error, each attempt and its reason, and at the end\n"
    "      what happened. Each stage of an attempt waits at most T seconds (5). Ends after N messages\n"
    "      or S seconds. Exit 0 when it was connected, 1 otherwise.\n";

// The command word for comparing two images or two configuration folders.
inline constexpr char Diff_Name[] = "diff";
// Per its usage, exit code 1 means the inputs differ, while failures to read or compile share code
// 2 with usage errors.
inline constexpr char Diff_Usage[] =
    "  kt40518-cli diff [--json] [--show-secrets] [--bank1|--bank2] A B\n"
    "      The differences by field between two images, or between the images two configuration\n"
    "      folders (a history entry is one) compile into (nothing is written). Passwords, private keys\n"
    "      and key passwords only say \"changed\" unless --show-secrets is given; a changed certificate\n"
    "      is named by its SHA-256 fingerprints. Exit 0 when equal, 1 when they differ, 2 on a usage\n"
    "      error, when an argument is refused (a link) or a file cannot be read or a folder cannot be\n"
    "      compiled.\n";

// The command word for checking a configuration folder.
inline constexpr char Check_Name[] = "check";
// Per its usage, --strict changes only the exit code. Warnings then count as a failure, while the
// listing stays the same.
inline constexpr char Check_Usage[] =
    "  kt40518-cli check CONFIG_DIR [--json] [--strict]\n"
    "      Checks ParGen.xml and MQTT_Set_Topic.xml of CONFIG_DIR as the editors and the compile do, and\n"
    "      lists what the device will do with them, one line each on standard error\n"
    "      (file:section:row:column: severity: text) or as JSON on standard output. Exit 0 when nothing\n"
    "      would be refused, 1 when something would (with --strict also when a warning remains), 2 on a\n"
    "      usage error.\n";

// The command word for making configurations from a sheet.
inline constexpr char Variants_Name[] = "variants";
// Per its usage, a line whose configuration has an error is skipped while the others go on. A
// rerun updates folders in place and leaves any folder the sheet no longer names alone.
inline constexpr char Variants_Usage[] =
    "  kt40518-cli variants TEMPLATE_DIR SHEET.csv --out DIR [--jobs N]\n"
    "      Makes one configuration per line of the sheet from the template configuration: DIR/<name>/\n"
    "      with ParGen.xml and MQTT_Set_Topic.xml, every ${column} replaced by the line's value, and\n"
    "      the compiled bin/bank1.bin and bin/bank2.bin. ${file:column} is replaced by the content of\n"
    "      the file the column names (relative to the sheet's folder; a regular file of at most 64 KB),\n"
    "      so that keys, certificates and passwords stay out of the sheet. Each configuration is\n"
    "      checked as check does: a line whose configuration has an error is reported with its sheet\n"
    "      line and the finding and is not written, and the others go on; warnings are counted in the\n"
    "      summary. Run again into DIR, it brings each configuration up to date in place (its documents\n"
    "      and bin/ replaced in one step, history/ and other files kept, one that is already equal left\n"
    "      untouched); a folder whose name the sheet no longer gives is left alone and named. Progress\n"
    "      on standard error, a summary on standard output. Exit 0 when every line was written, 1 when\n"
    "      any failed, 2 on a usage error.\n";

// The command word for updating a single device.
inline constexpr char Update_Name[] = "update";
// Per its usage, --yes is needed when standard input is not a terminal. Once the updater runs it
// is awaited, never stopped, even on Ctrl-C.
inline constexpr char Update_Usage[] =
    "  kt40518-cli update CONFIG_DIR --address A [--option N] [--watch-broker] [--wait S] [--yes]\n"
    "      Updates the device at A with the configuration of CONFIG_DIR through the same steps as the\n"
    "      update dialog: compile, pre-flight, echo, history entry, job file, updater, outcome,\n"
    "      post-flight; one line per step on standard output, what a waiting step waits for on\n"
    "      standard error. Without\n"
    "      --yes it asks before sending when standard input is a terminal and refuses when it is not.\n"
    "      --option N: 0 firmware and configuration (the default), 1 firmware, 2 configuration.\n"
    "      After the updater ends with 0, the post-flight echoes the address the device answers at\n"
    "      until it answers (--answer-within S, 120) and, with --watch-broker, waits for its first\n"
    "      message on one of its publish topics (--message-within S, 60; subscribes only).\n"
    "      One update at a time: while another holds the job file, --wait S waits for it up to S\n"
    "      seconds, else the command refuses at once naming it. A Ctrl-C before the updater starts\n"
    "      sends nothing; once it runs, the updater is never stopped: the command waits for it.\n"
    "      Exit 0 only when the updater ended with 0 and the post-flight passed, 1 otherwise, 2 on a\n"
    "      usage error.\n";

// The command word for updating every configuration of a folder.
inline constexpr char Fleet_Update_Name[] = "fleet-update";
// Per its usage, the sheet is checked whole before anything is sent. Canaries go first and a
// failed canary stops the run, then devices follow one at a time until K failures.
inline constexpr char Fleet_Update_Usage[] =
    "  kt40518-cli fleet-update FOLDER [--sheet SHEET.csv] [--only-changed] [--canary N]\n"
    "                          [--max-failures K] [--dry-run] [--only NAME]... [--retry-interrupted]\n"
    "                          [--option N] [--yes]\n"
    "      Updates the configurations of FOLDER (the output of variants, or PROJECTS), each at its\n"
    "      address: the sheet's address column for the line of its name, else where its last update\n"
    "      said it answers; one without an address is skipped. The sheet is checked whole first: a\n"
    "      name on two lines, or an address that is not plain dotted decimal or cannot be one\n"
    "      device's, refuses the run. --only-changed leaves out those whose freshly compiled images\n"
    "      equal those of their last update that passed. The first N (1) go first as canaries, and\n"
    "      a failed canary stops the run; then one at a time, stopping after K failures (1). Ctrl-C\n"
    "      stops after the device being updated; the next run resumes, skipping the devices done\n"
    "      with the images they have now. A device whose last update was interrupted is not sent\n"
    "      again unless --retry-interrupted is given. --option sends the configuration only by\n"
    "      default (2); 0 adds the firmware, 1 sends the firmware only.\n"
    "      --dry-run lists the devices (address, last update, changed since, answers now) and the\n"
    "      plan, and sends nothing. Without --yes it asks before sending when standard input is a\n"
    "      terminal and refuses when it is not.\n"
    "      The report (address, outcome, post-flight, duration) is printed as a table and written to\n"
    "      FOLDER/fleet-report.csv. Exit 0 when every planned device passed, 1 otherwise (also when\n"
    "      nothing could be sent, or another update holds the job file), 2 on a usage error. Takes\n"
    "      the options of update (--watch-broker, --answer-within, --message-within).\n";
// The command word for listing certificates.
inline constexpr char Certificates_Name[] = "certificates";
// Per its usage, the exit code depends on --warn-days: 1 as soon as one certificate expires within
// N days, has expired, or a configuration cannot be read.
inline constexpr char Certificates_Usage[] =
    "  kt40518-cli certificates FOLDER [--json | --csv FILE] [--warn-days N]\n"
    "      Lists every certificate the configurations of FOLDER (the output of variants, PROJECTS, or\n"
    "      one configuration) will use, the CA and the client certificate, one line each: days left,\n"
    "      not-after, configuration, role, subject, issuer, not-before, SHA-256 fingerprint and the\n"
    "      certificate doctor's verdicts (expired, not yet valid, key of another certificate, a CA\n"
    "      that is not a CA, a client certificate that the configured CA did not sign); soonest\n"
    "      expiry first. --json prints the same as JSON; --csv writes it to FILE. No key or password\n"
    "      is ever shown. Exit 0 when none expires within N days (30), 1 when one does or has\n"
    "      expired or a configuration cannot be read, 2 on a usage error.\n";

// The command word for the commissioning report.
inline constexpr char Report_Name[] = "report";
// Per its usage, --pdf and --html may each be repeated, and every file named is replaced in one
// step.
inline constexpr char Report_Usage[] =
    "  kt40518-cli report CONFIG_DIR (--pdf FILE | --html FILE)... [--lang LANGUAGE]\n"
    "      Writes the commissioning report of CONFIG_DIR: the device, the broker with each\n"
    "      certificate's subject, issuer and expiry, the data map, the topic rows in use, the findings\n"
    "      and the last update with its images' sizes and checksums; passwords and keys are shown as\n"
    "      hidden. Each FILE is replaced as one step. LANGUAGE names a language of the configurator\n"
    "      (Italiano, Deutsch) or a language file; English when none is given. Exit 0 when written,\n"
    "      1 when a file cannot be written, 2 on a usage error.\n";

} // namespace kt::cli
