#!/usr/bin/env bash
# Installs everything the build, the tests and the demo need (Debian, as root).
# Idempotent: quiet and quick when everything is already present.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang pkg-config binutils libsndfile1-dev libaubio-dev
  libpugixml-dev nlohmann-json3-dev libtinyexr-dev zlib1g-dev libstb-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 locales clang-format ccache
  libclang-rt-dev
  libcpp-httplib-dev
  chromium chromium-driver python3-selenium fonts-dejavu-core
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# A comma-decimal locale, so the tests can show that numbers are read and
# written the same whatever locale a host sets.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  localedef -i de_DE -f UTF-8 de_DE.UTF-8 >/dev/null 2>&1 || echo "setup: could not generate de_DE.UTF-8 (locale tests will be skipped)"
fi
