-- A table is no exit status: status 1, the message naming its type.
return {}, 0
