/* How soon a window's own thread answers, asked every INTERVAL ms for SECONDS: the focus is put
   on the root window, the window is sent WM_TAKE_FOCUS (which it answers on its own thread by
   taking the focus back), and the time until the server reports the focus inside that window is
   one answer (as tools/window_answer.py does, without needing python3-xlib).
   Usage: window_probe WINDOW_ID[,OTHER_ID...] SECONDS [INTERVAL_MS]
   The ask goes to the first window; the focus inside any of them is an answer (a modal dialog of
   the app's, such as its settings, takes the focus its main window is offered).
   Prints: answers=N max_ms=X median_ms=Y unanswered=U (an ask unanswered after 20 s counts). */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static double nowMs (void)
{
    struct timespec t;
    clock_gettime (CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1.0e6;
}

static Window targets[16];
static int numTargets = 0;

static int inside (Display* d, Window w)
{
    Window root, parent, *children = NULL;
    unsigned int n = 0;

    while (w != None && w != PointerRoot)
    {
        for (int i = 0; i < numTargets; ++i)
            if (w == targets[i])
                return 1;
        if (! XQueryTree (d, w, &root, &parent, &children, &n))
            return 0;
        if (children != NULL)
            XFree (children);
        if (w == root)
            return 0;
        w = parent;
    }
    return 0;
}

static int compare (const void* a, const void* b)
{
    const double x = *(const double*) a, y = *(const double*) b;
    return x < y ? -1 : x > y;
}

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        fprintf (stderr, "usage: window_probe WINDOW_ID SECONDS [INTERVAL_MS]\n");
        return 2;
    }

    for (char* id = argv[1]; id != NULL && *id != '\0' && numTargets < 16;)
    {
        char* next = NULL;
        targets[numTargets++] = (Window) strtoul (id, &next, 0);
        id = next != NULL && *next == ',' ? next + 1 : NULL;
    }
    const Window window = targets[0];
    const double seconds = atof (argv[2]);
    const double interval = argc > 3 ? atof (argv[3]) : 50.0;
    Display* d = XOpenDisplay (NULL);
    if (d == NULL)
        return 2;

    const Atom protocols = XInternAtom (d, "WM_PROTOCOLS", False);
    const Atom takeFocus = XInternAtom (d, "WM_TAKE_FOCUS", False);
    static double answers[100000];
    int count = 0, unanswered = 0;
    const double end = nowMs() + seconds * 1000.0;

    while (nowMs() < end && count < 100000)
    {
        XSetInputFocus (d, PointerRoot, RevertToPointerRoot, CurrentTime);
        XEvent e = { 0 };
        e.xclient.type = ClientMessage;
        e.xclient.window = window;
        e.xclient.message_type = protocols;
        e.xclient.format = 32;
        e.xclient.data.l[0] = (long) takeFocus;
        e.xclient.data.l[1] = CurrentTime;
        if (! XSendEvent (d, window, False, 0, &e))
            break;
        XSync (d, False);

        const double asked = nowMs();
        double answered = -1.0;
        while (nowMs() - asked < 20000.0)
        {
            Window focus;
            int revert;
            XGetInputFocus (d, &focus, &revert);
            if (inside (d, focus))
            {
                answered = nowMs();
                break;
            }
            usleep (500);
        }

        if (answered < 0.0)
        {
            ++unanswered;
            answers[count++] = 20000.0;
        }
        else
        {
            answers[count++] = answered - asked;
        }

        usleep ((useconds_t) (interval * 1000.0));
    }

    qsort (answers, (size_t) count, sizeof answers[0], compare);
    printf ("answers=%d max_ms=%.1f median_ms=%.1f unanswered=%d\n", count,
            count > 0 ? answers[count - 1] : 0.0, count > 0 ? answers[count / 2] : 0.0, unanswered);
    XCloseDisplay (d);
    return 0;
}
