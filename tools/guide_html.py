#!/usr/bin/env python3
"""Writes the user guide as a page a browser opens: docs/user-guide.md through Python-Markdown
(Debian's python3-markdown), with its tables and its headings' anchors, into one HTML file that
shows the pictures from images/ beside it, as the Markdown does. The guide holds no HTML of its
own: whatever it writes between angle brackets ("Loading <name>…") is text and shows as written.

    tools/guide_html.py GUIDE.md OUT.html
"""
import html
import re
import sys

import markdown

STYLE = """
body { font-family: sans-serif; line-height: 1.45; max-width: 60em; margin: 1em auto; padding: 0 1em; color: #1d1d1d; }
table { border-collapse: collapse; margin: 0.8em 0; }
th, td { border: 1px solid #bbb; padding: 0.3em 0.55em; vertical-align: top; text-align: left; }
th { background: #eee; }
code { background: #f2f2f2; padding: 0 0.2em; border-radius: 3px; }
img { max-width: 100%; height: auto; }
"""


def anchor(value, separator):
    """The heading's anchor as a Markdown page's link names it: lower case, punctuation dropped,
    spaces as hyphens ("KEYS, the keyboard sampler" is #keys-the-keyboard-sampler)."""
    value = re.sub(r"[^\w\s-]", "", value).strip().lower()
    return re.sub(r"\s", separator, value)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    source, target = sys.argv[1], sys.argv[2]
    with open(source, encoding="utf-8") as f:
        text = f.read()

    title = next((line[2:].strip() for line in text.splitlines() if line.startswith("# ")), "User guide")
    converter = markdown.Markdown(extensions=["tables", "toc"],
                                  extension_configs={"toc": {"slugify": anchor}}, output_format="html")
    # Python-Markdown passes raw HTML through, so "<the file's path>" would reach the browser as
    # a tag it drops. Without these two the brackets are escaped like any other text; code spans,
    # links and <https://...> autolinks are the Markdown's own and still work.
    converter.preprocessors.deregister("html_block")
    converter.inlinePatterns.deregister("html")
    body = converter.convert(text)
    page = ("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
            f"<title>{html.escape(title)}</title>\n<style>{STYLE}</style>\n</head>\n<body>\n{body}\n</body>\n</html>\n")
    with open(target, "w", encoding="utf-8") as f:
        f.write(page)


if __name__ == "__main__":
    main()
