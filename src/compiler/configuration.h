// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include <pugixml.hpp>

#include "storage/bounded_file.h"
#include "common/xml_document.h"
#include "compiler/compile_pipeline.h"

namespace kt {

// One document of a configuration, read once through the storage layer and parsed once.
struct Configuration_Document final {
    QString path;                                       // as given; empty for a document given as bytes
    File_Read_Status status = File_Read_Status::Absent; // Ok: read; Failed: exists but cannot be read
    QString read_error;                                 // when Failed, in the storage layer's words
    std::optional<QByteArray> bytes;                    // when read
    Xml_Load_Result parsed;                             // when read: whether the bytes are a document
    pugi::xml_document tree;                            // when parsed

    bool Present() const { return bytes.has_value(); }
    bool Parsed() const { return Present() && parsed.ok; }
    // The tree when the document is present and parsed, otherwise null.
    const pugi::xml_document* Tree() const { return Parsed() ? &tree : nullptr; }
    // Why the document cannot be used (read or parse), empty when it can or is absent.
    QString Problem() const;
    // The same as the one line the user sees: the storage layer's refusal (Read_Refusal) when the
    // file was refused, the path and the parser's text when it is not a document.
    QString Refusal() const;
};

// A configuration's two documents (ParGen.xml and MQTT_Set_Topic.xml), each read and parsed once,
// and the images built from them once. Validation, findings, pre-flight and compile all start from
// one of these instead of reading the files themselves.
class Loaded_Configuration final {
  public:
    // Reads both files; an absent file is an absent document.
    Loaded_Configuration(const QString& par_gen_file, const QString& topic_file);
    // Takes documents already held as bytes (absent: nullopt).
    explicit Loaded_Configuration(const Compile_Documents& documents);

    Loaded_Configuration(const Loaded_Configuration&) = delete;
    Loaded_Configuration& operator=(const Loaded_Configuration&) = delete;

    const Configuration_Document& Par_Gen() const { return Par_Gen_Doc; }
    const Configuration_Document& Topics() const { return Topics_Doc; }

    // The images built from the parsed trees; built on the first call and kept.
    const Build_Outcome& Built() const;

    // The fault the compile reports first: a parameter document that cannot be read or parsed,
    // then a topic document that cannot be read, then the build's own refusal. Empty when the
    // images can be built.
    Compile_Error First_Error() const;

  private:
    Configuration_Document Par_Gen_Doc;
    Configuration_Document Topics_Doc;
    mutable std::optional<Build_Outcome> Build;
};

} // namespace kt
