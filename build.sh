#!/usr/bin/env bash
# Tovrane3D build driver.
#   ./build.sh run    install what is missing, build Release, make the demo content, start the game
#   ./build.sh test   install what is missing, build with ASan + UBSan, run every test, fuzz MP3 files briefly
#   ./build.sh sweep  build as "test" does and start the game on every damaged-install case (every file
#                     it reads or writes under every damage; "test" runs a sample of them)
#   ./build.sh bench  install what is missing, build Release, run the benchmarks
#   ./build.sh fuzz [TARGET[,TARGET...]] [SECONDS]
#                     install clang, build the fuzz targets with libFuzzer, ASan and UBSan, and run
#                     the targets named (default: every target, FUZZ_JOBS at a time, default one per core) for
#                     SECONDS each (default 180); new inputs, crashes and logs go to build/fuzz/<target>/;
#                     FUZZ_ARGS adds libFuzzer options (e.g. "-fork=1 -ignore_timeouts=1")
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$(pwd)

# Debian packages the build, the tests and the game need. xfonts-base: the X server's core fonts,
# without which an X display (Xvfb among them) shows no message box.
PACKAGES=(
  g++ cmake make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libjpeg62-turbo-dev libpng-dev zlib1g-dev
  libsdl2-dev libx11-dev libgl1-mesa-dri libgl-dev libvorbis-dev
  libfreetype-dev libfontconfig-dev fonts-liberation fonts-dejavu-core
  xfonts-base
)
# lame and twolame make the MPEG audio fixtures; mpg123 and ffmpeg are the reference decoders.
# clang-format checks the sources' layout before the test build; lld links its programs in a third
# of the time the default linker takes.
TEST_PACKAGES=(imagemagick assimp-utils xvfb xauth xdotool sox vorbis-tools libopenal-dev x11-apps
  lame twolame mpg123 ffmpeg clang-format lld)
# The loading benchmarks compare our importers with libassimp's, the MPEG benchmark our decoder
# with libmpg123 and libmad (on lame and twolame encodings); only they link those.
BENCH_PACKAGES=(libassimp-dev libmpg123-dev libmad0-dev lame twolame sox)
# The device-pair target draws with the OpenGL device, in a window of an Xvfb display when there is
# no other.
FUZZ_PACKAGES=(clang libclang-rt-14-dev xvfb xauth xdotool)
# Seconds the MP3 fuzz target runs in every test run.
TEST_FUZZ_SECONDS=${TEST_FUZZ_SECONDS:-30}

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

# GNU nproc answers OMP_NUM_THREADS when it is set, which the test run sets to 1 for its children.
jobs() { env -u OMP_NUM_THREADS -u OMP_THREAD_LIMIT nproc 2>/dev/null || echo 2; }

# The tests that need a window run on one X display: the caller's when it answers, else an Xvfb
# started here (on a free display number, software OpenGL) and stopped when the script ends.
XVFB_PID=
stop_display() {
  if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; wait "$XVFB_PID" 2>/dev/null || true; fi
}
# Ends a process and every process under it (a build in the background when the script stops).
stop_tree() {
  local child
  for child in $(pgrep -P "$1" 2>/dev/null); do stop_tree "$child"; done
  kill "$1" 2>/dev/null || true
}
start_display() {
  if [ -n "${DISPLAY:-}" ] && xdotool getdisplaygeometry >/dev/null 2>&1; then
    return
  fi
  local number_file
  number_file=$(mktemp)
  # -noreset: a server whose last client leaves resets and refuses connections for a moment, and
  # between two tests there may be no client at all.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$number_file" 2>/dev/null &
  XVFB_PID=$!
  trap stop_display EXIT
  for _ in $(seq 100); do
    if [ -s "$number_file" ]; then break; fi
    sleep 0.1
  done
  if [ ! -s "$number_file" ]; then
    echo "build.sh: Xvfb did not start" >&2
    exit 1
  fi
  export DISPLAY=":$(head -n1 "$number_file")" LIBGL_ALWAYS_SOFTWARE=1
  rm -f "$number_file"
}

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

# Fails when a tracked C or C++ source is not laid out as .clang-format says, naming the files and
# the command that formats them. It runs before the build: it takes seconds, the build many minutes.
check_format() {
  if ! git -C "$ROOT" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "build.sh: not a git checkout; the format check is skipped" >&2
    return
  fi
  local output drifted status=0
  output=$(cd "$ROOT" && git ls-files -z '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' |
    xargs -0 -r clang-format --dry-run -Werror 2>&1 >/dev/null) || status=$?
  if [ "$status" -eq 0 ]; then
    return
  fi
  drifted=$(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' <<<"$output" | sort -u)
  if [ -z "$drifted" ]; then
    echo "build.sh: clang-format failed:" >&2
    echo "$output" >&2
    exit 1
  fi
  echo "build.sh: $(wc -l <<<"$drifted") files are not formatted as .clang-format says:" >&2
  sed 's/^/  /' <<<"$drifted" >&2
  echo "Format them with:" >&2
  echo "  clang-format -i $(tr '\n' ' ' <<<"$drifted")" >&2
  exit 1
}

# Fails when a source makes its temporary files from a fixed "/tmp/...XXXXXX" pattern: they belong
# where TMPDIR says (std::filesystem::temp_directory_path()), in the test run's own folder, where
# what is left behind is seen.
check_temp_patterns() {
  local found
  found=$(cd "$ROOT" && git grep -n -E '"/tmp/[^"]*XXXXXX' -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp') || true
  if [ -n "$found" ]; then
    echo "build.sh: these make temporary files in /tmp instead of the temporary folder TMPDIR names:" >&2
    sed 's/^/  /' <<<"$found" >&2
    exit 1
  fi
}

# Empties the temporary folder $1 that the programs run next get as TMPDIR.
fresh_temp_folder() {
  rm -rf "$1"
  mkdir -p "$1"
}

# Fails when anything is left in the temporary folder $1 of the programs that ran ($2 names them),
# naming what is there: no test, benchmark or fuzz run may leave a file behind.
check_nothing_left() {
  local left
  left=$(find "$1" -mindepth 1 -maxdepth 1 -printf '%f\n' | sort)
  if [ -n "$left" ]; then
    echo "build.sh: $2 left these in their temporary folder $1:" >&2
    sed 's/^/  /' <<<"$left" >&2
    exit 1
  fi
}

# The sanitizers' and the game's settings for the test programs.
export_test_environment() {
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
  # Leaks inside the system's libraries (libdbus under SDL, Mesa, LLVM, fontconfig) are not ours.
  export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$ROOT/cmake/lsan.supp}
  # Message boxes write their text and return instead of waiting for a click.
  export TOVRANE_MESSAGE_BOX=stderr
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
}

TEST_FLAGS=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
  -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld)

cmd=${1:-}
case "$cmd" in
  run)
    install_packages "${PACKAGES[@]}"
    configure_and_build build/release -DCMAKE_BUILD_TYPE=Release -DTOVRANE_TESTS=OFF
    # The generated content, made again only when the generator has changed.
    generator=build/release/tools/content/tovrane_content
    stamp=build/content/.sounds-generator
    digest=$(sha256sum "$generator" | cut -d' ' -f1)
    if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$digest" ]; then
      "$generator" build/content
      echo "$digest" > "$stamp"
    fi
    game=$ROOT/build/release/game/tovrane3d
    if [ -x "$game" ]; then
      if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
        # The hint below needs the virtual X server: a fresh machine without a display has none.
        install_packages xvfb xauth
        echo "build.sh: no display (DISPLAY is unset); on a machine without one try:" >&2
        echo "  Xvfb :1 -screen 0 1024x768x24 & DISPLAY=:1 LIBGL_ALWAYS_SOFTWARE=1 ./build.sh run" >&2
      fi
      # The game reads its data and writes its log in the working directory.
      mkdir -p build/content
      cd build/content
      # The game opens its menu; arguments after "run" go to the game ("1" to "4" start a level).
      exec "$game" "${@:2}"
    fi
    echo "Tovrane3D: the game itself is not built yet; the libraries built fine."
    ;;
  test)
    install_packages "${PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}" "${BENCH_PACKAGES[@]}"
    check_format
    check_temp_patterns
    # -O1 with line tables only: the sanitizers' reports keep their file and line, and the build
    # takes about half the time of -O2 -g, which matters on a two-core machine. The benchmarks
    # (tovrane_benchmarks) are built below, not run: a change that breaks them fails the run.
    configure_and_build build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo "${TEST_FLAGS[@]}" \
      -DTOVRANE_SANITIZE=ON -DTOVRANE_WERROR=ON -DTOVRANE_TESTS=ON -DTOVRANE_BENCH=ON
    start_display
    # The test run's own temporary folder (TOVRANE_TEST_TMPDIR in cmake/Tovrane.cmake), every test's
    # TMPDIR; what is left in it at the end fails the run.
    test_tmp=$ROOT/build/test/test_tmp
    fresh_temp_folder "$test_tmp"
    # Without XDG_RUNTIME_DIR, libpulse (under OpenAL Soft) makes its runtime folder in TMPDIR and
    # points ~/.config/pulse at it: the first run on a new machine would leave it in the test folder.
    if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
      export XDG_RUNTIME_DIR=$ROOT/build/test/runtime
      mkdir -p "$XDG_RUNTIME_DIR"
      chmod 700 "$XDG_RUNTIME_DIR"
    fi
    export_test_environment
    # The job count is taken before the thread limits below are exported.
    test_jobs=$(jobs)
    # The tests start many small ImageMagick and assimp runs side by side; one thread each is faster.
    export MAGICK_THREAD_LIMIT=${MAGICK_THREAD_LIMIT:-1} OMP_NUM_THREADS=${OMP_NUM_THREADS:-1}
    # The ThreadSanitizer tests and the fuzz build take minutes of compiling and running, and the
    # tests leave much of the processor idle (the program tests step one game's frames at a time):
    # they go on beside the tests at the lowest priority, so that a test gets the processor
    # whenever it wants it.
    side_log=$ROOT/build/test/side_builds.log
    (
      renice -n 19 -p "$BASHPID" >/dev/null
      # The tests that run threads, under ThreadSanitizer, built by clang, whose thread-safety
      # analysis checks every lock of the platform layer and the audio library (a broken locking
      # rule fails this build).
      BUILD_TARGETS="platform_tests audio_tests" configure_and_build build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        "${TEST_FLAGS[@]}" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DTOVRANE_THREAD_SANITIZE=ON -DTOVRANE_TESTS=ON
      # The MP3 fuzzer's build has a folder of its own: CMake keeps the test run's lighter
      # optimisation in a folder's cache, and "./build.sh fuzz" builds with its own.
      BUILD_TARGETS=fuzz_mp3 CC=clang CXX=clang++ configure_and_build build/fuzz/test-build \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo "${TEST_FLAGS[@]}" -DTOVRANE_WERROR=ON -DTOVRANE_TESTS=OFF -DTOVRANE_FUZZ=ON
      # The benchmarks, on the test build's libraries (no other build runs in that tree now).
      cmake --build build/test -j "$(jobs)" --target tovrane_benchmarks
      echo "build.sh: the ThreadSanitizer, fuzz and benchmark builds are done"
      # The tests that run threads (the mixer's output, stream workers) once more under
      # ThreadSanitizer. The window and OpenGL tests draw on a display of their own (the platform
      # tests move its pointer), with llvmpipe on the calling thread as in their CTest runs.
      # OpenAL Soft's PulseAudio backend races inside itself; the distance-law comparison with it
      # has run under AddressSanitizer.
      for t in build/tsan/platform/platform_tests build/tsan/audio/audio_tests; do
        env TMPDIR="$test_tmp" SDL_AUDIODRIVER=dummy LP_NUM_THREADS=0 \
          TSAN_OPTIONS="halt_on_error=1 suppressions=$ROOT/cmake/tsan.supp" timeout -k 10 1800 \
          tools/testing/own_display "$t" --gtest_brief=1 '--gtest_filter=-openal_comparison_test.*'
      done
      echo "build.sh: the ThreadSanitizer tests passed"
    ) >"$side_log" 2>&1 &
    SIDE_PID=$!
    trap 'stop_tree "$SIDE_PID"; stop_display' EXIT
    # Every test at once, none retried: the window tests that share the display neither move its
    # pointer nor read its screen; those that do have displays of their own.
    ctest --test-dir build/test --output-on-failure -j "$test_jobs"
    if ! wait "$SIDE_PID"; then
      echo "build.sh: a build beside the tests (ThreadSanitizer, fuzz, benchmarks) or the ThreadSanitizer tests failed (all of it in $side_log):" >&2
      tail -n 60 "$side_log" >&2
      exit 1
    fi
    echo "build.sh: the ThreadSanitizer tests passed; the fuzz and benchmark builds are done"
    # MP3 files are fuzzed for a short while under AddressSanitizer and UndefinedBehaviorSanitizer
    # ("./build.sh fuzz mp3" runs longer); a crash fails the run and leaves its input in
    # build/fuzz/mp3-test/.
    mkdir -p build/fuzz/mp3-test/corpus
    TMPDIR=$test_tmp build/fuzz/test-build/fuzz/fuzz_mp3 -max_total_time="$TEST_FUZZ_SECONDS" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix=build/fuzz/mp3-test/ -print_final_stats=1 build/fuzz/mp3-test/corpus fuzz/corpus/mp3 \
      >build/fuzz/mp3-test/log 2>&1 || { tail -n 40 build/fuzz/mp3-test/log >&2; exit 1; }
    echo "build.sh: fuzz_mp3 ran ${TEST_FUZZ_SECONDS} s without a fault"
    check_nothing_left "$test_tmp" "the tests"
    ;;
  sweep)
    install_packages "${PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    BUILD_TARGETS=game_program_tests configure_and_build build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      "${TEST_FLAGS[@]}" -DTOVRANE_SANITIZE=ON -DTOVRANE_WERROR=ON -DTOVRANE_TESTS=ON
    start_display
    sweep_tmp=$ROOT/build/test/sweep_tmp
    fresh_temp_folder "$sweep_tmp"
    export_test_environment
    # Every case, one game at a time (they share the display's pointer); a failed case does not stop
    # the others, and the run fails at the end when one did.
    status=0
    (cd build/test/game && TMPDIR=$sweep_tmp SDL_AUDIODRIVER=dummy TOVRANE_DAMAGE_SWEEP=all \
      ./game_program_tests --gtest_brief=1 '--gtest_filter=damage/damage_sweep_test_c.*') || status=$?
    check_nothing_left "$sweep_tmp" "the damaged-install sweep"
    exit "$status"
    ;;
  bench)
    install_packages "${PACKAGES[@]}" "${BENCH_PACKAGES[@]}"
    configure_and_build build/bench -DCMAKE_BUILD_TYPE=Release -DTOVRANE_TESTS=OFF -DTOVRANE_BENCH=ON
    # The game's benchmarks make a window.
    start_display
    bench_tmp=$ROOT/build/bench/bench_tmp
    fresh_temp_folder "$bench_tmp"
    for b in build/bench/bench/bench_*; do
      if [ -x "$b" ]; then TMPDIR=$bench_tmp "$b"; fi
    done
    check_nothing_left "$bench_tmp" "the benchmarks"
    ;;
  fuzz)
    install_packages "${PACKAGES[@]}" "${FUZZ_PACKAGES[@]}"
    CC=clang CXX=clang++ configure_and_build build/fuzz/build -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DTOVRANE_WERROR=ON -DTOVRANE_TESTS=OFF -DTOVRANE_FUZZ=ON
    only=${2:-}
    seconds=${3:-180}
    targets=()
    for f in build/fuzz/build/fuzz/fuzz_*; do
      t=${f##*/fuzz_}
      if [ -z "$only" ] || [[ ",$only," == *",$t,"* ]]; then targets+=("$t"); fi
    done
    if [ ${#targets[@]} -eq 0 ]; then
      echo "build.sh: no fuzz target named '$only'" >&2
      exit 2
    fi
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
    # Leaks inside the system's libraries (Mesa under the OpenGL device, SDL) are not ours.
    export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$ROOT/cmake/lsan.supp}
    # A menu's message box would wait for a click on the display started below for device_pair.
    export TOVRANE_MESSAGE_BOX=stderr
    if [[ " ${targets[*]} " == *" device_pair "* ]]; then
      start_display
      # Software OpenGL draws on the calling thread, as in the tests.
      export SDL_AUDIODRIVER=dummy LP_NUM_THREADS=0
    fi
    run_fuzzer() {
      # Absolute paths: the menu targets work in a folder of their own while an input runs.
      local t=$1 out=$ROOT/build/fuzz/$1 limit=128
      mkdir -p "$out/corpus" "$out/crashes"
      # The target's input folders: an input that ends the run (a crash, a timeout) leaves its own
      # here, beside its findings, instead of in the system's temporary folder.
      fresh_temp_folder "$out/tmp"
      # Inputs of a few kilobytes may not ask for a hundred megabytes: the malloc limit makes such an
      # allocation a finding. Only a small compressed picture (PNG, JPEG, run-length bitmaps, whose
      # skip codes cover any area in a few bytes) may rightly unpack to a large image.
      # The device-pair target's software OpenGL takes its own memory for each device it makes.
      case $t in png | jpeg | bmp | device_pair) limit=512 ;; esac
      # The seed corpus is read; new inputs go to build/fuzz/<target>/corpus.
      # shellcheck disable=SC2086
      TMPDIR=$out/tmp "build/fuzz/build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -malloc_limit_mb="$limit" -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$out/crashes/" \
        ${FUZZ_ARGS:-} "$out/corpus" "$ROOT/fuzz/corpus/$t" >"$out/log" 2>&1 || true
      local crashes runs
      crashes=$(find "$out/crashes" -type f | wc -l)
      # Fork mode (-fork=N) prints no final stats: its last "#N" status line holds the count.
      runs=$(grep -E '^stat::number_of_executed_units' "$out/log" | awk '{print $2}' | tail -1) || true
      if [ -z "$runs" ]; then
        runs=$(grep -Eo '^#[0-9]+' "$out/log" | tail -1 | tr -d '#') || true
      fi
      echo "$t: ${runs:-no} runs, $(grep -Eo 'cov: [0-9]+' "$out/log" | tail -1), $crashes crash files" \
        "(log: $out/log)"
    }
    parallel=${FUZZ_JOBS:-$(jobs)}
    # The runs are waited for by their PIDs: a bare wait would also wait for the X server that
    # start_display left running, which ends only when this script does (stop_display at exit).
    running=()
    ended=
    for t in "${targets[@]}"; do
      run_fuzzer "$t" &
      running+=($!)
      if [ "${#running[@]}" -ge "$parallel" ]; then
        wait -n -p ended "${running[@]}" || true
        still=()
        for pid in "${running[@]}"; do
          if [ "$pid" != "$ended" ]; then still+=("$pid"); fi
        done
        running=("${still[@]}")
      fi
    done
    if [ "${#running[@]}" -gt 0 ]; then wait "${running[@]}"; fi
    ;;
  *)
    echo "usage: $0 run|test|sweep|bench|fuzz [TARGET[,TARGET...]] [SECONDS]" >&2
    exit 2
    ;;
esac
