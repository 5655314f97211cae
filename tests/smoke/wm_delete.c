/* Sends WM_DELETE_WINDOW to a window, as a window manager's close button does; bare Xvfb
   has no window manager to do it for the smoke test. Usage: wm_delete WINDOW_ID
   "wm_delete --intern" creates the protocol atoms and keeps its connection open until it is
   killed: JUCE looks them up without creating them when a window opens, so on a server without
   a window manager they must exist first, and Xvfb forgets atoms when its last client leaves.
   "wm_delete --wm WINDOW_ID" asks the running window manager to close the window instead, as
   a pager or wmctrl does (_NET_CLOSE_WINDOW to the root window); the manager then sends the
   window its WM_DELETE_WINDOW.
   "wm_delete --watch-maps" prints "WATCHING" once the server sends it every map from then on,
   then one line "MAP <id> <width>x<height> <name>" for every top-level window that is mapped,
   with the size it has at that moment (and its WM_NAME, when one is set by then), until it is
   killed. */
#include <unistd.h>
#include <string.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>

/* Sizes of the root's children as the server reports them, in event order, so a window's size
   at the moment it maps is known even if it is resized right after. */
#define MAX_TRACKED 256
static struct { Window id; int width, height; } tracked[MAX_TRACKED];
static int numTracked = 0;

static void track (Window id, int width, int height)
{
    for (int i = 0; i < numTracked; ++i)
        if (tracked[i].id == id)
        {
            tracked[i].width = width;
            tracked[i].height = height;
            return;
        }
    if (numTracked < MAX_TRACKED)
    {
        tracked[numTracked].id = id;
        tracked[numTracked].width = width;
        tracked[numTracked].height = height;
        ++numTracked;
    }
}

/* A window may be gone by the time its map is reported; that is no reason to stop watching. */
static int ignoreErrors (Display* display, XErrorEvent* error)
{
    (void) display;
    (void) error;
    return 0;
}

static int watchMaps (Display* display)
{
    XSetErrorHandler (ignoreErrors);
    const Window root = DefaultRootWindow (display);
    XSelectInput (display, root, SubstructureNotifyMask);
    XSync (display, False);
    setvbuf (stdout, NULL, _IOLBF, 0);
    printf ("WATCHING\n");

    for (;;)
    {
        XEvent event;
        XNextEvent (display, &event);

        if (event.type == CreateNotify && event.xcreatewindow.parent == root)
            track (event.xcreatewindow.window, event.xcreatewindow.width, event.xcreatewindow.height);
        else if (event.type == ConfigureNotify)
            track (event.xconfigure.window, event.xconfigure.width, event.xconfigure.height);
        else if (event.type == MapNotify && ! event.xmap.override_redirect)
        {
            int width = -1, height = -1;
            for (int i = 0; i < numTracked; ++i)
                if (tracked[i].id == event.xmap.window)
                {
                    width = tracked[i].width;
                    height = tracked[i].height;
                }

            char* name = NULL;
            XFetchName (display, event.xmap.window, &name);
            printf ("MAP 0x%lx %dx%d %s\n", (unsigned long) event.xmap.window, width, height, name != NULL ? name : "");
            if (name != NULL)
                XFree (name);
        }
    }
    return 0;
}

int main (int argc, char** argv)
{
    const int throughManager = argc == 3 && strcmp (argv[1], "--wm") == 0;

    if (argc != 2 && ! throughManager)
    {
        fprintf (stderr, "usage: %s [--wm] WINDOW_ID\n", argv[0]);
        return 2;
    }

    Display* display = XOpenDisplay (NULL);
    if (display == NULL)
    {
        fprintf (stderr, "cannot open display\n");
        return 1;
    }

    const Atom protocols = XInternAtom (display, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom (display, "WM_DELETE_WINDOW", False);
    XInternAtom (display, "WM_TAKE_FOCUS", False);

    if (strcmp (argv[1], "--watch-maps") == 0)
        return watchMaps (display);

    if (strcmp (argv[1], "--intern") == 0)
    {
        XFlush (display);
        for (;;)
            pause();
    }

    const Window window = (Window) strtoul (argv[throughManager ? 2 : 1], NULL, 0);
    XEvent event = { 0 };

    if (throughManager)
    {
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom (display, "_NET_CLOSE_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = CurrentTime;
        event.xclient.data.l[1] = 2;   /* from a pager or task bar */
        XSendEvent (display, DefaultRootWindow (display), False,
                    SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XFlush (display);
        XCloseDisplay (display);
        return 0;
    }

    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) deleteWindow;
    event.xclient.data.l[1] = CurrentTime;

    XSendEvent (display, window, False, NoEventMask, &event);
    XFlush (display);
    XCloseDisplay (display);
    return 0;
}
