-- A fractional result is no exit status: refused as 256 is, with status 1.
return 2.5
