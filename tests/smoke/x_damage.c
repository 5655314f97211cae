/* Counts what a window puts on screen: every rectangle the X server reports drawn into the
   window during a number of seconds, as "damage RECTANGLES PIXELS" on one line at the end.
   Usage: x_damage WINDOW_ID SECONDS
   The count is what the program drew, however busy the machine is: a starved program draws
   fewer frames, never more, so a ceiling on it judges the code rather than the processor. */
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double now (void)
{
    struct timespec t;
    clock_gettime (CLOCK_MONOTONIC, &t);
    return (double) t.tv_sec + (double) t.tv_nsec / 1e9;
}

/* The window may close while it is watched; the count so far still stands. */
static int ignoreErrors (Display* display, XErrorEvent* error)
{
    (void) display;
    (void) error;
    return 0;
}

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        fprintf (stderr, "usage: x_damage WINDOW_ID SECONDS\n");
        return 2;
    }
    const Window window = (Window) strtoul (argv[1], NULL, 0);
    const double seconds = atof (argv[2]);

    Display* display = XOpenDisplay (NULL);
    if (display == NULL)
    {
        fprintf (stderr, "x_damage: no display\n");
        return 1;
    }
    int eventBase = 0, errorBase = 0;
    if (! XDamageQueryExtension (display, &eventBase, &errorBase))
    {
        fprintf (stderr, "x_damage: the server has no DAMAGE extension\n");
        return 1;
    }
    XSetErrorHandler (ignoreErrors);
    XDamageCreate (display, window, XDamageReportRawRectangles);
    XSync (display, False);

    unsigned long rectangles = 0;
    unsigned long long pixels = 0;
    const double end = now() + seconds;
    struct pollfd connection = { ConnectionNumber (display), POLLIN, 0 };

    for (double left = seconds; left > 0; left = end - now())
    {
        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);
            if (event.type != eventBase + XDamageNotify)
                continue;
            const XDamageNotifyEvent* damage = (const XDamageNotifyEvent*) &event;
            ++rectangles;
            pixels += (unsigned long long) damage->area.width * damage->area.height;
        }
        poll (&connection, 1, (int) (left * 1000) + 1);
    }
    printf ("damage %lu %llu\n", rectangles, pixels);
    XCloseDisplay (display);
    return 0;
}
