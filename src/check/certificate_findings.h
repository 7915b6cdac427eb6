// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>

#include "check/finding.h"
#include "params/par_gen_document.h"

namespace kt {

class String_Table;

// The certificate doctor's verdicts on the TLS material the device will use, as findings of the
// parameter document: what the doctor calls bad is an error (an expired or not yet valid
// certificate, a key of another certificate, an encrypted key without its password or with a
// wrong one, a text without a certificate), what it warns about is a warning; the text is the
// doctor's own line after the name of the box. Only material that TLS and its authentication
// switch put to use is judged, and an empty text is left to the findings that name it empty.
// The doctor needs the cryptography library: this part of the check is linked only by programs
// that may load it (the configurator, the check and variants commands), never by the compile.
Findings Check_Certificate_Findings(const Par_Gen_Values& values, const String_Table& strings, const QDateTime& now);

} // namespace kt
