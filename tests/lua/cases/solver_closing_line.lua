-- The closing line of a verbose design-mode run gives the cost with its
-- significant digits (a lost design is 6.7e+18, not a row of digits; a
-- cost of 1.567e-6 is not 0.000002) and says how many field, wavelength and
-- zoom slots of the design left have no rays, also when the start point is
-- kept. CUY S 2 = 0.12 loses the rays of six of the triplet's nine slots
-- (the cost counts 1e13 for each: 6/9 of it, times 1e6).
runfile('cooke_triplet')
print('==')
vary('CUY S 2')
set('CUY S 2', 0.12)
print(string.format('start cost %.10g', get_cost()))
Solver.new('LN_BOBYQA')(2)
local s = Solver.new()
s:set_cost(function() return 1 end)
s:solve()
s = Solver.new()
s:set_cost(function() return (get('CUY S 2') - 0.125) ^ 2 end)
s(4)
print(string.format('CUY S 2 %.10g', get('CUY S 2')))
set('CUY S 2', 1 / 22.01359)
s = Solver.new()
s:set_cost(function() return 1.567e-6 end)
s:solve()
