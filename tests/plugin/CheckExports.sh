#!/bin/sh
# Fails unless the module's dynamic symbol table defines exactly the six entry points.
set -eu
actual=$(nm -D --defined-only "$1" | awk '{ print $3 }' | sort | tr '\n' ' ')
expected="PPI_Description PPI_Execute PPI_Identification PPI_PlugInVersion PPI_Shutdown PPI_Svc "
if [ "$actual" != "$expected" ]; then
  echo "exported: $actual"
  exit 1
fi
