#!/bin/sh
# A compiler launcher for a build that writes a report: removes the report the
# last build left (the compiler appends to it), then runs the compiler.
#   sh tools/fresh_report.sh <report> <compiler> <arguments...>
report=$1
shift
rm -f "$report"
exec "$@"
