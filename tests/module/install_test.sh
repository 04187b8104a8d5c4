#!/bin/sh
# `cmake --install` of the build into a temporary prefix: the module with its plugin and styles,
# hbd-host, the header, the pkg-config file and the documents where the layout puts them; every
# relative link of the installed pages leads to an installed file; the installed hbd-host, started
# through bin/, loads the installed module and sends an order with it; and the example host, built
# with what pkg-config tells, loads the module pkg-config names and receives a statement; built
# linked against the module instead by the page's own recipe (HOST_LINKED, orvano-hbd-linked), it
# records the module by its SONAME, finds the installed one at run time and does the same.
#   install_test.sh CMAKE BUILD_DIR EXAMPLES [CC [PRELOAD]]
# PRELOAD is the sanitizer run time a sanitized module needs in a program built without it.
set -eu
cmake=$1 build=$2 examples=$3 cc=${4:-} preload=${5:-}
dir=$(mktemp -d "${TMPDIR:-/tmp}/kx_install.XXXXXX")
trap 'rm -rf "$dir"' EXIT
prefix=$dir/prefix
"$cmake" --install "$build" --prefix "$prefix" >"$dir/install.log" || { cat "$dir/install.log" >&2; exit 1; }
fail() { echo "FAIL: $*" >&2; exit 1; }
for file in lib/orvano/Orvano.hbd lib/orvano/hbd-host lib/orvano/Styles/default.acl include/orvano/hbd.h \
    lib/pkgconfig/orvano-hbd.pc lib/pkgconfig/orvano-hbd-linked.pc share/doc/orvano/README.md share/doc/orvano/docs/host-api.md \
    share/doc/orvano/examples/host.c; do
  [ -f "$prefix/$file" ] || fail "$file is not installed"
done
[ "$(readlink "$prefix/bin/hbd-host")" = "../lib/orvano/hbd-host" ] || fail "bin/hbd-host is no link into lib/orvano"

# The pages' relative links ([text](target), the part before any "#").
for page in $(find "$prefix/share/doc/orvano" -name '*.md'); do
  for target in $(grep -o '](\([^)]*\))' "$page" | sed 's/^](//; s/)$//; s/#.*//' | grep -v '^[a-z]*:' | grep -v '^$'); do
    [ -e "$(dirname "$page")/$target" ] || fail "${page#$prefix/} links $target, which is not installed"
  done
done

mkdir "$dir/out" "$dir/in" "$dir/cwd"
cd "$dir/cwd"
"$prefix/bin/hbd-host" info >"$dir/info" || fail "the installed hbd-host does not load the installed module"
grep -qx "Name: Univerzálny XML export" "$dir/info" || fail "info: $(cat "$dir/info")"
"$prefix/bin/hbd-host" config --blob "$dir/blob" --export-path "$dir/out/" --import-path "$dir/in/"
"$prefix/bin/hbd-host" send --blob "$dir/blob" --naming 3 "$prefix/share/doc/orvano/examples/payment-order.xml" ||
  fail "the installed module does not send"
[ "$(ls "$dir/out" | wc -l)" -eq 1 ] || fail "no order in the export folder"

# A host's build asks pkg-config where the header and the module are.
if [ -n "$cc" ] && command -v pkg-config >/dev/null 2>&1; then
  export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
  module=$(pkg-config --variable=module orvano-hbd)
  [ "$module" = "$prefix/lib/orvano/Orvano.hbd" ] || fail "pkg-config names the module $module"
  # shellcheck disable=SC2046
  "$cc" -std=c99 -Wall -Wextra -pedantic -Werror $(pkg-config --cflags orvano-hbd) -o "$dir/host" \
    "$prefix/share/doc/orvano/examples/host.c" $(pkg-config --libs orvano-hbd) || fail "the example host does not build"
  cp "$examples/bank-statement.xml" "$dir/in/st.xml"
  (if [ -n "$preload" ]; then export LD_PRELOAD="$preload"; fi
   exec "$dir/host" "$module" "$dir/blob" "$examples/payment-order.xml" "$dir/in/st.xml" "$dir/received.xml") \
    >"$dir/host.out" 2>&1 || fail "the example host: $(cat "$dir/host.out")"
  grep -q "^received: " "$dir/host.out" || fail "the example host received nothing: $(cat "$dir/host.out")"

  # Linked against the module, by the page's recipe for the example host, as the page writes it
  # (the installed page, run on the installed example). A sanitized module leaves its sanitizer's
  # symbols to the program that loads it (here the preloaded run time), which the link must allow.
  allow=""
  if [ -n "$preload" ]; then allow="-Wl,--allow-shlib-undefined"; fi
  recipe=$(grep '^    cc -DHOST_LINKED .* examples/host.c ' "$prefix/share/doc/orvano/docs/host-api.md" | sed 's/^ *//') ||
    fail "the page has no recipe for the linked example host"
  [ "$(printf '%s\n' "$recipe" | wc -l)" -eq 1 ] || fail "the page has more than one recipe: $recipe"
  recipe=$(printf '%s' "$recipe" | sed "s|^cc |\"\$cc\" |; s| -o host | -o \"\$dir/host-linked\" |; s| examples/host.c | \"\$prefix/share/doc/orvano/examples/host.c\" |")
  eval "$recipe $allow" || fail "the example host does not build linked against the module by the page's recipe"
  if command -v readelf >/dev/null 2>&1; then
    readelf -d "$dir/host-linked" | grep -q 'NEEDED.*\[Orvano\.hbd\]' ||
      fail "the linked host does not record Orvano.hbd: $(readelf -d "$dir/host-linked" | grep NEEDED)"
  fi
  # The loader's list (what ldd shows): the module found in the installed folder.
  LD_TRACE_LOADED_OBJECTS=1 "$dir/host-linked" | grep -q "Orvano.hbd => $prefix/lib/orvano/Orvano.hbd " ||
    fail "the linked host finds no installed module: $(LD_TRACE_LOADED_OBJECTS=1 "$dir/host-linked" | grep Orvano)"
  rm -f "$dir/received.xml"
  (if [ -n "$preload" ]; then export LD_PRELOAD="$preload"; fi
   exec "$dir/host-linked" "$dir/blob" "$examples/payment-order.xml" "$dir/in/st.xml" "$dir/received.xml") \
    >"$dir/host-linked.out" 2>&1 || fail "the linked example host: $(cat "$dir/host-linked.out")"
  grep -q "^received: " "$dir/host-linked.out" || fail "the linked host received nothing: $(cat "$dir/host-linked.out")"
  [ -s "$dir/received.xml" ] || fail "the linked host wrote no statement"
fi
echo "install: ok"
