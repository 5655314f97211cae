/*
 * Hands out the test build's paths to data, helper programs and the guide page, each fixed as a
 * string macro when this file compiles.
 */
#include "support/TestData.h"

namespace tavro::test
{
const char* dataDirectory()
{
    return TAVRO_TEST_DATA_DIR_PATH;
}

const char* pdfTextProgram()
{
    return TAVRO_PDF_TEXT_PATH;
}

const char* partialFileHolder()
{
    return TAVRO_PARTIAL_HOLDER_PATH;
}

const char* guidePage()
{
    return TAVRO_GUIDE_PAGE_PATH;
}
}
