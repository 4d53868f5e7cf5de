#!/usr/bin/env bash
# The organiser's answers must not change unnoticed: runs organiser-run over
# the heavy courses (when ../shared is there), the saved cases and 60
# generated courses with their regenerations, and compares a checksum of each
# answer with the one recorded in answers.sha256. A change meant to alter
# answers records them anew (--record) after scripts/organiser-sameness has
# shown which answers differ and why.
#
#   same_answers.sh [--record] ORGANISER_RUN ORGANISER_GEN SOURCE_DIR HEAVY_DIR
set -euo pipefail

record=0
if [[ ${1:-} == --record ]]; then
    record=1
    shift
fi
run=$1 gen=$2 src=$3 heavy=$4
expected="$src/tests/organiser/answers.sha256"
work=$(mktemp -d "${TMPDIR:-/tmp}/organiser-answers.XXXXXX")
trap 'rm -rf "$work"' EXIT

answer() { # name input
    printf '%s  %s\n' "$("$run" "$2" | sha256sum | cut -d' ' -f1)" "$1"
}

{
    for f in "$src"/tests/organiser/gen/cases/*.json; do
        answer "case-$(basename "$f" .json)" "$f"
    done
    if [[ -d $heavy ]]; then
        for f in "$heavy"/*.json; do
            answer "heavy-$(basename "$f" .json)" "$f"
        done
    fi
    for seed in $(seq 1 60); do
        "$gen" course "$seed" 120 6 >"$work/in.json"
        answer "course-$seed" "$work/in.json"
        "$run" "$work/in.json" >"$work/out.json"
        if "$gen" regen "$seed" "$work/in.json" "$work/out.json" >"$work/regen.json"; then
            answer "course-$seed-regen" "$work/regen.json"
        fi
    done
} >"$work/answers"

if [[ $record == 1 ]]; then
    cp "$work/answers" "$expected"
    echo "recorded $(wc -l <"$expected") answers in $expected"
    exit 0
fi
# Each answer against its recorded checksum; heavy courses that are not
# beside the repository here are simply not run.
if awk 'NR == FNR { want[$2] = $1; next }
        !($2 in want) { print "  " $2 " (not recorded)"; bad = 1; next }
        want[$2] != $1 { print "  " $2; bad = 1 }
        END { exit bad }' "$expected" "$work/answers" >"$work/diff"; then
    echo "$(wc -l <"$work/answers") answers as recorded"
else
    echo "answers differ from the recorded ones:"
    cat "$work/diff"
    exit 1
fi
