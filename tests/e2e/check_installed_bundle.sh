#!/usr/bin/env bash
# check_installed_bundle.sh BUILD_DIR EFFECT_NAME OFXHOST WORK_DIR
set -euo pipefail
build=$1 name=$2 host=$3 work=$4

rm -rf "$work"
DESTDIR="$work" cmake --install "$build" --component bundle >/dev/null
plugin_dir=$(find "$work" -type d -name "$name.ofx.bundle" | head -n1)
[ -n "$plugin_dir" ] || { echo "FAIL: no $name.ofx.bundle installed under $work"; exit 1; }
case "$plugin_dir" in */usr/OFX/Plugins/$name.ofx.bundle) ;; *) echo "FAIL: installed at $plugin_dir"; exit 1;; esac
bin_dir="$plugin_dir/Contents/Linux-x86-64"
ofx="$bin_dir/$name.ofx"
[ -f "$ofx" ] || { echo "FAIL: $ofx missing"; exit 1; }
[ -d "$plugin_dir/Contents/Resources/presets" ] || { echo "FAIL: no Resources/presets folder"; exit 1; }

exports=$(nm -D --defined-only "$ofx" | awk '{print $3}' | sort | tr '\n' ' ')
if [ "$exports" != "OfxGetNumberOfPlugins OfxGetPlugin " ]; then
  echo "FAIL: exported symbols: $exports"; exit 1
fi

# Every library the .ofx needs resolves to the C/C++ runtimes or the bundle's own folder.
bad=$(ldd "$ofx" | awk '
  /linux-vdso|ld-linux/ {next}
  /=> not found/ {print; next}
  /=>/ { lib=$1; path=$3
         if (lib ~ /^lib(c|m|stdc\+\+|gcc_s|pthread|dl|rt)\.so/) next
         if (index(path, dir) == 1) next
         print }' dir="$bin_dir/")
if [ -n "$bad" ]; then echo "FAIL: resolved outside the bundle:"; echo "$bad"; exit 1; fi

# The installed copy loads in a host.
"$host" list "$plugin_dir" | grep -q "^com.velkora.$name " || { echo "FAIL: host does not list the installed bundle"; exit 1; }
echo "installed bundle OK: $ofx"
