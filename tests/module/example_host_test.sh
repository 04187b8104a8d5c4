#!/bin/sh
# The example host (examples/host.c, built with the system C compiler) against the built module:
# settings made by hbd-host config, an order sent, a statement received, the blob stored back; then
# a receive of a file that is not there, which ends with the module's reason.
#   example_host_test.sh HOST MODULE HBD_HOST EXAMPLES [PRELOAD]
# PRELOAD is the sanitizer run time a sanitized module needs in a program built without it.
set -eu
host=$1 module=$2 hbdhost=$3 examples=$4 preload=${5:-}
dir=$(mktemp -d "${TMPDIR:-/tmp}/kx_example_host.XXXXXX")
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/out" "$dir/in" "$dir/cwd"
cp "$examples/bank-statement.xml" "$dir/in/st.xml"
"$hbdhost" --module "$module" config --blob "$dir/settings.blob" --export-path "$dir/out/" --import-path "$dir/in/"
cp "$dir/settings.blob" "$dir/before.blob"

fail() {
  echo "FAIL: $*" >&2
  echo "--- stdout" >&2; cat "$dir/stdout" >&2
  echo "--- stderr" >&2; cat "$dir/stderr" >&2
  exit 1
}
run() {
  status=0
  (cd "$dir/cwd" && if [ -n "$preload" ]; then export LD_PRELOAD="$preload"; fi &&
    exec "$host" "$module" "$dir/settings.blob" "$examples/payment-order.xml" "$1" "$dir/received.xml") \
    >"$dir/stdout" 2>"$dir/stderr" || status=$?
}

run "$dir/in/st.xml"
[ "$status" -eq 0 ] || fail "the run answered $status"
grep -qx "driver: Univerzálny XML export" "$dir/stdout" || fail "no driver name"
grep -qx "sent: $examples/payment-order.xml" "$dir/stdout" || fail "no send"
grep -q "^received: [1-9][0-9]* bytes into $dir/received.xml\$" "$dir/stdout" || fail "no receive"
grep -q "^settings: [1-9][0-9]* bytes stored\$" "$dir/stdout" || fail "no settings stored"
[ ! -s "$dir/stderr" ] || fail "something on stderr"
orders=$(ls "$dir/out")
case "$orders" in 0001[0-9][0-9][0-9][0-9].XML) ;; *) fail "orders: $orders" ;; esac
grep -q "Rows" "$dir/out/$orders" || fail "the order file is not the order"
[ -z "$(ls -A "$dir/cwd")" ] || fail "something written into the current folder"
# The statement comes back as UTF-16LE XML: its first code unit is "<" or a byte-order mark.
first=$(od -An -tx1 -N2 "$dir/received.xml" | tr -d ' ')
[ "$first" = "3c00" ] || [ "$first" = "fffe" ] || fail "the statement begins with $first"
# The receive recorded the statement's name in the blob, and the host stored it.
! cmp -s "$dir/before.blob" "$dir/settings.blob" || fail "the blob was not stored back"

run "$dir/in/none.xml"
[ "$status" -eq 1 ] || fail "a missing statement answered $status"
grep -qx "host: ReceiveBankStatement failed" "$dir/stderr" || fail "no failure"
grep -qx "Orvano.hbd: Univerzálny XML export: Súbor '$dir/in/none.xml' neexistuje: No such file or directory" "$dir/stderr" ||
  fail "no reason"
echo "example host: ok"
