# Shared by tools/run.sh, tools/test.sh and .ci/run: the root check, the
# installation of missing Debian packages (tools/packages.txt) and the build.
# shellcheck shell=bash

TRELLUNE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
TRELLUNE_BUILD=${TRELLUNE_BUILD:-$TRELLUNE_ROOT/build}

require_root() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "error: $(basename "$0") installs packages and runs the shell in private namespaces;" \
      "run it as root (sudo $0)" >&2
    exit 1
  fi
}

# Installs the packages of tools/packages.txt that are not installed yet. A
# package that an installed one provides counts as installed (a Node.js
# package that brings its own npm conflicts with Debian's npm).
install_packages() {
  local wanted missing=() package provided
  mapfile -t wanted < <(sed 's/#.*//' "$TRELLUNE_ROOT/tools/packages.txt" | tr -s ' \t' '\n' | sed '/^$/d')
  provided=" $(dpkg-query -W -f='${db:Status-Abbrev} ${Provides}\n' 2>/dev/null | sed -n 's/^ii *//p' |
               tr ',' '\n' | sed 's/(.*//; s/^ *//; s/ *$//' | tr '\n' ' ') "
  for package in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' &&
       [[ "$provided" != *" $package "* ]]; then
      missing+=("$package")
    fi
  done
  if [ "${#missing[@]}" -eq 0 ]; then
    return 0
  fi
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold \
    "${missing[@]}"
}

# Configures and builds everything (the shell, its test programs and the
# benchmark's bare web view) in $TRELLUNE_BUILD, with warnings as errors.
build_all() {
  local jobs
  jobs=$(nproc 2>/dev/null || echo 2)
  cmake -S "$TRELLUNE_ROOT" -B "$TRELLUNE_BUILD" -DTRELLUNE_WERROR=ON
  cmake --build "$TRELLUNE_BUILD" -j"$jobs"
}

# Builds the unit tests (and the fuzz corpus replays) once more with
# AddressSanitizer and UndefinedBehaviorSanitizer in $TRELLUNE_SANITIZE_BUILD
# and runs them; the end-to-end tests are not part of this build.
sanitized_unit_tests() {
  local build=${TRELLUNE_SANITIZE_BUILD:-$TRELLUNE_ROOT/build-sanitize} jobs
  jobs=$(nproc 2>/dev/null || echo 2)
  cmake -S "$TRELLUNE_ROOT" -B "$build" -DTRELLUNE_WERROR=ON -DTRELLUNE_SANITIZE=ON
  cmake --build "$build" -j"$jobs" --target unit_tests
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1} \
    UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
    ctest --test-dir "$build" --output-on-failure -j"$jobs" -LE 'e2e|packaging'
}
