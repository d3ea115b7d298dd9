# What every walk of the running player starts from, sourced by the walk scripts (SHELLCTL
# APP_FOLDER SAMPLES their first three arguments; set before: `keep`, the folder their PNGs are
# copied to, and `walk_options`, shellctl's options): a work folder, removed on exit, with a fresh
# home, configuration and runtime folder in it (the current folder from here on), the sample
# catalogue, and `run COMMAND...`, which starts shellctl under an X server of its own when Xvfb is
# there, else headless.
SHELLCTL=$(realpath "$1")
APP=$(realpath "$2")
SAMPLES=$(realpath "$3")
tools=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
walk_end() { [ -n "${keep:-}" ] && cp "$work"/*.png "$keep"/ 2> /dev/null; rm -rf "$work"; }
# The services the player starts (the scheduler) outlive it: a walk that starts them ends them.
stop_ours() {
  local e p
  for e in /proc/[0-9]*/environ; do
    p=${e#/proc/}
    p=${p%/environ}
    [ "$p" = $$ ] && continue
    { tr '\0' '\n' < "$e" | grep -qx "XDG_RUNTIME_DIR=$work/run"; } 2> /dev/null && kill "$p" 2> /dev/null
  done
}
trap walk_end EXIT
export HOME=$work/home CORVEXA_HOME=$work/home/cfg XDG_RUNTIME_DIR=$work/run TMPDIR=$work/tmp
export CORVEXA_APP_DIR=$APP CORVEXA_VIRTUAL_TUNERS=$SAMPLES/virtual_tuners.xml
mkdir -p "$CORVEXA_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR" && chmod 700 "$XDG_RUNTIME_DIR"
cd "$work" || exit 1
run() {
  if command -v Xvfb > /dev/null; then
    unset CORVEXA_HEADLESS
    "$tools/with-xvfb" -s "-screen 0 1280x1024x24" "$SHELLCTL" $walk_options "$@"
  else
    CORVEXA_HEADLESS=1 "$SHELLCTL" $walk_options "$@"
  fi
}
