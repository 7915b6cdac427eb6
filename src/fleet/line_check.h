// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "check/certificate_findings.h"
#include "check/configuration_check.h"
#include "check/finding.h"
#include "common/xml_document.h"
#include "fleet/template_fill.h"
#include "params/par_gen_document.h"
#include "topics/topic_document.h"

namespace kt {
class String_Table;
}

// The per-device check of a fleet: each line's documents are judged by the one check that
// kt40518-cli check runs.
namespace kt::fleet {

// What the check finds in the documents of a line, as kt40518-cli check finds it. A worker judges
// what no placeholder changes once and keeps it for every line: a document without placeholders
// as a whole, the certificate verdicts when no placeholder lies in a TLS element, the rows of the
// topic tables when placeholders lie only in Topic attributes (then only what the topics' texts
// give is judged per line).
class Line_Check final {
  public:
    Line_Check(const Worker_Document& par_gen, const Worker_Document& topics, const String_Table& strings,
               const QDateTime& now)
        : Par_Gen(par_gen), Topics(topics), Strings(strings), Now(now),
          Certificates_Vary(std::any_of(par_gen.slots.begin(), par_gen.slots.end(),
                                        [](const Slot& slot) {
                                            const pugi::xml_node element =
                                                slot.attribute ? slot.node : slot.node.parent();
                                            return std::strncmp(element.name(), "TLS_", 4) == 0;
                                        })),
          Topic_Cells(Topic_Cells_Of(topics))
    {
    }

    // The findings of the documents as the slots hold the line's values now.
    Findings Run(Topic_Table_Data& publish, Topic_Table_Data& subscribe)
    {
        if (Par_Gen.present && (!Par_Gen_Judged || !Par_Gen.slots.empty())) {
            Par_Gen_Check check = Check_Par_Gen_Tree(Document_Root(Par_Gen.doc), Strings, Now, Certificates_Vary);
            Par_Gen_Findings = std::move(check.findings);
            if (!Certificates_Vary) {
                if (!Par_Gen_Judged && check.values)
                    Certificates = Check_Certificate_Findings(*check.values, Strings, Now);
                Par_Gen_Findings.insert(Par_Gen_Findings.end(), Certificates.begin(), Certificates.end());
            }
            Values = std::move(check.values);
            Par_Gen_Judged = true;
        }
        Findings findings = Par_Gen_Findings;
        if (Topics.present) {
            if (!Topics_Judged || (!Topics.slots.empty() && Topic_Cells.empty())) {
                Topic_Findings = Check_Topic_Tree(Topics.doc, Par_Gen.present, publish, subscribe, Topic_Cells.empty());
                Topics_Judged = true;
            }
            findings.insert(findings.end(), Topic_Findings.begin(), Topic_Findings.end());
            if (!Topic_Cells.empty()) {
                for (std::size_t i = 0; i < Topic_Cells.size(); ++i) {
                    const auto& [kind, row] = Topic_Cells[i];
                    (kind == Topic_Table_Kind::Publish ? publish : subscribe)
                        .Set_Cell(row, Publish_Col::Topic, To_QString(Topics.slots[i].attribute.value()));
                }
                const Findings names = Check_Topic_Name_Findings(publish, subscribe);
                findings.insert(findings.end(), names.begin(), names.end());
            }
        }
        return findings;
    }

    const Par_Gen_Values* Values_Read() const { return Values ? &*Values : nullptr; }

  private:
    // The table cell of each slot when every slot lies in the Topic attribute of a row the editor
    // reads (the first Topic attribute of one of the first 1024 rows of a section); empty otherwise.
    static std::vector<std::pair<Topic_Table_Kind, int>> Topic_Cells_Of(const Worker_Document& topics)
    {
        std::vector<std::pair<Topic_Table_Kind, int>> cells;
        if (!topics.present || topics.slots.empty())
            return cells;
        const pugi::xml_node root = Document_Root(topics.doc);
        if (root.type() != pugi::node_element)
            return cells;
        QHash<const void*, std::pair<Topic_Table_Kind, int>> rows;
        for (const auto& [kind, name] : {std::pair{Topic_Table_Kind::Publish, "MQTT_Publish"},
                                         std::pair{Topic_Table_Kind::Subscribe, "MQTT_Subscribe"}}) {
            int row = 0;
            for (pugi::xml_node node = root.child(name).first_child(); node && row < Topic_Data_Rows;
                 node = node.next_sibling()) {
                if (!Is_Blank_Text(node))
                    rows.insert(node.internal_object(), {kind, ++row});
            }
        }
        for (const Slot& slot : topics.slots) {
            const auto at = rows.constFind(slot.node.internal_object());
            if (!slot.attribute || std::strcmp(slot.attribute.name(), "Topic") != 0 || at == rows.cend() ||
                slot.node.attribute("Topic") != slot.attribute)
                return {};
            cells.push_back(*at);
        }
        return cells;
    }

    const Worker_Document& Par_Gen;
    const Worker_Document& Topics;
    const String_Table& Strings;
    const QDateTime Now;
    const bool Certificates_Vary;
    const std::vector<std::pair<Topic_Table_Kind, int>> Topic_Cells;
    bool Par_Gen_Judged = false;
    bool Topics_Judged = false;
    Findings Par_Gen_Findings;
    Findings Certificates; // when no placeholder changes them
    Findings Topic_Findings;
    std::optional<Par_Gen_Values> Values;
};

// A line whose configuration has an error is refused with its first error, as check's line
// gives it, and how many more there are; empty when it has none.
QString Refusal_Of(const Findings& findings, const String_Table& strings);

} // namespace kt::fleet
