-- ref_status: the reference rays' diagnostics and one line break, for the
-- healthy singlet, for a field whose chief ray cannot start (a height of 100
-- on an object sphere of radius 50: first order comes from the axial point
-- all the same), and for field heights with an object at infinity, where no
-- chief ray starts, not the axial point's either; the aiming switches and
-- their undo.
local check = runfile('case_helpers')
runfile('thick_singlet').build()

for _, name in ipairs{'add_ray', 'qv___del_ray', 'del_ray', 'reset_user_rays', 'qv___num_of_user_rays',
                      'num_of_user_rays', 'first_order', 'iterate_all_chiefs', 'iterate_marginals', 'qv___ref_status',
                      'ref_status', 'qv___list_fir', 'list_fo', 'pim_reaction'} do
    assert(type(_G[name]) == 'function', name)
end
assert(select('#', ref_status()) == 0)
local function switches() return tostring(iterate_all_chiefs()) .. ' ' .. tostring(iterate_marginals()) end
local undoable = check.undo_check(switches)
assert(switches() == 'true false')
assert(undoable(iterate_marginals, true))
undo()
-- Setting the value it has changes nothing and records nothing.
local pushed, ok, results = check.recorded(iterate_all_chiefs, true)
assert(not pushed and ok and results == nil and switches() == 'true false')
check.fails('iterate_all_chiefs: argument 1 (on) must be a boolean, got 1; use iterate_all_chiefs() or '
            .. 'iterate_all_chiefs(on)', iterate_all_chiefs, 1)

set('RDY S 1', 50)
set('FTYP F 1', 'HEIGHT')
set('Y F 1', 100)
assert(first_order().F2 > 0, 'first order from the axial point')
ref_status()
set('RDY S 1', 0)
set('THI S 1', 1e10)
check.fails('First order properties were not estimated!', first_order)
list_fo()
ref_status()
