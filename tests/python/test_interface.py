# SPDX-License-Identifier: MIT
"""What korvel promises beyond its results: stubs that match what it has,
its versions, and errors that are all korvel.Error."""
import ast
import ctypes
import importlib
import io
import pathlib
import pydoc
import re
import sys
import types

import pytest

import korvel
from korvel import archive

PACKAGE = pathlib.Path(korvel.__file__).parent
ROOT = pathlib.Path(__file__).parents[2]


def stub_of(module_name):
    """The public names that a module's stub declares, and for each class
    the names in its body."""
    file = "__init__" if module_name == "korvel" else module_name.rsplit(".", 1)[-1]
    tree = ast.parse((PACKAGE / f"{file}.pyi").read_text(encoding="utf-8"))
    names, members = set(), {}
    for node in tree.body:
        if isinstance(node, ast.ImportFrom):
            names.update(alias.name for alias in node.names if alias.asname == alias.name)  # re-exported
        elif isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            names.add(node.name)
        elif isinstance(node, ast.AnnAssign):
            names.add(node.target.id)
        if isinstance(node, ast.ClassDef):
            members[node.name] = {item.name if isinstance(item, ast.FunctionDef) else item.target.id
                                  for item in node.body if isinstance(item, (ast.FunctionDef, ast.AnnAssign))}
    return {name for name in names if not name.startswith("_")}, members


def raised(call):
    try:
        call()
    except korvel.Error as error:
        return error
    raise AssertionError("nothing raised")


# Instances of the classes whose instances have attributes of their own.
INSTANCES = {
    "LinkError": lambda: raised(lambda: korvel.decode("x")),
    "ArchiveScan": lambda: archive.ArchiveScan(io.BytesIO()),
}


def runtime_members(name, cls):
    """The public names a class has beyond its bases'; a struct sequence's fields."""
    if isinstance(getattr(cls, "n_fields", None), int):
        return set(cls.__match_args__)
    inherited = set().union(*(dir(base) for base in cls.__mro__[1:]))
    names = set(dir(cls)) - inherited
    if name in INSTANCES:
        names |= set(vars(INSTANCES[name]()))
    return {member for member in names if not member.startswith("_")}


@pytest.mark.parametrize("module_name", ["korvel", "korvel._korvel", "korvel.archive", "korvel._korvel_archive"])
def test_each_stub_names_what_its_module_has(module_name):
    module = importlib.import_module(module_name)
    names, members = stub_of(module_name)
    assert names == {name for name, value in vars(module).items()
                     if not name.startswith("_") and not isinstance(value, types.ModuleType)}
    for name, declared in members.items():
        assert {member for member in declared if not member.startswith("_")} == \
            runtime_members(name, getattr(module, name)), name
    if hasattr(module, "__all__"):
        assert set(module.__all__) == names


def test_results_are_struct_sequences_with_the_stub_s_fields():
    _, members = stub_of("korvel._korvel")
    for record in (korvel.convert("qqdl://YWJj"), next(korvel.scan("qqdl://YWJj"))):
        cls = type(record)
        fields = tuple(name for name in cls.__match_args__)
        assert isinstance(record, tuple) and cls.n_fields == cls.n_sequence_fields == len(record) == len(fields)
        assert set(fields) == {name for name in members[cls.__name__] if not name.startswith("_")}
        assert tuple(getattr(record, name) for name in fields) == tuple(record)
        assert not hasattr(record, "_asdict")
    # Declared as what they are: struct sequences, which have no _asdict.
    tree = ast.parse((PACKAGE / "_korvel.pyi").read_text(encoding="utf-8"))
    bases = {node.name: [ast.unparse(base) for base in node.bases] for node in tree.body
             if isinstance(node, ast.ClassDef) and node.name in ("Conversion", "Link")}
    assert [base[0] for base in bases.values()] == ["structseq[Any]"] * 2


def test_a_type_checker_sees_what_runs(tmp_path, monkeypatch):
    mypy = pytest.importorskip("mypy.api")
    (tmp_path / "fine.py").write_text(
        "import korvel\n"
        "from korvel import archive\n"
        "c = korvel.convert('abc')\n"
        "text: str = c.plain + c.thunder\n"
        "data: bytes = c.address_bytes\n"
        "for link in korvel.scan(b'x'):\n"
        "    where: int = link.offset + link.line\n"
        "    names: list[str] = link.notices + link.repairs\n"
        "    page = link.page\n"
        "    if page is not None:\n"
        "        shown: str = page\n"
        "try:\n"
        "    korvel.decode('x')\n"
        "except korvel.LinkError as error:\n"
        "    reason: str = error.reason\n"
        "with open('x', 'rb') as f:\n"
        "    for found in archive.ArchiveScan(f).links():\n"
        "        record = found.record\n")
    (tmp_path / "wrong.py").write_text("import korvel\nkorvel.convert('abc')._asdict()\n")
    if PACKAGE.parent.name in ("site-packages", "dist-packages"):  # installed: found as Python finds it
        where = [f"--python-executable={sys.executable}"]
    else:  # the build tree's, on PYTHONPATH, which mypy does not read
        monkeypatch.setenv("MYPYPATH", str(PACKAGE.parent))
        where = []
    out, _, _ = mypy.run([*where, "--strict", "--no-incremental", "--cache-dir", str(tmp_path / "cache"),
                          str(tmp_path / "fine.py"), str(tmp_path / "wrong.py")])
    errors = [line for line in out.splitlines() if ": error:" in line]
    assert len(errors) == 1 and 'wrong.py:2: error: "Conversion" has no attribute "_asdict"' in errors[0], out


def test_versions_are_the_binding_s_and_the_running_library_s():
    project = re.search(r"project\(\w+ VERSION (\d+\.\d+\.\d+)", (ROOT / "CMakeLists.txt").read_text()).group(1)
    assert korvel.__version__ == project
    # library_version is asked of the libkorvel that is loaded; a module
    # built with the library inside (a wheel) has its own build's.
    with open("/proc/self/maps", encoding="utf-8") as maps:
        loaded = {line.split()[-1] for line in maps if "/libkorvel.so" in line}
    assert len(loaded) <= 1
    if not loaded:
        assert korvel.library_version == korvel.__version__
        return
    library = ctypes.CDLL(loaded.pop())
    library.korvel_version.restype = ctypes.c_char_p
    assert korvel.library_version == library.korvel_version().decode()
    assert re.fullmatch(r"\d+\.\d+\.\d+", korvel.library_version)


@pytest.mark.parametrize("name, kind", [
    ("LinkError", ValueError), ("ArgumentError", ValueError), ("ArgumentTypeError", TypeError),
    ("OutOfMemoryError", MemoryError), ("BusyError", RuntimeError),
])
def test_every_error_is_a_korvel_error_beside_its_kind(name, kind):
    error = getattr(korvel, name)
    assert issubclass(error, korvel.Error) and issubclass(error, kind)
    assert error.__module__ == "korvel" and name in pydoc.render_doc(korvel, renderer=pydoc.plaintext)


def test_the_archive_module_raises_korvel_s_errors():
    with pytest.raises(korvel.ArgumentError, match="unknown charset 'latin-1'"):
        archive.ArchiveScanner("x", "latin-1")
    with pytest.raises(korvel.ArgumentTypeError, match="argument 'name' must be str or bytes, not int"):
        archive.ArchiveScanner(3)
    with pytest.raises(korvel.ArgumentTypeError, match="bytes are one run"):
        archive.ArchiveScanner("x").feed(memoryview(b"abcd")[::2])
    with pytest.raises(korvel.ArgumentTypeError, match="ArchiveScan\\(\\) needs a binary file object"):
        list(archive.ArchiveScan(io.StringIO("qqdl://YWJj")))


def test_help_of_the_archive_module_says_how_to_use_it():
    text = pydoc.render_doc(archive, renderer=pydoc.plaintext)
    for words in ('ArchiveScan(file, name="-", charset="auto")', "links()", "page", "record", "damage",
                  "ArchiveScanner(name, charset='auto')", "korvel.scan()"):
        assert words in text, words
    assert "archive" in sys.modules["korvel"].__doc__
