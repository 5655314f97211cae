#!/usr/bin/env python3
"""Checks the relative links of README.md and docs/*.md: every linked file exists, and every
#anchor names a heading of its page (GitHub's slugs: lower case, punctuation dropped, spaces to
hyphens). Pictures must exist too. Prints each broken link and exits 1 when there is one.

    tools/check_links.py [ROOT]
"""
import os
import re
import sys

ROOT = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)")
FENCE = re.compile(r"^(```|~~~)")


def slug(heading):
    text = re.sub(r"`([^`]*)`", r"\1", heading.strip().lower())
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", text)
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def lines_outside_code(path):
    inside = False
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if FENCE.match(line.strip()):
                inside = not inside
                continue
            if not inside:
                yield number, line


def anchors(path):
    seen = {}
    for _, line in lines_outside_code(path):
        m = re.match(r"^#{1,6}\s+(.*?)\s*#*\s*$", line)
        if m:
            base = slug(m.group(1))
            count = seen.get(base, 0)
            seen[base] = count + 1
            yield base if count == 0 else "%s-%d" % (base, count)


def main():
    pages = [os.path.join(ROOT, "README.md")]
    docs = os.path.join(ROOT, "docs")
    pages += sorted(os.path.join(docs, name) for name in os.listdir(docs) if name.endswith(".md"))
    broken = 0
    checked = 0
    for page in pages:
        for number, line in lines_outside_code(page):
            for target in LINK.findall(line):
                if re.match(r"^[a-z]+:", target):
                    continue
                checked += 1
                path, _, anchor = target.partition("#")
                resolved = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
                where = "%s:%d: %s" % (os.path.relpath(page, ROOT), number, target)
                if not os.path.exists(resolved):
                    print("%s: no such file" % where)
                    broken += 1
                elif anchor and resolved.endswith(".md") and anchor not in set(anchors(resolved)):
                    print("%s: no heading #%s there" % (where, anchor))
                    broken += 1
    print("%d relative links in %d pages, %d broken" % (checked, len(pages), broken))
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main())
