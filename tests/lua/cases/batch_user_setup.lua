-- Batch mode runs its script with its arguments and its result whatever the
-- start-up file did to the globals.
local a, b = ...
print(a, b, select('#', ...), runfile, table.unpack)
return 3
