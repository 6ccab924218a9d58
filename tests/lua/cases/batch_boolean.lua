-- A boolean is no exit status (true is no success): status 1.
return true
