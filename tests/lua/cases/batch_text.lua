-- A text is no exit status, even one that reads as a number: refused as 2.5
-- is, with status 1.
return "3"
