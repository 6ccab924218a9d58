#!/usr/bin/env bash
# The differential undo check through the real program, in a fresh folder:
#   run_undo_diff.sh <program> <first seed> <sequences> <actions> [<every>]
# For each seed from the first on: a program runs the random actions of
# undo_diff.lua, compares the derived data with those of a rebuild of the
# system after one action in <every> (1, the default: after each) and at the
# end, and every zoom position with the system dezoomed to it, and writes its
# state and the commands still applied; a fresh program
# runs only those commands and writes its state; the two must be the same text.
exe="$1"; first="$2"; sequences="$3"; actions="$4"; every="${5:-1}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$here/undo_diff.lua" "$here/model_commands.lua" "$here/../lib/system_state.lua" "$work/"
cd "$work"
compared=0
for ((seed = first; seed < first + sequences; ++seed)); do
    if ! "$exe" undo_diff.lua record "$seed" "$actions" recorded.txt applied.txt "$every" </dev/null >stdout.txt 2>stderr.txt; then
        if grep -q 'differ from a rebuild' stderr.txt; then
            echo "undo diff: seed $seed: the derived data differ from those of a rebuild:"; cat stderr.txt
        elif grep -q 'differs from the lens dezoomed' stderr.txt; then
            echo "undo diff: seed $seed: a zoom position differs from the lens dezoomed to it:"; cat stderr.txt
        else
            echo "undo diff: seed $seed: the recording run failed"; tail -n 20 stderr.txt
        fi
        exit 1
    fi
    compared=$((compared + $(sed -n 's/.* \([0-9]*\) zoom positions compared.*/\1/p' stderr.txt | tail -n 1)))
    if ! "$exe" undo_diff.lua replay applied.txt replayed.txt </dev/null >stdout.txt 2>stderr.txt; then
        echo "undo diff: seed $seed: the replay failed"; tail -n 20 stderr.txt; exit 1
    fi
    if ! cmp -s recorded.txt replayed.txt; then
        echo "undo diff: seed $seed: the state after undo differs from a fresh run of the commands still applied:"
        diff recorded.txt replayed.txt | head -n 20
        echo "applied:"; cat applied.txt
        exit 1
    fi
done
echo "undo diff: $sequences sequences of $actions actions from seed $first, every state the same," \
     "$compared zoom positions the same as the lens dezoomed to them"
