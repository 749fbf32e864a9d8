#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# libkorvel as a C program uses it: the README's C example built against the
# installed header and library with `pkg-config --cflags --libs korvel`, and
# with CMake's find_package(korvel), each run and its output held against
# what the README says it prints.
# Usage: c_library_test.sh ROOT README
#        c_library_test.sh --install BUILD_DIR README   (installs BUILD_DIR's library into a scratch folder first)
#   ROOT: a folder the library is installed or unpacked under (its korvel.pc below it)
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [[ $1 == --install ]]; then
  for component in library development; do
    cmake --install "$2" --prefix "$work/root" --component "$component" >/dev/null
  done
  shift 2
  root=$work/root
else
  root=$(realpath "$1")
  shift
fi
readme=$1

python3 - "$readme" "$work" <<'PY'
import pathlib, re, sys
readme = pathlib.Path(sys.argv[1]).read_text(encoding="utf-8")
code, printed = re.search(r"### C\n[\s\S]*?```c\n([\s\S]*?)```[\s\S]*?it prints:\n\n```\n([\s\S]*?)```", readme).groups()
work = pathlib.Path(sys.argv[2])
(work / "example.c").write_text(code, encoding="utf-8")
(work / "expected").write_text(printed, encoding="utf-8")
PY

pc=$(find "$root" -name korvel.pc -path '*pkgconfig*' | head -n 1)
[[ -n $pc ]] || { echo "FAIL: no korvel.pc under $root"; exit 1; }
export PKG_CONFIG_PATH=$(dirname "$pc")
libdir=$(pkg-config --variable=libdir korvel)

echo "== cc example.c \$(pkg-config --cflags --libs korvel)"
cc -std=c11 -Wall -Wextra -Werror -o "$work/example" "$work/example.c" $(pkg-config --cflags --libs korvel)
LD_LIBRARY_PATH=$libdir "$work/example" > "$work/printed"
diff -u "$work/expected" "$work/printed"

echo "== find_package(korvel)"
mkdir "$work/cmake"
cp "$work/example.c" "$work/cmake/"
cat > "$work/cmake/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(example C)
find_package(korvel REQUIRED)
add_executable(example example.c)
target_link_libraries(example PRIVATE korvel::korvel)
CMAKE
cmake -S "$work/cmake" -B "$work/cmake/build" -G Ninja -DCMAKE_PREFIX_PATH="$(pkg-config --variable=prefix korvel)" >/dev/null
cmake --build "$work/cmake/build" >/dev/null
LD_LIBRARY_PATH=$libdir "$work/cmake/build/example" > "$work/printed"
diff -u "$work/expected" "$work/printed"
echo "libkorvel: the README's C example builds and runs, through pkg-config and find_package"
