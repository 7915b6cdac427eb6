// SPDX-License-Identifier: MIT
#include "fleet/line_check.h"

#include "text/string_table.h"
#include "text/text_ids.h"

namespace kt::fleet {

namespace {

const QString Par_Gen_Name = QStringLiteral("ParGen.xml");

} // namespace

QString Refusal_Of(const Findings& findings, const String_Table& strings)
{
    const Finding* first = nullptr;
    int errors = 0;
    // One pass keeps the first error in the findings' order and counts every error; findings of
    // any other severity are skipped.
    for (const Finding& f : findings) {
        if (f.severity != Finding_Severity::Error)
            continue;
        if (!first)
            first = &f;
        ++errors;
    }
    if (!first)
        return {};
    // With three errors, the first one's line is followed by the Line_More_Errors text filled with
    // 2.
    QString reason = Finding_Line(*first, strings, Par_Gen_Name, Topic_Document_Name);
    if (errors > 1)
        reason += QStringLiteral(" (") + strings[text::Line_More_Errors].arg(errors - 1) + u')';
    return reason;
}

} // namespace kt::fleet
