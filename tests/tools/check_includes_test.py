#!/usr/bin/python3
"""scripts/check-includes on a small tree of its own, one planted fault at a time, and on the
project's tree. Usage: check_includes_test.py PROJECT_ROOT"""
import os
import subprocess
import sys
import tempfile

root = os.path.abspath(sys.argv[1])
script = os.path.join(root, 'scripts', 'check-includes')

# The small tree: the host core and util call each other, emu stands on both, the host modules
# on emu; the memory folder joins emu and keeps one header private.
BASE = {
    'src/lib/util/CMakeLists.txt': 'zelk_folder_library(util)\ntarget_link_libraries(util PUBLIC osdcore)\n',
    'src/lib/util/strformat.h': '',
    'src/lib/osdcore/CMakeLists.txt': 'zelk_folder_library(osdcore)\ntarget_link_libraries(osdcore PUBLIC util)\n',
    'src/lib/osdcore/osdfile.h': '#include "lib/util/strformat.h"\n',
    'src/emu/CMakeLists.txt': 'zelk_folder_library(emu)\n# links\ntarget_link_libraries(emu\n    PUBLIC util osdcore)\n',
    'src/emu/machine.h': '#include "lib/osdcore/osdfile.h"\n#include "emu/memory/emumem.h"\n',
    'src/emu/machine.cpp': '#include "machine.h"\n#include "emu/memory/emumem.h"\n',
    'src/emu/memory/CMakeLists.txt': 'zelk_folder_sources(emu)\nzelk_private_headers(emumem_hedr.h)\n',
    'src/emu/memory/emumem.h': '#include "emumem_hedr.h"\n',
    'src/emu/memory/emumem_hedr.h': '',
    'src/osd/modules/CMakeLists.txt': 'zelk_folder_library(osd_modules)\ntarget_link_libraries(osd_modules PRIVATE emu)\n',
    'src/osd/modules/osdmodule.h': '#include "emu/machine.h"\n',
    'src/osd/sdl/CMakeLists.txt': 'zelk_folder_library(osd_sdl)\ntarget_link_libraries(osd_sdl PUBLIC osd_modules)\n',
    'src/osd/sdl/winmain.cpp': '#include "osd/modules/osdmodule.h"\n',
    'tests/emu/memory/emumem_test.cpp': '#include "emu/memory/emumem_hedr.h"\n#include "tests/support/rig.h"\n',
    'tests/support/rig.h': '#include "emu/machine.h"\n',
    'docs/LAYOUT.md': 'src/lib/util src/lib/osdcore src/emu, src/emu/memory/, src/osd/modules and src/osd/sdl\n',
}

# (what is planted, the file it goes in, its text, words the report must hold); None: passes.
CASES = [
    ('nothing', None, None, None),
    ('emu reaches the host modules', 'src/emu/video.cpp', '#include "osd/modules/osdmodule.h"\n',
     'belongs to library osd_modules, which emu does not link'),
    ('a PRIVATE link is not passed on', 'src/osd/sdl/winvideo.cpp', '#include "emu/machine.h"\n',
     'belongs to library emu, which osd_sdl does not link'),
    ('a bare include of another folder', 'src/emu/video.cpp', '#include "osdfile.h"\n',
     'is a header of src/lib/osdcore: name its folder'),
    ('a bare include from a test', 'tests/emu/machine_test.cpp', '#include "machine.h"\n',
     'is a header of src/emu: name its folder'),
    ('a climbing include', 'src/emu/video.cpp', '#include "../lib/util/strformat.h"\n', 'name the header from src/'),
    ('a header that is not there', 'src/emu/video.cpp', '#include "emu/nothing.h"\n', 'names no header of the tree'),
    ('the sources name a test header', 'src/emu/video.cpp', '#include "tests/support/rig.h"\n',
     'the sources never name test'),
    ('a private header from outside', 'src/emu/video.cpp', '#include "emu/memory/emumem_hedr.h"\n',
     'is private to src/emu/memory'),
    ('a folder the layout page leaves out', 'src/emu/debug/debugcon.cpp', '#include "emu/machine.h"\n',
     'docs/LAYOUT.md does not name src/emu/debug'),
]


def run(tree):
    return subprocess.run([sys.executable, script, tree], capture_output=True, text=True)


failures = 0
for what, path, text, expected in CASES:
    with tempfile.TemporaryDirectory() as tree:
        files = dict(BASE)
        if path:
            files[path] = text
        for name, content in files.items():
            os.makedirs(os.path.join(tree, os.path.dirname(name)), exist_ok=True)
            with open(os.path.join(tree, name), 'w') as f:
                f.write(content)
        result = run(tree)
        ok = result.returncode == 0 if expected is None else (result.returncode == 1 and expected in result.stdout)
        print('%s: %s' % ('ok' if ok else 'FAILED', what))
        if not ok:
            print(result.stdout + result.stderr)
            failures += 1

result = run(root)
print('%s: the project tree' % ('ok' if result.returncode == 0 else 'FAILED'))
if result.returncode != 0:
    print(result.stdout + result.stderr)
    failures += 1
sys.exit(1 if failures else 0)
