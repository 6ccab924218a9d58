-- The rich lens of the zoom-undo cases, built at the prompt. run_case.sh puts
-- this file beside each case that names it; a case loads it with
--     local rich_lens = runfile('rich_lens')
--     rich_lens.build()                    -- or rich_lens.build{port = 5, ...}
-- and gets the Cooke triplet at three zoom positions with THI S 3 and Y F 3
-- zoomed, Y F 2 following THI S 3, a film of a user glass on two faces, a
-- non-sequential surface, cost parameters, the chief-ray iteration off, THI S 7
-- tied to the paraxial image at zoom 2 and a user ray, printed to 17 digits.
-- Options: films (the faces of the film, {2, 5}), port (a surface made an
-- entry port of the non-sequential region, none), cost (set_cost_params's
-- table, {grid = 6}).
runfile('cooke_triplet')

local M = {}

function M.build(options)
    local o = options or {}
    blank()
    cooke_triplet.build()
    set_zooms(3)
    zoom('THI S 3')
    set('THI S 3', 6.5, 2)
    set('THI S 3', 7, 3)
    zoom('Y F 3')
    set('Y F 3', 18, 3)
    set_reaction('Y F 2', 'THI S 3', 2, 1)
    ins_myglass({glass = 'MYG'}, {dispersion_data = {{0.3, 2.0}, {1.58, 1.58}, {0, 0}}})
    add_film({film = 'AR', layers = {{'MYG', 95}, {'AIR', 10}}})
    for _, face in ipairs(o.films or {2, 5}) do set('FLM S ' .. face, 'AR') end
    ins_surf('N 1', {rdy = 10})
    if o.port then change_surf('S ' .. o.port, 'NSIN') end
    set_cost_params(o.cost or {grid = 6})
    iterate_all_chiefs(false)
    zoom('THI S 7')
    pim_reaction(true, 2)
    add_ray{pos = {0, 1}}
    qv___set_numeric_precision(17)
end

return M
