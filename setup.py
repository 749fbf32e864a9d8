# SPDX-License-Identifier: MIT
"""The Python package korvel as a wheel: the core, the C interface and the
crawl reader compiled into its two extension modules, so that it needs no
libkorvel.  pyproject.toml holds the metadata; this file the C++ build,
which CMake does for the rest of the project (python/CMakeLists.txt builds
the same modules against libkorvel.so).  Only Debian's packages are needed:
python3 -m build --no-isolation --wheel, or pip install --no-build-isolation .
"""
import os
import platform
import re
import shlex
import subprocess
import sys
import tempfile
from pathlib import Path

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension
from setuptools import setup
from setuptools.command.build_clib import build_clib
from setuptools.command.build_ext import build_ext
from setuptools.command.sdist import sdist

ROOT = Path(__file__).resolve().parent
STATIC = "korvel_static"  # not "korvel": -lkorvel could find an installed libkorvel.so
CXX_STD = 23  # the project's level (CMakeLists.txt), for std::string::resize_and_overwrite


def relative(path):
    # setuptools wants paths relative to this file's folder.
    return Path(path).relative_to(ROOT).as_posix()


def project_version():
    """The version written once, in CMakeLists.txt's project()."""
    found = re.search(r"^project\(Korvel VERSION (\d+\.\d+\.\d+)", (ROOT / "CMakeLists.txt").read_text(), re.M)
    if not found:
        sys.exit("setup.py: no project(Korvel VERSION x.y.z) in CMakeLists.txt")
    version = found[1]
    # lib/CMakeLists.txt's check: korvel.h must state the same version.
    header = (ROOT / "lib/korvel.h").read_text()
    stated = ".".join(re.search(rf"#define KORVEL_VERSION_{part} (\d+)", header)[1] for part in ("MAJOR", "MINOR", "PATCH"))
    if stated != version:
        sys.exit(f"setup.py: lib/korvel.h states version {stated}, the project is {version}")
    return version


VERSION = project_version()
X86_64 = platform.machine().lower() in ("x86_64", "amd64")


def cmake_sources(folder):
    """The .cpp files that FOLDER/CMakeLists.txt names and FOLDER holds (the
    generated GBK tables are made below), so that the list is CMake's alone."""
    names = re.findall(r"\b\w+\.cpp\b", (ROOT / folder / "CMakeLists.txt").read_text())
    return [f"{folder}/{name}" for name in dict.fromkeys(names)
            if (ROOT / folder / name).is_file() and (X86_64 or name != "base64_avx2.cpp")]  # AVX2: x86-64 only


SOURCES = cmake_sources("core") + cmake_sources("lib") + cmake_sources("archive")
HEADERS = sorted(relative(path) for folder in ("core", "lib", "archive") for path in (ROOT / folder).glob("*.h"))

# archive/CMakeLists.txt's compression libraries: each used when its header
# and library are there; without one, that format is reported as damage.
COMPRESSION = [("KORVEL_HAVE_ISAL", "isa-l/igzip_lib.h", "isal"), ("KORVEL_HAVE_ZLIB", "zlib.h", "z"),
               ("KORVEL_HAVE_ZSTD", "zstd.h", "zstd"), ("KORVEL_HAVE_BROTLI", "brotli/decode.h", "brotlidec")]

# Hidden, as in CMake's build.  -g0 after Python's own -g, no debug info to
# carry, unless CFLAGS asks for it (pybind11's rule for the modules).
CFLAGS = [f"-std=c++{CXX_STD}", "-fvisibility=hidden", "-fvisibility-inlines-hidden"]
if not any(flag.startswith("-g") for flag in shlex.split(os.environ.get("CFLAGS", "") + " " + os.environ.get("CPPFLAGS", ""))):
    CFLAGS.append("-g0")


class build_korvel(build_clib):
    """The core, lib/ and archive/ as one static library, with the sources
    that CMake generates made first: korvel_version.h and the GBK tables."""

    def build_libraries(self, libraries):
        generated = Path(self.build_temp).resolve() / "generated"
        generated.mkdir(parents=True, exist_ok=True)
        self._write_version(generated / "korvel_version.h")
        tables = self._write_gbk_tables(generated / "gbk_tables.cpp")
        found = self._compression()
        for name, info in libraries:
            if name == STATIC:
                info["sources"] = list(info["sources"]) + [relative(tables) if tables.is_relative_to(ROOT) else str(tables)]
                info["include_dirs"] = list(info["include_dirs"]) + [str(generated)]
                info["macros"] = list(info["macros"]) + [(define, "1") for define, _, _ in found]
        self.distribution.korvel_link_libraries = [library for _, _, library in found]
        super().build_libraries(libraries)

    @staticmethod
    def _write_version(path):
        text = (ROOT / "cmake/version.h.in").read_text().replace("@PROJECT_VERSION@", VERSION)
        if not path.exists() or path.read_text() != text:  # untouched, so that nothing recompiles for it
            path.write_text(text)

    @staticmethod
    def _write_gbk_tables(path):
        script = ROOT / "core/gen_gbk_tables.py"
        newest = max(script.stat().st_mtime, (ROOT / "core/glibc_iconv.py").stat().st_mtime)
        if path.exists() and path.stat().st_mtime >= newest:
            return path
        print("Reading the GBK tables off the C library's converter")
        done = subprocess.run([sys.executable, str(script), str(path)], cwd=ROOT / "core", check=False)
        if done.returncode != 0 or not path.exists():
            path.unlink(missing_ok=True)
            sys.exit(f"setup.py: core/gen_gbk_tables.py could not write the GBK tables (status {done.returncode})")
        return path

    def _compression(self):
        found = []
        with tempfile.TemporaryDirectory() as work:
            for define, header, library in COMPRESSION:
                probe = Path(work) / f"{library}.cpp"
                probe.write_text(f"#include <{header}>\nint main() {{ return 0; }}\n")
                try:
                    objects = self.compiler.compile([str(probe)], output_dir=work)
                    self.compiler.link_executable(objects, f"{library}-probe", output_dir=work, libraries=[library])
                except Exception:  # pylint: disable=broad-except
                    print(f"korvel: {header} or lib{library} not found: that format is not read")
                    continue
                found.append((define, header, library))
        return found


class build_modules(build_ext):
    """The modules over the static library, relinked when it changes."""

    def run(self):
        # build_ext alone (--inplace, editable installs) does not make it.
        self.run_command("build_clib")
        super().run()

    def build_extension(self, ext):
        clib = self.get_finalized_command("build_clib")
        static = self.compiler.library_filename(STATIC, output_dir=clib.build_clib)
        ext.depends = sorted(set(ext.depends) | {static})
        ext.libraries = [STATIC]
        if ext.name == "korvel._korvel_archive":  # the only one that reads compressed input
            ext.libraries += getattr(self.distribution, "korvel_link_libraries", [])
        ext.library_dirs = [clib.build_clib]
        super().build_extension(ext)


class source_distribution(sdist):
    """The sdist without the egg-info's SOURCES.txt, which setuptools adds
    from egg_base (under build/) whatever MANIFEST.in says."""

    def make_distribution(self):
        self.filelist.files = [name for name in self.filelist.files if not name.startswith("build/")]
        super().make_distribution()


def module(name, source):
    return Pybind11Extension(
        f"korvel.{name}", [source],
        include_dirs=["lib", "python"],
        depends=["lib/korvel.h", *sorted(relative(path) for path in (ROOT / "python").glob("*.h"))],
        cxx_std=CXX_STD,
        define_macros=[("KORVEL_PYTHON_VERSION", f'"{VERSION}"')],  # korvel.__version__, as CMake's build sets it
        extra_compile_args=["-fvisibility-inlines-hidden"],
        # The static library's korvel_* functions stay inside the module:
        # PyInit_* is all that it exports.
        extra_link_args=["-Wl,--exclude-libs,ALL"],
    )


# egg_info writes there before anything else makes the folder.
(ROOT / "build/setuptools").mkdir(parents=True, exist_ok=True)

# The sources in parallel, on every core unless KORVEL_JOBS says how many.
ParallelCompile("KORVEL_JOBS").install()

setup(
    version=VERSION,
    packages=["korvel"],
    package_dir={"": "python"},
    package_data={"korvel": ["py.typed", "*.pyi"]},
    libraries=[(STATIC, {
        "sources": SOURCES,
        "include_dirs": ["core", "lib", "archive"],
        "macros": [("KORVEL_HAVE_AVX2", "1")] if X86_64 else [],
        "cflags": CFLAGS,
        "obj_deps": {"": HEADERS},
    })],
    ext_modules=[module("_korvel", "python/korvel_module.cpp"),
                 module("_korvel_archive", "python/korvel_archive_module.cpp")],
    cmdclass={"build_clib": build_korvel, "build_ext": build_modules, "sdist": source_distribution},
    # Beside CMake's build folders, not in the tree's root.
    options={"build": {"build_base": "build/setuptools"},
             "build_ext": {"parallel": os.cpu_count() or 1},
             "egg_info": {"egg_base": "build/setuptools"}},
)
