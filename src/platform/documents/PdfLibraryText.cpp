/*
 * Reads a PDF's pages through the poppler library into a UTF-8 string and reports whether the
 * document opened, was locked or could not be read at all. The library's error output is silenced
 * once per process, on the first call. Control bytes become spaces, so line and page breaks never
 * reach the caller.
 */
#include "platform/documents/PdfLibraryText.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

#include <limits>
#include <memory>
#include <mutex>

namespace pdflibrary
{
Opening readText (const void* data, std::size_t size, std::string& text, std::size_t maxTextBytes)
{
    // load_from_raw_data takes an int length, so sizes above INT_MAX are refused here rather than
    // being truncated by the cast.
    if (size == 0 || size > (std::size_t) std::numeric_limits<int>::max())
        return Opening::notOpened;

    // The library reports every damaged object on the error stream; a user's file is not
    // ours to complain about.
    static std::once_flag quiet;
    std::call_once (quiet, [] { poppler::set_debug_error_function ([] (const std::string&, void*) {}, nullptr); });

    std::unique_ptr<poppler::document> document (poppler::document::load_from_raw_data (static_cast<const char*> (data), (int) size));
    if (document == nullptr)
        return Opening::notOpened;
    if (document->is_locked())
        return Opening::locked;

    // The cap is checked only between pages, so text can end up to one page's text plus a space
    // beyond maxTextBytes.
    for (int i = 0; i < document->pages() && text.size() <= maxTextBytes; ++i)
    {
        std::unique_ptr<poppler::page> page (document->create_page (i));
        if (page == nullptr)
            continue;
        const auto utf8 = page->text (poppler::rectf(), poppler::page::non_raw_non_physical_layout).to_utf8();
        for (const char c : utf8)
            text.push_back ((unsigned char) c < 0x20 ? ' ' : c);
        text.push_back (' ');
    }
    return Opening::opened;
}
}
