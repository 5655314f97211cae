# Sourced by the smoke scripts that drive the real application. The caller defines fail().

# choose_file TITLE PATH: fills in the framework's own file dialog, the one that opens here.
choose_file() {
    local dialog=""
    for _ in $(seq 50); do
        dialog=$(xdotool search --name "^$1" 2>/dev/null | head -1)
        [ -n "$dialog" ] && break
        sleep 0.1
    done
    [ -n "$dialog" ] || fail "the dialog \"$1\" did not open"
    sleep 0.5
    xdotool mousemove --window "$dialog" 230 437 click 1   # the dialog's file name box
    xdotool type --delay 2 "$2"
    xdotool key Return; sleep 0.3; xdotool key Return
    sleep 1.5
    xdotool search --name "^$1" >/dev/null 2>&1 && fail "the dialog \"$1\" did not close"
    return 0
}
