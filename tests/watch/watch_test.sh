#!/usr/bin/env bash
# The watch loop as an author uses it: the framework installed under a
# prefix, a scratch copy of an effect built against it, ofxhost-watch
# running on the copy. Editing the kernel rebuilds and renders again with
# the new pixels; a kernel that does not compile, or a definition the build's
# check refuses, prints the compiler's or the check's message and the loop
# keeps watching; Ctrl-C ends it with exit code 0.
#
#   watch_test.sh FRAMEWORK_BUILD_DIR EFFECT_DIR
set -euo pipefail
framework_build=$1
effect=$2
tmp=$(mktemp -d "${TMPDIR:-/tmp}/ofxfw-watch.XXXXXX")
watcher=""
cleanup() {
  [ -z "$watcher" ] || kill -KILL -- "-$watcher" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

if command -v ccache >/dev/null; then
  CCACHE_DIR=$(ccache -k cache_dir)
  export CCACHE_DIR CCACHE_BASEDIR=$tmp CCACHE_NOHASHDIR=1
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
fi

prefix=$tmp/prefix
cmake --install "$framework_build" --component framework --prefix "$prefix" >/dev/null
project=$tmp/project
mkdir -p "$project/effect"
cp "$effect"/*.xml "$effect"/*.cu "$project/effect/"
cat >"$project/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.24)
project(watched LANGUAGES C CXX)
find_package(ofx_effect_framework REQUIRED)
add_ofx_effect(tint_mix effect)
CMAKE
cmake -S "$project" -B "$project/build" -GNinja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null

log=$tmp/watch.log
out=$tmp/frame.exr
# Its own process group, as a shell's foreground job is: Ctrl-C reaches the
# whole group.
set -m
"$prefix/bin/ofxhost-watch" --watch "$project/effect" --build "$project/build" --interval 0.2 -- \
  "$project/build/bundles/tint_mix.ofx.bundle" --output "$out" --size 16x8 \
  --input Source=solid:0.2,0.4,0.6,1 --input Overlay=none --probe 3,2 >"$log" 2>&1 &
watcher=$!
set +m

# Waits until the log holds COUNT lines matching PATTERN.
wait_for() {
  local pattern=$1 count=$2 waited=0
  until [ "$(grep -c -E "$pattern" "$log")" -ge "$count" ]; do
    kill -0 "$watcher" 2>/dev/null || { cat "$log"; echo "FAILED: the watch loop ended"; exit 1; }
    ((waited++ < 3000)) || { cat "$log"; echo "FAILED: no '$pattern' (#$count) within 300 s"; exit 1; }
    sleep 0.1
  done
}
fail() {
  cat "$log"
  echo "FAILED: $*"
  exit 1
}

wait_for 'watching for changes' 1
grep -q '^3 2 0.200000003 0.400000006 0.600000024 1 frame=0$' "$log" || fail "first render's probe"
grep -q 'ofxhost: time 0 render .* ms' "$log" || fail "no render time"
[ -f "$out" ] || fail "no picture written"

# An edit of the kernel: red becomes 0.25.
sed -i 's/s\.x \* gain \* tint\.x/0.25f/' "$project/effect/tint.cu"
grep -q '0.25f' "$project/effect/tint.cu" || fail "the kernel edit did not apply"
wait_for 'watching for changes' 2
grep -q '^3 2 0.25 0.400000006 0.600000024 1 frame=0$' "$log" || fail "second render's probe"
grep -q '^== [0-9:]* tint.cu changed: building$' "$log" || fail "the changed file is not named"

# A kernel that does not compile: the compiler's message, and still watching.
echo 'this is not C++;' >>"$project/effect/tint.cu"
wait_for 'build failed' 1
grep -q 'tint.cu' "$log" || fail "the build's messages name the kernel file"
sed -i '$d' "$project/effect/tint.cu"
wait_for 'watching for changes' 3

# A definition the check refuses: defcheck's message, and still watching.
sed -i 's/name="gain"/name="gian"/' "$project/effect/tint_mix.xml"
wait_for 'build failed' 2
grep -q 'tint_mix.xml:[0-9]*:[0-9]*: error: .*gain' "$log" || fail "the definition check's message"
sed -i 's/name="gian"/name="gain"/' "$project/effect/tint_mix.xml"
wait_for 'watching for changes' 4

kill -INT -- "-$watcher"
rc=0
wait "$watcher" || rc=$?
watcher=""
((rc == 0)) || fail "Ctrl-C ended the loop with exit code $rc"
tail -n1 "$log" | grep -q 'ofxhost-watch: ended' || fail "no closing line"
cat "$log"
