-- A float of integral value is that exit status.
return 6 / 3
