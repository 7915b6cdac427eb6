// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

#include <pugixml.hpp>

#include "common/xml_document.h"
#include "compiler/compile_error.h"

namespace kt {

class Loaded_Configuration;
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

// The compile's refusal of a document that did not parse: "not valid XML", or "cannot be read"
// for a well-formed one with something before its root or in an encoding that is not read.
Compile_Error Document_Parse_Error(Compile_Document document, const Xml_Load_Result& loaded);

// A test's way to make one step of Write_Bank_Files fail: called with the step's name
// ("fresh folder": making the folder beside the output folder; "bank1.bin", "bank2.bin":
// writing that image; "exchange": putting the new pair in place;
// "second rename": the second image's rename where the pair cannot be exchanged) and returning
// the system error to pretend (0: go on).
using Pair_Fault = std::function<int(const char* step)>;

// Writes bank1.bin and bank2.bin into out_dir, creating the folder when it is missing, so that
// whoever reads the folder, at any moment and after any crash, finds either both old images or
// both new ones. The new pair is written into a fresh folder beside out_dir, which then changes
// places with out_dir in one step (the other files of out_dir are carried over), and the old
// folder is removed; leftovers of a crashed write are cleared first. Where the file system cannot
// exchange two folders, or nothing can be made beside the output folder, the images replace the
// old ones one after the other and a failure of the second puts the first back. A folder or image that is a link is
// refused. Returns the error naming the folder or file.
Compile_Error Write_Bank_Files(const QString& out_dir, const Bank_Images& images, const Pair_Fault& fault = {});

struct Compile_Outcome {
    bool ok = false;
    QString error; // full message text to show in one error box
    QString bank1_path, bank2_path;
};

// Reads the two documents, builds the images and writes them into out_dir (empty:
// conf_dir/bin). A refused compile writes no file; a configuration folder that is a link is
// refused.
Compile_Outcome Compile_Configuration(const QString& conf_dir, const QString& pargen_file, const QString& topic_file,
                                      const kt::String_Table& strings, const QString& out_dir = {});

// The same compile of a configuration already loaded: its images are the ones it built, and its
// error the first fault it holds (Loaded_Configuration::First_Error).
Compile_Outcome Compile_Configuration(const Loaded_Configuration& configuration, const QString& conf_dir,
                                      const kt::String_Table& strings, const QString& out_dir = {});

} // namespace kt
