# A damaged installed glass catalogue never stops the program: each file, each
# catalogue of the Lua file and each glass that cannot be read is reported in
# one line on standard error, the prompt comes, and what can be loaded is.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/../lib/catalogue_install.sh" "$1"

# ---- the Lua file of the other media (MISC, METAL: 5 glasses) ----
: > "$lua_file"
starts "an empty Lua file" 639 \
    "Glass catalogue not loaded: $lua_file returns nothing, not a list of catalogues"
echo 'return 5' > "$lua_file"
starts "a number" 639 "Glass catalogue not loaded: $lua_file returns a number, not a list of catalogues"
echo "return {catalog = 'X', glasses = {}}" > "$lua_file"
starts "one catalogue, not a list" 639 \
    "Glass catalogue not loaded: $lua_file returns a table, not a list of catalogues"
echo "return {{catalog = 'X'}}" > "$lua_file"
starts "a catalogue without glasses" 639 \
    "Glass catalogue not loaded: catalogue 1 of $lua_file is not a table with a catalog name and a list of glasses"
echo 'syntax error here' > "$lua_file"
starts "a syntax error" 639 "Glass catalogue not loaded: $lua_file:1: syntax error near 'error'"
echo "return setmetatable({}, {__index = function() error('boom') end})" > "$lua_file"
starts "a table that raises errors" 639 "Glass catalogue not loaded completely: $lua_file:1: boom"
cat > "$lua_file" <<'EOF'
local data = {dispersion = 'SELLMEIER', dispersion_data = {1, 1, 1, 0.01, 0.02, 100, 0.3, 2.5}}
return {
    {catalog = 'X', glasses = {{info = {glass = 'G1'}, data = data}, 7,
                               {info = {glass = 'G2'}, data = {dispersion = 'SELLMEIER'}},
                               {info = {glass = 'G3|Y'}, data = data}}},
    'y',
}
EOF
starts "bad glasses beside a good one" 640 "Catalogue glass not loaded: glass 2 of X (no info and data tables)
Catalogue glass not loaded: G2|X (Could not construct glass: Empty dispersor!)
Catalogue glass not loaded: G3|Y|X (Cannot add catalog glass, check the catalog part in the name: G3|Y!)
Glass catalogue not loaded: catalogue 2 of $lua_file is not a table with a catalog name and a list of glasses"
cp "$inst/good.lua" "$lua_file"

# ---- the makers' table (638 glasses) ----
rm "$tsv"
starts "no table" 6 "Glass catalogue not loaded: vireloth_glass_catalog.tsv not found"
mkdir "$tsv"
starts "a folder in its place" 6 "Glass catalogue not loaded: $tsv: cannot be read"
rmdir "$tsv"
printf 'glass\tnd\nN-BK7\t1.5168\n' > "$tsv"
starts "a table without its columns" 6 "Glass catalogue table not loaded: no column catalogue in the header"
grep '^#' "$inst/good.tsv" > "$tsv"
starts "only comments" 6 "Glass catalogue table not loaded: no header line"
# N-BK7 with a word for B2, F2 cut short, N-K5 with one temperature coefficient
# gone, and N-SF6 twice.
awk -F'\t' -v OFS='\t' '
    $2 == "N-BK7" { $7 = "x1.2" }
    $2 == "F2" { $0 = substr($0, 1, 40) }
    $2 == "N-K5" { $16 = "" }
    { print }
    $2 == "N-SF6" { print }' "$inst/good.tsv" > "$tsv"
line() { grep -n -P "^SCHOTT\t$1\t" "$tsv" | tail -1 | cut -d: -f1; }
starts "damaged rows" 641 "Catalogue glass not loaded: F2|SCHOTT (line $(line F2): 6 fields, the header has 23)
Catalogue glass not loaded: N-BK7|SCHOTT (line $(line N-BK7): 'x1.2' in column b2 is not a number)
Catalogue glass not loaded: N-K5|SCHOTT (line $(line N-K5): temperature coefficients d0 to lambda_tk_um in part only)
Catalogue glass not loaded: N-SF6|SCHOTT (line $(line N-SF6): already loaded)"
exit $fail
