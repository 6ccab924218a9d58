-- A singlet built at the prompt the way a user builds it, for the cases that
-- need a real lens. run_case.sh puts this file beside each case that names it;
-- a case loads it with
--     local singlet = runfile('singlet')
--     singlet.build()                      -- or singlet.build{r2 = -80, back = 90}
-- and gets, at one zoom position:
--     S 1  object plane, THI object (100) to the lens
--     S 2  sphere RDY r1 (50), THI t (5), N-BK7|SCHOTT behind it; the stop
--     S 3  sphere RDY r2 (-50), THI back (95) to the image plane
--     S 4  image plane
-- Every option is optional: r1, r2, t, glass, object, back.
local M = {}

M.defaults = {r1 = 50, r2 = -50, t = 5, glass = 'N-BK7|SCHOTT', object = 100, back = 95}

function M.build(options)
    local o = {}
    for k, v in pairs(M.defaults) do o[k] = v end
    for k, v in pairs(options or {}) do o[k] = v end
    -- The default system is object, stop plane and image: the front surface
    -- goes in after the object, the back surface after the front one.
    set('THI S 1', o.object)
    ins_surf('S 2', {rdy = o.r1, thi = o.t, glass = o.glass})
    ins_surf('S 3', 'SPHERE')
    set('RDY S 3', o.r2)
    set('THI S 3', o.back)
    -- The stop moves to the front surface; the old stop plane goes.
    set_stop(2)
    del('S 4')
end

return M
