#!/usr/bin/python3
"""How soon a window's event loop answers, asked every INTERVAL seconds for SECONDS: the keyboard
focus is put on the root window, the window is sent the window manager's WM_TAKE_FOCUS (which a
window answers on its own thread by taking the focus back), and the time until the X server
reports the focus on that window, or a window inside it, is one answer. An event loop held by a
file call answers only when the call returns, so the longest answer is the longest hold.

Usage: window_answer.py WINDOW_ID SECONDS [INTERVAL] [LABEL]
Prints one line: LABEL answers=N max_ms=X (asked at T s) p99_ms=Y median_ms=Z unanswered=U
(an ask still unanswered after 20 s counts as unanswered, at 20 s). Needs python3-xlib."""

import sys
import time

from Xlib import X, display, protocol


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    wid = int(sys.argv[1], 0)
    seconds = float(sys.argv[2])
    interval = float(sys.argv[3]) if len(sys.argv) > 3 else 0.05
    label = sys.argv[4] if len(sys.argv) > 4 else "window"

    d = display.Display()
    root = d.screen().root
    window = d.create_resource_object("window", wid)
    protocols = d.intern_atom("WM_PROTOCOLS")
    take_focus = d.intern_atom("WM_TAKE_FOCUS")

    def inside(w):
        # The focus may land on a child of the top-level window.
        while w and w != X.NONE and hasattr(w, "id"):
            if w.id == wid:
                return True
            if w.id == root.id:
                return False
            try:
                w = w.query_tree().parent
            except Exception:
                return False
        return False

    answers, unanswered, worst_at = [], 0, 0.0
    begun = time.monotonic()
    end = begun + seconds
    while time.monotonic() < end:
        asked = time.monotonic()
        d.set_input_focus(X.PointerRoot, X.RevertToPointerRoot, X.CurrentTime)
        event = protocol.event.ClientMessage(window=window, client_type=protocols,
                                             data=(32, [take_focus, X.CurrentTime, 0, 0, 0]))
        window.send_event(event, event_mask=0)
        d.sync()
        asked = time.monotonic()
        answered = None
        while time.monotonic() - asked < 20.0:
            if inside(d.get_input_focus().focus):
                answered = time.monotonic()
                break
            time.sleep(0.0005)
        if answered is None:
            unanswered += 1
            answers.append(20000.0)
        else:
            answers.append((answered - asked) * 1000.0)
        if answers[-1] >= max(answers):
            worst_at = asked - begun
        rest = interval - (time.monotonic() - asked)
        if rest > 0:
            time.sleep(rest)

    # Hand the keyboard back to the window, as it had it before.
    window.set_input_focus(X.RevertToParent, X.CurrentTime)
    d.sync()

    ordered = sorted(answers)
    p99 = ordered[min(len(ordered) - 1, int(0.99 * len(ordered)))] if ordered else 0.0
    median = ordered[len(ordered) // 2] if ordered else 0.0
    print("%s answers=%d max_ms=%.1f (asked at %.2f s) p99_ms=%.1f median_ms=%.1f unanswered=%d"
          % (label, len(answers), max(answers, default=0.0), worst_at, p99, median, unanswered))


if __name__ == "__main__":
    main()
