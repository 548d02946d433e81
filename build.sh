#!/usr/bin/env bash
# Tovrane3D build driver.
#   ./build.sh run    install what is missing, build Release, make the demo content, start the game
#   ./build.sh test   install what is missing, build with ASan + UBSan, run every test
#   ./build.sh bench  install what is missing, build Release, run the benchmarks
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$(pwd)

# Debian packages the build, the tests and the game need.
PACKAGES=(
  g++ cmake make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libjpeg62-turbo-dev libpng-dev zlib1g-dev
  libsdl2-dev libvorbis-dev
)
TEST_PACKAGES=(imagemagick assimp-utils sox vorbis-tools libopenal-dev)

sudo_cmd() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_packages() {
  local missing=()
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "build.sh: installing ${missing[*]}"
    sudo_cmd apt-get update -qq
    sudo_cmd env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

jobs() { nproc 2>/dev/null || echo 2; }

configure_and_build() {
  local dir=$1; shift
  local launcher=()
  if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S "$ROOT" -B "$dir" "${launcher[@]}" "$@" >/dev/null
  # BUILD_TARGETS, when set, names the only targets to build.
  local targets=()
  for t in ${BUILD_TARGETS:-}; do targets+=(--target "$t"); done
  cmake --build "$dir" -j "$(jobs)" "${targets[@]}"
}

cmd=${1:-}
case "$cmd" in
  run)
    install_packages "${PACKAGES[@]}"
    configure_and_build build/release -DCMAKE_BUILD_TYPE=Release -DTOVRANE_TESTS=OFF
    # The generated sounds, made again only when the generator has changed.
    generator=build/release/tools/content/tovrane_content
    stamp=build/content/.sounds-generator
    digest=$(sha256sum "$generator" | cut -d' ' -f1)
    if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$digest" ]; then
      "$generator" build/content
      echo "$digest" > "$stamp"
    fi
    game=build/release/game/tovrane3d
    if [ -x "$game" ]; then
      exec "$game" "${@:2}"
    fi
    echo "Tovrane3D: the game itself is not built yet; the libraries built fine."
    ;;
  test)
    install_packages "${PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    configure_and_build build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DTOVRANE_SANITIZE=ON -DTOVRANE_WERROR=ON -DTOVRANE_TESTS=ON
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
    # The tests start many small ImageMagick and assimp runs side by side; one thread each is faster.
    export MAGICK_THREAD_LIMIT=${MAGICK_THREAD_LIMIT:-1} OMP_NUM_THREADS=${OMP_NUM_THREADS:-1}
    ctest --test-dir build/test --output-on-failure -j "$(jobs)"
    # The tests that run threads (the mixer's output, stream workers) once more under ThreadSanitizer.
    BUILD_TARGETS="platform_tests audio_tests" configure_and_build build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DTOVRANE_THREAD_SANITIZE=ON -DTOVRANE_TESTS=ON
    for t in build/tsan/platform/platform_tests build/tsan/audio/audio_tests; do
      SDL_AUDIODRIVER=dummy TSAN_OPTIONS=halt_on_error=1 "$t" --gtest_brief=1
    done
    ;;
  bench)
    install_packages "${PACKAGES[@]}"
    configure_and_build build/bench -DCMAKE_BUILD_TYPE=Release -DTOVRANE_TESTS=OFF -DTOVRANE_BENCH=ON
    for b in build/bench/bench/bench_*; do
      if [ -x "$b" ]; then "$b"; fi
    done
    ;;
  *)
    echo "usage: $0 run|test|bench" >&2
    exit 2
    ;;
esac
