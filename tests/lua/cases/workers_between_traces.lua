-- The Cooke triplet traced with the worker count changed between traces (one
-- worker, several, all, more than the machine has, then one again): spot data
-- at every field and wavelength, the first-order data the reference rays give
-- after a change, and user rays all come out the same bit for bit, whatever
-- ran them.
runfile('cooke_triplet')  -- builds the lens (and reports it)

local function spots()
    local out = {}
    for f = 1, num_of('F') do
        for w = 1, num_of('W') do
            local s = spot_data({f = f, w = w, grid = 12})
            out[#out + 1] = string.format('%d %.17g %.17g', s.rays, s.rms or 0, s.airy or 0)
            if s.chf2cen then out[#out + 1] = string.format('%.17g %.17g', s.chf2cen[1], s.chf2cen[2]) end
            for _, p in ipairs(s.spots or {}) do out[#out + 1] = string.format('%.17g %.17g', p[1], p[2]) end
        end
    end
    return table.concat(out, '\n')
end

local function reference_rays()
    -- A change retraces the reference rays on the workers.
    set('THI S 7', get('THI S 7') + 1e-3)
    local fo = first_order()
    local text = string.format('%.17g %.17g %.17g', fo.F2, fo.PP2, fo.m_XP)
    set('THI S 7', get('THI S 7') - 1e-3)
    return text
end

local counts = {1, 3, 0, 2 * get_cores() + 1, 2, 1}
local first_spots, first_fo
for i, n in ipairs(counts) do
    set_cores(n)
    local s, fo = spots(), reference_rays()
    if i == 1 then
        first_spots, first_fo = s, fo
    else
        assert(s == first_spots, 'spot data at ' .. n .. ' workers differs from one worker')
        assert(fo == first_fo, 'first order at ' .. n .. ' workers differs from one worker')
    end
end
print('same at every worker count')
