-- User rays belong to their wavelength and zoom position, through every
-- insertion and deletion of either: the rays of a wavelength or position
-- deleted are dropped, every other keeps its own at its new index (and is
-- traced there), an inserted one starts with none. User rays are outside undo:
-- the undo of a deletion brings the wavelength or position back without rays,
-- that of an insertion drops the rays added there since, and every other keeps
-- its own; so do the whole-system mementos (the undo of scale_lens). Fields
-- hold no user rays of their own: inserting and deleting them moves none.
--
-- On a singlet 20 mm from its object whose zoom positions differ in the
-- front curvature: each ray starts parallel to the axis at a height of its
-- own, and its direction leaving the front face, against a hand refraction at
-- the wavelength and curvature of the slot it is read from, says where it is
-- traced.
local check = runfile('case_helpers')
local hand = runfile('hand_trace')
local function singlet()
    blank()
    set('THI S 1', 20)
    set('P_VAL', 10)
    ins_surf('S 2', {rdy = 50, thi = 5, glass = 'N-BK7|SCHOTT'})
    ins_surf('S 3', {rdy = -200, thi = 45})
    set_stop(2)
    del('S 4')
end
singlet()

-- The model: the wavelengths (by their value, each distinct), the zoom
-- positions (by a table of their own, with their front radius) and the
-- heights of the rays of each (wavelength, position).
local wls, zooms, rays = {get('WL W 1')}, {{r = 50}}, {}
local next_height = 0
local function key(w, z) return w .. '/' .. tostring(z) end
local function add(w, z)
    next_height = next_height + 0.25
    add_ray({pos = {0, next_height}, w = w, z = z})
    local k = key(wls[w], zooms[z])
    rays[k] = rays[k] or {}
    table.insert(rays[k], next_height)
end
-- Two rays at every wavelength and position.
local function fill()
    for w = 1, #wls do
        for z = 1, #zooms do
            add(w, z)
            add(w, z)
        end
    end
end

-- The store against the model, each ray traced at its slot's wavelength and
-- position.
local function same(what)
    assert(num_of('W') == #wls and num_zooms() == #zooms, what .. ': the lists')
    for w = 1, #wls do
        assert(get('WL W ' .. w) == wls[w], what .. ': W ' .. w)
        local n = hand.nbk7(wls[w])
        for z = 1, #zooms do
            local want = rays[key(wls[w], zooms[z])] or {}
            local slot = string.format('%s: W %d at zoom %d', what, w, z)
            assert(num_of_user_rays(w, z) == #want,
                   slot .. ': ' .. num_of_user_rays(w, z) .. ' rays, want ' .. #want)
            local c = 1 / zooms[z].r
            for r, h in ipairs(want) do
                local ray = {f = 0, r = r, w = w, z = z}
                local _, y = ray_pos(ray, 'S 2')
                check.near(y, h, 1e-12, slot .. ' ray ' .. r .. ' height')
                local normal = hand.unit({0, -c * h, 1 - c * hand.sag(c, 0, h)})
                hand.near3({ray_dir_emergent(ray, 'S 2')}, hand.refract({0, 0, 1}, normal, 1 / n), 1e-9,
                           slot .. ' ray ' .. r .. ' direction')
            end
        end
    end
end
local function drop(w_value, z_token)
    for k in pairs(rays) do
        if (w_value and k:find('^' .. w_value .. '/')) or (z_token and k:find('/' .. tostring(z_token), 1, true)) then
            rays[k] = nil
        end
    end
end

-- ==== Wavelengths ====
ins_wl(2, 0.6)
ins_wl(3, 0.7)
wls = {wls[1], 0.6, 0.7}
fill()
same('three wavelengths')
for i, c in ipairs({{1, 0.45}, {3, 0.65}, {4, 0.8}}) do  -- first, inside, appended
    ins_wl(c[1], c[2])
    table.insert(wls, c[1], c[2])
    same('ins_wl(' .. c[1] .. ')')
    add(c[1], 1)                     -- undo drops it with the wavelength
    same('a ray at the new wavelength')
    undo()
    rays[key(c[2], zooms[1])] = nil
    table.remove(wls, c[1])
    same('undo of ins_wl(' .. c[1] .. ')')
    redo()
    table.insert(wls, c[1], c[2])
    same('redo of ins_wl(' .. c[1] .. ')')
    if i < 3 then
        undo()
        table.remove(wls, c[1])
    end
end
-- Four wavelengths (the last inserted, without rays yet), rays at each;
-- delete the first, one inside and the last.
fill()
for _, w in ipairs({1, 3, #wls}) do
    local value = wls[w]
    del('W ' .. w)
    table.remove(wls, w)
    drop(value)
    same('del W ' .. w)
    undo()
    table.insert(wls, w, value)
    same('undo of del W ' .. w)
    redo()
    table.remove(wls, w)
    same('redo of del W ' .. w)
    undo()
    table.insert(wls, w, value)
    add(w, 1)
end
same('after the deletions')

-- ==== Zoom positions ====
singlet()
ins_wl(2, 0.6)
wls, zooms, rays = {get('WL W 1'), 0.6}, {{r = 50}}, {}
fill()
set_zooms(4)                         -- position 1 keeps its rays
zoom('CUY S 2')
for z = 2, 4 do
    zooms[z] = {r = 40 + 10 * z}
    set('RDY S 2', zooms[z].r, z)
end
same('set_zooms(4)')
fill()
same('four positions')
-- An insertion copies its position, front radius included.
for _, z in ipairs({1, 3, 4}) do  -- before the first, one inside and the last
    ins_zoom(z)
    table.insert(zooms, z, {r = zooms[z].r})
    same('ins_zoom(' .. z .. ')')
    add(1, z)
    same('a ray at the new position')
    undo()
    drop(nil, zooms[z])
    table.remove(zooms, z)
    same('undo of ins_zoom(' .. z .. ')')
    redo()
    table.insert(zooms, z, {r = zooms[z].r})
    same('redo of ins_zoom(' .. z .. ')')
    undo()
    table.remove(zooms, z)
end
for _, z in ipairs({1, 2, 4}) do
    local token = zooms[z]
    del_zoom(z)
    table.remove(zooms, z)
    drop(nil, token)
    same('del_zoom(' .. z .. ')')
    undo()
    table.insert(zooms, z, token)
    same('undo of del_zoom(' .. z .. ')')
    redo()
    table.remove(zooms, z)
    same('redo of del_zoom(' .. z .. ')')
    undo()
    table.insert(zooms, z, token)
    add(2, z)
end
same('after the deletions')
-- A whole-system memento puts every position back with its rays.
scale_lens(2)
undo()
same('scale_lens undone')
-- Fields move no user ray.
ins_fld(1, {y = 1})
same('a field inserted first')
del('F 2')
same('the other field deleted')
undo()
undo()
same('the field deletion and insertion undone')
-- Dezoomed to each position: its rays stay, at position 1; the undo puts
-- them back at their position, the others' gone.
for z = 1, #zooms do
    sys_dezoom(z)
    local kept = zooms[z]
    local all = zooms
    zooms = {kept}
    for _, other in ipairs(all) do
        if other ~= kept then drop(nil, other) end
    end
    same('sys_dezoom(' .. z .. ')')
    undo()
    zooms = all
    same('undo of sys_dezoom(' .. z .. ')')
    fill()
end
-- set_zooms undone: back to position 1 and its rays.
sys_dezoom(1)
zooms = {zooms[1]}
rays = {[key(wls[1], zooms[1])] = rays[key(wls[1], zooms[1])], [key(wls[2], zooms[1])] = rays[key(wls[2], zooms[1])]}
set_zooms(3)
zooms[2], zooms[3] = {r = zooms[1].r}, {r = zooms[1].r}
fill()
same('set_zooms(3) again')
undo()
zooms = {zooms[1]}
rays = {[key(wls[1], zooms[1])] = rays[key(wls[1], zooms[1])], [key(wls[2], zooms[1])] = rays[key(wls[2], zooms[1])]}
same('set_zooms undone')
print('user rays follow positions ok')
