-- What "Conventions and units" of README.md states, through the real program:
-- the signs of curvature and thickness at a mirror, the object at infinity,
-- automatic apertures over every zoom position, a stop at some positions only. (Film layers in nanometres:
-- film_commands.lua checks quarter-wave layers against their closed forms.)
local check = runfile('case_helpers')

-- A concave mirror (RDY -100, centre of curvature on the -z side) with the
-- image 50 in front of it (THI -50): the focus of a beam from infinity, the
-- light leaving towards -z, F2 = -50 (paraxially R/2).
set('THI S 1', 1e10)
set('P_VAL', 10)
set('RDY S 2', -100)
set('GLS2 S 2', 'AG|METAL')
set('RFR S 2', 'REFLECT')
set('THI S 2', -50)
check.near(first_order().F2, -50, 1e-6, 'F2 of the mirror')
trace_ray({}, {0, 1}, true)
local dx, dy, dz = ray_dir({}, 3)
assert(dz < 0, 'the light leaves the mirror towards -z')
local _, y = ray_pos({}, 3)
assert(math.abs(y) < 0.01, 'the rim ray meets the axis near the focus: ' .. y)
check.near(get('CUY S 2'), -1 / 100, 1e-18, 'RDY is kept as the curvature 1/R')

-- An object 1e10 mm away is an object at infinity: field heights are refused
-- in ref_status, angles are not.
assert(not qv___ref_status():find('Error', 1, true))
set('FTYP', 'HEIGHT')
assert(qv___ref_status():find('large object distance', 1, true))
set('FTYP', 'ANGLE')

-- One automatic aperture per surface, the largest over every zoom position:
-- a pupil of 10 at position 1 and 20 at position 2 gives the front face of
-- the triplet the aperture of position 2 at both.
blank()
runfile('cooke_triplet')
local alone = get('AUT_APE S 2')
set_zooms(2)
zoom('P_VAL')
set('P_VAL', 20, 2)
local one, two = get('AUT_APE S 2', 1), get('AUT_APE S 2', 2)
assert(one == two and one > 1.4 * alone, string.format('%g %g %g', alone, one, two))
sys_dezoom()
check.near(get('AUT_APE S 2'), alone, 1e-9, 'back to one zoom position')

-- A surface that is the stop at some zoom positions only lists the largest of
-- its radius as the stop there (where the axial field's marginal rays cross it)
-- and the height at which the marginal rays of every field cross it at the
-- others: the triplet's S 5 is the stop at position 1, S 4 at position 2.
set_zooms(2)
zoom_stop()
set_stop(4, 2)
local function height(s, z, fields)
    local h = 0
    for f = 1, fields do
        for w = 1, num_of('W') do
            for _, r in ipairs({'XP', 'XM', 'YP', 'YM'}) do
                local x, y = ray_pos({r = r, f = f, w = w, z = z}, s)
                h = math.max(h, math.sqrt(x * x + y * y))
            end
        end
    end
    return h
end
local fields = num_of('F')
for _, c in ipairs({{5, height(5, 1, 1), height(5, 2, fields)}, {4, height(4, 2, 1), height(4, 1, fields)}}) do
    local s, as_stop, beam = c[1], c[2], c[3]
    check.near(get('AUT_APE S ' .. s), math.max(as_stop, beam), 1e-9, 'AUT_APE S ' .. s .. ', the stop at one position')
end
-- The beam at position 2 decides S 5, as the README's figures say.
check.near(height(5, 1, 1), 3.866, 5e-4, 'S 5 as the stop at position 1')
check.near(get('AUT_APE S 5'), 3.957, 5e-4, 'AUT_APE S 5 over both positions')
undo()
undo()
undo()
check.near(get('AUT_APE S 2'), alone, 1e-9, 'one zoom position and one stop again')

-- A design-mode run takes the variables in the order list_vars shows them:
-- after a freeze and its undo (which changes the order they were varied in)
-- the same state gives the same design; undo is refused inside a run.
vary('CUY S 2')
vary('CUY S 4')
local function design()
    local s = Solver.new()
    s:set_verbose(false)
    s:set_max_eval(30)
    local refused
    s:set_cost(function()
        refused = refused or select(2, pcall(undo))
        return get_cost()
    end)
    local r = string.format('%.17g %.17g %.17g', s:solve(), get('CUY S 2'), get('CUY S 4'))
    undo()
    return r, refused
end
local first, refused = design()
assert(refused == 'Cannot undo inside a design-mode Solver run: the run is one undo step!', refused)
freeze('CUY S 2')
undo()
assert(design() == first, 'another design from the same state')
