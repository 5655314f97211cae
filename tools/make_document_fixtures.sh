#!/usr/bin/env bash
# Writes the small real documents the reader's document tests read (tests/data/documents): one
# text as LibreOffice saves it as .docx, Word 97 .doc and PDF, a PDF locked by a password and a
# PDF holding only a picture. LibreOffice is installed by hand, not by tools/setup.sh:
#     apt-get install libreoffice-writer-nogui
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/tests/data/documents"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

cat > "$work/reader-fixture.html" <<'HTML'
<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Reader fixture</title></head><body>
<h1>Reader fixture</h1>
<p>The quick brown fox jumps over the lazy dog.</p>
<p>Split<b>word</b>here and café naïve “quoted” text.</p>
<p>A link to <a href="http://example.org/hidden">the example page</a> ends.</p>
<table border="1"><tr><td>cellone</td><td>celltwo</td></tr></table>
<p>Line<br>break and	tab.</p>
</body></html>
HTML
printf 'Reader fixture\nThe quick brown fox jumps over the lazy dog.\nSplitwordhere and café naïve “quoted” text.\n' > "$work/reader-fixture.txt"
cp "$work/reader-fixture.txt" "$work/locked.txt"

# A 32 x 24 picture, embedded in a flat OpenDocument text with nothing else on its page.
python3 - "$work/picture.png" <<'PY'
import struct, sys, zlib
w, h = 32, 24
raw = b"".join(b"\0" + bytes(v for x in range(w) for v in ((x * 8) % 256, (y * 10) % 256, 128)) for y in range(h))
chunk = lambda t, d: struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xffffffff)
open(sys.argv[1], "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                              + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
PY
cat > "$work/picture-only.fodt" <<FODT
<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
<office:body><office:text><text:p><draw:frame draw:name="p" text:anchor-type="as-char" svg:width="4cm" svg:height="3cm"><draw:image><office:binary-data>$(base64 -w0 "$work/picture.png")</office:binary-data></draw:image></draw:frame></text:p></office:text></office:body></office:document>
FODT

office=(soffice "-env:UserInstallation=file://$work/profile" --headless --outdir "$out" --convert-to)
"${office[@]}" "docx:MS Word 2007 XML" "$work/reader-fixture.html"
"${office[@]}" "doc:MS Word 97" "$work/reader-fixture.html"
"${office[@]}" "pdf:writer_pdf_Export" "$work/reader-fixture.txt" "$work/picture-only.fodt"
"${office[@]}" 'pdf:writer_pdf_Export:{"EncryptFile":{"type":"boolean","value":"true"},"DocumentOpenPassword":{"type":"string","value":"secret"}}' "$work/locked.txt"
