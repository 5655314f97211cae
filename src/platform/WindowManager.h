#pragma once

namespace platform
{
    /** True when a window manager runs on the framework's display (one that announces itself as
        desktops expect): the windows then get a frame and a title bar of its making. Message
        thread. */
    bool windowManagerRunning();
}
