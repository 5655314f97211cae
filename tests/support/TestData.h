#pragma once

// The folder of the tests' data files (tests/data). Only TestData.cpp is compiled with its
// absolute path, so no other test's command line depends on where the tree was cloned.
namespace tavro::test
{
const char* dataDirectory();

/** The app's PDF text program as this build made it (the test main hands it to the reader). */
const char* pdfTextProgram();

/** A program that holds a partial file open as a stalled write of another copy does. */
const char* partialFileHolder();

/** The user guide's HTML page as this build made it; empty when the build could not make one. */
const char* guidePage();
}

#define TAVRO_TEST_DATA_DIR (::tavro::test::dataDirectory())
