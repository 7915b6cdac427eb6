#!/usr/bin/env python3
"""Builds the manual: the chapters docs/manual/NN-*.md, in order, into one HTML page.

Usage: scripts/build_manual.py SRC_DIR OUT_DIR

Writes OUT_DIR/index.html and copies the pictures it shows into OUT_DIR/images. Fails (exit 1),
writing nothing, when a picture a chapter names is missing or a link inside the manual points at no
heading, so the manual never ships with a hole. Needs python3-markdown (scripts/setup.sh).
"""
import html
import os
import re
import shutil
import sys
import tempfile

import markdown

PICTURE = re.compile(r'!\[[^\]]*\]\(([^)\s]+)\)')
INNER_LINK = re.compile(r'\]\(#([^)\s]+)\)')

STYLE = """
body { font-family: sans-serif; max-width: 52em; margin: 2em auto; padding: 0 1em; line-height: 1.45; }
img { max-width: 100%; border: 1px solid #bbb; }
code, pre { background: #f3f3f3; }
pre { padding: 0.6em; overflow-x: auto; }
table { border-collapse: collapse; }
th, td { border: 1px solid #bbb; padding: 0.2em 0.5em; text-align: left; }
nav { border-bottom: 1px solid #bbb; margin-bottom: 1.5em; }
h1 { margin-top: 2em; border-bottom: 1px solid #ddd; }
"""


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    src, out = argv[1], argv[2]
    chapters = sorted(n for n in os.listdir(src) if re.match(r'\d\d-.*\.md$', n))
    if not chapters:
        print(f'{src}: no chapters (NN-name.md)', file=sys.stderr)
        return 1
    text = ''
    problems = []
    pictures = []
    for name in chapters:
        with open(os.path.join(src, name), encoding='utf-8') as f:
            chapter = f.read()
        for picture in PICTURE.findall(chapter):
            if '://' in picture or not os.path.isfile(os.path.join(src, picture)):
                problems.append(f'{name}: the picture {picture} is missing')
            else:
                pictures.append(picture)
        text += chapter + '\n\n'

    md = markdown.Markdown(extensions=['toc', 'tables', 'fenced_code'],
                           extension_configs={'toc': {'toc_depth': '1'}})
    body = md.convert(text)
    ids = set(re.findall(r'\bid="([^"]+)"', body))
    for target in INNER_LINK.findall(text):
        if target not in ids:
            problems.append(f'a link points at #{target}, which no heading is')
    if problems:
        for p in problems:
            print(f'manual: {p}', file=sys.stderr)
        return 1

    page = ('<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n'
            '<title>KT40518 Configurator: manual</title>\n'
            f'<style>{STYLE}</style>\n</head>\n<body>\n'
            f'<nav>\n<p><b>{html.escape("KT40518 Configurator: manual")}</b></p>\n{md.toc}</nav>\n'
            f'{body}\n</body>\n</html>\n')

    # Written beside the result and moved into place, so a failed build leaves the last manual.
    os.makedirs(out, exist_ok=True)
    stage = tempfile.mkdtemp(prefix='.manual-', dir=out)
    try:
        for picture in sorted(set(pictures)):
            target = os.path.join(stage, picture)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copyfile(os.path.join(src, picture), target)
        with open(os.path.join(stage, 'index.html'), 'w', encoding='utf-8') as f:
            f.write(page)
        old_images = os.path.join(out, 'images')
        if os.path.isdir(old_images):
            shutil.rmtree(old_images)
        if os.path.isdir(os.path.join(stage, 'images')):
            os.replace(os.path.join(stage, 'images'), old_images)
        os.replace(os.path.join(stage, 'index.html'), os.path.join(out, 'index.html'))
    finally:
        shutil.rmtree(stage, ignore_errors=True)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
