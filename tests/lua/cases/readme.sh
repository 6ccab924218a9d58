# The code blocks of README.md run as the page says:
# - every ```lua block, in order, in one session at the prompt, each as a script
#   (runfile), with nothing on standard error; a ```text block right after a
#   block is what that block prints;
# - every `tools/run SCRIPT [args]` line of a ```sh block runs SCRIPT (relative
#   to the source folder) through the program that tools/run builds; a ```text
#   block right after the sh block is what it prints after the banner.
# Blanks at the ends of lines are not compared (an editor may drop them).
# `tools/run` alone and `tools/test` are the build itself: only their files are
# checked.
set -u
exe="$1"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
readme="$root/README.md"
work="$PWD"
fail=0

# Blocks in page order: blocks/N.LANG, and blocks/order with "N LANG" lines.
mkdir blocks
awk -v dir=blocks '
    /^```/ {
        if (lang == "") {
            lang = substr($0, 4); if (lang == "") lang = "none"
            n++; file = dir "/" n "." lang; printf "" > file
            print n, lang >> (dir "/order")
        } else { close(file); lang = "" }
        next
    }
    lang != "" { print >> file }
' "$readme"

mapfile -t order < blocks/order
trimmed() { sed -e 's/[[:space:]]*$//'; }
next_text() {  # the text block right after block $1, if any
    local i
    for i in "${!order[@]}"; do
        if [ "${order[$i]%% *}" = "$1" ]; then
            local after="${order[$((i + 1))]:-}"
            [ "${after#* }" = text ] && echo "blocks/${after%% *}.text"
            return
        fi
    done
}

# The Lua blocks in one session, a marker printed before each.
session=blocks/session.in
lua_blocks=()
for entry in "${order[@]}"; do
    n="${entry%% *}"; lang="${entry#* }"
    [ "$lang" = lua ] || continue
    lua_blocks+=("$n")
    printf '%s\n' "io.write('\\n@@@ block $n\\n')" "runfile('$work/blocks/$n.lua')" >> "$session"
done
echo "io.write('\\n@@@ end\\n')" >> "$session"
echo EXIT >> "$session"
[ ${#lua_blocks[@]} -gt 0 ] || { echo "README.md has no lua block"; exit 1; }
"$exe" < "$session" > blocks/session.out 2> blocks/session.err
if [ -s blocks/session.err ]; then
    echo "the README's Lua blocks wrote on standard error:"; cat blocks/session.err; fail=1
fi
# What block N printed: the lines between its marker and the next, without the
# prompt before its first line and the one after its last.
printed() {
    awk -v start="@@@ block $1" '
        /^@@@ / { if (on) exit; on = ($0 == start); next }
        on { lines[++n] = $0 }
        END {
            if (n == 0) exit
            sub(/^VRL> /, "", lines[1]); sub(/VRL> $/, "", lines[n])
            if (lines[n] == "") n--
            for (i = 1; i <= n; i++) print lines[i]
        }
    ' blocks/session.out
}
for n in "${lua_blocks[@]}"; do
    want="$(next_text "$n")"
    [ -n "$want" ] || continue
    if ! diff -u <(trimmed < "$want") <(printed "$n" | trimmed) > blocks/diff; then
        echo "lua block $n prints otherwise than README.md shows:"; cat blocks/diff; fail=1
    fi
done

# The scripts the sh blocks run.
for entry in "${order[@]}"; do
    n="${entry%% *}"; lang="${entry#* }"
    [ "$lang" = sh ] || continue
    ran=0
    while read -r line; do
        command="${line%%#*}"
        read -r -a words <<< "$command"
        [ ${#words[@]} -gt 0 ] || continue
        [ -x "$root/${words[0]}" ] || { echo "README.md names ${words[0]}, which is not an executable tool"; fail=1; }
        [ "${words[0]}" = tools/run ] && [ ${#words[@]} -gt 1 ] || continue
        script="$root/${words[1]}"
        [ -f "$script" ] || { echo "README.md runs ${words[1]}, which is not there"; fail=1; continue; }
        mkdir -p "run_$n" && (cd "run_$n" && "$exe" "$script" "${words[@]:2}" > out 2> err)
        status=$?
        [ $status -eq 0 ] || { echo "${words[*]}: exit status $status"; fail=1; }
        [ -s "run_$n/err" ] && { echo "${words[*]} wrote on standard error:"; cat "run_$n/err"; fail=1; }
        ran=1
    done < "blocks/$n.sh"
    want="$(next_text "$n")"
    if [ -n "$want" ] && [ $ran -eq 1 ]; then
        if ! diff -u <(trimmed < "$want") <(tail -n +7 "run_$n/out" | trimmed) > blocks/diff; then
            echo "sh block $n prints otherwise than README.md shows:"; cat blocks/diff; fail=1
        fi
    fi
done
exit $fail
