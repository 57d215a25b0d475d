# Shared by the benchmark scripts (sourced, not run): the measurement of one
# command and the build of the command-line program.
#
# The caller sets root (the project folder), work (a scratch folder) and
# max_seconds (empty for no limit); the variables set here are theirs to read.
# shellcheck shell=sh disable=SC2034,SC2154

# measure OUTPUT COMMAND...: runs COMMAND with stdout to OUTPUT, stderr to
# $work/stderr and no stdin (the callers' loops read theirs), under the time
# limit. Sets status, seconds (wall, to the
# millisecond: small files take a few hundredths), cpu_seconds (user + system)
# and peak_kb (the peak resident set in KiB).
measure() {
    out=$1
    shift
    limit=""
    [ -n "$max_seconds" ] && limit="timeout $max_seconds"
    status=0
    started=$(date +%s%N)
    # shellcheck disable=SC2086
    /usr/bin/time -f '%U %S %M' -o "$work/time" $limit "$@" </dev/null >"$out" 2>"$work/stderr" || status=$?
    ended=$(date +%s%N)
    seconds=$(awk -v a="$started" -v b="$ended" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')
    # A failed command adds a line before the figures; they are the last one.
    cpu_seconds=$(awk 'END { printf "%.2f", $1 + $2 }' "$work/time")
    peak_kb=$(awk 'END { print $3 }' "$work/time")
}

# failure_line FILE...: what to show of a failed command's output in a row of
# the table: its last error message (from where the message starts, as the
# progress meter shares its line), else its last line.
failure_line() {
    cat "$@" | tr '\r' '\n' | awk 'NF { last = $0 } match($0, /[Ee]rror|out of/) { found = substr($0, RSTART) }
        END { print (found != "" ? found : last) }'
}

listed() { # listed NAME LIST: whether NAME is a word of LIST
    case " $2 " in *" $1 "*) return 0 ;; esac
    return 1
}

# need_tools SCRIPT: stops when a program the measurement needs is missing.
need_tools() {
    [ -x /usr/bin/time ] || { echo "$1: /usr/bin/time is missing (scripts/install-deps)" >&2; exit 2; }
}

# build_cli PATH: builds the lead build's tarnvolde-cli when PATH is it and
# missing; any other missing path is an error.
build_cli() {
    [ -x "$1" ] && return 0
    if [ "$1" != "$root/build/cli/tarnvolde-cli" ]; then
        echo "bench: no program $1" >&2
        exit 2
    fi
    cmake -S "$root" -B "$root/build" >/dev/null
    cmake --build "$root/build" --target tarnvolde-cli -j "$(nproc)" >/dev/null
}
