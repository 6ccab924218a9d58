-- Single rays on the singlet (object 100 before it, radii 50 and -50, 5 of
-- N-BK7, stop at its front face, EPD 1, image 95 behind it): trace_ray, the
-- ray records and the position, direction and path queries, checked against
-- hand traces (straight lines in air, Snell's law with the published N-BK7
-- Sellmeier index at the primary wavelength, optical paths in absolute
-- indices), and their exact refusals.
local check = runfile('case_helpers')
local fails = check.fails
local singlet = runfile('singlet')

-- Before anything was traced there is no last ray.
fails('Ray not found!', ray_info)
fails('Ray not found!', ray_endinfo, {})
fails('Ray not found!', ray_pos, {}, 2)

singlet.build()

local hand = runfile('hand_trace')
local near, near3, sag = check.near, hand.near3, hand.sag
local sub, norm, unit = hand.sub, hand.norm, hand.unit

local n = hand.nbk7(get('WL W 1'))  -- N-BK7 relative to air
local n_air = air_index(1)  -- air's own index: optical paths are absolute
local c1, c2 = 1 / 50, -1 / 50

-- The chief ray of the axial field runs along the axis.
local r = trace_ray({r = 'CH'}, {0, 0}, true)
print('chief ray', r.success, r.error)
near3({ray_pos({}, 2)}, {0, 0, 0}, 1e-9, 'chief at the stop')
near3({ray_dir_emergent({}, 2)}, {0, 0, 1}, 1e-12, 'chief in the glass')
near(ray_opd({}, 1, 4), n_air * (100 + 5 * n + 95), 1e-9, 'chief path')

-- The marginal ray meets the stop at the entrance-pupil radius, 0.5.
r = trace_ray({}, {0, 1}, true)
print('marginal ray', r.success, r.error)
local p = {ray_pos({}, 'S 2')}
near(p[2], 0.5, 1e-4, 'marginal height at the stop')
near(p[3], sag(c1, p[1], p[2]), 1e-12, 'marginal on the front sphere')
local d_in = unit(sub(p, {0, 0, -100}))
near3({ray_dir({}, 2)}, d_in, 1e-12, 'marginal direction in')
near(ray_opd({}, 1), n_air * norm(sub(p, {0, 0, -100})), 1e-9, 'marginal path in air')
local d_out = hand.refract(d_in, unit(sub(p, {0, 0, 50})), 1 / n)
near3({ray_dir_emergent({}, 2)}, d_out, 1e-9, 'marginal direction in the glass')
local q = {ray_pos({}, 'S 3', 'S 2')}
near(q[3] - 5, sag(c2, q[1], q[2]), 1e-12, 'marginal on the rear sphere')
near(ray_opd({}, 2), n_air * n * norm(sub(q, p)), 1e-8, 'marginal path in the glass')
near(ray_opd({}, 2), ray_opd({}, 2, 3), 1e-12, 'ray_opd(t, n) is ray_opd(t, n, n + 1)')
-- It crosses the pupil plane (the stop's vertex plane) on the rim, 0.5, and the
-- stop's automatic aperture, which the marginal ray through the same rim
-- sets, lets it through with its field.
near(p[2] - p[3] * d_in[2] / d_in[3], 0.5, 1e-10, 'marginal on the rim of the pupil')
near(p[2], get('AUT_APE S 2'), 1e-9, 'marginal on the rim of the stop')
local aperture = prm_state('AUT_APE S 2')
assert(#aperture.values == 1 and aperture.values[1] == get('AUT_APE S 2') and not aperture.variable[1],
       'prm_state of the automatic aperture')
local E = ray_endinfo().node[1].E
assert(E[1] ^ 2 + E[2] ^ 2 + E[3] ^ 2 + E[4] ^ 2 + E[5] ^ 2 + E[6] ^ 2 > 0.8, 'the rim ray keeps its power')
near(ray_opd({}, 'S 2', 'S 3'), ray_opd({}, 2, 3), 1e-12, 'ray_opd with ID strings')
near3({ray_pos({}, 2, 2)}, p, 0, 'the frame defaults to the surface')

-- A ray aimed at a point of the rear sphere lands there.
r = trace_ray({r = 'YP'}, {0.2, -0.1}, 'S 3')
print('targeted ray', r.success, r.error)
local x, y, z = ray_pos({}, 3)
near(x, 0.2, 1e-4, 'targeted x')
near(y, -0.1, 1e-4, 'targeted y')
near(z, sag(c2, x, y), 1e-12, 'targeted on the sphere')

-- The ray record: the start, then leaving and reaching S 2, S 3 and S 4.
local info = ray_info()
local e = ray_endinfo()
print('nodes', #info.nodes, info.seq, math.type(info.w), info.w, math.type(info.z), info.z, info.error)
for i, node in ipairs(info.nodes) do
    print(i, node.sur, node.type, node.medium, #node.pos, #node.dir, #node.E, #node.ncost, math.type(node.phase),
          node.E[5], node.E[6])
end
near3(e.node[1].pos, info.nodes[7].pos, 0, 'the last node is the end')
near3(info.nodes[5].pos, {ray_pos({}, info.nodes[5].sur)}, 0, 'a node names its surface')
near(info.nodes[5].phase - info.nodes[4].phase, ray_opd({}, 2), 1e-12, 'phases give the path')

-- Refusals leave the last ray as it was.
local last = {ray_pos({}, 3)}
fails('Targeted tracing must start from a field!', trace_ray, {f = 0}, {0, 0}, 'S 2')
fails('Local position must provide X and Y position!', trace_ray, {}, {0, 0, 0}, 'S 2')
fails('Local position must provide X and Y position!', trace_ray, {}, {1}, true)
fails('Local position must be finite!', trace_ray, {}, {0 / 0, 0}, 'S 2')
fails('While parsing surface id: surface position exceeds number of sequential surfaces!', trace_ray, {}, {0, 0},
      'S 5')
fails('While parsing surface id: surface position exceeds number of non-sequential surfaces!', trace_ray, {},
      {0, 0}, 'N 1')
fails('While parsing surface id: surface position was zero!', trace_ray, {}, {0, 0}, 'W 0')
fails('While parsing surface id: unrecognized surface type!', trace_ray, {}, {0, 0}, 'W 1')
fails('Invalid ray identification parameters!', trace_ray, {f = 2}, {0, 0}, true)
fails('Invalid ray identification parameters!', trace_ray, {f = -1}, {0, 0}, true)
fails('Ray id string not recognized!', trace_ray, {r = 'ZZ'}, {0, 0}, true)
fails('trace_ray: the key r must be a ray name or an integer, got true; use trace_ray(ray, position, surf_id) or '
      .. 'trace_ray(ray, position, object_space)', trace_ray, {r = true}, {0, 0}, true)
fails('trace_ray: the key r must be an integer, got 2.5; use trace_ray(ray, position, surf_id) or '
      .. 'trace_ray(ray, position, object_space)', trace_ray, {r = 2.5}, {0, 0}, true)
fails('trace_ray: unrecognized key F in the ray table; use trace_ray(ray, position, surf_id) or '
      .. 'trace_ray(ray, position, object_space)', trace_ray, {F = 1}, {0, 0}, true)
fails('PWL : Zoom position out of range!', trace_ray, {z = 2}, {0, 0}, true)
fails('Ray not found!', ray_info, {r = 5})
fails('Ray not found!', ray_pos, {f = 0}, 2)
fails('Surface info missing on ray path!', ray_pos, {}, 0)
fails('Surface info missing on ray path!', ray_pos, {}, -1)
fails('Surface info missing on ray path!', ray_dir, {}, 2, 9)
fails('Surface info missing on ray path!', ray_dir_emergent, {}, 4)
fails('While parsing surface id: surface position was zero!', ray_opd, {}, 0)
fails('While parsing surface id: surface position exceeds number of sequential surfaces!', ray_opd, {}, 4)
fails('ray_pos: expected (ray, surface) or (ray, surface, frame), got 1 argument', ray_pos, {})
near3({ray_pos({}, 3)}, last, 0, 'the last ray is kept')

-- A trace whose aim fails leaves a last ray that says so (the status, and its
-- start as the one node where the aim ended) and gives no figures of the rays
-- the aim tried: far beyond the rear sphere's reach the correction fails.
r = trace_ray({}, {0, 1000}, 'S 3')
local failed, ending = ray_info(), ray_endinfo()
print('failed aim', r.success, r.error, failed.error, #failed.nodes, ending.error, ending.node[1].sur)
fails('Surface info missing on ray path!', ray_pos, {}, 3)
fails('Surface info missing on ray path!', ray_dir, {}, 2)
fails('Surface info missing on ray path!', ray_opd, {}, 1, 4)

-- A ray outside the stop's circle is traced on through it, as every ray is:
-- its trace succeeds and it reaches the image.
r = trace_ray({}, {0, 1.4}, true)
print('outside the stop', r.success, r.error, select(2, ray_pos({}, 2)) > 0.5, #ray_info().nodes)

-- A ray whose aim converges and that then misses a later surface is no
-- success: the object at infinity, the stop S 2, 1 before S 3 of radius 2,
-- the pupil 8 wide. Its path is read as far as it went.
blank()
set('THI S 1', 1e10)
set('THI S 2', 1)
ins_surf('S 3')
set('CUY S 3', 0.5)
set('THI S 3', 1)
set('P_VAL', 8)
r = trace_ray({}, {0, 0.6}, true)
print('lost after its aim', r.success, r.error, ray_info({}).error, (select(2, ray_pos({}, 'S 2'))))
fails('Surface info missing on ray path!', ray_pos, {}, 'S 3')
r = trace_ray({}, {0, 0.3}, true)
print('inside', r.success, r.error, (select(2, ray_pos({}, 'S 2'))))
-- Aimed at a point of S 2 the same.
r = trace_ray({}, {0, 2.4}, 'S 2')
print('lost after S 2', r.success, r.error, (select(2, ray_pos({}, 'S 2'))))
-- The object 50 before the stop: the path holds the start and the stop.
set('THI S 1', 50)
r = trace_ray({}, {0, 0.6}, true)
print('lost, object at 50', r.success, r.error, #ray_info().nodes, ray_endinfo().node[1].sur)
print('done')
