#!/usr/bin/python3
"""tests/tools/gtest_batches.py over a stand-in gtest program, judged by CTest itself: one case a
test declares what CMake's gtest_discover_tests declares (its own script run on the same program),
and batches keep to one suite, their size, the long and disabled cases alone, the timeouts added
up and no skip expression. Usage: gtest_batches_test.py PROJECT_ROOT"""
import json
import os
import stat
import subprocess
import sys
import tempfile

# No compiled copy of the shared checks is left beside them in the source tree.
sys.dont_write_bytecode = True
from scriptchecks import check, finish  # noqa: E402

root = os.path.abspath(sys.argv[1])
script = os.path.join(root, 'tests', 'tools', 'gtest_batches.py')

LISTING = '''Running main() from ./googletest/src/gtest_main.cc
Alpha.
  One
  Two
  Three
  DISABLED_Four
Beta.
  Long
  Short
Shapes/Param.
  Reads/0  # GetParam() = 4
  Reads/1  # GetParam() = 8
Typed/0.  # TypeParam = int
  Works
'''


def declared(folder, tests_file):
    """CTest's view of the tests a file declares: name -> (command, properties)."""
    with open(os.path.join(folder, 'CTestTestfile.cmake'), 'w') as f:
        f.write(f'include([==[{tests_file}]==])\n')
    run = subprocess.run(['ctest', '--show-only=json-v1'], cwd=folder, capture_output=True, text=True)
    if run.returncode != 0:
        return {}
    return {t['name']: (t['command'], {p['name']: p['value'] for p in t.get('properties', [])})
            for t in json.loads(run.stdout)['tests']}


with tempfile.TemporaryDirectory() as work:
    program = os.path.join(work, 'fake_tests')
    with open(program, 'w') as f:
        f.write(f'#!{sys.executable}\nimport sys\nassert "--gtest_list_tests" in sys.argv\n'
                f'sys.stdout.write({LISTING!r})\n')
    os.chmod(program, os.stat(program).st_mode | stat.S_IXUSR)
    properties = os.path.join(work, 'properties.txt')
    with open(properties, 'w') as f:
        f.write('[===[LABELS]===]\n[===[emu]===]\n[===[TIMEOUT]===]\n[===[300]===]\n'
                '[===[ENVIRONMENT]===]\n[===[SDL_VIDEODRIVER=dummy]===]\n')
    alone = os.path.join(work, 'longest.cmake')
    with open(alone, 'w') as f:
        f.write('set_tests_properties([=[Beta.Long]=] PROPERTIES COST 40)\n')

    def batches(size, name):
        folder = os.path.join(work, name)
        os.mkdir(folder)
        out = os.path.join(folder, 'tests.cmake')
        run = subprocess.run([sys.executable, script, '--out', out, '--properties', properties, '--working-dir', work,
                              '--batch', str(size), '--alone', alone, '--', program], capture_output=True, text=True)
        check(f'batches of {size} are written', run.returncode == 0, run.stderr)
        return declared(folder, out)

    # One case a test: the same tests as CMake's own discovery, given the same properties.
    ours = batches(1, 'one')
    theirs_folder = os.path.join(work, 'cmake')
    os.mkdir(theirs_folder)
    theirs_file = os.path.join(theirs_folder, 'tests.cmake')
    module = subprocess.run(['cmake', '--system-information'], capture_output=True, text=True).stdout
    modules = next((line.split('"')[1] for line in module.splitlines() if line.startswith('CMAKE_ROOT ')), None)
    run = subprocess.run(['cmake', f'-DTEST_EXECUTABLE={program}', f'-DTEST_WORKING_DIR={work}',
                          f'-DCTEST_FILE={theirs_file}', '-DTEST_DISCOVERY_TIMEOUT=60', '-DTEST_LIST=fake_TESTS',
                          '-DTEST_PROPERTIES=LABELS;emu;TIMEOUT;300;ENVIRONMENT;SDL_VIDEODRIVER=dummy',
                          '-P', os.path.join(modules or '', 'Modules', 'GoogleTestAddTests.cmake')],
                         capture_output=True, text=True)
    check("CMake's discovery runs", run.returncode == 0, run.stderr)
    theirs = declared(theirs_folder, theirs_file)
    check('one case a test is what CMake declares', ours == theirs and len(ours) == 9,
          json.dumps(ours, indent=1) + '\n' + json.dumps(theirs, indent=1))

    # Batches of two.
    two = batches(2, 'two')
    check('batches of two', sorted(two) == sorted([
        'Alpha.One (+1)', 'Alpha.Three', 'Alpha.Four', 'Beta.Long', 'Beta.Short', 'Shapes/Param.Reads/4 (+1)',
        'Typed.Works<int>']), sorted(two))
    command, props = two.get('Alpha.One (+1)', ([], {}))
    check('a batch runs its cases in one process', command == [program, '--gtest_filter=Alpha.One:Alpha.Two',
                                                                '--gtest_also_run_disabled_tests'], command)
    check('a batch has its cases\' timeouts added up and no skip expression',
          props.get('TIMEOUT') == 600 and 'SKIP_REGULAR_EXPRESSION' not in props and props.get('LABELS') == ['emu'],
          props)
    check('a batch runs where the tests run', props.get('WORKING_DIRECTORY') == work, props)
    command, props = two.get('Shapes/Param.Reads/4 (+1)', ([], {}))
    check('a parameterised batch filters by the cases\' real names',
          command[1:2] == ['--gtest_filter=Shapes/Param.Reads/0:Shapes/Param.Reads/1'], command)
    for single in ('Alpha.Three', 'Beta.Long', 'Alpha.Four'):
        check(f'{single} stays as CMake declares it', two.get(single) == ours.get(single), two.get(single))
    check('a disabled case stays disabled', two.get('Alpha.Four', ([], {}))[1].get('DISABLED') is True,
          two.get('Alpha.Four'))

finish('gtest batches')
