#!/usr/bin/env bash
# Runs a test program on a private X server (Xvfb) with a window manager (openbox), as an
# operator's desktop: window frames, activation and painting only show there. Exits 77 (the
# test is skipped) when no X server or window manager can be started.
set -u
program="$1"
shift
for tool in Xvfb openbox xprop xdotool; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: $tool is not installed (scripts/setup.sh installs it)"
    exit 77
  fi
done
# A display number nobody uses: no lock file and no socket.
display=""
for _ in $(seq 1 50); do
  n=$((300 + RANDOM % 600))
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
    display=":$n"
    break
  fi
done
if [ -z "$display" ]; then
  echo "skipped: no free X display number"
  exit 77
fi
logdir="$(mktemp -d)"
# -noreset: the server resets when its last client leaves (the xprop probes below), and a window
# manager connecting meanwhile is refused.
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp -noreset >"$logdir/xvfb.log" 2>&1 &
xvfb=$!
wm=""
cleanup() {
  [ -n "$wm" ] && kill "$wm" 2>/dev/null
  kill "$xvfb" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$logdir"
}
trap cleanup EXIT
export DISPLAY="$display"
# A loaded machine may take seconds to start it.
for _ in $(seq 1 400); do
  xprop -root >/dev/null 2>&1 && break
  if ! kill -0 "$xvfb" 2>/dev/null; then
    echo "skipped: Xvfb did not start:"
    cat "$logdir/xvfb.log"
    exit 77
  fi
  sleep 0.05
done
if ! xprop -root >/dev/null 2>&1; then
  echo "skipped: Xvfb on $display does not answer"
  exit 77
fi
openbox --sm-disable >"$logdir/openbox.log" 2>&1 &
wm=$!
# The window manager is up once it names itself on the root window.
for _ in $(seq 1 400); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.05
done
if ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then
  echo "skipped: openbox did not start:"
  cat "$logdir/openbox.log"
  exit 77
fi
# The X keyboard-map reader (libxkbcommon-x11) copies names with strndup from buffers that do
# not end in NUL, within their given length; the sanitizer's strict string check reports that.
if [ -n "${ASAN_OPTIONS:-}" ]; then
  export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"
fi
QT_QPA_PLATFORM=xcb "$program" "$@"
