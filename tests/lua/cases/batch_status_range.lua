-- An exit status is 8 bits: a result outside 0..255 is an error, not success.
return 256
