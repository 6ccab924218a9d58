-- Shell functions, started from a folder other than the program's.
local here = pwd and qv___pwd()
local bin = qv___approotpath:sub(1, -2)
assert(dofile == nil and loadfile == nil, 'dofile and loadfile are removed')
assert(type(lfs) == 'table' and type(runfile) == 'function' and type(User_Globals) == 'table')

-- Search folders: working folder, examples, scripts, program folder.
local expected = 'Paths:\n ' .. here .. '\n ' .. bin .. '/examples\n ' .. bin .. '/scripts\n ' .. bin .. '/'
assert(qv___list_paths() == expected, qv___list_paths())
assert(here == lfs.currentdir(), 'working folder is the launch folder and the process is there')

-- find_a_path: default extension, search order, names with separators.
assert(find_a_path('vireloth_setup') == bin .. '/scripts/vireloth_setup.lua')
assert(find_a_path('hello') == bin .. '/examples/hello.lua')
assert(find_a_path('nosuch') == '')
assert(find_a_path('some/dir/hello') == '')
local ok, err = pcall(find_a_path, '')
assert(not ok and err == 'Empty path string!', err)
assert(qualify_filename('x') == here .. '/x.lua')
assert(qualify_filename('a.txt') == here .. '/a.txt')
assert(qualify_filename('.rc') == here .. '/.rc.lua')
assert(qualify_filename('archive.') == here .. '/archive.')

-- A file of the working folder is found first.
local f = io.open('hello.lua', 'w'); f:write('return ...'); f:close()
assert(find_a_path('hello') == here .. '/hello.lua')
assert(select(2, runfile('hello', 1, 2)) == 2, 'runfile passes its arguments and returns the results')
-- A name that is not found is refused at the caller's line, as every
-- command's refusal is (not at a line of the prelude).
local line = debug.getinfo(1, 'l').currentline + 1
ok, err = pcall(function() runfile('nosuch') end)
assert(err == debug.getinfo(1, 'S').short_src .. ':' .. line .. ': File not found: nosuch', err)

-- add_path / del_path
lfs.mkdir('sub'); lfs.mkdir('sub2')
add_path('./sub'); add_path('./sub2'); add_path('./sub')
assert(qv___list_paths():find('Paths:\n ' .. here .. '\n ' .. here .. '/sub2\n ' .. here .. '/sub\n', 1, true))
del_path('./sub2')
ok, err = pcall(del_path, '.')
assert(err == 'Cannot remove the working folder!', err)
ok, err = pcall(del_path, './sub2')
assert(err == './sub2 : Not in list!', err)
ok, err = pcall(add_path, './hello.lua')
assert(err == './hello.lua : Not a folder!', err)
ok, err = pcall(add_path, './missing')
assert(not ok)

-- cd: relative, parent, empty; failures leave the folder as it was.
cd('sub')
assert(qv___pwd() == here .. '/sub' and lfs.currentdir() == here .. '/sub')
cd('..'); assert(qv___pwd() == here)
cd(''); cd('.'); assert(qv___pwd() == here)
ok, err = pcall(cd, 'hello.lua')
assert(err == 'hello.lua : Not a folder!' and qv___pwd() == here, err)
ok, err = pcall(cd, 'missing')
assert(not ok and qv___pwd() == here)

-- ls: folders first, then files, hidden names left out, byte order.
lfs.mkdir('Zeta'); lfs.mkdir('.git')
for _, n in ipairs({'b.lua', 'A.txt', '.hidden'}) do io.open(n, 'w'):close() end
assert(qv___ls('.') == here .. ':\n (D) Zeta\n (D) sub\n (D) sub2\n     A.txt\n     b.lua\n     hello.lua\n     shell.lua', qv___ls('.'))
assert(qv___ls('sub2') == here .. '/sub2:')
-- Links: to a folder it is a folder; broken or looping links are plain entries.
assert(lfs.link('../sub', 'sub2/tosub', true) and lfs.link('nowhere', 'sub2/broken', true))
assert(lfs.link('loop', 'sub2/loop', true))
assert(qv___ls('sub2') == here .. '/sub2:\n (D) tosub\n     broken\n     loop', qv___ls('sub2'))

-- Strict globals
check_globals(true)
ok, err = pcall(function() return undefined_name end)
assert(err:find("Attempt to access undeclared global variable 'undefined_name'", 1, true), err)
newglobal = 1  -- lands in User_Globals: allowed
check_globals(false)
ok, err = pcall(check_globals, 'yes')
assert(err:find('check_globals expects a boolean value', 1, true), err)
assert(undefined_name == nil)

-- package paths end with the program folder's patterns
local function ends_with(s, tail) return s:sub(-#tail) == tail end
assert(ends_with(package.cpath, ';' .. bin .. '/?.so;' .. bin .. '/?.dll'), package.cpath)
assert(ends_with(package.path, ';' .. bin .. '/modules/?.lua;' .. bin .. '/modules/?/init.lua'), package.path)
assert(require('vireloth').version == '1.27.39')
return 0
