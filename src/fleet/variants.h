// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "sheets/sheet_problem.h"

namespace kt {

class String_Table;

// The template of a fleet: an ordinary configuration's two documents, whose element texts (CDATA
// sections excepted) and attribute values may hold placeholders "${name}" naming columns of the
// sheet. A name is one or
// more characters other than braces, "$" and line breaks; "${" that does not start such a
// placeholder is kept as text, and so is "$VALUE$".
struct Variant_Template final {
    std::optional<QByteArray> par_gen; // absent documents stay absent in every variant
    std::optional<QByteArray> topics;
};

// Reads the template configuration's documents. Returns the error text, empty on success.
QString Load_Variant_Template(const QString& template_dir, Variant_Template& templ);

// The outcome of one line of the sheet.
struct Variant_Line final {
    int line = 0;     // line of the sheet file
    QString name;     // the configuration name the line gives
    bool ok = false;  // the configuration was written
    QString reason;   // why not, when !ok
    int warnings = 0; // warnings of the check on the line's configuration
    // Its folder was there from an earlier run: updated in place, or left untouched because the
    // documents and images came out byte for byte as they are.
    bool updated = false;
    bool unchanged = false;
};

struct Variant_Run final {
    QList<Sheet_Problem> sheet_problems; // the sheet as a whole was refused: nothing was made
    QList<Variant_Line> lines;           // one per device line, in sheet order
    // The columns whose values a placeholder puts into a password, a private key or a key password
    // as they stand in the sheet (not through "${file:COLUMN}"), when a line gives one: the
    // sheet holds those secrets in clear.
    QStringList secret_columns;
    // The configurations of the output folder that no line names, left as they are.
    QStringList kept;

    int Failed() const;
    bool Ok() const { return sheet_problems.isEmpty() && Failed() == 0; }
};

// The most a file that "${file:COLUMN}" names may hold: a certificate chain, a key, a password.
inline constexpr qint64 Max_Variant_File_Size = qint64(64) * 1024;

struct Variant_Options final {
    QString out_dir;
    QString sheet_dir; // where the files that "${file:COLUMN}" names are found; empty: the current folder
    int jobs = 0;      // worker threads; 0: one per processor core
    // Called after each line ends, from the worker that ran it, one call at a time.
    std::function<void(const Variant_Line& line, int done, int total)> progress;
};

// Makes one configuration per device line of the sheet: out_dir/<name>/ with both documents, the
// placeholders replaced, and the compiled bin/bank1.bin and bin/bank2.bin. A placeholder
// "${file:COLUMN}" takes the content of the file that COLUMN names (relative to sheet_dir): a
// regular file, never a link, of at most Max_Variant_File_Size bytes of UTF-8 text whose
// characters XML carries, a trailing line end left out where it fills a password; a line whose
// file is missing or refused is refused naming the file and the column, never its content. The sheet's header
// names the placeholders and must hold the column "name". Names follow the rules of a new
// configuration: an empty or unsafe name is refused, as is one that an earlier line already took,
// or whose folder exists without being a configuration. A configuration of an earlier run (its
// folder holds a document) is brought up to date in place: its documents and bin/ are replaced in
// one step (Replace_Folder_Entries), its history and every other entry kept, and when they come out
// byte for byte as they are nothing is written; the configurations no line names are left alone. Each line's
// configuration is checked as kt40518-cli check does (Check_Documents): a line whose configuration has an error is
// refused with its first error finding, and its warnings are counted. A line that fails (its name, an unknown
// placeholder, an error of the check, a file that cannot be written) leaves no folder and the others go on. Lines run
// in parallel on the processor cores.
Variant_Run Make_Variants(const Variant_Template& templ, QByteArrayView sheet, const Variant_Options& options,
                          const String_Table& strings);

} // namespace kt
