-- Vireloth start-up: the installation's required set-up script. Runs in the
-- global table before strict globals are installed.
VIRELOTH_INSTALLATION = qv___approotpath
