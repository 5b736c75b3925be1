#!/usr/bin/env bash
# Set-up and build entry for a fresh Debian 12 machine.
#   bash build.sh run    install what is missing, build the release binary, start the server on stdio
#   bash build.sh test   install what is missing, build the sanitized test build, run every test
#   bash build.sh tsan   the same with ThreadSanitizer, for the tests that use threads
#   bash build.sh bench  the release build of the benchmarks (with profile feedback when WordPress is there)
set -euo pipefail
cd "$(dirname "$0")"
mode=${1:-test}

packages=(
  cmake ninja-build g++ ccache pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsimdjson-dev rapidjson-dev libtbb-dev libicu-dev libpcre2-dev zlib1g-dev
  libcurl4-openssl-dev libmimalloc-dev
  re2c
)
if [ "$mode" = test ] || [ "$mode" = tsan ]; then
  # Real PHP and a real code base to check the lexer and parser against; Node.js for the LSP client test.
  packages+=(php-cli wordpress nodejs npm)
  # Bison regenerates the parse tables, so that a test can check the committed ones.
  packages+=(bison)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  # node and npm may come from elsewhere than Debian's packages; don't replace a working one.
  if command -v node >/dev/null && command -v npm >/dev/null; then
    filtered=(); for p in "${missing[@]}"; do [ "$p" = nodejs ] || [ "$p" = npm ] || filtered+=("$p"); done
    missing=("${filtered[@]+"${filtered[@]}"}")
  fi
fi
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}" >&2
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

if [ "$mode" = test ]; then
  # The extensions whose reflection the manual books are checked against
  # (tools/books); the books themselves are committed, so a failure here only
  # narrows that check.
  bash tools/books/setup.sh || echo "build.sh: the PHP extensions of tools/books/setup.sh could not all be installed" >&2
fi

jobs=$(nproc)
case "$mode" in
  run)
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLON_TESTS=OFF -DQUILLON_BENCH=OFF -DQUILLON_PGO= >&2
    cmake --build build/release --target quillon-php-ls -j "$jobs" >&2
    exec build/release/quillon-php-ls "${@:2}"
    ;;
  test)
    cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLON_SANITIZE=ON -DQUILLON_BENCH=OFF \
      -DQUILLON_WERROR=ON
    cmake --build build/test -j "$jobs"
    cd build/test
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      ctest --output-on-failure -j "$jobs"
    ;;
  tsan)
    # The folders whose tests run threads: the thread pool, tasks and timers,
    # the frame's queue and workers, and the server over them.
    threaded=(test_platform test_frame test_server)
    cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLON_TSAN=ON -DQUILLON_BENCH=OFF
    cmake --build build/tsan -j "$jobs" --target quillon-php-ls "${threaded[@]}"
    for t in "${threaded[@]}"; do
      TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 "build/tsan/$t"
    done
    ;;
  bench)
    # With the WordPress sources at hand the benchmarks are built with profile
    # feedback: an instrumented build parses them once, and the release build
    # is optimised with what that run recorded.
    pgo=""
    if [ -d /usr/share/wordpress ]; then
      cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLON_TESTS=OFF -DQUILLON_BENCH=ON -DQUILLON_PGO=generate
      cmake --build build/release --target bench_parser_compile_bench -j "$jobs"
      find build/release -name '*.gcda' -delete
      build/release/bench_parser_compile_bench --benchmark_filter=BM_ParseWordPress >/dev/null
      pgo=use
    fi
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLON_TESTS=OFF -DQUILLON_BENCH=ON -DQUILLON_PGO=$pgo
    cmake --build build/release -j "$jobs"
    ;;
  *)
    echo "usage: bash build.sh run|test|tsan|bench" >&2; exit 2 ;;
esac
