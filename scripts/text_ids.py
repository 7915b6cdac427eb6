#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes text/text_ids.h: the named indices of the string table with the start of each English text.

Usage: scripts/text_ids.py NAMES_TSV STRINGS_TSV OUTPUT_HEADER
NAMES_TSV lists "Name<TAB>index[<TAB>(note)]" lines, "#" comment lines and empty lines (see
src/text/text_names.tsv); STRINGS_TSV is the table of English defaults, "index<TAB>text" a line.
A name twice, an index outside the table or a malformed line fails the build. The header is
rewritten only when its content changes, so an unchanged list rebuilds nothing.
"""
import os
import re
import sys

NAME_LINE = re.compile(r"^([A-Za-z_][A-Za-z0-9_]*)\t(\d+)(?:\t(\(.*\)))?$")
LONGEST = 60  # a longer text is cut to its first characters and "..."


def read_defaults(path):
    texts = {}
    with open(path, encoding="utf-8") as f:
        for line in f.read().split("\n"):
            index, tab, text = line.partition("\t")
            if tab and index.isdigit():
                texts[int(index)] = text
    return texts


def comment_of(text, note):
    text = text.strip()
    if len(text) > LONGEST:
        text = text[: LONGEST - 3].rstrip() + "..."
    if text.endswith("\\"):
        # A line comment that ends in a backslash would swallow the next line.
        text = text[:-1].rstrip() + "..."
    return " ".join(part for part in (text, note) if part)


def header_lines(names_path, texts):
    out = []
    seen = set()
    preamble = True
    with open(names_path, encoding="utf-8") as f:
        for number, line in enumerate(f.read().split("\n"), 1):
            line = line.rstrip("\r")
            if preamble:
                # The file's own description is not the header's; the first empty line ends it.
                if line == "":
                    preamble = False
                continue
            if line == "":
                out.append("")
                continue
            if line.startswith("#"):
                out.append("//" + line[1:])
                continue
            m = NAME_LINE.match(line)
            if not m:
                raise SystemExit(f"{names_path}:{number}: not a name line: {line!r}")
            name, index, note = m.group(1), int(m.group(2)), m.group(3) or ""
            if name in seen:
                raise SystemExit(f"{names_path}:{number}: {name} is named twice")
            if index not in texts:
                raise SystemExit(f"{names_path}:{number}: {name}: index {index} is not in the table")
            seen.add(name)
            comment = comment_of(texts[index], note)
            out.append(f"inline constexpr int {name} = {index};" + (f" // {comment}" if comment else ""))
    while out and out[-1] == "":
        out.pop()
    return out


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    names_path, strings_path, output = sys.argv[1:]
    lines = [
        "// SPDX-License-Identifier: MIT",
        "// Made by the build from src/text/text_names.tsv and src/text/strings.tsv (scripts/text_ids.py):",
        "// edit the list, not this file.",
        "#pragma once",
        "",
        "// Indices of the string table that the program uses, named by what each text is for. The comment",
        "// gives the start of the English default.",
        "namespace kt::text {",
        "",
    ]
    lines += header_lines(names_path, read_defaults(strings_path))
    lines += ["", "} // namespace kt::text", ""]
    content = "\n".join(lines)
    try:
        with open(output, encoding="utf-8") as f:
            if f.read() == content:
                return
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(output) or ".", exist_ok=True)
    with open(output + ".new", "w", encoding="utf-8", newline="\n") as f:
        f.write(content)
    os.replace(output + ".new", output)


if __name__ == "__main__":
    main()
