#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Python package as a wheel: built by `python3 -m build --no-isolation`
# (the source distribution first, then the wheel from it, so that a file
# missing from MANIFEST.in fails here), installed with pip into a new venv,
# and tested there with no PYTHONPATH and no LD_LIBRARY_PATH: its modules
# carry the core and need no libkorvel, `import korvel` is the venv's, and
# korvel-crawl is its console script.
# Usage: wheel_test.sh KORVEL_CLI
set -euo pipefail
cli=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
root_dir=$(cd "$here/../.." && pwd)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
version=$(sed -n 's/^project(Korvel VERSION \([0-9.]*\).*/\1/p' "$root_dir/CMakeLists.txt")
[[ -n $version ]] || { echo "FAIL: no version in CMakeLists.txt"; exit 1; }
# Debian's python3, where build, setuptools and pybind11 are, whatever is first on the PATH.
python=/usr/bin/python3

echo "== python3 -m build --no-isolation (log: build.log, shown on failure)"
# From a copy of the tree: an egg-info that an earlier build left in the
# tree's build/ would add the files that it lists to the sdist, whatever
# MANIFEST.in says.
mkdir "$work/src"
tar -C "$root_dir" -c --exclude=./build --exclude=./.git --exclude=./web/node_modules . | tar -x -C "$work/src"
if ! KORVEL_JOBS=2 "$python" -m build --no-isolation --outdir "$work/dist" "$work/src" >"$work/build.log" 2>&1; then
  tail -n 40 "$work/build.log"
  echo "FAIL: the sdist and wheel did not build"
  exit 1
fi
wheels=("$work/dist/korvel-$version-"*.whl)
[[ -f ${wheels[0]} && ${#wheels[@]} -eq 1 ]] || { echo "FAIL: no korvel-$version wheel: $(ls "$work/dist")"; exit 1; }
wheel=${wheels[0]}
listing=$("$python" -c 'import sys, zipfile; print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))' "$wheel")
# Every file of python/korvel: the code, py.typed and the stubs.
for file in "$root_dir"/python/korvel/*; do
  [[ -f $file ]] || continue  # __pycache__
  grep -qx "korvel/${file##*/}" <<<"$listing" || fail "korvel/${file##*/} is not in the wheel"
done
grep -qx "korvel/py.typed" <<<"$listing" || fail "korvel/py.typed is not in the wheel"
for module in _korvel _korvel_archive; do
  grep -q "^korvel/$module\.cpython-.*\.so$" <<<"$listing" || fail "korvel/$module's extension is not in the wheel"
done
grep -qx "korvel-$version.dist-info/entry_points.txt" <<<"$listing" || fail "the wheel has no entry points"

echo "== a new venv, the wheel installed into it by pip, with no index"
# The system's site-packages for pytest and Dask: the venv's own korvel comes first.
"$python" -m venv --system-site-packages "$work/venv"
venv_python=$work/venv/bin/python
"$venv_python" -m pip install --no-index --no-deps --no-cache-dir --disable-pip-version-check -q "$wheel" ||
  { echo "FAIL: pip could not install $wheel"; exit 1; }
# Nothing of the build tree, and nothing of another library path, from here on.
unset PYTHONPATH LD_LIBRARY_PATH
cd "$work"

package=$("$venv_python" -c 'import korvel, os; print(os.path.dirname(korvel.__file__))') ||
  { echo "FAIL: import korvel failed in the venv"; exit 1; }
[[ $package == "$work/venv/"* ]] || fail "import korvel in the venv found $package"
actual=$("$venv_python" -c 'import importlib.metadata as m, korvel; print(korvel.__version__, m.version("korvel"))')
[[ $actual == "$version $version" ]] || fail "korvel.__version__ and the installed version are '$actual', the project is $version"

echo "== the modules carry the core: no libkorvel, nothing of it exported"
for so in "$package"/_korvel*.so; do
  needed=$(readelf -d "$so" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  [[ $needed != *libkorvel* ]] || fail "$(basename "$so") needs libkorvel: $needed"
  missing=$(ldd "$so" | grep 'not found' || true)
  [[ -z $missing ]] || fail "$(basename "$so") lacks libraries: $missing"
  # korvel_* stays inside: only PyInit_ names the module.
  exported=$(nm -D --defined-only "$so" | awk '$3 ~ /^korvel_/ {print $3}')
  [[ -z $exported ]] || fail "$(basename "$so") exports the library's functions: $exported"
done
[[ $(ls "$package"/_korvel*.so | wc -l) -eq 2 ]] || fail "the venv holds not two extension modules: $(ls "$package")"

echo "== korvel-crawl, the venv's console script"
crawl=$work/venv/bin/korvel-crawl
[[ -x $crawl ]] || fail "the venv has no bin/korvel-crawl"
[[ $(head -n 1 "$crawl") == "#!$work/venv/bin/python"* ]] || fail "korvel-crawl does not run the venv's python: $(head -n 1 "$crawl")"
actual=$("$crawl" --version) || fail "korvel-crawl --version exited with $?"
[[ $actual == "korvel-crawl $version" ]] || fail "korvel-crawl --version printed '$actual'"

echo "== the Python module's tests against the wheel"
KORVEL_CLI=$cli KORVEL_FIXTURES=$root_dir/tests/fixtures \
  "$venv_python" -m pytest -q -p no:cacheprovider "$root_dir/tests/python" || fail "the module's tests"

echo "== korvel-crawl on a local Dask cluster, from the venv"
KORVEL_CLI=$cli KORVEL_CRAWL=$crawl \
  "$venv_python" -m pytest -q -p no:cacheprovider -k parts_hold_what_korvel_cli_prints "$root_dir/tests/crawl/test_crawl.py" ||
  fail "korvel-crawl over web archives"

if ((failures)); then
  echo "$failures check(s) of the wheel failed"
  exit 1
fi
echo "The wheel built, installed into a venv and passed its checks"
