// SPDX-License-Identifier: MIT
// The check of whole documents: readers, the editors' rules, the compile and every finding,
// the certificate doctor's verdicts included. Kept apart from configuration_check.cpp, which the
// topic import of kt40518-cli uses, so that only the programs that check whole configurations
// link the cryptography library.
#include "check/configuration_check.h"

#include <QDir>

#include "check/certificate_findings.h"
#include "storage/bounded_file.h"
#include "common/xml_document.h"
#include "compiler/compile_error.h"
#include "compiler/configuration.h"
#include "params/par_gen_validation.h"
#include "text/string_table.h"
#include "topics/topic_document.h"
#include "text/text_ids.h"

namespace kt {

namespace {

// The element a message of the parameter editor's OK is about.
QString Refused_Element(int message)
{
    // A message that names no field gives an empty element.
    const Parameter_Field* field = Par_Gen_Field_Of_Message(message);
    return field ? QString::fromLatin1(field->Name) : QString();
}

// text stays 0, so Finding::Text shows raw_text. With row 0 and text 0, Already_Told later
// recognises this as a document that cannot be read.
Finding Document_Error(Finding_Document document, const QString& text)
{
    Finding f;
    f.severity = Finding_Severity::Error;
    f.document = document;
    f.raw_text = text;
    return f;
}

// Whether the compile's refusal is already told by a finding: the same attribute of the same row,
// the area, or the document that cannot be read.
bool Already_Told(const Findings& findings, const Compile_Error& error)
{
    // Only errors can stand for the compile's refusal; warnings and notes never hide it.
    for (const Finding& f : findings) {
        if (f.severity != Finding_Severity::Error)
            continue;
        switch (error.kind) {
        case Compile_Error::Kind::Missing_Attribute:
        case Compile_Error::Kind::Not_Integer:
            // Missing or non-integer attributes match only a topic finding on the same section,
            // row and attribute.
            if (f.document == Finding_Document::Topics && f.section == error.section && f.row == error.row &&
                f.element == error.attribute)
                return true;
            break;
        case Compile_Error::Kind::Area_Too_Large:
            if (f.text == text::Check_Area_Too_Large)
                return true;
            break;
        case Compile_Error::Kind::Not_Xml:
        case Compile_Error::Kind::Unreadable:
            // Comparing the two booleans matches a Topics finding with any compile document other
            // than Par_Gen.
            if (f.row == 0 && f.text == 0 &&
                (f.document == Finding_Document::Par_Gen) == (error.document == Compile_Document::Par_Gen))
                return true;
            break;
        default:
            break;
        }
    }
    return false;
}

} // namespace

Par_Gen_Check Check_Par_Gen_Tree(pugi::xml_node root, const String_Table& strings, const QDateTime& now,
                                 bool with_certificates)
{
    Par_Gen_Check check;
    // Par_Gen_From_Root always yields values here, so the dereference below relies on that.
    check.values = Par_Gen_From_Root(root);
    const Par_Gen_Values& values = *check.values;
    QString refused_element;
    if (const std::optional<Validation_Message> refused = Controllo_Dati(values)) {
        Finding f;
        f.severity = Finding_Severity::Error;
        f.document = Finding_Document::Par_Gen;
        // The refused element is kept, so Check_Parameter_Numbers skips it. One cause then gives
        // one finding.
        f.element = refused_element = Refused_Element(refused->String_Index);
        f.text = refused->String_Index;
        f.appended = refused->Appended;
        check.findings.push_back(std::move(f));
    }
    // Findings are appended in this order: numbers, parameter findings, certificate verdicts.
    // Without with_certificates the third list is empty.
    for (Findings found : {Check_Parameter_Numbers(root, refused_element), Check_Parameter_Findings(values),
                           with_certificates ? Check_Certificate_Findings(values, strings, now) : Findings()})
        check.findings.insert(check.findings.end(), std::make_move_iterator(found.begin()),
                              std::make_move_iterator(found.end()));
    return check;
}

Par_Gen_Check Check_Par_Gen_Bytes(const std::optional<QByteArray>& bytes, const String_Table& strings,
                                  const QDateTime& now)
{
    // No document gives no values and no findings.
    if (!bytes)
        return {};
    pugi::xml_document doc;
    const Xml_Load_Result loaded = Load_Xml_Bytes(*bytes, doc);
    // Bytes that do not load give one error with the loader's own words and leave values absent.
    if (!loaded.ok) {
        Par_Gen_Check check;
        check.findings.push_back(Document_Error(Finding_Document::Par_Gen, loaded.error));
        return check;
    }
    return Check_Par_Gen_Tree(Document_Root(doc), strings, now);
}

Findings Check_Topic_Tree(const pugi::xml_document& document, bool with_par_gen, Topic_Table_Data& publish,
                          Topic_Table_Data& subscribe, bool with_names)
{
    Findings out;
    const Topic_Read_Result read = Read_Topic_Document(document, publish, subscribe);
    // A reader error does not stop the check: the tables are still checked as the reader filled
    // them.
    if (!read.Ok())
        out.push_back(Document_Error(Finding_Document::Topics, read.error));
    for (const QString& warning : read.warnings) {
        Finding f = Document_Error(Finding_Document::Topics, warning);
        f.severity = Finding_Severity::Warning;
        out.push_back(std::move(f));
    }
    // Without a parameter document, one warning is given, and only when some table has rows.
    if (!with_par_gen && (Topic_List_Length(publish) > 0 || Topic_List_Length(subscribe) > 0)) {
        Finding f;
        f.severity = Finding_Severity::Warning;
        f.document = Finding_Document::Par_Gen;
        f.text = text::Check_No_Par_Gen;
        out.push_back(std::move(f));
    }
    // Without with_names, the topic-text findings are left out.
    const Findings tables = with_names ? Check_Topic_Tables_Findings(publish, subscribe, with_par_gen)
                                       : Check_Topic_Row_Findings(publish, subscribe, with_par_gen);
    out.insert(out.end(), tables.begin(), tables.end());
    return out;
}

void Add_Compile_Refusal(Findings& findings, const Build_Outcome& built, const String_Table& strings)
{
    // A successful build adds nothing. A refusal already stated by an error finding is not
    // repeated.
    if (built.ok || Already_Told(findings, built.error))
        return;
    Finding f;
    f.severity = Finding_Severity::Error;
    f.document =
        built.error.document == Compile_Document::Par_Gen ? Finding_Document::Par_Gen : Finding_Document::Topics;
    f.section = built.error.section;
    f.row = built.error.row;
    f.element = built.error.attribute;
    // text stays 0, so the formatted compile message is shown as raw_text.
    f.raw_text = Format_Compile_Error(built.error, strings, QStringLiteral("ParGen.xml"), Topic_Document_Name);
    findings.push_back(std::move(f));
}

Findings Check_Configuration(const Loaded_Configuration& configuration, const String_Table& strings,
                             const QDateTime& now)
{
    Findings out;
    const Configuration_Document& par_gen_doc = configuration.Par_Gen();
    const Configuration_Document& topics_doc = configuration.Topics();
    // A document that cannot be read is not checked further: the compile would refuse it first.
    for (const auto& [document, which] :
         {std::pair{&par_gen_doc, Finding_Document::Par_Gen}, std::pair{&topics_doc, Finding_Document::Topics}}) {
        // A failed read stops everything else. Only the read errors are returned, sorted, without
        // parsing or the compile refusal.
        if (document->status == File_Read_Status::Failed)
            out.push_back(Document_Error(which, Read_Refusal(document->path, document->read_error)));
    }
    if (!out.empty()) {
        Sort_Findings(out);
        return out;
    }

    Par_Gen_Check par_gen;
    // A parsed document gets the full check. One that is present but unparsed gives its parse
    // error. An absent one gives nothing and leaves values absent.
    if (par_gen_doc.Parsed())
        par_gen = Check_Par_Gen_Tree(Document_Root(par_gen_doc.tree), strings, now);
    else if (par_gen_doc.Present())
        par_gen.findings.push_back(Document_Error(Finding_Document::Par_Gen, par_gen_doc.parsed.error));
    out = std::move(par_gen.findings);
    // Null params tells the area size that there is no parameter document, so only the first
    // subscribe row counts.
    const Par_Gen_Values* params = par_gen.values ? &*par_gen.values : nullptr;

    Topic_Table_Data publish(Topic_Table_Kind::Publish);
    Topic_Table_Data subscribe(Topic_Table_Kind::Subscribe);
    if (topics_doc.Parsed()) {
        // with_par_gen follows presence, not parsing, so an unparsable parameter document still
        // counts as there.
        const Findings found = Check_Topic_Tree(topics_doc.tree, par_gen_doc.Present(), publish, subscribe);
        out.insert(out.end(), found.begin(), found.end());
    } else if (topics_doc.Present()) {
        out.push_back(Document_Error(Finding_Document::Topics, topics_doc.parsed.error));
    }
    // The area finding is added before the compile refusal, so Already_Told can see it and drop
    // the compile's Area_Too_Large.
    if (std::optional<Finding> area = Area_Limit_Finding(params, publish, subscribe))
        out.push_back(std::move(*area));
    // This must come after every other finding, because Already_Told scans what is already in the
    // list.
    Add_Compile_Refusal(out, configuration.Built(), strings);
    Sort_Findings(out);
    return out;
}

Findings Check_Documents(const Compile_Documents& documents, const String_Table& strings, const QDateTime& now)
{
    // The bytes go through the same Loaded_Configuration path as files, so both give the same
    // findings.
    return Check_Configuration(Loaded_Configuration(documents), strings, now);
}

Findings Check_Configuration_Files(const QString& par_gen_file, const QString& topic_file, const String_Table& strings)
{
    // now takes its default, the current UTC time, for the certificate verdicts.
    return Check_Configuration(Loaded_Configuration(par_gen_file, topic_file), strings);
}

} // namespace kt
