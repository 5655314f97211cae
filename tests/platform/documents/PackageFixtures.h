#pragma once

// Documents written in the tests: a zip of the named parts, as the reader's .docx road meets
// them, and files of exact bytes. Shared by the document tests and the reader panel's loading tests.
#include <juce_core/juce_core.h>

#include <string>
#include <utility>
#include <vector>

namespace packagefixtures
{
    /** A zip holding each named part, deflated. */
    inline std::string zipOf (const std::vector<std::pair<juce::String, std::string>>& entries)
    {
        juce::ZipFile::Builder builder;
        for (const auto& [name, content] : entries)
            builder.addEntry (new juce::MemoryInputStream (content.data(), content.size(), true), 6, name,
                              juce::Time::getCurrentTime());
        juce::MemoryOutputStream out;
        builder.writeToStream (out, nullptr);
        return std::string ((const char*) out.getData(), out.getDataSize());
    }

    /** The file holding exactly these bytes, its folder made if need be. */
    inline juce::File writeBytes (const juce::File& f, const std::string& bytes)
    {
        f.getParentDirectory().createDirectory();
        f.deleteFile();
        if (bytes.empty())
            f.create();   // writing no bytes would delete the file
        else
            f.replaceWithData (bytes.data(), bytes.size());
        return f;
    }
}
