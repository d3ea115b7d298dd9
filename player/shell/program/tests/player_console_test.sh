#!/usr/bin/env bash
# The player's console on a machine without a display and without a system bus: a start says
# where its main menu is and nothing else (the login manager's absence and the libraries' lines
# stay behind --verbose); with --verbose the missing system bus is said.
#   player_console_test.sh PLAYER
set -euo pipefail
player="$1"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER CORVEXA_TRACE
export CORVEXA_HOME="$scratch/home" HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run"
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$scratch/no-system-bus" DBUS_SESSION_BUS_ADDRESS="unix:path=$scratch/no-bus"
# A sanitizer build's own report of the suppressions it used is not the program's.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}print_suppressions=0"
mkdir -p "$CORVEXA_HOME" "$XDG_RUNTIME_DIR" "$scratch/quiet" "$scratch/verbose"
chmod 700 "$XDG_RUNTIME_DIR"
fail=0
(cd "$scratch/quiet" && "$player" > out.txt 2>&1) || { echo "the player failed:"; cat "$scratch/quiet/out.txt"; exit 1; }
expected="No display: the main menu is in corvexa-main-menu.png"
if [ "$(cat "$scratch/quiet/out.txt")" != "$expected" ]; then
  echo "without --verbose the console held more than the main menu's place:"
  cat "$scratch/quiet/out.txt"
  fail=1
fi
(cd "$scratch/verbose" && "$player" --verbose > out.txt 2>&1) || { echo "the player failed with --verbose:"; cat "$scratch/verbose/out.txt"; exit 1; }
if ! grep -q "power and session events unavailable: no system bus" "$scratch/verbose/out.txt"; then
  echo "with --verbose the missing system bus was not said:"
  head -40 "$scratch/verbose/out.txt"
  fail=1
fi
grep -qx "$expected" "$scratch/verbose/out.txt" || { echo "with --verbose the main menu's place was not said"; fail=1; }
[ $fail = 0 ] && echo "console: quiet without --verbose, the debug lines with it"
exit $fail
