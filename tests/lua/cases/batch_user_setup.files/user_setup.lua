-- A start-up file that takes away what a launch over globals would use.
runfile = nil
table.unpack = nil
find_a_path = nil
User_Globals = nil
