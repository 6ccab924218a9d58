-- On degenerate lenses (the default system with a non-sequential entry port
-- and field 1 near the rim of what traces), a command and its undo give back
-- the whole state, the automatic apertures and ref_status with the rest, and
-- so does the system built again with only the commands still applied.
-- A port that is the stop lets a ray into the region only inside its
-- automatic circle, which the update itself sizes: while the update places
-- the rays that circle clips nothing, and it clips at its new size from the
-- retrace on; else each update would start from the circle the last one left
-- and two updates of one system would disagree.
local whole = runfile('system_state')

local y = 21.363876440758006
local lenses = {
    ['a port inserted at S 2'] = function()
        ins_surf('S 2', 'NSIN')
        set('Y F 1', y)
    end,
    ['the stop made a port'] = function()
        change_surf('S 2', 'NSIN')
        set('Y F 1', y)
    end,
}
local commands = {
    {'pim_reaction(true)', nil, pim_reaction, true},
    {'zoom_stop()', 5, zoom_stop},
}

for name, lens in pairs(lenses) do
    for _, c in ipairs(commands) do
        local what = name .. ', ' .. c[1]
        local function build()
            blank()
            lens()
            if c[2] then set_zooms(c[2]) end
        end
        build()
        local built = whole.state()
        whole.exact(what, table.unpack(c, 3))
        -- One update more of the same system.
        set('WT W 1', 2)
        undo()
        whole.same(built, what .. ', a change and its undo')
        build()
        whole.same(built, what .. ': built again')
    end
end
