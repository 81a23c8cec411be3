// The shell side of the window probe's process tests: the helpers every script starts with,
// and the command that makes the pictures they compare against.
#ifndef ZELK_TESTS_SUPPORT_WINDOWPROBESCRIPT_H
#define ZELK_TESTS_SUPPORT_WINDOWPROBESCRIPT_H

namespace zelk::test
{

// Shell helpers every script starts with: start (the probe in the background, waiting for its
// first frame and its window), find_window (the window alone), visible (W again: the process's
// mapped window, when it has one), grab (a window's picture), geom (WxH+X+Y and the map state, by
// xwininfo), hint (one line of xprop), same (ImageMagick's count of differing pixels between the
// window and a picture), hold (a client kept connected, so that the server does not reset), wm
// (openbox, waited for), managed (a window the window manager has taken), closed (the window
// manager's close).
inline constexpr char window_probe_prelude[] = R"sh(
probe=$1 work=$2
cd "$work"
export SDL_VIDEODRIVER=x11
# tesseract on one thread: on a busy host OpenMP's threads wait for cores in turn.
export OMP_THREAD_LIMIT=1
start() {
    : > out.txt
    ZELK_PICTURE="$work/pic.rgb" ZELK_PROBE_TOGGLE_FILE="$work/toggle" "$probe" "$@" > out.txt 2> err.txt &
    p=$!
    # The empty driver and the screenless system draw no frames of their own to report.
    case "$*" in *___empty*|*winnoscreen*) ;; *) for i in $(seq 200); do grep -q ready out.txt && break; sleep 0.05; done ;; esac
    # Searched again for up to 10 s: a search can also fail on a window that goes while it
    # looks (a window manager's). An attached probe has no window of its own to find.
    W=
    for i in $(seq 50); do
        W=$(timeout 2 xdotool search --pid $p 2>/dev/null | head -1)
        [ -n "$W" ] && break
        sleep 0.2
    done
    sleep 0.5
}
geom() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4}/Absolute upper-left Y/{y=$4}/  Width/{w=$2}/  Height/{h=$2}/Map State/{m=$3}END{print w "x" h "+" x "+" y " " m}'
}
hint() { xprop -id "$1" "$2"; }
# A program can replace its window after it starts: a capture of the old one would fail.
visible() {
    v=$(timeout 5 xdotool search --onlyvisible --pid $p 2>/dev/null | head -1)
    [ -n "$v" ] && W=$v
}
# grab WINDOW FILE: import waits for a click when its window has gone, so the window is checked
# first and each try has a time limit; the window W is looked up again between tries.
grab() {
    g=$1
    for i in 1 2 3 4; do
        rm -f "$2"
        if [ "$g" = root ] || xwininfo -id "$g" > /dev/null 2>&1; then
            timeout 20 import-im6.q16 -window "$g" "$2" 2>/dev/null && [ -s "$2" ] && return 0
        fi
        [ "$g" = "$W" ] && visible && g=$W
        sleep 0.5
    done
    return 1
}
same() {
    grab "$1" shot.png
    compare-im6.q16 -metric AE shot.png "$2" null: 2>&1; echo
}
toggle() {
    n=$(grep -c toggled out.txt)
    touch toggle
    for i in $(seq 200); do [ "$(grep -c toggled out.txt)" -gt "$n" ] && break; sleep 0.05; done
    sleep 0.3
}
finish() { kill $p 2>/dev/null; wait $p; }
# The X server resets when its last client leaves, and drops a connection made at that moment:
# a tool or window manager started as the one before it ends finds no display, or loses it. hold
# keeps one client connected (an xprop waiting for changes) for the rest of the script; a
# script whose programs need the reset's fresh state between them does not call it.
hold() {
    for i in $(seq 20); do
        xprop -root -spy _NET_SUPPORTING_WM_CHECK > hold.txt 2>&1 &
        h=$!
        for j in $(seq 100); do [ -s hold.txt ] && break; kill -0 $h 2>/dev/null || break; sleep 0.05; done
        kill -0 $h 2>/dev/null && grep -q '^_NET_SUPPORTING_WM_CHECK' hold.txt && return 0
        kill $h 2>/dev/null
        wait $h
    done
    echo "no client held the display"
}
# openbox as the window manager (its process in o, its options given), once it has taken the
# screen (up to 30 s).
wm() {
    openbox "$@" > /dev/null 2>&1 &
    o=$!
    for i in $(seq 300); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0; sleep 0.1; done
    echo "no window manager took the screen"
}
# Waits until the window manager manages the window $1 (lists it as a client): before that it
# neither closes nor minimizes it.
managed() {
    id=$(printf '0x%x' "$1")
    for i in $(seq 100); do xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -qw "$id" && break; sleep 0.1; done
}
# The window manager closes the process's mapped window (W is looked up again: the window first
# found can be one the program has since replaced, and a capture in a subshell cannot update it);
# then the program's exit status, once it has ended. A loaded host (a sanitizer build) may take
# seconds to end, or be handed the close before it reads its window's events: the close is asked
# again every two seconds, for up to 30.
closed() {
    visible
    managed $W
    for i in $(seq 300); do
        [ $((i % 20)) = 1 ] && wmctrl -i -c $W 2>/dev/null
        kill -0 $p 2>/dev/null || break
        sleep 0.1
    done
    kill -0 $p 2>/dev/null && { echo "still running"; kill $p; }
    wait $p; echo "status $?"
}
# W: the window of the process $p, for programs that report no frames; searched for up to 10 s.
find_window() {
    W=
    for i in $(seq 100); do
        W=$(timeout 2 xdotool search --pid $p 2>/dev/null | head -1)
        [ -n "$W" ] && break
        sleep 0.1
    done
}
)sh";

// In the work folder: pic.rgb (ImageMagick's rose at 320 x 240, 8-bit RGB), pic.png, pic2.png
// (point-doubled) and black.png (640 x 480).
inline constexpr char window_probe_pictures[] = "convert-im6.q16 rose: -resize '320x240!' -depth 8 rgb:pic.rgb"
                                                " && convert-im6.q16 -size 320x240 -depth 8 rgb:pic.rgb pic.png"
                                                " && convert-im6.q16 pic.png -filter point -resize 200% pic2.png"
                                                " && convert-im6.q16 -size 640x480 xc:black black.png";

} // namespace zelk::test

#endif
