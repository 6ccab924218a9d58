# Catalogue files at their extremes: glasses beyond the store of 1000 loaded
# glasses are reported once, with the limit and their count; a hole in a Lua
# catalogue's lists is reported with what it leaves out; of many damaged rows
# of the table the first ten are listed and the others counted in one line.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/../lib/catalogue_install.sh" "$1"
# The table loads 638 glasses beside AIR, then the Lua file its own.

# ---- 400 glasses of Lua: 361 fill the store, 39 are left out ----
cat > "$lua_file" <<'LUA'
local data = {dispersion = 'SELLMEIER', dispersion_data = {1, 1, 1, 0.01, 0.02, 100, 0.3, 2.5}}
local glasses = {}
for i = 1, 400 do glasses[i] = {info = {glass = 'G' .. i}, data = data} end
return {{catalog = 'X', glasses = glasses}}
LUA
starts "a Lua catalogue beyond the store" 1000 \
    "Catalogue glasses not loaded: the store of loaded glasses is full (1000 glasses), 39 glasses of $lua_file left out"

# ---- holes in the list of glasses and in the list of catalogues ----
cat > "$lua_file" <<'LUA'
local data = {dispersion = 'SELLMEIER', dispersion_data = {1, 1, 1, 0.01, 0.02, 100, 0.3, 2.5}}
local function g(name) return {info = {glass = name}, data = data} end
return {{catalog = 'X', glasses = {g('A'), g('B'), nil, g('C')}}, nil, nil, {catalog = 'Y', glasses = {g('D')}}}
LUA
starts "holes" 641 "Catalogue glasses not loaded: the list of glasses of X has no glass 3; glass 4 and those after it are left out
Glass catalogue not loaded completely: the list of catalogues of $lua_file has no catalogue 2; catalogue 4 and those after it are left out"
cp "$inst/good.lua" "$lua_file"

# ---- a table of 15 damaged rows and 400 more glasses behind N-BK7: 39 of its
# glasses and the 5 of the Lua file are left out ----
awk -F'\t' -v OFS='\t' '
    { print }
    $2 == "N-BK7" { for (i = 1; i <= 15; ++i) { r = $0; $2 = "BAD" i; $6 = "x"; print; $0 = r }
                    for (i = 1; i <= 400; ++i) { $2 = "EXTRA" i; print } }' "$inst/good.tsv" > "$tsv"
first=$(grep -n -P "^SCHOTT\tBAD1\t" "$tsv" | cut -d: -f1)
# Beside AIR, 999 glasses of the table fit: the first left out is its 1000th good row.
left=$(awk -F'\t' '!/^#/ && $1 != "catalogue" && $2 !~ /^BAD/ && ++n == 1000 { print NR }' "$tsv")
expected=""
for i in $(seq 1 10); do
    expected+="Catalogue glass not loaded: BAD$i|SCHOTT (line $((first + i - 1)): 'x' in column b1 is not a number)"$'\n'
done
starts "many rows" 1000 "${expected}Catalogue glasses not loaded: 5 more lines of the table, not listed
Catalogue glasses not loaded: the store of loaded glasses is full (1000 glasses), 39 glasses of the table from line $left on left out
Catalogue glasses not loaded: the store of loaded glasses is full (1000 glasses), 5 glasses of $lua_file left out"
exit $fail
