-- Aims measured against the size of their target, on the Cooke triplet of
-- examples/ and on the same lens scaled down to 0.004 of it: the chief rays of
-- the 14 and 20 degree fields cross the stop at its centre, and a ray aimed at
-- a point of the image plane lands on that point. The figures are the
-- definitions themselves (the centre of the stop, the aim point), to 1e-9 of
-- the stop's radius or of the image height.
local check = runfile('case_helpers')
runfile('cooke_triplet')

local function aims(k, what)
    local stop = get('AUT_APE S 5')
    for f = 2, 3 do
        local x, y = ray_pos({f = f, r = 'CH'}, 5)
        check.near(math.sqrt(x * x + y * y), 0, 1e-9 * stop, what .. ' chief of field ' .. f .. ' at the stop')
    end
    local image = get('AUT_APE S 8')
    local r = trace_ray({}, {0, 0.01 * k}, 'S 8')
    assert(r.success, tostring(r.error))
    local x, y = ray_pos({}, 8)
    check.near(x, 0, 1e-9 * image, what .. ' targeted x')
    check.near(y, 0.01 * k, 1e-9 * image, what .. ' targeted y')
end

aims(1, 'triplet')

-- The same lens at 0.004 of its size: radii, thicknesses and pupil.
local k = 0.004
for i, row in ipairs(cooke_triplet.rows) do
    set('RDY S ' .. (i + 1), row.rdy * k)
    set('THI S ' .. (i + 1), row.thi * k)
end
set('P_VAL', 10 * k)
check.near(first_order().F2, cooke_triplet.first_order().efl, 1e-12, 'first order reads the scaled lens')
check.near(first_order().F2 / k, 50, 0.05, 'a 0.2 mm lens')
aims(k, 'scaled triplet')
