# A row of the makers' table that contradicts itself is reported in one line
# and left out: a formula that does not give the row's own nd or vd, a range
# whose ends are reversed, a catalogue name with a bar. A header naming a
# column twice stops the table in one line; a byte-order mark is nothing.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/../lib/catalogue_install.sh" "$1"
line() { grep -n -P "^$1\t$2\t" "$tsv" | tail -1 | cut -d: -f1; }

# N-BK7 with B1 1.0396 changed to 1.1396 (n(d) 1.549984 against its nd 1.5168),
# N-SF6 with its vd 0.1 off, F2 with its range reversed, and N-K5 under the
# catalogue X|Y.
awk -F'\t' -v OFS='\t' '
    $2 == "N-BK7" { $6 = "1.13961212" }
    $2 == "N-SF6" { $5 = $5 + 0.1 }
    $2 == "F2" { t = $12; $12 = $13; $13 = t }
    $2 == "N-K5" { $1 = "X|Y" }
    { print }' "$inst/good.tsv" > "$tsv"
starts "rows that contradict themselves" 640 "Catalogue glass not loaded: F2|SCHOTT (line $(line SCHOTT F2): lambda_min_um 2.5 is above lambda_max_um 0.32)
Catalogue glass not loaded: N-BK7|SCHOTT (line $(line SCHOTT N-BK7): its formula gives nd 1.549984, its column nd 1.5168)
Catalogue glass not loaded: N-K5|X|Y (line $(line 'X\|Y' N-K5): a catalogue name holds no '|')
Catalogue glass not loaded: N-SF6|SCHOTT (line $(line SCHOTT N-SF6): its formula gives vd 25.360, its column vd 25.46)"

# A header naming b1 twice (in the place of status).
sed 's/^catalogue\tglass\tstatus\t/catalogue\tglass\tb1\t/' "$inst/good.tsv" > "$tsv"
starts "a column twice" 6 "Glass catalogue table not loaded: column b1 twice in the header"

# A byte-order mark before the first comment.
{ printf '\xef\xbb\xbf'; cat "$inst/good.tsv"; } > "$tsv"
starts "a byte-order mark" 644 ""
exit $fail
