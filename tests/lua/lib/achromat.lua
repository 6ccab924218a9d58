-- A cemented achromat for an object at infinity: N-BK7|SCHOTT (5 thick) and
-- S-TIM2|OHARA (2.5 thick), curvatures 0.0222446, -0.0222446 and -0.0012915,
-- the stop at its front face, EPD 20, the d, F and C lines, fields 0 and 1°,
-- the image distance tied to the paraxial image. A case loads it with
--     local achromat = runfile('achromat')
--     achromat.build()                     -- or build({c1, c2, c3}), other curvatures
local M = {curvatures = {0.0222446, -0.0222446, -0.0012915}}

function M.build(curvatures)
    local c = curvatures or M.curvatures
    blank()
    set('THI S 1', 1e10)
    ins_surf('S 2', {rdy = 1 / c[1], thi = 5, glass = 'N-BK7|SCHOTT'})
    ins_surf('S 3', {rdy = 1 / c[2], thi = 2.5, glass = 'S-TIM2|OHARA'})
    ins_surf('S 4', {rdy = 1 / c[3], thi = 95})
    set_stop(2)
    del('S 5')
    set('P_VAL', 20)
    set('WL W 1', 0.5875618)
    ins_wl(2, 0.4861327)
    ins_wl(3, 0.6562725)
    ins_fld(2, {y = 1})
    pim_reaction(true)
end

return M
