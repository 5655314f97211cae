// A legitimate PDF's cost through the reader's PDF program against the PDF library in this
// process: a generated 100-page document of deflated text. The difference is the program's
// start and the text's trip through a pipe (the process's limits cost nothing until they are
// reached). Reports the time per extraction (ms) and the text's size.

#include "BenchSupport.h"

#include "../tests/platform/documents/PdfFixtures.h"
#include "platform/documents/DocumentText.h"
#include "platform/documents/PdfTextProcess.h"

#include <cstdlib>

namespace
{
    // Points the reader at this build's program unless the caller chose one.
    const bool programNamed = ::setenv ("TAVRO_PDF_TEXT", TAVRO_PDF_TEXT_PATH, 0) == 0;

    const std::string& hundredPages()
    {
        static const auto pdf = pdffixtures::textDocument (100, 40);
        return pdf;
    }

    void BM_Reader_PdfText (benchmark::State& state)
    {
        const bool child = state.range (0) != 0;
        if (child && (! programNamed || documenttext::pdfTextProgram().empty()))
        {
            state.SkipWithError ("tavro-pdf-text not found (beside the bench or in TAVRO_PDF_TEXT)");
            return;
        }

        const auto& pdf = hundredPages();
        std::size_t bytes = 0;
        for (auto _ : state)
        {
            const auto text = child ? documenttext::pdfText (pdf.data(), pdf.size())
                                    : documenttext::pdfTextInProcess (pdf.data(), pdf.size());
            bytes = text.getNumBytesAsUTF8();
            benchmark::DoNotOptimize (bytes);
        }
        state.counters["text_kib"] = (double) bytes / 1024.0;
        state.SetLabel (child ? "program" : "in process");
    }
}

BENCHMARK (BM_Reader_PdfText)->Arg (1)->Arg (0)->Unit (benchmark::kMillisecond)->UseRealTime();
