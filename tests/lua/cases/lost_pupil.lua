-- A slot whose pupil cannot be found from its reference rays has no pupil
-- grid: it costs what a slot without rays costs (1e13, so 1e19 for a lens of
-- one slot), and spot_data says why instead of tracing a grid collapsed onto
-- the chief ray (a perfect spot).
local check = runfile('case_helpers')

-- A plano-convex front of N-BK7, the stop on it, an entrance pupil of 10:
-- below a radius of 5 the marginal rays cannot meet the sphere.
set('THI S 1', 1e10)
ins_surf('S 2', {rdy = 30, thi = 4, glass = 'N-BK7|SCHOTT'})
set_stop(2)
set('PUPIL', 'EPD')
set('P_VAL', 10)
set('THI S 3', 50)
set('RDY S 2', 6)
local sound = spot_data({grid = 10})
assert(sound.rays == 44 and sound.error == nil and sound.rms > 1, 'a radius of 6 passes the pupil')
assert(get_cost() > 0 and get_cost() < 1e12, 'a radius of 6 costs its spread')
for _, r in ipairs({4.5, 3}) do
    set('RDY S 2', r)
    assert(get_cost() == 1e19, 'radius ' .. r .. ': the lost slot costs 1e13, got ' .. get_cost())
    local sp = spot_data({grid = 10})
    assert(sp.rays == 0 and sp.rms == nil and sp.spots == nil, 'radius ' .. r .. ': no spot')
    assert(sp.error == 'No pupil grid: XP F01 W01 Z01: skips_surface', tostring(sp.error))
end

-- A pupil of no extent: a stop whose aperture is automatic under the STP
-- pupil (the pupil the stop's size gives is 0), and a field whose four
-- vignetting factors are 1 (every rim point on the chief ray).
set('RDY S 2', 30)
set('PUPIL', 'STP')
assert(get_cost() == 1e19, 'a pupil of 0 costs as a lost slot, got ' .. get_cost())
local sp = spot_data({grid = 10})
assert(sp.rays == 0 and sp.error == 'No pupil grid: the pupil extent of F01 W01 Z01 is zero', tostring(sp.error))
set('PUPIL', 'EPD')
for _, v in ipairs({'VXP', 'VXM', 'VYP', 'VYM'}) do set(v .. ' F 1', 1) end
assert(get_cost() == 1e19, 'a vignetted pupil of 0 costs as a lost slot, got ' .. get_cost())
sp = spot_data({grid = 10})
assert(sp.rays == 0 and sp.error == 'No pupil grid: the pupil extent of F01 W01 Z01 is zero', tostring(sp.error))
for _, v in ipairs({'VXP', 'VXM', 'VYP', 'VYM'}) do set(v .. ' F 1', 0) end
assert(spot_data({grid = 10}).rays == 44 and get_cost() < 1e12, 'the pupil back')

-- A field at 89 degrees: its chief ray passes, its marginal rays miss the
-- front sphere.
ins_fld(2, {y = 89})
sp = spot_data({f = 2})
assert(sp.rays == 0 and sp.error == 'No pupil grid: XP F02 W01 Z01: skips_surface', tostring(sp.error))
assert(spot_data({f = 1}).rays == 44, 'the axial field keeps its spot')

-- COBYLA from the triplet with its first radius next to the hole of the
-- marginal rays (7.8, where the oblique fields have no pupil yet): the run
-- climbs out to a sound lens, every slot with its rays, instead of settling
-- where the axial slots cost nothing.
blank()
runfile('cooke_triplet')
set('RDY S 2', 7.8)
vary('CUY S 2')
local solver = Solver.new('LN_COBYLA')
solver:set_verbose(false)
local cost = solver(300)
assert(cost == get_cost(), 'the run returns its design\'s cost')
assert(cost > 0 and cost < 1e6, 'a finite, positive cost: ' .. cost)
for f = 1, num_of('F') do
    for w = 1, num_of('W') do
        sp = spot_data({f = f, w = w})
        assert(sp.rays > 0 and sp.error == nil, string.format('F %d W %d has its rays', f, w))
    end
end
print('lost pupil ok')
