#!/usr/bin/env bash
# Runs the tutorial's "outside" steps as an author would: the framework is
# installed under a prefix in an empty home folder outside the checkout, the
# effect's repository is made there from nothing but what the tutorial
# writes, built against the installed framework, rendered with the
# installed ofxhost and tested with its golden-image test.
#
#   run_outside.sh WORK_DIR STORED_IMAGE
#
# WORK_DIR holds the extracted tutorial (a "build" link to the framework's
# build tree, the effect folder and outside/). It runs twice:
#   1. HOME=T/first: every step, the install under $HOME/ofx-framework too;
#   2. HOME=T/second: the first install is moved there (its first prefix is
#      gone) and every step but the install runs again in a fresh home.
# Both renders must match STORED_IMAGE, the framework's own golden image of
# the tutorial effect rendered in its tree.
set -euo pipefail
work=$(cd "$1" && pwd)
stored=$2
tmp=$(mktemp -d "${TMPDIR:-/tmp}/ofxfw-outside.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

# The author's builds go through the compiler cache when there is one; the
# two homes are laid out alike, so the second build hits the first's files.
if command -v ccache >/dev/null; then
  CCACHE_DIR=$(ccache -k cache_dir)
  export CCACHE_DIR CCACHE_BASEDIR=$tmp CCACHE_NOHASHDIR=1
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
fi

run_steps() {
  local skip_install=$1 step expected actual
  cp -r "$work/outside/." "$HOME/"
  rm -rf "$HOME/steps"
  for step in "$work"/outside/steps/*.sh; do
    if ((skip_install)) && grep -q 'cmake --install' "$step"; then continue; fi
    expected=${step%.sh}.expected
    echo "== HOME=$HOME: $(cat "$step")"
    if ! actual=$(cd "$work" && bash -euo pipefail "$step" 2>&1); then
      echo "$actual"
      echo "FAILED: step $step"
      return 1
    fi
    echo "$actual"
    if [ -f "$expected" ] && [ "$actual" != "$(cat "$expected")" ]; then
      echo "FAILED: step $step printed something else than the tutorial shows:"
      cat "$expected"
      return 1
    fi
  done
  # The repository's golden test rendered what the framework's tree renders.
  "$HOME/ofx-framework/bin/ofxhost" compare "$HOME/my-effects/build/tint_mix_look_golden/rendered.exr" "$stored" \
    --tolerance 0.0001
}

export HOME=$tmp/first
mkdir -p "$HOME"
run_steps 0

# The installed tree names no path of its first prefix, and works moved.
if grep -rlI --exclude-dir=include "$tmp/first" "$tmp/first/ofx-framework"; then
  echo "FAILED: the files above name the install prefix"
  exit 1
fi
mkdir -p "$tmp/second"
mv "$tmp/first/ofx-framework" "$tmp/second/"
rm -rf "$tmp/first"
export HOME=$tmp/second
run_steps 1
echo "== the effect built, rendered and passed its golden test against both prefixes"
