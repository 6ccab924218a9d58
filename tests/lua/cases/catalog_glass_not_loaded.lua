-- add_catalog_glass returns false for a glass it does not load, and says why on
-- standard error in the line the catalogue loader writes: a glass already
-- loaded (in any letter case), one whose data are refused, and any glass once
-- the store of loaded glasses is full (1000). Nothing is recorded, and the
-- loaded glasses stay as they were.
local check = runfile('case_helpers')
local data = {dispersion = 'SELLMEIER', dispersion_data = {1, 1, 1, 0.01, 0.02, 100, 0.3, 2.5}}
local function loaded() return qv___list_loaded_glasses() end
local function count() return select(2, loaded():gsub('[^\n]+', '')) end

local function not_loaded(info, glass_data, catalog)
    local before = loaded()
    local pushed, ok, result = check.recorded(add_catalog_glass, info, glass_data, catalog)
    assert(ok and result == false, tostring(result))
    assert(not pushed and loaded() == before, info.glass .. ': recorded or changed')
end

assert(add_catalog_glass({glass = 'G1'}, data, 'Mine') == true)
not_loaded({glass = 'g1'}, data, 'mine')
not_loaded({glass = 'G2'}, {dispersion = 'SELLMEIER'}, 'mine')
not_loaded({glass = 'G3', density = -1}, data, 'mine')

-- The store full: the next glass is not loaded, whatever it is.
for i = 1, 1000 - count() do assert(add_catalog_glass({glass = 'F' .. i}, data, 'fill')) end
assert(count() == 1000)
not_loaded({glass = 'G4'}, data, 'mine')
remove_glass_catalog('fill')
assert(add_catalog_glass({glass = 'G4'}, data, 'mine') == true)
print('loaded', count())
