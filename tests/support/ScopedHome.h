#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace test_support
{
    /** HOME in a folder of its own for one test, so the Documents folder starts out missing and
        whatever the test writes there goes away with it. */
    struct ScopedHome
    {
        ScopedHome()
        {
            old = juce::SystemStats::getEnvironmentVariable ("HOME", {});
            home.createDirectory();
            ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        }

        ~ScopedHome()
        {
            ::setenv ("HOME", old.toRawUTF8(), 1);
            home.deleteRecursively();
        }

        ScopedHome (const ScopedHome&) = delete;
        ScopedHome& operator= (const ScopedHome&) = delete;

        juce::File documents() const { return home.getChildFile ("Documents"); }

        juce::String old;
        juce::File home = juce::File::createTempFile ("home");
    };
}
