# Shared by tools/run.sh, tools/test.sh, tools/package.sh and .ci/run: the
# root check, the installation of missing Debian packages (tools/packages-run.txt
# for running, tools/packages-test.txt on top for the tests) and the builds.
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

# Installs the packages of the named lists (run, test: tools/packages-<name>.txt)
# that are not installed yet, without recommended packages: each list names
# everything it needs. A package that an installed one provides counts as
# installed (a Node.js package that brings its own npm conflicts with
# Debian's npm).
install_packages() {
  local wanted=() missing=() package provided list
  for list in "${@:-run}"; do
    mapfile -t -O "${#wanted[@]}" wanted < <(sed 's/#.*//' "$TRELLUNE_ROOT/tools/packages-$list.txt" |
                                             tr -s ' \t' '\n' | sed '/^$/d')
  done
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
  apt-get install -y -q --no-install-recommends \
    -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold "${missing[@]}"
}

# Configures $TRELLUNE_BUILD with warnings as errors; extra arguments go to cmake.
configure() {
  cmake -S "$TRELLUNE_ROOT" -B "$TRELLUNE_BUILD" -DTRELLUNE_WERROR=ON "$@"
}

# Builds only the shell executable (and what it embeds), for tools/run.sh. A
# new build folder is configured without the tests, whose framework the run
# packages leave out; a folder that tools/test.sh configured keeps them.
build_shell() {
  local jobs
  jobs=$(nproc 2>/dev/null || echo 2)
  if [ -f "$TRELLUNE_BUILD/CMakeCache.txt" ]; then
    configure
  else
    configure -DTRELLUNE_TESTS=OFF
  fi
  cmake --build "$TRELLUNE_BUILD" -j"$jobs" --target trellune
}

# Builds everything of the default build in $TRELLUNE_BUILD: the shell, the
# unit tests, the fuzz corpus replays and the programs the end-to-end tests
# start (the benchmark programs only with -DTRELLUNE_BENCH=ON).
build_all() {
  local jobs
  jobs=$(nproc 2>/dev/null || echo 2)
  configure -DTRELLUNE_TESTS=ON
  cmake --build "$TRELLUNE_BUILD" -j"$jobs"
}

# Builds the unit tests (and the fuzz corpus replays) once more with
# AddressSanitizer and UndefinedBehaviorSanitizer in $TRELLUNE_SANITIZE_BUILD
# and runs them, with the exactly-once check of completion handlers on
# (TRELLUNE_CHECK_COMPLETIONS); the end-to-end tests and the style checks,
# which the default build ran, are not part of this build.
sanitized_unit_tests() {
  local build=${TRELLUNE_SANITIZE_BUILD:-$TRELLUNE_ROOT/build-sanitize} jobs
  jobs=$(nproc 2>/dev/null || echo 2)
  cmake -S "$TRELLUNE_ROOT" -B "$build" -DTRELLUNE_WERROR=ON -DTRELLUNE_SANITIZE=ON
  cmake --build "$build" -j"$jobs" --target unit_tests
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1} \
    UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
    ctest --test-dir "$build" --output-on-failure -j"$jobs" -LE 'e2e|packaging|style'
}
