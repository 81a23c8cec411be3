#!/usr/bin/python3
"""scripts/ci-stages and scripts/ci-report over a stand-in workflow in a folder of their own: the
stage lines with each tree's disk use and the compiler cache's counts, the tests that passed only
when run again, and the report's table and build trees. Usage: ci_stages_test.py PROJECT_ROOT"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

# No compiled copy of the shared checks is left beside them in the source tree.
sys.dont_write_bytecode = True
from scriptchecks import check, finish  # noqa: E402

root = os.path.abspath(sys.argv[1])
stages_script = os.path.join(root, 'scripts', 'ci-stages')
report_script = os.path.join(root, 'scripts', 'ci-report')

PRESETS = {
    'version': 6,
    'configurePresets': [
        {'name': 'base', 'hidden': True, 'binaryDir': '${sourceDir}/build/${presetName}'},
        {'name': 'demo', 'inherits': 'base'},
    ],
    'buildPresets': [{'name': 'demo', 'configurePreset': 'demo'}],
    'testPresets': [
        {'name': 'tbase', 'hidden': True, 'configurePreset': 'demo'},
        {'name': 'demo_smoke', 'inherits': 'tbase'},
    ],
}

# The workflow: configure makes the tree, build compiles one file twice through ccache (a miss,
# then a hit) and adds 3 MiB, the test step prints CTest's lines for a test that passes only
# when run again, one that fails twice and one that passes at once.
WORKFLOW = r'''
import os, subprocess, sys
def step(n, kind, name):
    print(f'Executing workflow step {n} of 3: {kind} preset "{name}"', flush=True)
step(1, 'configure', 'demo')
os.makedirs('build/demo')
step(2, 'build', 'demo')
with open('build/demo/a.c', 'w') as f:
    f.write('int a(void) { return 1; }\n')
for _ in range(2):
    subprocess.run(['ccache', 'gcc', '-c', 'build/demo/a.c', '-o', 'build/demo/a.o'], check=True)
with open('build/demo/big', 'wb') as f:
    f.write(b'x' * (3 << 20))
step(3, 'test', 'demo_smoke')
print('1/3 Test #1: Flaky.Once ......................***Failed    0.01 sec')
print('    Start 1: Flaky.Once')
print('2/3 Test #2: Steady.Always ...................   Passed    0.01 sec')
print('    Test #1: Flaky.Once ......................   Passed    0.01 sec')
print('3/3 Test #3: Broken.Twice ....................***Exception: SegFault  0.01 sec')
print('    Test #3: Broken.Twice ....................***Failed    0.01 sec')
sys.exit(8)
'''


with tempfile.TemporaryDirectory() as work:
    with open(os.path.join(work, 'CMakePresets.json'), 'w') as f:
        json.dump(PRESETS, f)
    with open(os.path.join(work, 'workflow.py'), 'w') as f:
        f.write(WORKFLOW)
    env = dict(os.environ, CCACHE_DIR=os.path.join(work, 'ccache'), CCACHE_NOHASHDIR='1')
    stage_file = os.path.join(work, 'stages')
    run = subprocess.run([stages_script, stage_file, sys.executable, 'workflow.py'], cwd=work, env=env,
                         capture_output=True, text=True)
    check('the exit code is the command\'s', run.returncode == 8, run.stderr)
    check('the output passes through', 'Executing workflow step 3 of 3' in run.stdout, run.stdout)

    lines = [line.split() for line in open(stage_file)]
    check('one line per stage', [l[:2] for l in lines] == [['demo', 'configure'], ['demo', 'build'],
                                                           ['demo_smoke', 'test']], lines)
    if len(lines) == 3:
        configure, build, test = lines
        check('seven fields a stage', all(len(l) == 7 for l in lines), lines)
        check('each stage starts as the one before it ends',
              float(configure[6]) <= float(build[6]) <= float(test[6]) and
              abs(float(build[6]) + float(build[2]) - float(test[6])) < 1, lines)
        check('the build tree\'s disk use after each stage',
              int(configure[3]) < (1 << 20) and int(build[3]) >= (3 << 20) and int(test[3]) >= (3 << 20), lines)
        check('the cache\'s counts belong to the stage that made them',
              configure[4:6] == ['0', '0'] and build[4:6] == ['1', '1'], lines)
        check('a test stage counts no cache use: a build may run beside it', test[4:6] == ['-', '-'], lines)
    retried = open(stage_file + '.retried').read().splitlines() if os.path.exists(stage_file + '.retried') else []
    check('only the test that passed on its second run is listed', retried == ['demo_smoke Flaky.Once'], retried)

    # A command that is no workflow is one stage, with no tree.
    plain = subprocess.run([stages_script, stage_file, 'true'], cwd=work, env=env, capture_output=True, text=True)
    check('a plain command passes', plain.returncode == 0, plain.stderr)
    last = open(stage_file).read().splitlines()[-1].split()
    check('a plain command is one stage without a tree', last[:2] == ['true', 'run'] and last[3] == '-', last)

    # --as names a plain command's stage, with the tree of its preset.
    named = subprocess.run([stages_script, stage_file, '--as', 'demo', 'build', 'true'], cwd=work, env=env,
                           capture_output=True, text=True)
    last = open(stage_file).read().splitlines()[-1].split()
    check('--as names the stage', named.returncode == 0 and last[:2] == ['demo', 'build'] and last[3].isdigit(),
          named.stderr + str(last))

    report = subprocess.run([report_script, stage_file, os.path.join(work, 'build'), '3'], cwd=work, env=env,
                            capture_output=True, text=True)
    check('the report runs', report.returncode == 0, report.stderr)
    out = report.stdout
    build_row = next((l for l in out.splitlines() if l.split()[:2] == ['demo', 'build']), '')
    check('the table shows the tree in GB and the cache counts', build_row.split()[3:] == ['0.00', '1', '1'],
          out)
    check('the retried test is listed', '  demo_smoke Flaky.Once' in out, out)
    trees = out.split('== build trees after the run (GB, du)\n', 1)
    check('the trees close the report', len(trees) == 2 and trees[1].split()[0] == 'demo', out)

    # Stages side by side: the total is the time they took together, from the first start to the
    # last end, and the sum is printed beside it.
    overlap = os.path.join(work, 'overlap')
    with open(overlap, 'w') as f:
        f.write('a build 100.0 - - - 1000.0\nb test 50.0 - - - 1020.0\nc build 40.0 - - - 1070.0\n')
    report = subprocess.run([report_script, overlap, os.path.join(work, 'none')], capture_output=True, text=True)
    rows = [l.split() for l in report.stdout.splitlines()]
    check('overlapping stages total their span', ['total', '110.0', '0', '0'] in rows and
          ['(stages', 'summed)', '190.0'] in rows, report.stdout)

    # Stage lines of the older form (three fields) still read.
    with open(stage_file, 'a') as f:
        f.write('old build 12.5\n')
    report = subprocess.run([report_script, stage_file, os.path.join(work, 'build')], cwd=work, capture_output=True,
                            text=True)
    check('three-field lines still read', report.returncode == 0 and 'old' in report.stdout, report.stderr)

finish('ci-stages and ci-report')
