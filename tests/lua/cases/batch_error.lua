error('bad thing', 0)
