-- An error object that is a table is said by its __tostring.
error(setmetatable({code = 7}, {__tostring = function(e) return 'failed with code ' .. e.code end}))
