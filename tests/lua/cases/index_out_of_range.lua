-- Where a glass has no index (a wavelength or an environment outside its
-- model's ranges) an index query is refused with the glass, the wavelength
-- and the range, and the "Index Error" line on standard error says why in
-- words. A wavelength outside every glass's range is still taken: the
-- wavelength list only asks that it be above 0.001 µm.
local check = runfile('case_helpers')
local whole = runfile('system_state')
local singlet = runfile('singlet')
singlet.build()

-- N-BK7 of the installed catalogue has its formula from 0.3 to 2.5 µm.
set('WL W 1', 0.25)
check.refused(whole.state, "index: no index of S 2 at W 1: 0.25 µm is outside N-BK7|SCHOTT's range 0.3–2.5 µm",
              index, 'S 2', 1)
check.refused(whole.state, "index: no index of S 2 at W 1: 0.25 µm is outside N-BK7|SCHOTT's range 0.3–2.5 µm",
              index, 'S 2', 1, {0, 0, 1})
-- The air in front still has its index.
assert(index('S 1', 1) > 1)
set('WL W 1', 3.0)
check.refused(whole.state, "index: no index of GLS2 S 2 at W 1: 3 µm is outside N-BK7|SCHOTT's range 0.3–2.5 µm",
              index, 'GLS2 S 2', 1, 1)

-- 550 typed for 0.55: taken, and undone like any wavelength.
set('WL W 1', 550)
assert(get('WL W 1') == 550)
check.refused(whole.state, "index: no index of S 1 at W 1: 550 µm is outside AIR's range 0.17–20 µm", index, 'S 1', 1)
set('WL W 1', 0.55)
local n = index('S 2', 1)
assert(n > 1.5 and n < 1.53)

-- A pressure outside the range of the glass's temperature model (its air).
set('PRE', 3)
check.refused(whole.state,
              "index: no index of S 2 at W 1: 3 atm is outside N-BK7|SCHOTT's pressure range 0.592154–1.18431 atm",
              index, 'S 2', 1)
set('PRE', 1)
assert(index('S 2', 1) == n)
print('index out of range: ok')
