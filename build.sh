#!/usr/bin/env bash
# Set-up and build entry for a fresh Debian 12 machine.
#   bash build.sh run    install what is missing, build the release binary, start the server on stdio
#   bash build.sh test   install what is missing, build the sanitized test build, run every test
#   bash build.sh tsan   the same with ThreadSanitizer, for the tests that use threads
#   bash build.sh bench  the release build of the benchmarks
# The release builds use profile feedback where the training code is there (see train_profile).
set -euo pipefail
cd "$(dirname "$0")"
mode=${1:-test}

packages=(
  cmake ninja-build g++ ccache pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsimdjson-dev rapidjson-dev libtbb-dev libicu-dev libpcre2-dev zlib1g-dev libxml2-dev
  libcurl4-openssl-dev libmimalloc-dev
  re2c
)
if [ "$mode" = run ] || [ "$mode" = bench ]; then
  # Its PHP sources (Composer, Symfony and their libraries under /usr/share/php)
  # are the code the release build's profile feedback is trained on.
  packages+=(composer)
fi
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

# Profile feedback for the release build in $1: an instrumented build of the
# analysis benchmark parses and analyses PHP code that is not the WordPress
# sources the benchmarks are measured on, and the build is then configured to
# optimise with what that run recorded. Prints the QUILLON_PGO value to build
# with: "use", or nothing when the training code is not installed. getid3
# stays out: WordPress bundles a copy of it.
train_profile() {
  local dir=$1 roots=() r
  for r in Composer Symfony React Psr Seld JsonSchema; do
    [ -d "/usr/share/php/$r" ] && roots+=("/usr/share/php/$r")
  done
  if [ ${#roots[@]} -eq 0 ]; then echo ""; return; fi
  # A profile that an earlier run recorded is used again, so that a rebuild
  # only compiles what changed; functions changed since are optimised without
  # it. Delete the folder to train afresh.
  if grep -q '^QUILLON_PGO:STRING=use$' "$dir/CMakeCache.txt" 2>/dev/null &&
     [ -n "$(find "$dir" -name '*.gcda' -print -quit)" ]; then
    echo use; return
  fi
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLON_TESTS=OFF -DQUILLON_BENCH=ON -DQUILLON_PGO=generate >&2
  cmake --build "$dir" --target bench_flow_analysis_bench -j "$jobs" >&2
  find "$dir" -name '*.gcda' -delete
  QUILLON_CORPUS=$(IFS=:; echo "${roots[*]}") "$dir/bench_flow_analysis_bench" \
    --benchmark_filter='BM_ParseWordPress|BM_AnalyseWordPressOneThread|BM_StateAtCaret' >/dev/null
  echo use
}

case "$mode" in
  run)
    pgo=$(train_profile build/release)
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLON_TESTS=OFF -DQUILLON_BENCH=OFF -DQUILLON_PGO=$pgo >&2
    cmake --build build/release --target quillon-php-ls -j "$jobs" >&2
    exec build/release/quillon-php-ls "${@:2}"
    ;;
  test)
    cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLON_SANITIZE=ON -DQUILLON_BENCH=OFF \
      -DQUILLON_WERROR=ON
    cmake --build build/test -j "$jobs"
    cd build/test
    # handle_abort: an abort (std::terminate, a failed assert) prints its stack too.
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:handle_abort=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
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
    pgo=$(train_profile build/release)
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLON_TESTS=OFF -DQUILLON_BENCH=ON -DQUILLON_PGO=$pgo
    cmake --build build/release -j "$jobs"
    ;;
  *)
    echo "usage: bash build.sh run|test|tsan|bench" >&2; exit 2 ;;
esac
