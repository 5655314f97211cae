#include "support/TestData.h"

namespace tavro::test
{
const char* dataDirectory()
{
    return TAVRO_TEST_DATA_DIR_PATH;
}
}
