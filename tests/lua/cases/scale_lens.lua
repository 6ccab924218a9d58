-- scale_lens on the Cooke triplet of the examples: the focal length and the
-- back focus of the scaled lens are those of a paraxial trace of the scaled
-- prescription (the example's radii and thicknesses times the factor, the
-- media's indices at the primary wavelength), the F-number stays; undo gives
-- every value back bit for bit (the whole state compared) and redo scales
-- again; ranges, the system data and every refusal, which changes nothing and
-- records nothing.
local check = runfile('case_helpers')
local whole = runfile('system_state')
runfile('cooke_triplet')

local rows = cooke_triplet.rows
-- The index behind each surface at the primary wavelength (scaling keeps them).
local n = {}
for i = 1, #rows + 1 do n[i] = index('S ' .. i, 1) end

-- Focal length and back focus of the prescription scaled by k: a y-nu trace of
-- a ray parallel to the axis.
local function paraxial(k)
    local y, u, m = 1, 0, n[1]
    for i, row in ipairs(rows) do
        local m2 = n[i + 1]
        u = (m * u - y * (m2 - m) / (row.rdy * k)) / m2
        m = m2
        if i < #rows then y = y + u * row.thi * k end
    end
    return -1 / u, -y / u
end

local function near_rel(got, want, what) check.near(got, want, 1e-8 * math.abs(want), what) end

local exact = whole.exact

-- ==== The whole lens ====
local efl0, bfd0 = paraxial(1)
local fo = cooke_triplet.first_order()
near_rel(fo.efl, efl0, 'EFL')
near_rel(fo.bfd, bfd0, 'back focus')
local fno = fo.fno
for _, k in ipairs({2, 0.5, 3.7, 10}) do
    local what = 'scale_lens(' .. k .. ')'
    local before = whole.state()
    scale_lens(k)
    local efl, bfd = paraxial(k)
    fo = cooke_triplet.first_order()
    near_rel(fo.efl, efl, what .. ' EFL')
    near_rel(fo.bfd, bfd, what .. ' back focus')
    near_rel(fo.efl, k * efl0, what .. ' EFL scaled')
    near_rel(fo.fno, fno, what .. ' F-number')
    assert(get('P_VAL') == 10 * k, what .. ' pupil')
    for i, row in ipairs(rows) do
        local s = 'S ' .. (i + 1)
        assert(get('THI ' .. s) == row.thi * k, what .. ' THI ' .. s)
        check.near(get('CUY ' .. s), 1 / (row.rdy * k), 1e-15 / math.abs(row.rdy * k), what .. ' CUY ' .. s)
    end
    assert(get('THI S 1') == 1e10 * k and get('Y F 3') == 20, what .. ' object distance, angle fields')
    local after = whole.state()
    undo()
    whole.same(before, what .. ': undo')
    redo()
    whole.same(after, what .. ': redo')
    undo()
    whole.same(before, what .. ': second undo')
end

-- While recording is paused the lens scales and the stack stays as it was.
local stack = qv___get_undo_listing()
pause_undo()
scale_lens(2)
unpause_undo()
assert(get('P_VAL') == 20 and qv___get_undo_listing() == stack)
pause_undo()
scale_lens(0.5)
unpause_undo()
assert(get('P_VAL') == 10)

-- ==== Ranges ====
ins_surf('N 1', {rdy = 10, thi = 3})
local thi = {}
for i = 1, 8 do thi[i] = get('THI S ' .. i) end
-- Without "system" a range leaves the pupil and the fields alone.
exact('range S 3 .. S 4', scale_lens, 2, {range = {'S 3', 'S 4'}})
scale_lens(2, {range = {'S 3', 'S 4'}})
for i = 1, 8 do assert(get('THI S ' .. i) == thi[i] * ((i == 3 or i == 4) and 2 or 1), 'THI S ' .. i) end
assert(get('P_VAL') == 10 and get('THI N 1') == 3)
undo()
exact('range S 3 .. S 3 with the system', scale_lens, 3, {range = {'S 3', 'S 3'}, system = true})
scale_lens(3, {range = {'S 3', 'S 3'}, system = true})
assert(get('THI S 3') == thi[3] * 3 and get('THI S 4') == thi[4] and get('P_VAL') == 30)
undo()
scale_lens(2, {range = {'N 1', 'N 1'}})
assert(get('THI N 1') == 6 and get('CUY N 1') == 0.05 and get('THI S 3') == thi[3])
undo()
-- The whole lens takes the non-sequential surfaces too.
scale_lens(2, {})
assert(get('THI N 1') == 6 and get('THI S 3') == 2 * thi[3] and get('P_VAL') == 20)
undo()
scale_lens(2, {system = false})
assert(get('THI S 3') == 2 * thi[3] and get('P_VAL') == 10)
undo()
-- A negative factor without the system data mirrors the lengths.
scale_lens(-1, {range = {'S 3', 'S 3'}})
assert(get('THI S 3') == -thi[3] and get('CUY S 3') == -1 / rows[2].rdy)
undo()

-- ==== Refusals: nothing changes, nothing is recorded ====
local state = whole.state
for _, c in ipairs({
    {'Scale Lens: scale factor must be a finite number!', 0 / 0},
    {'Scale Lens: scale factor must be a finite number!', math.huge},
    {'Scale Lens: scale factor must be a finite number!', -math.huge},
    {'Scale Lens: scale factor cannot be close to zero!', 0},
    {'Scale Lens: scale factor cannot be close to zero!', 1e-14},
    {'Scale Lens: scale factor cannot be close to zero!', -9.99e-14},
    -- -1e-13 passes the factor check; the pupil value would become negative.
    {'Pupil value cannot be negative!', -1e-13},
    {'Pupil value cannot be negative!', -2},
    -- A factor that makes a number infinite, or too large for first order to
    -- square (beyond 1e154), or a non-zero one zero, names it.
    {'Scale Lens: scaled P_VAL would be infinite!', 1e308},
    {'Scale Lens: scaled P_VAL would be infinite!', -1e308},
    {'Scale Lens: scaled THI S 1 would be infinite!', 1e300, {system = false}},
    {'Scale Lens: scaled P_VAL would be too large!', 1e299},
    {'Scale Lens: scaled P_VAL would be too large!', 1.1e153},
    {'Scale Lens: scaled THI S 1 would be too large!', 1e145, {system = false}},
    {'Scale Lens: scaled THI S 1 would be too large!', -1e145, {system = false}},
    {'Scale Lens: unrecognized key Range!', 2, {Range = {'S 3', 'S 3'}}},
    {'scale_lens: a table key must be a string, got 1; use scale_lens(factor) or scale_lens(factor, options)', 2,
     {'S 3'}},
    {'Scale Lens: range should have two string elements!', 2, {range = {'S 3'}}},
    {'Scale Lens: range should have two string elements!', 2, {range = {'S 3', 'S 4', 'S 5'}}},
    {'Scale Lens: range should have two string elements!', 2, {range = {3, 4}}},
    {'Scale Lens: range should have two string elements!', 2, {range = {}}},
    -- A "range" that is no table and a "system" that is no boolean are
    -- refused (read as absent, they would scale the whole lens, or the system).
    {"scale_lens: the key range must be a table of two surface ids, got 'S 3'; use scale_lens(factor) or "
         .. 'scale_lens(factor, options)', 2, {range = 'S 3'}},
    {"scale_lens: the key system must be a boolean, got 'x'; use scale_lens(factor) or "
         .. 'scale_lens(factor, options)', 2, {system = 'x'}},
    {'scale_lens: the key system must be a boolean, got 1; use scale_lens(factor) or '
         .. 'scale_lens(factor, options)', 2, {range = {'S 3', 'S 3'}, system = 1}},
    {'While parsing surface id: surface position was zero!', 2, {range = {'S 0', 'S 3'}}},
    {'While parsing surface id: surface position exceeds number of sequential surfaces!', 2, {range = {'S 3', 'S 9'}}},
    {'While parsing surface id: surface position exceeds number of non-sequential surfaces!', 2,
     {range = {'N 2', 'N 1'}}},
    {'While parsing surface id: unrecognized surface type!', 2, {range = {'W 1', 'S 2'}}},
    {'Scale Lens: start and end surfaces must be from the same list!', 2, {range = {'S 2', 'N 1'}}},
    {'Scale Lens: start surface must be before or at the end surface!', 2, {range = {'S 4', 'S 3'}}},
}) do
    check.refused(state, c[1], scale_lens, table.unpack(c, 2))
end
-- The factor is checked first, the options next.
check.refused(state, 'Scale Lens: scale factor cannot be close to zero!', scale_lens, 0, {Range = 1})
check.refused(state, "scale_lens: argument 1 (factor) must be a number, got 'x'; use scale_lens(factor) or "
              .. 'scale_lens(factor, options)', scale_lens, 'x')

-- Large and small factors that keep every number in range and non-zero scale.
scale_lens(1e150, {range = {'S 3', 'S 3'}})
assert(get('THI S 3') == thi[3] * 1e150 and get('CUY S 3') == (1 / rows[2].rdy) / 1e150)
undo()
local cuy_image = get('CUY S 8')
set('RDY S 8', 1e20)
check.refused(state, 'Scale Lens: scaled CUY S 8 would be zero!', scale_lens, 1e305, {range = {'S 8', 'S 8'}})
set('CUY S 8', cuy_image)

-- ==== Reactions between scaled numbers ====
-- A follower f = a s + b keeps its own scaled value: a length after a
-- length (THI S 4 = THI S 3 + 1), a curvature after a curvature with an
-- offset, a length after a curvature; the scaled lens is then the lens
-- scaled, its focal length k times the first.
local function follower_values() return {get('THI S 4'), get('CUY S 6'), get('THI S 6')} end
set_reaction('THI S 4', 'THI S 3', 1, 1)
set_reaction('CUY S 6', 'CUY S 5', -1, 0.001)
set_reaction('THI S 6', 'CUY S 2', 50, 1)
local followed = follower_values()
local efl_followed = cooke_triplet.first_order().efl
local function scale_by(k)
    if k > 0 then scale_lens(k) else scale_lens(k, {range = {'S 2', 'S 7'}}) end
end
for _, k in ipairs({2, 0.5, -3}) do
    local what = 'scale_lens(' .. k .. ') with reactions'
    exact(what, function()
        scale_by(k)
        local now = follower_values()
        check.near(now[1], k * followed[1], 1e-13 * math.abs(k * followed[1]), what .. ' THI S 4')
        check.near(now[2], followed[2] / k, 1e-13 * math.abs(followed[2] / k), what .. ' CUY S 6')
        check.near(now[3], k * followed[3], 1e-13 * math.abs(k * followed[3]), what .. ' THI S 6')
        local r = prm_state('THI S 6').reactions[1]
        assert(r.source_name == 'CUY S 2' and r.offset == k, what .. ' reaction')
        check.near(r.scale, 50 * k * k, 1e-13 * 50 * k * k, what .. ' reaction factor')
        r = prm_state('CUY S 6').reactions[1]
        assert(r.scale == -1, what .. ' curvature reaction')
        check.near(r.offset, 0.001 / k, 1e-18, what .. ' curvature reaction offset')
        -- (to 1e-7: the object distance, 1e10, is scaled too)
        local efl = cooke_triplet.first_order().efl
        if k > 0 then check.near(efl, k * efl_followed, 1e-7 * math.abs(k * efl_followed), what .. ' EFL') end
    end)
    -- Setting the source again keeps the scaled reaction.
    scale_by(k)
    set('THI S 3', get('THI S 3'))
    check.near(get('THI S 4'), k * followed[1], 1e-13 * math.abs(k * followed[1]), what .. ' set again')
    undo()
    undo()
end
-- A reaction that the factor would make too large (50 k^2) is refused before
-- any change.
check.refused(state, 'Scale Lens: scaled THI S 6 would be too large!', scale_lens, 1e150, {range = {'S 2', 'S 6'}})
for _, id in ipairs({'THI S 4', 'CUY S 6', 'THI S 6'}) do del_reaction(id) end

-- ==== Reactions with a source or a follower the scaling leaves as it is ====
-- What the scaling leaves (a field angle; anything outside a range) counts as
-- of no dimension: a scaled follower of a field angle takes its own scaled
-- value, 0.4 Y F 2 + 0.4 = 6 becoming 12 (and the focal length twice the
-- first); a follower outside the range keeps its value when its source inside
-- is scaled; a follower inside the range takes its scaled value from a source
-- outside it. Undo gives everything back.
set_reaction('THI S 3', 'Y F 2', 0.4, 0.4)
local efl = cooke_triplet.first_order().efl
exact('a length after an angle', scale_lens, 2)
scale_lens(2)
check.near(get('THI S 3'), 12, 1e-14, 'THI S 3 after Y F 2')
assert(get('Y F 2') == 14, 'the angle stays')
local r = prm_state('THI S 3').reactions[1]
assert(r.source_name == 'Y F 2' and r.scale == 0.8 and r.offset == 0.8, 'the reaction scaled')
check.near(cooke_triplet.first_order().efl, 2 * efl, 1e-7 * math.abs(efl), 'EFL')
set('Y F 2', 10)
check.near(get('THI S 3'), 8.8, 1e-14, 'following the angle')
undo()
undo()
undo()  -- the reaction, and THI S 3 as it was
assert(get('THI S 3') == thi[3] and not is_reacting('THI S 3'))
set_reaction('THI S 2', 'THI S 3', 1, 1)
set_reaction('THI S 6', 'THI S 1', 0, 2)
local thi2 = get('THI S 2')
exact('followers across a range', scale_lens, 2, {range = {'S 3', 'S 7'}})
scale_lens(2, {range = {'S 3', 'S 7'}})
assert(get('THI S 3') == 2 * thi[3], 'the source inside, scaled')
assert(get('THI S 2') == thi2, 'the follower outside keeps its value: ' .. get('THI S 2'))
assert(get('THI S 6') == 4, 'the follower inside is scaled: ' .. get('THI S 6'))
for _ = 1, 3 do undo() end
assert(not is_reacting('THI S 2') and not is_reacting('THI S 6'))

-- A chain through a value the scaling leaves alone (a field): CUY S 3 =
-- Y F 2 / 1000 is scaled as a curvature after an angle (its factor over k),
-- and CUY S 4 = CUY S 3 + 1 / 100 follows it with its offset over k, as the
-- same lens built with it does.
set_reaction('CUY S 3', 'Y F 2', 0.001, 0)
set_reaction('CUY S 4', 'CUY S 3', 1, 0.01)
for _, k in ipairs({1.25, 2}) do
    local what = 'scale_lens(' .. k .. '), a follower of a follower'
    exact(what, function()
        scale_lens(k)
        check.near(get('CUY S 3'), 0.014 / k, 1e-18, what .. ': the source scaled')
        local r = prm_state('CUY S 4').reactions[1]
        check.near(r.offset, 0.01 / k, 1e-18, what .. ' offset')
        assert(get('CUY S 4') == get('CUY S 3') + r.offset, what .. string.format(': CUY S 4 is %.17g', get('CUY S 4')))
    end)
end
del_reaction('CUY S 4')
del_reaction('CUY S 3')

-- ==== Field heights and zoomed pupils ====
set('FTYP', 'HEIGHT')
scale_lens(2)
assert(get('Y F 2') == 28 and get('Y F 3') == 40)
undo()
undo()
set_zooms(2)
zoom('FTYP')
set('FTYP', 'HEIGHT', 1)
-- Heights at one zoom position and angles at the other: no field changes.
-- The pupil is an entrance-pupil diameter at the first position only; one
-- pupil value for both is multiplied once.
zoom('PUPIL')
set('PUPIL', 'ONA', 2)
scale_lens(2)
assert(get('Y F 2') == 14 and get('P_VAL') == 20 and not is_zoomed('P_VAL'))
undo()
-- A zoomed pupil value changes only where the pupil is a diameter.
zoom('P_VAL')
set('P_VAL', 0.1, 2)
exact('zoomed pupil', scale_lens, 3)
display_zoom(2)
scale_lens(3)
assert(get('P_VAL', 1) == 30 and get('P_VAL', 2) == 0.1)
undo()
-- The undo leaves the listings at the zoom position they show.
assert(qv___list('S'):find('^S:\n Z2:'))
display_zoom(1)
-- Diameters at both positions and one pupil value: multiplied once.
for _ = 1, 3 do undo() end
assert(is_zoomed('PUPIL') and not is_zoomed('P_VAL') and get('PUPIL', 2) == 'EPD')
scale_lens(2)
assert(get('P_VAL', 1) == 20 and get('P_VAL', 2) == 20)
undo()
print('scale_lens ok')
