-- The installation's Lua module, loaded with require'vireloth'.
local M = {}
M.version = '1.27.39'
return M
