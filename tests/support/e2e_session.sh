# Shared setup of the end-to-end scripts, sourced by them (bash): a scratch
# folder removed on exit, the program copied there with the files it reads
# beside it, a display of our own under Xvfb, a scratch home, and a wait for
# a window by its title. Exit 77 (skipped) without Xvfb or xdotool.
#
#   e2e_begin                      SCRATCH, cleanup on exit
#   e2e_copy_program BIN FILE...   PROG=$SCRATCH/prog with the FILEs of BIN
#                                  (missing optional files are left out)
#   e2e_start_display              DISPLAY, QT_QPA_PLATFORM, HOME and XDG_*
#   e2e_wait_window PATTERN        prints the id of the first visible window
#                                  whose title matches, fails when APP_PID ends

command -v Xvfb >/dev/null && command -v xdotool >/dev/null || { echo "Xvfb or xdotool missing"; exit 77; }

APP_PID=""
XVFB_PID=""
SCRATCH=""

e2e_cleanup() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  [ -n "$SCRATCH" ] && rm -rf "$SCRATCH"
}

e2e_begin() {
  SCRATCH="$(mktemp -d "${TMPDIR:-/tmp}/vmk_e2e.XXXXXX")"
  trap e2e_cleanup EXIT
}

e2e_copy_program() {  # BIN_DIR FILE... (the first FILE must exist)
  local bin="$1" f
  shift
  PROG="$SCRATCH/prog"
  mkdir -p "$PROG"
  cp "$bin/$1" "$PROG/"
  shift
  for f in "$@"; do
    [ -e "$bin/$f" ] && cp "$bin/$f" "$PROG/"
  done
  return 0
}

e2e_start_display() {
  # A display number of our own, drawn from a wide range rather than the
  # first free one: a server that another test is just shutting down can
  # still remove the socket of a new server on its old number.
  local n tries
  for tries in $(seq 1 20); do
    n=$((200 + RANDOM % 3000))
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    # -noreset: a script that runs the program twice must not meet the
    # server resetting itself after the first run's last client left.
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 1 100); do
      kill -0 "$XVFB_PID" 2>/dev/null || break
      if DISPLAY=":$n" xdotool getmouselocation >/dev/null 2>&1; then
        DISPLAY_NUMBER=$n
        break 2
      fi
      sleep 0.1
    done
    kill "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=""
  done
  [ -n "$XVFB_PID" ] || { echo "no Xvfb display could be started"; exit 1; }
  export DISPLAY=":$DISPLAY_NUMBER" QT_QPA_PLATFORM=xcb
  export HOME="$SCRATCH/home" XDG_DATA_HOME="$SCRATCH/home/.local/share"
  export XDG_CONFIG_HOME="$SCRATCH/home/.config" XDG_RUNTIME_DIR="$SCRATCH/run"
  export VMK_DESKTOP_OPENER=/bin/true ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
  unset VMK_DRIVE_MAP || true
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
}

e2e_wait_window() {  # PATTERN -> window id
  local id
  # A minute: a sanitizer build on a loaded machine can be slow to show.
  for _ in $(seq 1 600); do
    id="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)"
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    if [ -n "$APP_PID" ] && ! kill -0 "$APP_PID" 2>/dev/null; then
      [ -f "$SCRATCH/app.log" ] && cat "$SCRATCH/app.log" >&2
      echo "the program ended before a window named $1" >&2
      return 1
    fi
    sleep 0.1
  done
  echo "no window named $1" >&2
  return 1
}
