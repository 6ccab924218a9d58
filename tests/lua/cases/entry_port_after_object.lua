-- A plane entry port in air after the object of a singlet, before its stop or
-- behind it, with an exit port before the image, at the image or none,
-- changes nothing optically: each step in the non-sequential region takes
-- the nearest surface ahead, the one a sequential trace meets next, and a
-- path without an exit ends at the image. A port of THI 0 lies where the
-- surface after it lies (before the stop, the front face, at the rear face
-- or the image): a ray that stands on it meets that surface at the point it
-- stands on. So the first order (F2, PP1 and PP2 against the thick-lens
-- closed forms), the spot at the image and the cost are those of the same
-- lens with the ports made spheres again, to 1e-9, for an object 60 mm away
-- and at infinity; a ray trace_ray aims through the region lands where it
-- lands on that lens. Where the stop itself lies inside the region, a ray
-- outside its circle passes it by: the first order is still the lens's, and
-- ref_status says that the stop blocks no ray there. Every lens derives what
-- a rebuild of it derives, and a zoom position whose stop is a port at zero
-- distance what the lens dezoomed to it derives.
local check = runfile('case_helpers')
local whole = runfile('system_state')
local lens = runfile('thick_singlet')

local front = {rdy = lens.R1, thi = lens.d, glass = 'N150'}
-- The surfaces after the object (S 2 on), the singlet of thick_singlet
-- among them, the image after the last: the image's name, the front face's
-- distance from S 2 and PP2 (from the last surface before the image) in
-- closed form, the placements {stop, ports {surface, type}, the stop inside
-- the region}.
local lenses = {
    -- Planes S 2 and S 3, 5 and 1 mm apart, then the faces S 4 and S 5.
    {rows = {{thi = 5}, {thi = 1}, front, {rdy = lens.R2, thi = lens.back}},
     image = 'S 6', to_front = 6, pp2 = lens.h2,
     placements = {
         {2, {{'S 3', 'NSIN'}}},
         {2, {{'S 3', 'NSIN'}, {'S 5', 'NSOUT'}}},
         {2, {{'S 3', 'NSIN'}, {'S 6', 'NSOUT'}}},
         {2, {{'S 2', 'NSIN'}}},
         {2, {{'S 2', 'NSIN'}, {'S 5', 'NSOUT'}}},
         {3, {{'S 2', 'NSIN'}, {'S 5', 'NSOUT'}}, true},
         {3, {{'S 2', 'NSIN'}, {'S 6', 'NSOUT'}}, true},
         {4, {{'S 2', 'NSIN'}}, true},
         -- The object itself the entry port: at infinity the rays start on
         -- S 2, outside the region.
         {2, {{'S 1', 'NSIN'}, {'S 6', 'NSOUT'}}, 'near'},
     }},
    -- Planes of THI 0 where the next surface is: S 2 at the plane S 3, 5 mm
    -- before the front face S 5, S 4 at it; the rear face S 6 of THI 0 at
    -- the plane S 7; S 8 at the image.
    {rows = {{thi = 0}, {thi = 5}, {thi = 0}, front, {rdy = lens.R2, thi = 0}, {thi = lens.back}, {thi = 0}},
     image = 'S 9', to_front = 5, pp2 = lens.h2 - lens.back,
     placements = {
         {3, {{'S 2', 'NSIN'}}, true},
         {3, {{'S 4', 'NSIN'}}},
         {5, {{'S 4', 'NSIN'}}, true},
         {4, {{'S 4', 'NSIN'}}},
         {3, {{'S 4', 'NSIN'}, {'S 7', 'NSOUT'}}},
         {3, {{'S 4', 'NSIN'}, {'S 8', 'NSOUT'}}},
         {3, {{'S 2', 'NSIN'}, {'S 7', 'NSOUT'}}, true},
         {3, {{'S 8', 'NSIN'}}},
         {3, {{'S 1', 'NSIN'}, {'S 2', 'NSOUT'}}},
         {3, {{'S 1', 'NSIN'}, {'S 8', 'NSOUT'}}, 'near'},
         {4, {{'S 1', 'NSIN'}, {'S 4', 'NSIN'}}, 'near'},
     }},
}

-- The lens l, the object at `object`, the stop at S `stop`, then the ports.
local function build(l, object, stop, ports)
    blank()
    ins_myglass({glass = 'N150'}, {dispersion_data = {{0.3, 2.0}, {lens.n, lens.n}, {0, 0}}})
    set('THI S 1', object)
    set('P_VAL', 10)
    for i, row in ipairs(l.rows) do ins_surf('S ' .. (i + 1), row) end
    set_stop(stop)
    del('S ' .. (#l.rows + 2))
    for _, p in ipairs(ports) do change_surf(p[1], p[2]) end
end

-- Every number of first_order(), the spot at the image and the cost, by name.
local function figures(with_spot)
    local t = {}
    for k, v in pairs(first_order()) do
        if type(v) == 'table' then
            for i, x in ipairs(v) do t[k .. i] = x end
        else
            t[k] = v
        end
    end
    if with_spot then
        local s = spot_data()
        t.rays, t.rms, t.chf2cen_x, t.chf2cen_y = s.rays, s.rms, s.chf2cen[1], s.chf2cen[2]
        t.cost = get_cost()
    end
    return t
end

local function agree(got, want, what)
    for k, v in pairs(want) do
        local g = got[k]
        if not (g and math.abs(g - v) <= 1e-9 * math.max(math.abs(v), 1)) then
            error(string.format('%s: %s %.17g, %.17g without ports', what, k, g or 0 / 0, v), 2)
        end
    end
end

local stop_note = 'lies inside the non-sequential region for zoom 1, where it blocks no ray'

for _, l in ipairs(lenses) do
    for _, object in ipairs({60, 1e10}) do
        for _, p in ipairs(l.placements) do
            local names = {}
            for _, port in ipairs(p[2]) do names[#names + 1] = port[2] .. ' ' .. port[1] end
            local what = string.format('%s, object %g, stop S %d, %s', l.image, object, p[1], table.concat(names, ', '))
            local inside = p[3] == true or (p[3] == 'near' and object == 60)
            build(l, object, p[1], {})
            local want = figures(not inside)
            trace_ray({}, {0, 0.7}, true)
            local wx, wy = ray_pos({}, l.image)
            build(l, object, p[1], p[2])
            whole.rebuilt_same(what)
            local got = figures(not inside)
            agree(got, want, what)
            check.near(got.F2, lens.f, 1e-9 * lens.f, what .. ': F2')
            check.near(got.PP2, l.pp2, 1e-9 * lens.f, what .. ': PP2')
            check.near(got.PP1, l.to_front + lens.h1, 1e-9 * lens.f, what .. ': PP1')
            local note = qv___ref_status():find(stop_note, 1, true) ~= nil
            assert(note == inside, what .. ': ref_status ' .. (inside and 'says nothing of' or 'names') .. ' the stop')
            local r = trace_ray({}, {0, 0.7}, true)
            assert(r.success, what .. ': trace_ray ' .. tostring(r.error))
            local x, y = ray_pos({}, l.image)
            check.near(x, wx, 1e-9, what .. ': trace_ray x')
            check.near(y, wy, 1e-9, what .. ': trace_ray y')
        end
    end
end

-- A singlet of N-BK7, object at infinity, the entry port inserted at its
-- front face: the stop, now inside the region, is met at the port's point.
local function singlet(port)
    blank()
    set('P_VAL', 10)
    runfile('singlet').build{r2 = -200, object = 1e10, back = 45}
    if port then ins_surf('S 2', 'NSIN') end
end
singlet(false)
local want = figures(true)
singlet(true)
agree(figures(true), want, 'N-BK7 singlet, NSIN S 2')

-- Two zoom positions, the object the entry port; the stop at the first the
-- port at the front face, at the second the plane 5 mm before it: each
-- derives what the lens dezoomed to it derives.
build(lenses[2], 60, 3, {{'S 1', 'NSIN'}, {'S 4', 'NSIN'}})
set_zooms(2)
zoom_stop()
set_stop(4, 1)
zoom('THI S 1')
set('THI S 1', 80, 2)
local d = whole.positions_differ()
assert(not d, d)
whole.rebuilt_same('two positions')
