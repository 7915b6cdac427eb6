// SPDX-License-Identifier: MIT
// The floor of a whole compile process: a program that only parses the given documents with
// pugixml (the program's parse options) and exits. scripts/bench.sh counts its instructions beside
// those of "kt40518-cli compile" over the same files.
#include <pugixml.hpp>

#include <cstdio>

#include "common/xml_parse_options.h"

int main(int argc, char** argv)
{
    int failed = 0;
    for (int i = 1; i < argc; ++i) {
        pugi::xml_document doc;
        if (!doc.load_file(argv[i], kt::Xml_Parse_Options)) {
            std::fprintf(stderr, "%s: not parsed\n", argv[i]);
            failed = 1;
        }
    }
    return failed;
}
