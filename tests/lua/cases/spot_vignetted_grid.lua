-- A vignetted field's pupil grid covers the beam its marginal rays outline.
-- On the Cooke triplet with a plane just in front of it (it bends and clips
-- nothing), field 2 gets vignetting factors that take each marginal pair off
-- the chief ray, one side of each axis more than the other: in x XP at 0.2
-- and XM at 0.9 of the pupil radius, in y YP at 0.9 and YM at 0.2. The spot on
-- the plane holds every ray of the grid, so its extent is the grid's: it must
-- reach past each marginal ray's height there, across x and across y, for an
-- object at infinity and at 300 mm.
runfile('cooke_triplet')
ins_surf('S 2', {thi = 0})
set('VXP F 2', 0.8)
set('VXM F 2', 0.1)
set('VYP F 2', 0.1)
set('VYM F 2', 0.8)

for _, object in ipairs({1e10, 300}) do
    set('THI S 1', object)
    local at = {}
    for _, r in ipairs({'CH', 'XP', 'XM', 'YP', 'YM'}) do at[r] = {ray_pos({r = r, f = 2}, 2)} end
    -- The pairs lie off the chief ray as the factors say: the middle of each
    -- is a third of the pair's width from it, on the side of the larger factor.
    for _, pair in ipairs({{'XP', 'XM', 1, -1}, {'YP', 'YM', 2, 1}}) do
        local p, m, k, side = at[pair[1]][pair[3]], at[pair[2]][pair[3]], pair[3], pair[4]
        local off = ((p + m) / 2 - at.CH[k]) / (p - m)
        assert(side * off > 0.3 and side * off < 0.35, object .. ': ' .. pair[1] .. '/' .. pair[2] .. ' middle ' .. off)
    end
    for _, grid in ipairs({10, 30}) do
        local s = spot_data({f = 2, grid = grid, sur = 2})
        local what = 'object ' .. object .. ', grid ' .. grid
        assert(s.rays == grid * grid, what .. ': ' .. s.rays .. ' rays on the plane')
        local lo, hi = {math.huge, math.huge}, {-math.huge, -math.huge}
        for _, p in ipairs(s.spots) do
            for k = 1, 2 do lo[k], hi[k] = math.min(lo[k], p[k]), math.max(hi[k], p[k]) end
        end
        for _, r in ipairs({'XP', 'XM', 'YP', 'YM'}) do
            for k = 1, 2 do
                assert(lo[k] < at[r][k] and at[r][k] < hi[k],
                       string.format('%s: %s at %s %.4f, the grid from %.4f to %.4f', what, r, k == 1 and 'x' or 'y',
                                     at[r][k], lo[k], hi[k]))
            end
        end
    end
end
