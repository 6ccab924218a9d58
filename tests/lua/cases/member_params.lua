-- The parameters items keep in members of their own (a surface's modes, media
-- and aperture, a film layer's medium, a wavelength's values) answer every
-- operation of the reactions, variables and tolerances as before, and an item
-- refuses a keyword it does not have the same way whatever its kind: the
-- wavelengths as the fields.
local check = runfile('case_helpers')
local fails = check.fails
add_film({film = 'AR', layers = {{'AIR', 100}}})

-- A keyword the item does not have, in a wavelength as in a field. Only vary
-- and set_tol keep the wavelength's own answer.
for _, case in ipairs({
    {'WL: F 1: Parameter not valid!', freeze, 'WL F 1'},
    {'X: W 1: Parameter not valid!', freeze, 'X W 1'},
    {'WL: F 1: Parameter not valid!', is_variable, 'WL F 1'},
    {'X: W 1: Parameter not valid!', is_variable, 'X W 1'},
    {'X: W 1: Parameter not valid!', get_tol, 'X W 1'},
    {'X: W 1: Parameter not valid!', del_tol, 'X W 1'},
    {'X: W 1: Parameter not valid!', is_tolerating, 'X W 1'},
    {'WL: F 1: Parameter not valid!', is_reacting, 'WL F 1'},
    {'X: W 1: Parameter not valid!', is_reacting, 'X W 1'},
    {'X: W 1: Parameter not valid!', reaction_source, 'X W 1'},
    {'Wavelength system data do not vary!', vary, 'X W 1'},
    {'Wavelength system data do not perturb!', set_tol, 'X W 1', 0.1},
}) do
    fails(case[1], case[2], table.unpack(case, 3))
end

-- Members refuse what they do not take, each kind with its own message.
for _, case in ipairs({
    {'Wavelength system data do not vary!', vary, 'WT W 1'},
    {'Wavelength system data do not react!', set_reaction, 'WT W 1', 'WL W 1'},
    {'GLS2: S 1: not a variable!', vary, 'GLS2 S 1'},
    {'GLS2: S 1: not a variable!', freeze, 'GLS2 S 1'},
    {'APE: S 2: not a perturbable!', get_tol, 'APE S 2'},
    {'AUT_APE: S 2: not a variable!', is_variable, 'AUT_APE S 2'},
    {'AUT_APE: S 2: Automatic aperture cannot react!', set_reaction, 'AUT_APE S 2', 'THI S 1'},
    {'DOE: S 2: DOE type cannot react!', set_reaction, 'DOE S 2', 'THI S 1'},
    {'GLS2: AR L 1: not a variable!', is_variable, 'GLS2 AR L 1'},
    {'GLS2: AR L 1: not a perturbable!', set_tol, 'GLS2 AR L 1', 0.1},
}) do
    fails(case[1], case[2], table.unpack(case, 3))
end

-- What a member without a variable, tolerance or reaction answers.
freeze('WL W 1')
del_tol('WT W 1')
assert(not is_variable('WL W 1') and not is_tolerating('WT W 1') and get_tol('WL W 1') == 0)
assert(not is_reacting('WL W 1') and not reaction_source('WT W 1'))
assert(not is_reacting('DOE S 2') and not reaction_source('REPOS S 2') and not is_reacting('AUT_APE S 2'))
del_reaction('DOE S 2')

-- A member that reacts: a film layer's medium follows another layer's, a
-- surface's film side flag another surface's, inverted; both undone exactly.
add_film({film = 'TWO', layers = {{'AIR', 10}, {'N-BK7|SCHOTT', 20}}})
set_reaction('GLS2 TWO L 1', 'GLS2 TWO L 2')
assert(get('GLS2 TWO L 1') == 'N-BK7|SCHOTT' and is_reacting('GLS2 TWO L 1') and reaction_source('GLS2 TWO L 2'))
set_reaction('SBS S 2', 'SBS S 3', -1)
assert(get('SBS S 2') and is_reacting('SBS S 2') and reaction_source('SBS S 3'))
undo()
undo()
assert(get('GLS2 TWO L 1') == 'AIR' and not is_reacting('GLS2 TWO L 1') and not reaction_source('GLS2 TWO L 2'))
assert(not get('SBS S 2') and not is_reacting('SBS S 2') and not reaction_source('SBS S 3'))
print('member parameters: every answer as expected')
