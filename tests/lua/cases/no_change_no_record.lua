-- A command that would leave the system as it is changes nothing, pushes no
-- undo record and counts no applied change (the commands the README names:
-- the primary wavelength or the stop set where it is, a zoom of what is
-- zoomed, a dezoom of what is not, a vary of a variable, a switch set to
-- what it is, the cost settings in force): a design-mode run whose cost calls
-- only such commands, with its variables back at their start, records no step.
-- The same commands that do change something still record one, and their
-- refusals are kept.
local check = runfile('case_helpers')
local whole = runfile('system_state')
runfile('cooke_triplet')
set_zooms(2)
local function state() return whole.state() .. '\n' .. whole.try(get_cost_params) end

-- Each command twice: the first call changes the system and records, the
-- second changes nothing and records nothing.
local cases = {
    {'set_pwl(2, 1)', function() set_pwl(2, 1) end},
    {'iterate_marginals(true)', function() iterate_marginals(true) end},
    {'iterate_all_chiefs(false)', function() iterate_all_chiefs(false) end},
    {'set_cost_params{grid = 8}', function() set_cost_params({grid = 8}) end},
    {'zoom_pwl()', zoom_pwl},
    {'set_pwl(3, 2) when zoomed', function() set_pwl(3, 2) end},
    {'dezoom_pwl(2)', function() dezoom_pwl(2) end},
    {'zoom_stop()', zoom_stop},
    {'dezoom_stop(1)', function() dezoom_stop(1) end},
    {'set_stop(4)', function() set_stop(4) end},
    {'vary(CUY S 2)', function() vary('CUY S 2') end},
    {'zoom(THI S 3)', function() zoom('THI S 3') end},
    {'dezoom(THI S 3)', function() dezoom('THI S 3') end},
}
for _, c in ipairs(cases) do
    local before = state()
    local pushed, ok, err = check.recorded(c[2])
    assert(ok, c[1] .. ': ' .. tostring(err))
    assert(pushed and state() ~= before, c[1] .. ': the first call changes and records')
    local after = state()
    pushed, ok, err = check.recorded(c[2])
    assert(ok, c[1] .. ': ' .. tostring(err))
    assert(not pushed, c[1] .. ': a call that changes nothing pushed a record')
    assert(state() == after, c[1] .. ': a call that changes nothing changed the state')
end

-- The defaults, and a flag already off, change nothing from the start.
blank()
cooke_triplet.build()
for _, c in ipairs({
    {'set_cost_params()', function() set_cost_params() end},
    {'set_cost_params{}', function() set_cost_params({}) end},
    {'iterate_marginals(false)', function() iterate_marginals(false) end},
    {'set_pwl(1, 1)', function() set_pwl(1, 1) end},
    {'set_pwl(1)', function() set_pwl(1) end},
}) do
    local before = state()
    local pushed, ok, err = check.recorded(c[2])
    assert(ok and not pushed and state() == before, c[1] .. ': ' .. tostring(err))
end

-- Refusals stay: a wavelength or zoom position that does not exist, zooming an
-- unzoomed system, a second tie to the paraxial image or a second untie.
check.refused(state, 'Primary wavelength index out of range!', set_pwl, 4, 1)
check.refused(state, 'System not zoomed!', zoom_pwl)
check.refused(state, 'System not zoomed!', zoom_stop)
check.refused(state, 'System not zoomed!', zoom, 'THI S 3')
check.refused(state, 'Invalid zoom position!', dezoom_stop, 2)
check.refused(state, 'Dezoom to, position out of range!', dezoom, 'THI S 3', 2)
check.refused(state, 'THI S 3 : Cannot vary, wrong zoom position!', vary, 'THI S 3', 2)
pim_reaction(true)
check.refused(state, 'THI S 7 : Cannot setup reaction, destination already reacting!', pim_reaction, true)
pim_reaction(false)
check.refused(state, 'THI S 7 : Cannot delete reaction, already not reacting!', pim_reaction, false)

-- A design-mode run whose cost calls only commands that change nothing, and
-- whose variables end at their start, is no step.
vary('CUY S 2')
set('THI S 1', 1e9)  -- the record before the run
local before = state()
local s = Solver.new()
s:set_verbose(false)
s:set_cost(function()
    set_pwl(1, 1)
    iterate_marginals(false)
    set_cost_params()
    return get_cost()
end)
local pushed, ok, err = check.recorded(s, 0)
assert(ok, tostring(err))
assert(not pushed, 'a run that changed nothing recorded a step')
assert(state() == before, 'a run that changed nothing changed the state')
undo()
assert(get('THI S 1') ~= 1e9, 'the last record is still the one before the run')
