#!/usr/bin/env bash
# Quitting as a user does, on the real application against a JACK server on its dummy backend:
# Ctrl+C in the terminal with nothing unsaved quits at once; during a recording (a take not
# saved) it asks (the application still runs seconds later, and a second Ctrl+C changes nothing)
# and quits only on "Discard and Quit". REC's Load Automation... over recorded moves never saved
# asks before its dialog opens, and Cancel keeps them; SIGTERM asks about them too.
# Usage: quit_smoke.sh APP WM_DELETE
#   QUIT_SMOKE_SHOTS=DIR   keeps a picture of the screen at each step there
#   QUIT_SMOKE_SHOOT=PROG  the program that writes the screen as a PPM picture to its argument
set -uo pipefail
app="$1"
wm_delete="$2"
[ -n "${DISPLAY:-}" ] || { echo "no display"; exit 1; }

source "$(dirname "$0")/smoke_common.sh"
smoke_workdir quit
trap smoke_cleanup EXIT

fail() { echo "FAIL: $*"; exit 1; }

start_jack_dummy 256
hold_wm_atoms

shot() {
    [ -n "${QUIT_SMOKE_SHOTS:-}" ] && [ -n "${QUIT_SMOKE_SHOOT:-}" ] || return 0
    mkdir -p "$QUIT_SMOKE_SHOTS"
    "$QUIT_SMOKE_SHOOT" "$QUIT_SMOKE_SHOTS/$1.ppm" || echo "(no picture: $1)"
}

# ends_within SECONDS: true once the application has exited, with status 0.
ends_within() {
    for _ in $(seq $(($1 * 10))); do
        alive || break
        sleep 0.1
    done
    alive && return 1
    wait "$app_pid"
    local status=$?
    app_pid=""
    [ "$status" -eq 0 ] || { cat "$workdir/app.log"; fail "the exit status was $status"; }
}

# 1. Nothing unsaved: Ctrl+C quits at once.
start_app_no_dialogs
kill -INT "$app_pid"
ends_within 10 || fail "Ctrl+C with nothing unsaved did not quit within 10 s"
echo "Ctrl+C with nothing unsaved: quit"

# 2. A recording running (a take not saved yet): Ctrl+C asks. The question opens inside the
# window, centred; its buttons sit below the window's middle: Save Take..., Discard and Quit,
# Cancel.
discard_quit() { click 616 468; }
cancel() { click 748 468; }
# On a busy machine the question can come later than the wait before the click: a click that
# found nothing to press is made again, until the application has quit or 20 s have passed.
discard_and_quit() {
    for _ in 1 2 3 4 5 6 7 8 9 10; do
        discard_quit
        ends_within 2 && return 0
    done
    return 1
}
start_app_no_dialogs
click 502 42; sleep 1                       # CAPTURE: the panel opens
click 414 326; sleep 8                      # START RECORDING, after its count from 5
shot recording
kill -INT "$app_pid"
sleep 3
alive || { cat "$workdir/app.log"; fail "Ctrl+C threw the unsaved recording away"; }
echo "Ctrl+C while recording: still running 3 s later"
shot asked-after-ctrl-c
kill -INT "$app_pid"
sleep 2
alive || fail "a second Ctrl+C while asking quit"
echo "a second Ctrl+C while asking: still running"
cancel; sleep 1
alive || fail "Cancel quit"
kill -INT "$app_pid"; sleep 2
alive || fail "Ctrl+C after Cancel quit without asking"
shot asked-again
discard_and_quit || fail "Discard and Quit did not quit"
echo "Cancel kept it; Ctrl+C asked again; Discard and Quit quit with status 0"

# 3. Recorded knob moves never saved: Load Automation... asks before its dialog.
start_app_no_dialogs
rec_menu; menu_item 1                                            # Start Recording
turn_tone_max
rec_menu; shot automation-menu; menu_item 1                      # Stop Recording
rec_menu; menu_item 5                                            # Load Automation...
sleep 1.5
shot load-asked
if xdotool search --name '^Load Automation' >/dev/null 2>&1; then
    fail "Load Automation... opened its dialog over unsaved moves without asking"
fi
alive || fail "the application exited"
echo "Load Automation... over unsaved moves: no dialog, a question instead"
cancel; sleep 1
xdotool search --name '^Load Automation' >/dev/null 2>&1 && fail "Cancel opened the dialog"
echo "Cancel: no dialog, the moves kept"

kill -TERM "$app_pid"; sleep 2
alive || fail "SIGTERM with unsaved moves quit without asking"
shot quit-asked-about-moves
discard_and_quit || fail "Discard and Quit did not quit"
echo "SIGTERM asked about the moves too; Discard and Quit quit"
echo "PASS"
