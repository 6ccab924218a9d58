-- A design-mode run over a lens whose object is an entry port and whose
-- exit port, before the image, is a curved face into flint: the system the run
-- leaves derives its data as a rebuild of it does, so get_cost() right after
-- the run is the cost solve() returned, to the bit. Of the two runs below the
-- first ends at a better point, the second (three evaluations) keeps its
-- start, which the update then derives from the variables put back, not from
-- the apertures of the run's last trial.
local whole = runfile('system_state')

for _, n in ipairs({27, 3}) do
    blank()
    ins_fld(2)
    ins_surf('S 3', {thi = 2.507365816576185})
    set('Y F 2', 5)
    ins_surf('S 4', {glass = 'AG|METAL', rdy = 126.67518807947042, thi = 16.792467737796073, type = 'NSOUT'})
    set('GLS2 S 4', 'F2|SCHOTT')
    change_surf('S 1', 'NSIN')
    for k = 2, 4 do
        vary('THI S ' .. k)
        vary('CUY S ' .. k)
    end
    local start = get_cost()
    local s = Solver.new('LN_BOBYQA')
    s:set_verbose(false)
    s:set_max_eval(n)
    local cost = s:solve()
    local what = n .. ' evaluations'
    if n == 3 then assert(cost == start, string.format('%s: the run moved from %a to %a', what, start, cost)) end
    assert(cost < 1e19, what .. ': the run found no cost')
    local after = get_cost()
    assert(after == cost, string.format('%s: get_cost() %a after the run, solve() returned %a', what, after, cost))
    whole.rebuilt_same(what)
    assert(get_cost() == cost, what .. ': the cost after a rebuild differs')
end
