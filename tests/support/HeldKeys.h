#pragma once

#include "platform/KeyState.h"

#include <set>

// Stands in for the keyboard while it lives: the release checks see exactly the key codes the
// test holds down. The windowing system's query comes back when it goes.
class HeldKeys
{
public:
    HeldKeys()  { platform::setKeyDownQuery ([this] (int keyCode) { return held.count (keyCode) > 0; }); }
    ~HeldKeys() { platform::setKeyDownQuery ({}); }

    void down (int keyCode) { held.insert (keyCode); }
    void up (int keyCode)   { held.erase (keyCode); }

private:
    std::set<int> held;

    HeldKeys (const HeldKeys&) = delete;
    HeldKeys& operator= (const HeldKeys&) = delete;
};
