-- An optimiser gains nothing by cutting the beam with an automatic aperture:
-- from the triplet with CUY S 2 near 0.11, where the front face's automatic
-- aperture used to keep 4 of a slot's 44 rays, COBYLA and BOBYQA end on a
-- design whose every slot keeps the rays the stop passes: as many as with
-- every other surface given an aperture of its own too large to clip.
runfile('cooke_triplet')
vary('CUY S 2')
local function slot_rays()
    local out = {}
    for f = 1, 3 do
        for w = 1, 3 do out[#out + 1] = spot_data({f = f, w = w}).rays end
    end
    return out
end
for _, algorithm in ipairs({'LN_COBYLA', 'LN_BOBYQA'}) do
    set('CUY S 2', 0.11)
    local s = Solver.new(algorithm)
    s:set_verbose(false)
    s(40)
    local got = slot_rays()
    for _, k in ipairs({2, 3, 4, 6, 7}) do
        set('APE S ' .. k, 'CIR')
        set('SZY S ' .. k, 100)
        set('MX_APE S ' .. k, 100)
    end
    local passed = slot_rays()
    for i = 1, #got do
        assert(got[i] == passed[i], string.format('%s at CUY S 2 %.6g: slot %d keeps %d of the %d rays the stop passes',
                                                  algorithm, get('CUY S 2'), i, got[i], passed[i]))
    end
    for _, k in ipairs({2, 3, 4, 6, 7}) do set('APE S ' .. k, 'AUTO') end
end
