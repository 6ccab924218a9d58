# What the shell cases about the installed glass catalogue share; a case
# sources it with
#     source "$(dirname "${BASH_SOURCE[0]}")/../lib/catalogue_install.sh" "$1"
# and gets a copy of the installation in $inst (removed at exit), the paths
# $lua_file and $tsv of its two catalogue files with good copies beside them
# ($inst/good.lua, $inst/good.tsv), fail=0, and:
#
# starts WHAT LOADED EXPECTED_STDERR: a session that counts the loaded glasses
# ("AIR" among them) must start, show the prompt, count LOADED and write
# exactly EXPECTED_STDERR.
exe="$1"
inst="$(mktemp -d)"; trap 'rm -rf "$inst"' EXIT
cp -r "$(dirname "$exe")/." "$inst/"
lua_file="$inst/scripts/vireloth_glass_catalog.lua"
tsv="$inst/scripts/vireloth_glass_catalog.tsv"
cp "$lua_file" "$inst/good.lua"; cp "$tsv" "$inst/good.tsv"
fail=0

starts() {
    local out err code
    out="$(echo "print(select(2, qv___list_loaded_glasses():gsub('[^\n]+', '')))" | "$inst/vireloth" 2>"$inst/err")"; code=$?
    err="$(cat "$inst/err")"
    if [ $code -ne 0 ] || ! grep -q "^VRL> $2\$" <<<"$out" || [ "$err" != "$3" ]; then
        echo "--- $1: status $code"; echo "$out" | tail -n +7; echo "stderr:"; echo "$err"
        echo "expected $2 glasses and stderr:"; echo "$3"; fail=1
    fi
}
