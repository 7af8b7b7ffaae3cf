"""The include floors of src/vorn: arrows point down only.

Floors, lowest first: core, model, the inspector folders, engine. The inspector folders may
include one another only along one direction, INSPECTOR_ORDER: a folder may include the
folders listed before it, never those after it. The README's development section states the
same order.
"""
from __future__ import annotations

import re
from pathlib import Path

import pytest

SOURCE_ROOT = Path(__file__).resolve().parents[2] / "src" / "vorn"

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
