"""The include floors of src/vorn: arrows point down only; and the edges of the Python
package and of this test suite.

Floors, lowest first: core, model, the inspector folders, engine. The inspector folders may
include one another only along one direction, INSPECTOR_ORDER: a folder may include the
folders listed before it, never those after it. The README's development section states the
same order.

The modules of the package `vorn` import one another without a cycle, counting the imports
made inside functions too: a cycle works only while every import of it stays lazy, and breaks
at the first that does not. Test files share what they share through conftest.py or helper
modules, never by importing another test file, which would run its tests twice.
"""
from __future__ import annotations

import ast
import re
from pathlib import Path

import pytest

REPOSITORY = Path(__file__).resolve().parents[2]
SOURCE_ROOT = REPOSITORY / "src" / "vorn"
PACKAGE_ROOT = REPOSITORY / "python" / "vorn"
TESTS_ROOT = Path(__file__).resolve().parent

INSPECTOR_ORDER = ["syntax", "metadata", "structure", "content", "color", "fonts", "interactive"]
FLOOR = {"core": 0, "model": 1, **{name: 2 for name in INSPECTOR_ORDER}, "engine": 3}

INCLUDE = re.compile(r'^\s*#\s*include\s+"vorn/([A-Za-z_]+)/([^"]*)"')


def arrow_allowed(source: str, target: str) -> bool:
    if source == target:
        return True
    if FLOOR[target] != FLOOR[source]:
        return FLOOR[target] < FLOOR[source]
    # Two inspector folders: only towards one listed earlier.
    return INSPECTOR_ORDER.index(target) < INSPECTOR_ORDER.index(source)


def layering_violations(root: Path) -> list[str]:
    """One line per offending include, as path:line: reason."""
    problems = []
    for folder in sorted(p for p in root.iterdir() if p.is_dir()):
        if folder.name not in FLOOR:
            problems.append(f"{folder}: folder has no place among the floors")
            continue
        for path in sorted(folder.iterdir()):
            if path.suffix not in (".hpp", ".cpp", ".h"):
                continue
            lines = path.read_text(encoding="utf-8", errors="replace").splitlines()
            for number, line in enumerate(lines, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = match.group(1)
                where = f"{path}:{number}"
                header = f"vorn/{target}/{match.group(2)}"
                if target not in FLOOR:
                    problems.append(f"{where}: {header} is in no known folder")
                elif not arrow_allowed(folder.name, target):
                    problems.append(f"{where}: {folder.name}/ may not include {header}")
    return problems


def test_source_tree_includes_point_down_only():
    assert SOURCE_ROOT.is_dir()
    violations = layering_violations(SOURCE_ROOT)
    assert violations == [], "\n".join(violations)


QPDF_INCLUDE = re.compile(r"^\s*#\s*include\s+<qpdf/", re.M)


def test_only_the_reader_layer_includes_the_reader_library():
    # The reader layer is model/reader.hpp's units; the fuzz build compiles exactly these with
    # the system compiler, so its list and the includes must agree.
    fuzz = (REPOSITORY / "fuzz" / "CMakeLists.txt").read_text(encoding="utf-8")
    listed = re.search(r"set\(boundary_units([^)]*)\)", fuzz).group(1).split()
    including = sorted(str(path.relative_to(REPOSITORY)) for path in
                       (REPOSITORY / "src").rglob("*") if path.suffix in (".hpp", ".cpp", ".h")
                       and QPDF_INCLUDE.search(path.read_text(encoding="utf-8")))
    assert "src/vorn/model/pdf_object.cpp" in listed
    # The layer's shared internal header is included only by the layer's units.
    assert including == sorted(listed + ["src/vorn/model/reader_internal.hpp"])
    internal_users = sorted(
        str(path.relative_to(REPOSITORY)) for path in (REPOSITORY / "src").rglob("*.*pp")
        if '"vorn/model/reader_internal.hpp"' in path.read_text(encoding="utf-8"))
    assert set(internal_users) <= set(listed)


def write(root: Path, relative: str, text: str) -> None:
    path = root / relative
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text, encoding="utf-8")


@pytest.mark.parametrize(
    "source, include, allowed",
    [
        ("core/a.hpp", "vorn/core/b.hpp", True),
        ("core/a.hpp", "vorn/model/reader.hpp", False),
        ("model/a.cpp", "vorn/core/b.hpp", True),
        ("model/a.cpp", "vorn/syntax/raw_scanner.hpp", False),
        ("model/a.cpp", "vorn/engine/pipeline.hpp", False),
        ("content/a.cpp", "vorn/model/raw_value.hpp", True),
        ("syntax/a.cpp", "vorn/content/executor.hpp", False),
        ("fonts/a.hpp", "vorn/content/executor.hpp", True),
        ("structure/a.hpp", "vorn/interactive/actions.hpp", False),
        ("interactive/a.hpp", "vorn/structure/b.hpp", True),
        ("color/a.cpp", "vorn/engine/rule_frame.hpp", False),
        ("engine/a.cpp", "vorn/fonts/b.hpp", True),
        ("metadata/a.cpp", "vorn/nowhere/b.hpp", False),
    ],
)
def test_checker_judges_each_arrow(tmp_path, source, include, allowed):
    write(tmp_path, source, f'#pragma once\n#include <vector>\n#include "{include}"\n')
    violations = layering_violations(tmp_path)
    if allowed:
        assert violations == []
    else:
        assert len(violations) == 1
        # The file and the line of the include are named.
        assert violations[0].startswith(f"{tmp_path / source}:3: ")


def test_checker_rejects_a_folder_outside_the_floors(tmp_path):
    write(tmp_path, "extras/a.hpp", "#pragma once\n")
    assert layering_violations(tmp_path) == [f"{tmp_path / 'extras'}: folder has no place among the floors"]


# ---------------------------------------------------------------------------------------------
# The Python package and the test suite


def imported_modules(source: str, package: str, submodules: set) -> set:
    """The modules of `package` that a module imports anywhere in its text: `import vorn.x`,
    `from vorn.x import y`, `from vorn import x` (x a submodule); `import vorn` and
    `from vorn import name` import the package itself."""
    found = set()
    for node in ast.walk(ast.parse(source)):
        if isinstance(node, ast.Import):
            found.update(alias.name for alias in node.names
                         if alias.name == package or alias.name.startswith(package + "."))
        elif isinstance(node, ast.ImportFrom) and node.level == 0 and node.module:
            if node.module == package:
                for alias in node.names:
                    name = f"{package}.{alias.name}"
                    found.add(name if name in submodules else package)
            elif node.module.startswith(package + "."):
                found.add(node.module)
    return found


def import_graph(root: Path) -> dict:
    """Module name -> the modules of the same package it imports, for a package folder."""
    package = root.name
    names = {path: package if path.stem == "__init__" else f"{package}.{path.stem}"
             for path in sorted(root.glob("*.py"))}
    # The extension module is a submodule too, known by its stub or its shared object.
    submodules = set(names.values()) | {
        f"{package}.{path.name.split('.')[0]}" for path in root.iterdir()
        if path.suffix in (".pyi", ".so")}
    return {name: imported_modules(path.read_text(encoding="utf-8"), package, submodules)
            - {name} for path, name in names.items()}


def import_cycles(graph: dict) -> list:
    """One line per module that can reach itself, naming the cycle it lies on."""
    cycles = []
    for start in sorted(graph):
        paths = [[start]]
        seen = set()
        while paths:
            path = paths.pop()
            for target in sorted(graph.get(path[-1], ())):
                if target == start:
                    cycles.append(" -> ".join(path + [start]))
                    paths = []
                    break
                if target not in seen:
                    seen.add(target)
                    paths.append(path + [target])
    return cycles


def test_package_imports_form_no_cycle():
    graph = import_graph(PACKAGE_ROOT)
    assert "vorn.batch" in graph and "vorn.cli" in graph
    assert import_cycles(graph) == []


@pytest.mark.parametrize(
    "files, cycle",
    [
        ({"a.py": "import pkg.b\n", "b.py": "def f():\n    from pkg import a\n"},
         ["pkg.a -> pkg.b -> pkg.a", "pkg.b -> pkg.a -> pkg.b"]),
        ({"a.py": "from pkg.b import x\n", "b.py": "from pkg.c import y\n",
          "c.py": "from pkg import a\n"},
         ["pkg.a -> pkg.b -> pkg.c -> pkg.a", "pkg.b -> pkg.c -> pkg.a -> pkg.b",
          "pkg.c -> pkg.a -> pkg.b -> pkg.c"]),
        # The package's __init__ importing a module that imports a name of the package.
        ({"__init__.py": "from pkg.a import f\n", "a.py": "from pkg import version\n"},
         ["pkg -> pkg.a -> pkg", "pkg.a -> pkg -> pkg.a"]),
        # A submodule of the package imported through it is no import of its __init__.
        ({"__init__.py": "from pkg.a import f\n", "a.py": "from pkg import _ext, b\n",
          "b.py": "import os\n", "_ext.pyi": "def g() -> None: ...\n"}, []),
    ],
)
def test_cycle_finder(tmp_path, files, cycle):
    for name, text in files.items():
        write(tmp_path / "pkg", name, text)
    assert import_cycles(import_graph(tmp_path / "pkg")) == cycle


def test_test_files_import_no_other_test_file():
    problems = []
    for path in sorted(TESTS_ROOT.glob("*.py")):
        for node in ast.walk(ast.parse(path.read_text(encoding="utf-8"))):
            names = []
            if isinstance(node, ast.Import):
                names = [alias.name for alias in node.names]
            elif isinstance(node, ast.ImportFrom) and node.module:
                names = [node.module]
            problems += [f"{path.name}:{node.lineno}: imports {name}"
                         for name in names if name.split(".")[0].startswith("test_")]
    assert problems == []
