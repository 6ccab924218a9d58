-- The spot's rms keeps the precision of its rays however far off the axis
-- the spot lies. Plane surfaces in air and an object at infinity: every ray
-- of a field crosses the same planes at the same angle, so each carries the
-- same power, and the spot is the part of the grid inside the stop carried
-- out to the image plane, a million or a billion off the axis. The test forms
-- the spread from the same intercepts with compensated sums.
local check = runfile('case_helpers')
set('THI S 1', 1e10)
set('P_VAL', 2)
ins_fld(2, {y = 45})
ins_fld(3, {x = -60, y = 30})

-- Neumaier's compensated sum of f(i) over i = 1 .. n.
local function sum(n, f)
    local s, c = 0.0, 0.0
    for i = 1, n do
        local v = f(i)
        local t = s + v
        if math.abs(s) >= math.abs(v) then c = c + ((s - t) + v) else c = c + ((v - t) + s) end
        s = t
    end
    return s + c
end

for _, throw in ipairs({1e6, 1e9}) do
    set('THI S 2', throw)
    for f = 2, 3 do
        local sp = spot_data({f = f, grid = 20})
        local n, p = sp.rays, sp.spots
        assert(n > 100 and #p == n, 'a spot of many rays')
        local mx = sum(n, function(i) return p[i][1] end) / n
        local my = sum(n, function(i) return p[i][2] end) / n
        assert(math.abs(mx) + math.abs(my) > 0.5 * throw, 'far off the axis')
        -- The mean offset from the mean, then the squares about it.
        local dx = sum(n, function(i) return p[i][1] - mx end) / n
        local dy = sum(n, function(i) return p[i][2] - my end) / n
        local squares = sum(n, function(i) return (p[i][1] - mx - dx) ^ 2 + (p[i][2] - my - dy) ^ 2 end)
        local rms = math.sqrt(squares / n)
        assert(rms > 0.5 and rms < 2, 'the spread of a pupil of radius 1: ' .. rms)
        check.near(sp.rms, rms, 1e-13 * rms, string.format('rms of field %d at %g', f, throw))
        -- The centroid less the chief ray's intercept, to the precision of the
        -- intercepts (an ulp of the throw).
        local cx, cy = ray_pos({f = f, r = 'CH'}, 3)
        local ulp = throw * 2 ^ -52
        check.near(sp.chf2cen[1], (mx - cx) + dx, 2 * ulp, 'chf2cen x')
        check.near(sp.chf2cen[2], (my - cy) + dy, 2 * ulp, 'chf2cen y')
    end
end
print('spot spread ok')
