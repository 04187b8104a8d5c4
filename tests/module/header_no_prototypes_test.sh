#!/bin/sh
# A C host that looks the exports up with dlsym and names its pointers after them builds against
# orvano/hbd.h with ORVANO_HBD_NO_PROTOTYPES, and not without it.
#   header_no_prototypes_test.sh CC INCLUDE_DIR FLAGS...
set -eu
cc=$1 include=$2
shift 2
dir=$(mktemp -d "${TMPDIR:-/tmp}/kx_header.XXXXXX")
trap 'rm -rf "$dir"' EXIT
cat >"$dir/host.c" <<'C'
#include "orvano/hbd.h"
static TKxHBDGetDriverName* GetDriverName;
static TKxHBDGetDriverID* GetDriverID;
static TKxHBDSetExtraProperty* SetExtraProperty;
int main(void) { return GetDriverName == 0 && GetDriverID == 0 && SetExtraProperty == 0 ? 0 : 1; }
C
"$cc" "$@" -I"$include" -DORVANO_HBD_NO_PROTOTYPES -fsyntax-only "$dir/host.c" ||
  { echo "FAIL: the header's types alone do not build" >&2; exit 1; }
if "$cc" "$@" -I"$include" -fsyntax-only "$dir/host.c" 2>/dev/null; then
  echo "FAIL: the declarations are there without the macro too, or not at all" >&2
  exit 1
fi
echo "no prototypes: ok"
