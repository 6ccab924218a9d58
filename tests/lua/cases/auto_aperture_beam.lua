-- An automatic aperture is the size the beam needs, never a limit on it: only
-- the stop and the apertures set by hand (APE CIR, ELL, REC, HEX) clip. A
-- plane surface in air bends no ray, so inserting one anywhere, or moving it,
-- changes no spot, ray count, cost or first-order figure.
local check = runfile('case_helpers')

-- The figures a plane in air must leave as they are.
local function figures(f)
    local s = spot_data({f = f, grid = 20})
    local fo = first_order()
    return {rays = s.rays, rms = s.rms, cost = get_cost(), F2 = fo.F2, enp = fo.ENP_POS[3], mxp = fo.m_XP}
end
local function same(got, want, what)
    assert(got.rays == want.rays, what .. ': ' .. got.rays .. ' rays, ' .. want.rays .. ' wanted')
    for _, k in ipairs({'rms', 'cost', 'F2', 'enp', 'mxp'}) do
        check.near(got[k], want[k], 1e-9 * math.max(1, math.abs(want[k])), what .. ' ' .. k)
    end
end

-- A biconvex singlet, the stop on its front face, and a plane 70 mm of air
-- behind it swept through the focus: near the caustic the marginal rays lie
-- lower than the rays inside the beam, so the plane's AUT_APE (the largest
-- height of the four marginal rays) is smaller than the beam there.
blank()
set('THI S 1', 1e10)
ins_surf('S 2', {rdy = 40, thi = 6, glass = 'N-BK7|SCHOTT'})
ins_surf('S 3', {rdy = -40, thi = 70})
set_stop(2)
del('S 4')
set('P_VAL', 20)
local bare = figures(1)
assert(bare.rays == 208, 'the singlet alone keeps its whole grid: ' .. bare.rays)
ins_surf('S 4', {rdy = 0, thi = 40})
for _, d in ipairs({20, 28, 30, 32, 33, 36}) do
    set('THI S 3', d)
    set('THI S 4', 70 - d)
    same(figures(1), bare, 'plane at ' .. d)
end
-- AUT_APE stays what it is: the largest height of the marginal rays there
-- (0.0554 at 33 mm, where the beam is wider), not the beam's whole width.
check.near(get('AUT_APE S 4'), 0.78983357050703, 1e-9, 'AUT_APE of the plane at 36')
set('THI S 3', 33)
set('THI S 4', 37)
check.near(get('AUT_APE S 4'), 0.055447597039919, 1e-9, 'AUT_APE of the plane at 33')

-- The Cooke triplet's oblique beams: only its stop (S 5) limits them, so its
-- figures are those of the triplet whose other surfaces have apertures of
-- their own too large to clip, and a plane in air put anywhere in it, or
-- moved, changes none of them.
blank()
runfile('cooke_triplet')
local auto = {figures(1), figures(2), figures(3)}
for f, rays in ipairs({208, 208, 208}) do
    assert(auto[f].rays == rays, 'field ' .. f .. ' keeps its grid: ' .. auto[f].rays)
end
for _, s in ipairs({2, 3, 4, 6, 7}) do
    set('APE S ' .. s, 'CIR')
    set('SZY S ' .. s, 100)
    set('MX_APE S ' .. s, 100)
end
for f = 1, 3 do same(figures(f), auto[f], 'field ' .. f .. ' with large apertures') end
for _, s in ipairs({2, 3, 4, 6, 7}) do set('APE S ' .. s, 'AUTO') end
for f = 1, 3 do same(figures(f), auto[f], 'field ' .. f .. ' back to automatic apertures') end
-- A plane in air inside the air space between S 3 and S 4 (2.254 mm), then
-- after the stop, at several places.
local thi3 = get('THI S 3')
ins_surf('S 4', {rdy = 0, thi = 0})
for _, t in ipairs({0.3, 1.2, 2.0}) do
    set('THI S 3', t)
    set('THI S 4', thi3 - t)
    for f = 1, 3 do same(figures(f), auto[f], 'plane ' .. t .. ' behind S 3, field ' .. f) end
end
