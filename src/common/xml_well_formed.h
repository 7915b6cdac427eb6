// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <pugixml.hpp>

namespace kt {

// The rules of well-formed XML that the fast parser does not enforce: one root element and no
// text beside it, characters that XML allows and valid UTF-8, known entity and character
// references, attributes named once per element, no "--" inside a comment, the declaration only
// at the start. Runs after a successful parse of the same bytes; returns the first broken rule's
// text, or empty when the document is well formed.
QString Check_Well_Formed(const QByteArray& bytes, const pugi::xml_document& doc);

} // namespace kt
