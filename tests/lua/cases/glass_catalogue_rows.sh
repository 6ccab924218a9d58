# A row of the makers' table that contradicts itself is reported in one line
# and left out: a formula that does not give the row's own nd or vd, a range
# whose ends are reversed, a catalogue name with a bar; so is a row whose
# formula and temperature model hold no glass. A table without the nd and vd
# columns says once that its rows are not checked against them. A header
# naming a column twice stops the table in one line; a byte-order mark is
# nothing.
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

# Rows whose formula and temperature coefficients hold no glass: a data
# temperature beyond the air model's -40 to 100 degrees, a range that does
# not hold the d line, a resonance on the d line, and coefficients that take
# the index at the d line far from nd at an end of the model's temperatures
# (-100 and 140 degrees). Columns: 12, 13 the range, 14 the temperature, 15 to
# 20 d0, d1, d2, e0, e1, lambda_tk_um.
awk -F'\t' -v OFS='\t' '
    $2 == "N-BK7" { $15 = "1e300" }
    $2 == "N-SF6" { $14 = "140" }
    $2 == "F2" { $14 = "-50" }
    $2 == "N-K5" { $20 = "0.5875618" }
    $2 == "N-SK16" { $12 = "0.6" }
    $2 == "N-BAF10" { $15 = "1e-2" }
    { print }' "$inst/good.tsv" > "$tsv"
starts "rows that hold no glass" 638 "Catalogue glass not loaded: F2|SCHOTT (line $(line SCHOTT F2): temperature_c -50 is outside the air model's -40 to 100 degrees)
Catalogue glass not loaded: N-BAF10|SCHOTT (line $(line SCHOTT N-BAF10): its index at the d line at -100 degrees is 1.02738, its column nd 1.67003)
Catalogue glass not loaded: N-BK7|SCHOTT (line $(line SCHOTT N-BK7): its index at the d line at -100 degrees is -5.14866e+301, its column nd 1.5168)
Catalogue glass not loaded: N-K5|SCHOTT (line $(line SCHOTT N-K5): its index at the d line at -100 degrees is not finite)
Catalogue glass not loaded: N-SF6|SCHOTT (line $(line SCHOTT N-SF6): temperature_c 140 is outside the air model's -40 to 100 degrees)
Catalogue glass not loaded: N-SK16|SCHOTT (line $(line SCHOTT N-SK16): its range 0.6 to 2.5 um does not hold the d line 0.5875618 um)"

# Without the nd and vd columns (4 and 5) every row loads, and the table says
# once that none is checked against them.
cut -f 1-3,6- "$inst/good.tsv" > "$tsv"
starts "no nd and vd columns" 644 "Glass catalogue table: rows not checked against nd and vd (no column nd in the header)"

# A header naming b1 twice (in the place of status).
sed 's/^catalogue\tglass\tstatus\t/catalogue\tglass\tb1\t/' "$inst/good.tsv" > "$tsv"
starts "a column twice" 6 "Glass catalogue table not loaded: column b1 twice in the header"

# A byte-order mark before the first comment.
{ printf '\xef\xbb\xbf'; cat "$inst/good.tsv"; } > "$tsv"
starts "a byte-order mark" 644 ""
exit $fail
