#pragma once

#include "dsp/ApproxMath.h"

/** While it lives, the close forms of sin, cos and tanh (dsp/ApproxMath.h) give the library's
    floats, or the close ones when built with `false`: for the tests that hold a stage to its
    literal form bit for bit, and for those that compare the close forms with it. The previous
    choice comes back at the end. */
class LibraryForms
{
public:
    explicit LibraryForms (bool literal = true) noexcept : before (dsp::approx::libraryFormsInUse())
    {
        dsp::approx::useLibraryForms (literal);
    }

    ~LibraryForms() noexcept { dsp::approx::useLibraryForms (before); }

    LibraryForms (const LibraryForms&) = delete;
    LibraryForms& operator= (const LibraryForms&) = delete;

private:
    const bool before;
};
