# Sourced by the scripts that drive the real application against a JACK server on its dummy
# backend. The caller defines fail(), and sets app (the program) and wm_delete where it starts
# the app or holds the window manager's atoms. The helpers share these variables with it:
# workdir, app_pid, atoms_pid, jack_pid and window.

# smoke_workdir NAME: a scratch folder as the app's home, and a JACK server name for this run
# alone (try_jack_dummy replaces it with one of the names the test servers share), so that two
# runs side by side never meet.
smoke_workdir() {
    workdir=$(mktemp -d)
    export HOME="$workdir"
    export JACK_DEFAULT_SERVER="tavrofx-$1-$$"
    export JACK_NO_AUDIO_RESERVATION=1
    smoke_watchdog
}

# smoke_watchdog: a run still going after SMOKE_WATCHDOG_SECONDS (CTest sets it below the test's
# time limit; unset, nothing watches) says what each of its processes waits in, with the app's and
# the server's logs, and is ended, so that it fails with that said. A command that never returns
# would otherwise hold the run until CTest cut it off, with nothing said of where.
smoke_watchdog() {
    local script=$$ limit="${SMOKE_WATCHDOG_SECONDS:-}"
    [ -n "$limit" ] || return 0
    (
        for _ in $(seq "$limit"); do kill -0 "$script" 2>/dev/null || exit 0; sleep 1; done
        echo "FAIL: the run was still going after $limit s; its processes, and what each waits in:"
        local me=$BASHPID pids
        pids=$(smoke_descendants "$script" "$me")
        # The logs first: a stack taken stops the process a moment, which the server logs.
        for log in app.log jack.log; do
            [ -s "$workdir/$log" ] && { echo "--- the end of $log:"; tail -n 30 "$workdir/$log"; }
        done
        smoke_describe $pids
        # The server is asked to end, so that it leaves no entry in the machine's list of servers.
        kill -9 "$script" 2>/dev/null
        for pid in $pids; do
            if [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = jackd ]; then kill "$pid"; else kill -9 "$pid"; fi 2>/dev/null
        done
        rm -rf "$workdir"
    ) &
    watchdog_pid=$!
}

# smoke_descendants PID EXCEPT: every process below PID, but EXCEPT (and what is below it).
smoke_descendants() {
    local child
    for child in $(ps -o pid= --ppid "$1"); do
        [ "$child" = "$2" ] && continue
        echo "$child"
        smoke_descendants "$child" "$2"
    done
}

# smoke_describe PID...: each process's state and wait channel, and its threads' stacks when gdb
# is at hand (the app, the server and their clients, not the shell's own helpers).
smoke_describe() {
    local pid
    for pid in "$@"; do
        ps -o pid=,stat=,etime=,wchan:24=,args= -p "$pid" 2>/dev/null || continue
        case "$(cat "/proc/$pid/comm" 2>/dev/null)" in
            TavroFx|jackd|jack_lsp|xdotool)
                command -v gdb >/dev/null && timeout 10 gdb -p "$pid" -batch -ex "thread apply all bt 16" 2>/dev/null \
                    | grep -E '^(Thread|#)' ;;
        esac
    done
}

# jack_ports [ARGS]: what jack_lsp lists, or nothing when it gives no answer within 5 s. The JACK
# library can hang a client for good in its own close when another client opens meanwhile (its
# notification thread, cancelled while it holds the library's lock, never lets it go): seen in
# jack_lsp itself, and in the app's look for devices while jack_lsp polled.
jack_ports() { timeout -k 2 5 jack_lsp "$@" 2>/dev/null; }

# How often the app's ports are polled for with jack_lsp: each poll is a client opening and
# closing, which is what can hang a client of the app closing at that moment (above), so not ten
# times a second. The wait for the app's start uses one client instead (jack_ports_wait).
jack_poll_seconds=0.5

# app_port_count: how many ports the app holds in the server now.
app_port_count() { jack_ports | grep -c '^TavroFx:' || true; }

# Every xdotool call of the scripts, bounded likewise: one that waited on a stuck X server for good
# would hold the run with nothing said.
xdotool() { timeout -k 2 20 xdotool "$@"; }

# Ends whatever is still running: the app at once (a hung app must not hold the test up), then
# the atoms' holder and the server, whose exit is awaited so that its socket is gone.
smoke_stop_processes() {
    [ -n "${watchdog_pid:-}" ] && kill "$watchdog_pid" 2>/dev/null
    [ -n "${app_pid:-}" ] && kill -9 "$app_pid" 2>/dev/null
    [ -n "${atoms_pid:-}" ] && kill "$atoms_pid" 2>/dev/null
    [ -n "${jack_pid:-}" ] && kill "$jack_pid" 2>/dev/null && wait "$jack_pid" 2>/dev/null
    return 0
}

smoke_cleanup() {
    smoke_stop_processes
    rm -rf "$workdir"
}

# pinned LIST COMMAND... &: becomes COMMAND on the cores in LIST (anywhere when LIST is empty), so
# that the background job's pid is the command's own and its signals reach it.
pinned() { local cores="$1"; shift; if [ -n "$cores" ]; then exec taskset -c "$cores" "$@"; else exec "$@"; fi; }

# The machine keeps one registry of JACK servers with room for eight (/dev/shm/jack-shm-registry).
# A server that ends by itself takes its entry out; a killed one leaves it, and only a new server
# of the same name takes it back. So the test servers share a few names, the same every run, with
# the unit tests' (tests/main/device/JackDummyServer.h): each is held through a lock on a file of
# its own, which the run's processes (its server too) inherit, and the file keeps the id of the
# server last started under it.
jack_name_lock() { echo "/tmp/tavrofx-test-jack-$(id -u)-$1.lock"; }

# jack_server_named PID NAME: true while PID is a JACK server started under NAME.
jack_server_named() {
    [ "$(cat "/proc/$1/comm" 2>/dev/null)" = jackd ] && tr '\0' '\n' <"/proc/$1/cmdline" 2>/dev/null | grep -qxF -- "$2"
}

# take_jack_name: holds one of the shared names (waiting while other runs hold them all) and
# points JACK_DEFAULT_SERVER at it; a server a dead run left under it is asked to end first.
take_jack_name() {
    [ -n "${jack_lock:-}" ] && return 0
    local i lock previous end=$((SECONDS + 240))
    while :; do
        for i in 0 1 2 3; do
            lock=$(jack_name_lock "$i")
            exec {jack_lock_fd}<>"$lock" || continue
            if flock -n "$jack_lock_fd"; then
                jack_lock="$lock"
                export JACK_DEFAULT_SERVER="tavrofx-test-$i"
                previous=$(head -c 32 "$lock" 2>/dev/null | tr -dc 0-9)
                if [ -n "$previous" ] && jack_server_named "$previous" "$JACK_DEFAULT_SERVER"; then
                    kill -CONT "$previous"; kill "$previous"
                    for _ in $(seq 600); do jack_server_named "$previous" "$JACK_DEFAULT_SERVER" || break; sleep 0.1; done
                fi
                return 0
            fi
            exec {jack_lock_fd}>&-
        done
        [ "$SECONDS" -lt "$end" ] || { echo "FAIL: every JACK test server name was held by another run for four minutes ($(jack_name_lock 0) and beside it)"; exit 1; }
        sleep 0.2
    done
}

jack_registry_full="no JACK server can start on this machine: its registry of servers is full (\"Too many servers already active\"), most likely with the entries of servers that were killed. To clear it, end every JACK server (SIGTERM), then remove /dev/shm/jack-shm-registry and /dev/shm/jack_* (tools/ci_stages.sh: tavro_clear_stale_jack does this when no server runs)"

# try_jack_dummy FRAMES MODE [CORES]: the dummy server at 48 kHz with that period, MODE -R
# (real-time) or --no-realtime, on the cores in the taskset list CORES (anywhere by default),
# under one of the shared names. True once it answers, within 60 s (the waits here only catch
# what never comes: on a machine with every core busy several times over, a start takes
# seconds); false, with the server ended, when it quit or never answered. Its output is in
# $workdir/jack.log.
try_jack_dummy() {
    take_jack_name
    pinned "${3:-}" jackd "$2" -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p "$1" >"$workdir/jack.log" 2>&1 &
    jack_pid=$!
    echo "$jack_pid" >"$jack_lock"
    local end=$((SECONDS + 60))
    while [ "$SECONDS" -lt "$end" ]; do
        jack_ports >/dev/null && return 0
        kill -0 "$jack_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill "$jack_pid" 2>/dev/null; wait "$jack_pid" 2>/dev/null; jack_pid=""
    return 1
}

# start_jack_dummy FRAMES: the dummy server, not real-time (a test machine rarely grants it), or
# a failure with its log.
start_jack_dummy() {
    try_jack_dummy "$1" --no-realtime && return 0
    cat "$workdir/jack.log"
    grep -q "Too many servers already active" "$workdir/jack.log" && fail "$jack_registry_full"
    fail "JACK dummy server did not start"
}

# Keeps the window manager's protocol atoms alive for the whole run: the app looks them up
# without creating them, and bare Xvfb has no window manager to make them nor keeps them once its
# last client leaves.
hold_wm_atoms() {
    "$wm_delete" --intern &
    atoms_pid=$!
    sleep 0.2
}

# find_app_window WHO [TRIES]: sets window to the app's own top-level window, waiting TRIES tenths
# of a second (600 by default); fails, with the app's log, when the app exits first.
find_app_window() {
    window=""
    for _ in $(seq "${2:-600}"); do
        kill -0 "$app_pid" 2>/dev/null || { cat "$workdir/app.log"; fail "$1 exited during start"; }
        window=$(xdotool search --pid "$app_pid" --name '^TavroFx$' 2>/dev/null | head -1)
        [ -n "$window" ] && return 0
        sleep 0.1
    done
    fail "$1 showed no TavroFx window"
}

# start_app_on_path PATH: starts the app with that PATH, waits for its window and its JACK ports,
# then a second for it to settle.
start_app_on_path() {
    env PATH="$1" "$app" >"$workdir/app.log" 2>&1 &
    app_pid=$!
    find_app_window "the application"
    wait_for_jack_ports || fail "the application did not open the JACK device"
    sleep 1
}

# start_app_with_stand_in_dialogs: a JACK dummy server, then the app with the stand-in dialog
# programs the script wrote into $workdir/dialogs first on its PATH.
start_app_with_stand_in_dialogs() {
    start_jack_dummy 512
    hold_wm_atoms
    start_app_on_path "$workdir/dialogs:$PATH"
}

# start_app_no_dialogs: the app on a PATH with no dialog program. The framework's own file dialog
# is what the scripts drive: a desktop's dialog program on the PATH would take its place.
start_app_no_dialogs() {
    mkdir -p "$workdir/no-dialogs"
    start_app_on_path "$workdir/no-dialogs"
}

# start_openbox_unless_a_manager_runs: openbox for the length of the run (manager_pid) when no
# window manager runs; false when none runs and openbox is not installed.
start_openbox_unless_a_manager_runs() {
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    command -v openbox >/dev/null || return 1
    openbox >"$workdir/openbox.log" 2>&1 &
    manager_pid=$!
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.1
    done
}

# click X Y: a left click at X,Y of the app's window.
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }

# alive: true while the app runs.
alive() { kill -0 "$app_pid" 2>/dev/null; }

# wait_for_line PATTERN FILE: true once a line of FILE matches PATTERN (grep's), within 30 s.
wait_for_line() {
    local end=$((SECONDS + 30))
    until grep -q -- "$1" "$2" 2>/dev/null; do
        [ "$SECONDS" -lt "$end" ] || return 1
        sleep 0.1
    done
}

# The app's menus showing now. The framework names each menu's window "menu": a count of all the
# app's windows would take a tooltip that comes or goes meanwhile for a menu.
menus_open() { xdotool search --all --pid "$app_pid" --onlyvisible --name '^menu$' 2>/dev/null | wc -l; }

# wait_for_menus COUNT WHAT: waits until COUNT of the app's menus show (0: every one closed), for
# as long as the other waits here; fails saying WHAT when they never do. A busy machine opens and
# closes a menu late, and keys meant for a menu must not reach the window before it shows.
wait_for_menus() {
    local end=$((SECONDS + 60))
    while [ "$(menus_open)" -ne "$1" ]; do
        [ "$SECONDS" -lt "$end" ] || { describe_app_windows; fail "$2"; }
        sleep 0.1
    done
}

# describe_app_windows: the app's windows that show and where the keyboard's focus is, for a
# failure's message (a dialog left open, a menu of another name, the focus elsewhere).
describe_app_windows() {
    local w
    echo "the application's windows that show:"
    for w in $(xdotool search --all --pid "$app_pid" --onlyvisible --name '' 2>/dev/null); do
        echo "  $w \"$(xdotool getwindowname "$w" 2>/dev/null)\""
    done
    echo "the keyboard's focus: $(xdotool getwindowfocus 2>/dev/null)"
}

# click_menu_entry X Y WHAT: clicks the open menu's entry at X,Y of the app's window, then waits
# for the menus to close (fails saying WHAT when they stay). The framework ignores a click on a
# menu in the first quarter of a second after the menu opened: the pause here is that, not a wait
# for the menu, which the caller has already seen show.
click_menu_entry() {
    sleep 0.5
    xdotool mousemove --window "$window" "$1" "$2" click 1
    wait_for_menus 0 "$3"
}

# rec_menu: opens REC's menu and waits until it shows.
rec_menu() { click 825 95; wait_for_menus 1 "REC's menu did not open"; }

# menu_item N: chooses the open menu's Nth entry by the keys, and waits until it closed.
menu_item() {
    for _ in $(seq "$1"); do xdotool key Down; done
    xdotool key Return
    wait_for_menus 0 "REC's menu did not close"
}

# turn_tone_max: ToneMax turned up by a drag in small steps, as a hand turns it.
turn_tone_max() {
    xdotool mousemove --window "$window" 954 43 mousedown 1
    for dy in 5 10 15 20 25 30 35 40; do xdotool mousemove --window "$window" 954 $((43 - dy)); sleep 0.15; done
    xdotool mouseup 1; sleep 1
}

# Waits up to 30 s for the app's JACK ports; false when none appeared. Through jack_ports_wait
# (built beside wm_delete): one client that stays open, where polling would open one a time.
wait_for_jack_ports() {
    timeout -k 2 40 "$(dirname "$wm_delete")/jack_ports_wait" 'TavroFx:' 30 >/dev/null
}

# quit_app_on_sigterm WHO: what a logout does; the app must end within 10 s with status 0.
quit_app_on_sigterm() {
    kill -TERM "$app_pid"
    for _ in $(seq 100); do
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$app_pid" 2>/dev/null && fail "$1 did not exit within 10 s of SIGTERM"
    wait "$app_pid"
    local status=$?
    app_pid=""
    [ "$status" -eq 0 ] || { cat "$workdir/app.log"; fail "$1's exit status was $status"; }
}

# choose_file TITLE PATH: fills in the framework's own file dialog, the one that opens here. A
# busier run gives the dialog longer to draw before the keys (choose_file_settle, 0.5 s) and the
# app longer once it closed (choose_file_after, 1.5 s).
choose_file() {
    local dialog=""
    for _ in $(seq 300); do
        dialog=$(xdotool search --name "^$1" 2>/dev/null | head -1)
        [ -n "$dialog" ] && break
        sleep 0.1
    done
    [ -n "$dialog" ] || fail "the dialog \"$1\" did not open"
    sleep "${choose_file_settle:-0.5}"
    xdotool mousemove --window "$dialog" 230 437 click 1   # the dialog's file name box
    xdotool type --delay 2 "$2"
    xdotool key Return; sleep 0.3; xdotool key Return
    # A busy machine closes the dialog late: its close is waited for (the bound only catches a
    # dialog that stays), then the app gets its pause.
    local end=$((SECONDS + 60))
    while xdotool search --name "^$1" >/dev/null 2>&1; do
        [ "$SECONDS" -lt "$end" ] || fail "the dialog \"$1\" did not close"
        sleep 0.1
    done
    sleep "${choose_file_after:-1.5}"
}
