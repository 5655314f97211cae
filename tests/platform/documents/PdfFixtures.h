#pragma once

// PDFs written in the tests in raw PDF syntax, hostile ones among them, with zlib for their
// streams. Shared by the document tests and the reader's bench.
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pdffixtures
{
    /** A whole zlib stream of `raw`. */
    inline std::string zlibOf (const std::string& raw)
    {
        uLongf size = compressBound ((uLong) raw.size());
        std::string out (size, '\0');
        compress2 (reinterpret_cast<Bytef*> (out.data()), &size, reinterpret_cast<const Bytef*> (raw.data()), (uLong) raw.size(), 6);
        out.resize (size);
        return out;
    }

    /** Deflate blocks of `piece` that need nothing before them and end on a byte. */
    inline std::string deflatedPiece (const std::string& piece)
    {
        z_stream z {};
        deflateInit2 (&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
        std::string out (deflateBound (&z, (uLong) piece.size()) + 64, '\0');
        z.next_in = reinterpret_cast<Bytef*> (const_cast<char*> (piece.data()));
        z.avail_in = (uInt) piece.size();
        z.next_out = reinterpret_cast<Bytef*> (out.data());
        z.avail_out = (uInt) out.size();
        deflate (&z, Z_FULL_FLUSH);
        out.resize (out.size() - z.avail_out);
        deflateEnd (&z);
        return out;
    }

    /** The zlib stream of prefix + chunk repeated `count` times + suffix, made without
        compressing gigabytes: the chunk is deflated once and its blocks repeated. */
    inline std::string zlibRepeated (const std::string& prefix, const std::string& chunk, std::uint64_t count, const std::string& suffix)
    {
        std::string out ("\x78\x01", 2);
        uLong adler = adler32 (1, reinterpret_cast<const Bytef*> (prefix.data()), (uInt) prefix.size());
        const uLong chunkAdler = adler32 (1, reinterpret_cast<const Bytef*> (chunk.data()), (uInt) chunk.size());

        out += deflatedPiece (prefix);
        const auto blocks = deflatedPiece (chunk);
        for (std::uint64_t i = 0; i < count; ++i)
        {
            out += blocks;
            adler = adler32_combine (adler, chunkAdler, (z_off_t) chunk.size());
        }
        out += deflatedPiece (suffix);
        adler = adler32_combine (adler, adler32 (1, reinterpret_cast<const Bytef*> (suffix.data()), (uInt) suffix.size()), (z_off_t) suffix.size());

        out.append ("\x03\x00", 2);   // an empty final block
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back ((char) ((adler >> shift) & 0xff));
        return out;
    }

    /** A stream object's body: its dictionary entries, its length and its data. */
    inline std::string stream (const std::string& entries, const std::string& data)
    {
        return "<< " + entries + " /Length " + std::to_string (data.size()) + " >>\nstream\n" + data + "\nendstream";
    }

    /** A PDF of the given object bodies, numbered from 1 (object 1 is the catalog), with its
        cross-reference table. */
    inline std::string pdfOf (const std::vector<std::string>& objects)
    {
        std::string pdf = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
        std::vector<std::size_t> offsets;
        for (std::size_t i = 0; i < objects.size(); ++i)
        {
            offsets.push_back (pdf.size());
            pdf += std::to_string (i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
        }
        const auto xref = pdf.size();
        pdf += "xref\n0 " + std::to_string (objects.size() + 1) + "\n0000000000 65535 f \n";
        for (const auto offset : offsets)
        {
            const auto digits = std::to_string (offset);
            pdf += std::string (10 - digits.size(), '0') + digits + " 00000 n \n";
        }
        pdf += "trailer\n<< /Size " + std::to_string (objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
               + std::to_string (xref) + "\n%%EOF\n";
        return pdf;
    }

    inline const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

    /** Pages that all draw the content stream of object 3 + pages (with font 3 + pages + 1). */
    inline std::string pagesSharing (int pages, const std::string& contentEntries, const std::string& content,
                                     const std::string& resources = {})
    {
        std::vector<std::string> objects { "<< /Type /Catalog /Pages 2 0 R >>" };
        const int contentObject = 3 + pages, fontObject = contentObject + 1;
        std::string kids;
        for (int p = 0; p < pages; ++p)
            kids += std::to_string (3 + p) + " 0 R ";
        objects.push_back ("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string (pages) + " >>");
        for (int p = 0; p < pages; ++p)
            objects.push_back ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 "
                               + std::to_string (fontObject) + " 0 R >> " + resources + " >> /Contents "
                               + std::to_string (contentObject) + " 0 R >>");
        objects.push_back (stream (contentEntries, content));
        objects.push_back (font);
        return pdfOf (objects);
    }

    /** One page of text lines, `lines` of them. */
    inline std::string textPage (int pageNumber, int lines)
    {
        std::string content = "BT /F1 10 Tf 72 760 Td 12 TL\n";
        for (int l = 0; l < lines; ++l)
            content += "(Page " + std::to_string (pageNumber) + " line " + std::to_string (l)
                       + " reads a few plain words of text.) Tj T*\n";
        return content + "ET\n";
    }

    /** A legitimate document: `pages` pages of deflated text, each its own stream. */
    inline std::string textDocument (int pages, int linesPerPage)
    {
        std::vector<std::string> objects { "<< /Type /Catalog /Pages 2 0 R >>" };
        const int fontObject = 3 + 2 * pages;
        std::string kids;
        for (int p = 0; p < pages; ++p)
            kids += std::to_string (3 + 2 * p) + " 0 R ";
        objects.push_back ("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string (pages) + " >>");
        for (int p = 0; p < pages; ++p)
        {
            objects.push_back ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 "
                               + std::to_string (fontObject) + " 0 R >> >> /Contents " + std::to_string (4 + 2 * p) + " 0 R >>");
            objects.push_back (stream ("/Filter /FlateDecode", zlibOf (textPage (p + 1, linesPerPage))));
        }
        objects.push_back (font);
        return pdfOf (objects);
    }

    //==============================================================================
    // Hostile shapes: a few KB that keep the PDF library busy for minutes or take gigabytes.

    /** A form that draws the next form `fanOut` times, `depth` levels deep, the last one text. */
    inline std::string formFanOut (int fanOut = 20, int depth = 5)
    {
        std::vector<std::string> objects {
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /X 6 0 R >> >> /Contents 4 0 R >>",
            stream ("", "/X Do\n"),
            font,
        };
        for (int level = 0; level < depth; ++level)
        {
            const bool last = level == depth - 1;
            std::string draws;
            for (int k = 0; k < fanOut; ++k)
                draws += "/X Do\n";
            const auto content = last ? std::string ("BT /F1 12 Tf 72 720 Td (fan) Tj ET\n") : draws;
            const auto resources = last ? std::string ("<< /Font << /F1 5 0 R >> >>")
                                        : "<< /XObject << /X " + std::to_string (7 + level) + " 0 R >> >>";
            objects.push_back (stream ("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources " + resources, content));
        }
        return pdfOf (objects);
    }

    /** `gibibytes` of spaces in one content stream behind two deflate filters. */
    inline std::string deflatedSpaces (int gibibytes = 4)
    {
        const auto inner = zlibRepeated ("", std::string (1 << 20, ' '), (std::uint64_t) gibibytes * 1024, "BT /F1 12 Tf 72 720 Td (end) Tj ET\n");
        return pagesSharing (1, "/Filter [/FlateDecode /FlateDecode]", zlibOf (inner));
    }

    /** `count` nested save operators in one deflated content stream. */
    inline std::string nestedSaves (int count = 3000000)
    {
        std::string content;
        content.reserve ((std::size_t) count * 2 + 64);
        for (int i = 0; i < count; ++i)
            content += "q ";
        content += "BT /F1 12 Tf 72 720 Td (deep) Tj ET\n";
        return pagesSharing (1, "/Filter /FlateDecode", zlibOf (content));
    }

    /** `mebibytes` of text shown by Tj, behind two deflate filters. */
    inline std::string hugeShownText (int mebibytes = 1024)
    {
        const std::string chunk = "(" + std::string ((1 << 20) - 6, 'a') + ") Tj\n";
        const auto inner = zlibRepeated ("BT /F1 12 Tf 72 720 Td\n", chunk, (std::uint64_t) mebibytes, "ET\n");
        return pagesSharing (1, "/Filter [/FlateDecode /FlateDecode]", zlibOf (inner));
    }

    /** `pages` pages that all draw one deflated stream of text. */
    inline std::string pagesOfOneStream (int pages = 20000)
    {
        return pagesSharing (pages, "/Filter /FlateDecode", zlibOf (textPage (1, 60)));
    }
}
