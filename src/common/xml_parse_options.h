// SPDX-License-Identifier: MIT
#pragma once

#include <pugixml.hpp>

namespace kt {

// Parse options for every document the program reads: declarations, comments, processing
// instructions and the document type become nodes (so "the first node is the root" is exact) and an element holding
// only blanks keeps them.
constexpr unsigned int Xml_Parse_Options = pugi::parse_default | pugi::parse_declaration | pugi::parse_comments |
                                           pugi::parse_pi | pugi::parse_doctype | pugi::parse_ws_pcdata_single;

} // namespace kt
