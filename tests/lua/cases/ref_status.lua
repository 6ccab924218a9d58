-- ref_status: the reference rays' diagnostics and one line break, for the
-- healthy singlet and for a field whose chief ray cannot start (a height of
-- 100 on an object sphere of radius 50); the aiming switches and their undo.
local check = runfile('case_helpers')
local singlet = runfile('singlet')
ins_myglass({glass = 'N150'}, {dispersion_data = {{0.3, 2.0}, {1.5, 1.5}, {0, 0}}})
singlet.build{r1 = 80, r2 = -80, t = 4, glass = 'N150', object = 100, back = 66}

assert(select('#', ref_status()) == 0)
assert(iterate_all_chiefs() == true and iterate_marginals() == false)
iterate_marginals(true)
assert(iterate_marginals() == true)
undo()
assert(iterate_marginals() == false)
redo()
assert(iterate_marginals() == true)
undo()
assert(select('#', iterate_all_chiefs(true)) == 0)
undo()
assert(iterate_all_chiefs() == true)
check.fails('sol: no matching function call takes this number of arguments and the specified types',
            iterate_all_chiefs, 1)

set('RDY S 1', 50)
set('FTYP F 1', 'HEIGHT')
set('Y F 1', 100)
check.fails('First order properties were not estimated!', first_order)
list_fo()
ref_status()
