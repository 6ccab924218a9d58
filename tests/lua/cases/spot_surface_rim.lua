-- A spot on a surface holds the rays that pass it, and its rim test looks at
-- those: uncliped says whether a ray on the rim of the grid is among them,
-- so that the grid did not cover all the light that reaches the surface.
-- On the Cooke triplet (stop S 5, image S 8), field 1's grid of 10 over 1.2
-- of the entrance pupil: on the front face S 2, before the stop, every ray
-- arrives, the rim too; at the stop and at the image the stop's circle has
-- cut the rim. An aperture on S 2 inside the rim (radius 5.5: the pupil is
-- 5, the grid's rim rays 6 from the axis and more) cuts it there as well.
-- An empty spot says what stopped the rays: the surface's own aperture, or
-- that none reaches the surface with power.
runfile('cooke_triplet')
local function rim(sur)
    local s = spot_data({sur = sur})
    return s.rays, s.uncliped, s.error
end
local cases = {
    {'the triplet', {}, {{2, 100, true}, {5, 44, false}, {8, 44, false}}},
    {'S 2 clipped at 5.5', {{'APE S 2', 'CIR'}, {'MX_APE S 2', 100}, {'SZY S 2', 5.5}},
     {{2, 52, false}, {5, 44, false}, {8, 44, false}}},
}
for _, c in ipairs(cases) do
    for _, p in ipairs(c[2]) do set(p[1], p[2]) end
    for _, want in ipairs(c[3]) do
        local rays, uncliped, why = rim(want[1])
        assert(rays == want[2] and uncliped == want[3],
               string.format('%s, S %d: %d rays, uncliped %s (%s)', c[1], want[1], rays, tostring(uncliped),
                             tostring(why)))
    end
end

-- S 2 an obscuration over the whole beam: every ray reaches it with power
-- and is stopped there; behind it none arrives with power.
set('OPEN S 2', false)
set('SZY S 2', 100)
local texts = {
    [2] = 'No spot: none of the 100 rays of the grid of F01 W01 Z01 passes the surface: its aperture stops the 100 ' ..
          'that reach it with power',
    [5] = 'No spot: none of the 100 rays of the grid of F01 W01 Z01 reaches the surface with power',
    [8] = 'No spot: none of the 100 rays of the grid of F01 W01 Z01 reaches the surface with power',
}
for sur, text in pairs(texts) do
    local rays, uncliped, why = rim(sur)
    assert(rays == 0 and uncliped == nil and why == text, 'S ' .. sur .. ': ' .. tostring(why))
end
-- S 2 an obscuration of radius 3, the stop one over the whole beam: the
-- rays that pass S 2 reach the stop with power, and it stops them all.
set('SZY S 2', 3)
local passing = rim(2)
assert(passing > 50 and passing < 100, passing .. ' rays pass S 2')
set('APE S 5', 'CIR')
set('MX_APE S 5', 100)
set('SZY S 5', 100)
set('OPEN S 5', false)
local rays, _, why = rim(5)
assert(rays == 0 and why == 'No spot: none of the 100 rays of the grid of F01 W01 Z01 passes the surface: its ' ..
       'aperture stops the ' .. passing .. ' that reach it with power', why)
assert(select(3, rim(8)) == texts[8], 'the image')
