-- An empty spot always says why: a slot whose pupil grid is traced but whose
-- every ray is lost before the surface (the triplet at an entrance pupil of
-- 1e-14, the 14 degree field) counts as lost for the cost and carries an
-- error, as a slot without a pupil grid does; a spot with rays has none.
runfile('cooke_triplet')
set('P_VAL', 1e-14)
for f = 1, 3 do
    local s = spot_data({f = f})
    if s.rays == 0 then
        assert(type(s.error) == 'string' and s.error:find('^No '), 'field ' .. f .. ': an empty spot without an error')
    else
        assert(s.error == nil, 'field ' .. f .. ': ' .. tostring(s.error))
    end
end
local lost = spot_data({f = 2})
assert(lost.rays == 0, 'the 14 degree field keeps ' .. lost.rays .. ' rays')
assert(lost.error == 'No spot: none of the 100 rays of the grid of F02 W01 Z01 reaches the surface with power',
       lost.error)
assert(get_cost() > 1e18, 'the cost counts the slot as lost: ' .. get_cost())
