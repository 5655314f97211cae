#pragma once

// The folder of the tests' data files (tests/data). Only TestData.cpp is compiled with its
// absolute path, so no other test's command line depends on where the tree was cloned.
namespace tavro::test
{
const char* dataDirectory();
}

#define TAVRO_TEST_DATA_DIR (::tavro::test::dataDirectory())
