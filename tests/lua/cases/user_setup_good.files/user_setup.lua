setup_value = 42
print('setup ran in ' .. qv___pwd())
