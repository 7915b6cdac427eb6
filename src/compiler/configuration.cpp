// SPDX-License-Identifier: MIT
#include "compiler/configuration.h"

#include <QDir>

namespace kt {

namespace {

// Only held bytes are parsed. An absent or unreadable document keeps a default parse result and an
// empty tree.
void Parse(Configuration_Document& document)
{
    if (document.bytes)
        document.parsed = Load_Xml_Bytes(*document.bytes, document.tree);
}

// Only an Ok read keeps bytes and only Failed keeps error text; any other status leaves both
// empty. The parse follows at once, so the document is parsed exactly once.
void Read(Configuration_Document& document, const QString& path)
{
    document.path = path;
    File_Read read = Read_Bounded_File(path);
    document.status = read.status;
    if (read.status == File_Read_Status::Ok)
        document.bytes = std::move(read.bytes);
    else if (read.status == File_Read_Status::Failed)
        document.read_error = read.error;
    Parse(document);
}

// Bytes given directly are never Failed. nullopt is Absent and the path stays empty.
void Take(Configuration_Document& document, const std::optional<QByteArray>& bytes)
{
    document.status = bytes ? File_Read_Status::Ok : File_Read_Status::Absent;
    document.bytes = bytes;
    Parse(document);
}

// The path is set here, unlike a parse refusal, so Format_Compile_Error shows this the way every
// refused read is shown.
Compile_Error Read_Error(Compile_Document which, const Configuration_Document& document)
{
    Compile_Error error;
    error.kind = Compile_Error::Kind::Unreadable;
    error.document = which;
    error.path = document.path;
    error.detail = document.read_error;
    return error;
}

} // namespace

// A read failure is checked before a parse failure; an absent document has no problem.
QString Configuration_Document::Problem() const
{
    if (status == File_Read_Status::Failed)
        return read_error;
    if (Present() && !parsed.ok)
        return parsed.error;
    return {};
}

QString Configuration_Document::Refusal() const
{
    if (status == File_Read_Status::Failed)
        return Read_Refusal(path, read_error);
    // A parse failure shows the native path before the parser's text, for example
    // "C:\cfg\ParGen.xml: <parser text>".
    if (Present() && !parsed.ok)
        return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), parsed.error);
    return {};
}

Loaded_Configuration::Loaded_Configuration(const QString& par_gen_file, const QString& topic_file)
{
    Read(Par_Gen_Doc, par_gen_file);
    Read(Topics_Doc, topic_file);
}

Loaded_Configuration::Loaded_Configuration(const Compile_Documents& documents)
{
    Take(Par_Gen_Doc, documents.par_gen);
    Take(Topics_Doc, documents.topics);
}

// The result is cached in a mutable optional, so every call after the first returns the same
// object. A tree that failed to parse is never passed to the build, and the parameter document's
// parse error wins over the topic document's.
const Build_Outcome& Loaded_Configuration::Built() const
{
    if (!Build) {
        if (Par_Gen_Doc.Present() && !Par_Gen_Doc.parsed.ok) {
            Build.emplace();
            Build->error = Document_Parse_Error(Compile_Document::Par_Gen, Par_Gen_Doc.parsed);
        } else if (Topics_Doc.Present() && !Topics_Doc.parsed.ok) {
            Build.emplace();
            Build->error = Document_Parse_Error(Compile_Document::Topics, Topics_Doc.parsed);
        } else {
            Build = Build_Bank_Images(Par_Gen_Doc.Tree(), Topics_Doc.Tree());
        }
    }
    return *Build;
}

Compile_Error Loaded_Configuration::First_Error() const
{
    // The checks here need no build. Built() is called only after both read checks pass, so an
    // unreadable file never starts a build.
    if (Par_Gen_Doc.status == File_Read_Status::Failed)
        return Read_Error(Compile_Document::Par_Gen, Par_Gen_Doc);
    // A parameter document that cannot be parsed is reported before a topic file that cannot be read.
    if (Par_Gen_Doc.Present() && !Par_Gen_Doc.parsed.ok)
        return Document_Parse_Error(Compile_Document::Par_Gen, Par_Gen_Doc.parsed);
    if (Topics_Doc.status == File_Read_Status::Failed)
        return Read_Error(Compile_Document::Topics, Topics_Doc);
    const Build_Outcome& built = Built();
    return built.ok ? Compile_Error{} : built.error;
}

} // namespace kt
