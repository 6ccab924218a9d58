-- Random lenses for the cases that aim over many designs. A case loads it with
--     local random_lens = runfile('random_lens')
--     math.randomseed(seed)
--     local infinite = random_lens.build()
-- and gets, from the Lua random generator as seeded: the object near (5 to 40)
-- or at infinity; one to three elements of N-BK7, F2 or N-SK16, each face a
-- sphere, a conic or a Qcon (radii 6 to 40 either way, or flat), glass 1.5 to
-- 6 and air 1 to 8 thick; the stop on a face, or the plane in front of the
-- lens; an entrance pupil of 2 to 8; an axial field and one off the axis, in y
-- and at times in x (angles for an object at infinity, heights for one near).
-- build returns whether the object is at infinity.
local M = {}

local function U(a, b) return a + (b - a) * math.random() end
M.uniform = U

local glasses = {'N-BK7|SCHOTT', 'F2|SCHOTT', 'N-SK16|SCHOTT'}
local types = {'SPHERE', 'CONIC', 'QCON'}

function M.build()
    blank()
    local infinite = math.random() < 0.5
    set('THI S 1', infinite and 1e10 or U(5, 40))
    local k = 3  -- the stop plane is S 2; the faces follow it
    for _ = 1, math.random(1, 3) do
        for side = 1, 2 do
            ins_surf('S ' .. k, {thi = side == 1 and U(1.5, 6) or U(1, 8),
                                 glass = side == 1 and glasses[math.random(#glasses)] or nil})
            local t = types[math.random(3)]
            if t ~= 'SPHERE' then change_surf('S ' .. k, t) end
            if t == 'CONIC' then set('CONY S ' .. k, U(-3, 1)) end
            if t == 'QCON' then
                set('CONY S ' .. k, U(-1, 0.5))
                set('NRAD S ' .. k, U(4, 8))
                set('EP0 S ' .. k, U(-0.02, 0.02))
                set('EP1 S ' .. k, U(-0.01, 0.01))
            end
            set('CUY S ' .. k, math.random() < 0.15 and 0 or (math.random() < 0.5 and -1 or 1) / U(6, 40))
            k = k + 1
        end
    end
    -- The stop on a face, or the plane in front.
    if math.random() < 0.75 then
        set_stop(math.random(3, k - 1))
        del('S 2')
    end
    set('PUPIL', 'EPD')
    set('P_VAL', U(2, 8))
    local off = math.random() < 0.3
    if infinite then
        ins_fld(2, {y = U(2, 12), x = off and U(-5, 5) or 0})
    else
        set('FTYP', 'HEIGHT')
        ins_fld(2, {y = U(0.5, 4), x = off and U(-2, 2) or 0})
    end
    return infinite
end

return M
