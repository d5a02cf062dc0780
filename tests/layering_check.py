#!/usr/bin/env python3
"""Fails when a file under src/<area> includes a header of an area above it.

Areas are listed lowest first (the QUORVANE_AREAS order of the top-level CMakeLists);
a lower area that needs a higher one's service declares an interface instead.
"""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])
areas = sys.argv[2].split(";")
rank = {name: i for i, name in enumerate(areas)}
include = re.compile(r'^\s*#\s*include\s*[<"]([a-z]+)/', re.M)

bad = []
for area in areas:
    folder = root / "src" / area
    if not folder.is_dir():
        continue
    for path in folder.rglob("*"):
        if path.suffix not in {".h", ".cpp", ".hpp"}:
            continue
        for target in include.findall(path.read_text(errors="replace")):
            if target in rank and rank[target] > rank[area]:
                bad.append(f"{path.relative_to(root)} includes {target}/ (above {area})")
for line in bad:
    print(line)
print(f"layering: {len(bad)} upward includes")
sys.exit(1 if bad else 0)
