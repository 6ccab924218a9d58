-- Runs from perturbed lenses under an equality constraint, at tolerances from
-- 1e-6 to 1e-12: 20 of COBYLA and 10 of AUGLAG on the achromat (its image
-- tied), its three curvatures free and held to EFL 100, with the built-in
-- cost. Whatever each run comes to, what solve returns is true of the design
-- left: a run whose design breaks the constraint returns false and says so,
-- none whose design meets it does; the cost returned is get_cost() of the
-- design left, to the bit. The table of the runs goes to standard output.
-- COBYLA runs take at most 2000 evaluations, AUGLAG runs 200, or as many
-- as the script's argument says (AUGLAG meets the constraint at 1e-6 within
-- about 20000).
local auglag_evaluations = math.tointeger(tonumber(arg and arg[1] or '')) or 200
local lens = runfile('achromat')
local function achromat(k)
    -- Perturbations of up to 4 % of each curvature, the same in every session.
    math.randomseed(k)
    local c = {}
    for i, v in ipairs(lens.curvatures) do c[i] = v * (1 + 0.08 * (math.random() - 0.5)) end
    lens.build(c)
    for s = 2, 4 do vary('CUY S ' .. s) end
end

local tolerances = {1e-6, 1e-7, 1e-8, 1e-9, 1e-10, 1e-11, 1e-12}
local runs = {}
for k = 1, 20 do runs[#runs + 1] = {'LN_COBYLA', k} end
for k = 21, 30 do runs[#runs + 1] = {'AUGLAG', k} end

print(string.format('%3s %-9s %6s %9s %10s  %-5s %-5s %-5s  %s', 'run', 'algorithm', 'tol', 'cost', '|EFL-100|',
                    'met', 'ok', 'bits', 'reason'))
local counts = {met = 0, unmet = 0, ok = 0, evaluation_limit = 0}
for i, run in ipairs(runs) do
    local algorithm, seed = run[1], run[2]
    local tol = tolerances[(i - 1) % #tolerances + 1]
    achromat(seed)
    local s = Solver.new(algorithm)
    s:set_verbose(false)
    s:set_max_eval(algorithm == 'AUGLAG' and auglag_evaluations or 2000)
    s:set_rel_tol(1e-6)
    s:add_eq(function() return first_order().F2 - 100 end, 'EFL 100', tol)
    local cost, ok, why = s:solve()
    local miss = math.abs(first_order().F2 - 100)
    local met = miss <= tol
    local bits = cost == get_cost()
    print(string.format('%3d %-9s %6.0e %9.4f %10.3e  %-5s %-5s %-5s  %s', i, algorithm, tol, cost, miss,
                        tostring(met), tostring(ok), tostring(bits), why or ''))
    local said_unmet = why ~= nil and why:find('a constraint is not met', 1, true) ~= nil
    assert(bits, 'run ' .. i .. ': the cost returned is not that of the design left')
    assert(met ~= said_unmet, 'run ' .. i .. ': the outcome does not say what the design left is')
    assert(met or not ok, 'run ' .. i .. ': a design that breaks the constraint is a success')
    assert(ok == (why == nil), 'run ' .. i .. ': a reason with a success, or none with a failure')
    counts[met and 'met' or 'unmet'] = counts[met and 'met' or 'unmet'] + 1
    if ok then counts.ok = counts.ok + 1 end
    if why == 'evaluation limit' then counts.evaluation_limit = counts.evaluation_limit + 1 end
end
print(string.format('met %d (ok %d, evaluation limit %d), unmet %d', counts.met, counts.ok, counts.evaluation_limit,
                    counts.unmet))
