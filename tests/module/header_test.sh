#!/bin/sh
# What a host's build gets from orvano/hbd.h beyond its declarations:
# - a C host that looks the exports up with dlsym and names its pointers after them builds with
#   ORVANO_HBD_NO_PROTOTYPES, and not without it;
# - the header leaves no macro of its own defined but its guard, ORVANO_HBD_H;
# - a C++ host builds under C++11, and one under C++03 is told it needs C++11 (char16_t).
#   header_test.sh CC CXX INCLUDE_DIR FLAGS...
set -eu
cc=$1 cxx=$2 include=$3
shift 3
dir=$(mktemp -d "${TMPDIR:-/tmp}/kx_header.XXXXXX")
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cat >"$dir/host.c" <<'C'
#include "orvano/hbd.h"
static TKxHBDGetDriverName* GetDriverName;
static TKxHBDGetDriverID* GetDriverID;
static TKxHBDSetExtraProperty* SetExtraProperty;
int main(void) { return GetDriverName == 0 && GetDriverID == 0 && SetExtraProperty == 0 ? 0 : 1; }
C
"$cc" "$@" -I"$include" -DORVANO_HBD_NO_PROTOTYPES -fsyntax-only "$dir/host.c" ||
  fail "the header's types alone do not build"
if "$cc" "$@" -I"$include" -fsyntax-only "$dir/host.c" 2>/dev/null; then
  fail "the declarations are there without the macro too, or not at all"
fi

# The macros the header defines beyond those of <stdint.h>, which it includes.
printf '#include <stdint.h>\n' >"$dir/stdint.c"
printf '#include <stdint.h>\n#include "orvano/hbd.h"\n' >"$dir/header.c"
"$cc" -I"$include" -dM -E "$dir/stdint.c" | sort >"$dir/stdint.macros"
"$cc" -I"$include" -dM -E "$dir/header.c" | sort >"$dir/header.macros"
left=$(comm -13 "$dir/stdint.macros" "$dir/header.macros")
[ "$left" = "#define ORVANO_HBD_H " ] || fail "macros left defined after the header: $left"

if [ -n "$cxx" ]; then
  printf '#include "orvano/hbd.h"\nstatic_assert(sizeof(TKxHBDChar) == 2, "one UTF-16 code unit");\n' >"$dir/host.cpp"
  "$cxx" -std=c++11 -Wall -Wextra -pedantic -Werror -I"$include" -fsyntax-only "$dir/host.cpp" ||
    fail "a C++11 host does not build"
  if "$cxx" -std=c++03 -I"$include" -fsyntax-only -x c++ "$include/orvano/hbd.h" 2>"$dir/cxx03.err"; then
    fail "a C++03 host builds, though the header's char16_t needs C++11"
  fi
  grep -q "needs C++11 or later" "$dir/cxx03.err" || fail "a C++03 host is not told why: $(head -3 "$dir/cxx03.err")"
fi
echo "header: ok"
