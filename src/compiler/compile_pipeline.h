// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

#include <pugixml.hpp>

#include "compiler/compile_error.h"

class QSaveFile;

namespace kt {

class String_Table;

// The two documents of a configuration as bytes; an absent document is nullopt.
struct Compile_Documents final {
    std::optional<QByteArray> par_gen;
    std::optional<QByteArray> topics;
};

struct Bank_Images final {
    QByteArray bank1; // the parameter block, 2048 bytes
    QByteArray bank2; // the MQTT data area
};

struct Build_Outcome final {
    bool ok = false;
    Compile_Error error; // why the build was refused when !ok
    Bank_Images images;  // when ok
};

// Builds both images from the documents' bytes, in memory, from fresh records every time.
// A document that is not XML, a topic row that breaks the rules or an MQTT area beyond its limit
// refuses the build.
Build_Outcome Build_Bank_Images(const Compile_Documents& documents);

// The same build from documents already parsed (with Xml_Parse_Options and found well-formed);
// nullptr stands for an absent document. For callers that hold the documents as trees, such as
// the fleet variants.
Build_Outcome Build_Bank_Images(const pugi::xml_document* par_gen, const pugi::xml_document* topics);

// Moves a finished temporary file into place (QSaveFile::commit); tests pass a failing one.
using Commit_File = std::function<bool(QSaveFile&)>;

// Writes bank1.bin and bank2.bin into out_dir, creating the folder when it is missing. Both
// images go to temporary files first and replace the old files only when both were written, so
// a failure leaves the old pair as it was. Returns the error naming the folder or file.
Compile_Error Write_Bank_Files(const QString& out_dir, const Bank_Images& images, const Commit_File& commit = {});

struct Compile_Outcome {
    bool ok = false;
    QString error; // full message text to show in one error box
    QString bank1_path, bank2_path;
};

// Reads the two documents, builds the images and writes them into out_dir (empty:
// conf_dir/bin). A refused compile writes no file.
Compile_Outcome Compile_Configuration(const QString& conf_dir, const QString& pargen_file, const QString& topic_file,
                                      const kt::String_Table& strings, const QString& out_dir = {});

} // namespace kt
