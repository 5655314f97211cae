#!/usr/bin/env python3
"""How much of a real document's text the dictionary reader takes: for each document, the share of
the words that the distribution's own converter finds (pdftotext, antiword or catdoc, docx2txt)
that the reader's word list holds too, counted with repeats (a word the converter finds three
times must be in the list three times).

    tools/doc_agreement.py make DIR                  writes a set of real documents into DIR
    tools/doc_agreement.py measure DIR [--words BIN] prints each file's agreement and each kind's mean

Both sides are split by the reader's own tokenizer (BIN, build/test/bench/TavroDocWords by default,
built with the benchmarks); the converter's line ends count as spaces, as they separate its words.

"make" writes, from the licences in /usr/share/common-licenses and READMEs under /usr/share/doc:
.docx files by LibreOffice and by pandoc, Word 97 .doc and PDF files by LibreOffice, and copies the
compressed PDFs that packages ship under /usr/share/doc, plus a 100-page PDF cut from the longest.
The generators and converters are installed by hand, not by tools/setup.sh:
    apt-get install libreoffice-writer-nogui pandoc poppler-utils antiword catdoc docx2txt
"""
import collections
import gzip
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
KINDS = ["docx-libreoffice", "docx-pandoc", "doc-libreoffice", "pdf-libreoffice", "pdf-shipped"]

LICENCES = ["GPL-3", "Apache-2.0", "LGPL-2.1", "MPL-2.0", "Artistic", "GFDL-1.3"]
READMES = ["pandoc/README.md.gz", "man-db/NEWS.md.gz", "zstd/TESTING.md", "procps/bugs.md",
           "libgnutls30/README.md.gz", "libsdl2-2.0-0/README-SDL.txt", "dpkg/spec/triggers.txt"]


def run(args, **kw):
    return subprocess.run(args, check=True, capture_output=True, **kw)


def read_source(path):
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rb") as f:
        return f.read()


def make(folder):
    sources = os.path.join(folder, "sources")
    os.makedirs(sources, exist_ok=True)
    for kind in KINDS:
        os.makedirs(os.path.join(folder, kind), exist_ok=True)

    # Markdown goes through pandoc to HTML first, so LibreOffice's files carry headings, lists and links.
    inputs = []
    for name in LICENCES:
        target = os.path.join(sources, name + ".txt")
        shutil.copy(os.path.join("/usr/share/common-licenses", name), target)
        inputs.append(target)
    for rel in READMES:
        base = rel.replace("/", "-").replace(".gz", "")
        raw = os.path.join(sources, base)
        with open(raw, "wb") as f:
            f.write(read_source(os.path.join("/usr/share/doc", rel)))
        if base.endswith(".md"):
            html = raw[:-3] + ".html"
            run(["pandoc", "-s", "--metadata", "title=" + base, "-f", "markdown", "-t", "html", raw, "-o", html])
            inputs.append(html)
        else:
            inputs.append(raw)

    profile = tempfile.mkdtemp(prefix="doc-agreement-lo-")
    office = ["soffice", "-env:UserInstallation=file://" + profile, "--headless", "--convert-to"]
    for kind, target in [("docx-libreoffice", "docx:MS Word 2007 XML"), ("doc-libreoffice", "doc:MS Word 97"),
                         ("pdf-libreoffice", "pdf:writer_pdf_Export")]:
        run(office + [target, "--outdir", os.path.join(folder, kind)] + inputs)
    shutil.rmtree(profile, ignore_errors=True)

    # pandoc reads the markdown itself, and the licences as markdown too (they are mostly paragraphs).
    for source in inputs:
        origin = source[:-5] + ".md" if source.endswith(".html") else source
        stem = os.path.splitext(os.path.basename(origin))[0]
        run(["pandoc", "-f", "markdown", "-t", "docx", origin, "-o", os.path.join(folder, "docx-pandoc", stem + ".docx")])

    shipped = subprocess.run(["find", "/usr/share/doc", "-name", "*.pdf", "-o", "-name", "*.pdf.gz"],
                             capture_output=True, text=True).stdout.split()
    for path in sorted(shipped):
        name = os.path.basename(path).replace(".gz", "")
        with open(os.path.join(folder, "pdf-shipped", name), "wb") as f:
            f.write(read_source(path))

    # The 100-page PDF for the speed figure: the first hundred pages of the longest shipped one.
    longest = max((os.path.join(folder, "pdf-shipped", n) for n in os.listdir(os.path.join(folder, "pdf-shipped"))),
                  key=pages)
    pages_dir = tempfile.mkdtemp(prefix="doc-agreement-pages-")
    run(["pdfseparate", "-f", "1", "-l", "100", longest, os.path.join(pages_dir, "p%03d.pdf")])
    parts = sorted(os.path.join(pages_dir, n) for n in os.listdir(pages_dir))
    run(["pdfunite"] + parts + [os.path.join(folder, "pdf-100-pages.pdf")])
    shutil.rmtree(pages_dir, ignore_errors=True)


def pages(path):
    info = subprocess.run(["pdfinfo", path], capture_output=True, text=True).stdout
    for line in info.splitlines():
        if line.startswith("Pages:"):
            return int(line.split()[1])
    return 0


def converter_text(path):
    if path.endswith(".pdf"):
        return run(["pdftotext", "-enc", "UTF-8", path, "-"]).stdout
    if path.endswith(".docx"):
        return run(["docx2txt", path, "-"]).stdout
    # antiword draws table cells between bars, which are no part of the words.
    out = subprocess.run(["antiword", "-w", "0", path], capture_output=True)
    if out.returncode == 0 and out.stdout.strip():
        return out.stdout.replace(b"|", b" ")
    return run(["catdoc", "-d", "utf-8", "-w", path]).stdout


def word_lists(binary, paths):
    """The reader's words of each path, by the reader's own extraction and tokenizer."""
    out = run([binary] + paths).stdout.decode("utf-8", "replace")
    lists, seconds, current = {}, {}, None
    for line in out.split("\n"):
        if line.startswith("# "):
            fields = line[2:].rsplit(" ", 2)
            current = fields[0]
            lists[current] = []
            seconds[current] = float(fields[1])
        elif line and current is not None:
            lists[current].append(line)
    return lists, seconds


def measure(folder, binary):
    scratch = tempfile.mkdtemp(prefix="doc-agreement-")
    documents, references = [], {}
    for kind in KINDS:
        kind_dir = os.path.join(folder, kind)
        for name in sorted(os.listdir(kind_dir)) if os.path.isdir(kind_dir) else []:
            path = os.path.join(kind_dir, name)
            text = converter_text(path).decode("utf-8", "replace")
            reference = os.path.join(scratch, "%d.txt" % len(documents))
            with open(reference, "w", encoding="utf-8") as f:
                f.write(" ".join(text.split()))
            documents.append((kind, path))
            references[path] = reference

    ours, seconds = word_lists(binary, [p for _, p in documents])
    theirs, _ = word_lists(binary, [references[p] for _, p in documents])

    means = collections.defaultdict(list)
    print("%-18s %-44s %8s %8s %7s %8s" % ("kind", "file", "theirs", "ours", "agree", "seconds"))
    for kind, path in documents:
        reference = collections.Counter(theirs[references[path]])
        held = collections.Counter(ours[path])
        total = sum(reference.values())
        shared = sum(min(n, held[w]) for w, n in reference.items())
        share = 100.0 * shared / total if total else 100.0
        means[kind].append(share)
        print("%-18s %-44s %8d %8d %6.1f%% %8.3f" % (kind, os.path.basename(path)[:44], total, len(ours[path]),
                                                   share, seconds[path]))
    print()
    for kind in KINDS:
        if means[kind]:
            print("%-18s mean %5.1f%%  lowest %5.1f%%  files %d" % (kind, sum(means[kind]) / len(means[kind]),
                                                                   min(means[kind]), len(means[kind])))

    hundred = os.path.join(folder, "pdf-100-pages.pdf")
    if os.path.exists(hundred):
        _, timing = word_lists(binary, [hundred])
        print("100-page PDF: %.2f s to extract" % timing[hundred])
    shutil.rmtree(scratch, ignore_errors=True)


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "make":
        make(sys.argv[2])
    elif len(sys.argv) >= 3 and sys.argv[1] == "measure":
        binary = os.path.join(ROOT, "build/test/bench/TavroDocWords")
        if "--words" in sys.argv:
            binary = sys.argv[sys.argv.index("--words") + 1]
        measure(sys.argv[2], binary)
    else:
        print(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
