#!/bin/sh
# `cmake --install` of the build into a temporary prefix: the module with its plugin and styles,
# hbd-host, the header and the documents where the layout puts them, and the installed hbd-host,
# started through bin/, loads the installed module and sends an order with it.
#   install_test.sh CMAKE BUILD_DIR
set -eu
cmake=$1 build=$2
dir=$(mktemp -d "${TMPDIR:-/tmp}/kx_install.XXXXXX")
trap 'rm -rf "$dir"' EXIT
prefix=$dir/prefix
"$cmake" --install "$build" --prefix "$prefix" >"$dir/install.log" || { cat "$dir/install.log" >&2; exit 1; }
fail() { echo "FAIL: $*" >&2; exit 1; }
for file in lib/orvano/Orvano.hbd lib/orvano/hbd-host lib/orvano/Styles/default.acl include/orvano/hbd.h \
    share/doc/orvano/README.md share/doc/orvano/host-api.md share/doc/orvano/examples/host.c; do
  [ -f "$prefix/$file" ] || fail "$file is not installed"
done
[ "$(readlink "$prefix/bin/hbd-host")" = "../lib/orvano/hbd-host" ] || fail "bin/hbd-host is no link into lib/orvano"
mkdir "$dir/out" "$dir/cwd"
cd "$dir/cwd"
"$prefix/bin/hbd-host" info >"$dir/info" || fail "the installed hbd-host does not load the installed module"
grep -qx "Name: Univerzálny XML export" "$dir/info" || fail "info: $(cat "$dir/info")"
"$prefix/bin/hbd-host" config --blob "$dir/blob" --export-path "$dir/out/"
"$prefix/bin/hbd-host" send --blob "$dir/blob" --naming 3 "$prefix/share/doc/orvano/examples/payment-order.xml" ||
  fail "the installed module does not send"
[ "$(ls "$dir/out" | wc -l)" -eq 1 ] || fail "no order in the export folder"
echo "install: ok"
