#pragma once

#include "main/MainComponent.h"

#include <memory>

namespace test_support
{
    /** The main window at a desktop size, on the display as a top-level window, so that pointer
        events and tooltips reach it as they reach a user's. */
    inline std::unique_ptr<MainComponent> mainWindowOnDesktop()
    {
        auto mc = std::make_unique<MainComponent>();
        mc->setSize (1200, 800);
        mc->addToDesktop (0);
        mc->setVisible (true);
        return mc;
    }
}
