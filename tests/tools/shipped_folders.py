#!/usr/bin/env python3
"""The program's own folders found from any working folder: zelk started by its full path from an
empty folder finds the shipped plug-ins (the plugin.ini that -createconfig writes lists them),
from the build tree and from `cmake --install` into a temporary prefix; a working folder's own
plugins folder comes first, a zelk.ini that holds the default's text searches like the default,
and a path the user sets is used as given. With DISPLAY set, the
installed program also draws the browser with -video bgfx, without the missing-path message.

    shipped_folders.py ZELK BUILD_DIR CMAKE
"""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tally import check, finish  # noqa: E402
from xcapture import capture  # noqa: E402

ZELK, BUILD, CMAKE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3]
SHIPPED = {"console", "layout"}
MISSING_BGFX = "Unable to find the BGFX path"


def plugins_listed(program, folder, *args):
    """The plug-in names of the plugin.ini that `program -createconfig` writes in `folder`."""
    done = subprocess.run([program, "-createconfig", *args], cwd=folder, capture_output=True, text=True,
                          timeout=60)
    path = os.path.join(folder, "plugin.ini")
    if done.returncode != 0 or not os.path.exists(path):
        return None, done.stderr
    with open(path) as f:
        names = {line.split()[0] for line in f if line.strip() and not line.startswith("#")}
    return names, done.stderr


def fresh(root, name):
    path = os.path.join(root, name)
    os.mkdir(path)
    return path


def bgfx_browser(program, folder, display):
    """Starts `program -video bgfx` in `folder` on `display`; its console and the window's colours."""
    env = dict(os.environ, DISPLAY=display)
    env.pop("SDL_VIDEODRIVER", None)
    log_path = os.path.join(folder, "..", "bgfx.log")
    with open(log_path, "w") as log:
        process = subprocess.Popen([program, "-video", "bgfx", "-window", "-sound", "none"], cwd=folder, env=env,
                                   stdout=log, stderr=subprocess.STDOUT)
        shot = os.path.join(folder, "..", "bgfx.png")
        window = ""
        deadline = time.monotonic() + 60
        while not window and time.monotonic() < deadline and process.poll() is None:
            time.sleep(0.5)
            window = capture(shot, pid=process.pid, env=env, tries=1)
        # the first frames may still be black: a later picture is judged
        if window:
            time.sleep(2)
            window = capture(shot, pid=process.pid, env=env)
        process.terminate()
        try:
            process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    with open(log_path) as f:
        console = f.read()
    colours = 0
    if window:
        from PIL import Image
        colours = len(Image.open(shot).convert("RGB").getcolors(maxcolors=1 << 20) or [])
    return console, colours


with tempfile.TemporaryDirectory() as root:
    build_tree = fresh(root, "build_tree")
    names, err = plugins_listed(ZELK, build_tree)
    check("from the build tree: the shipped plug-ins", names is not None and SHIPPED <= names, (names, err))
    # the zelk.ini just written holds the default's text, which is searched like the default
    names, err = plugins_listed(ZELK, build_tree)
    check("a written zelk.ini keeps them", names is not None and SHIPPED <= names, (names, err))

    own = fresh(root, "own")
    os.makedirs(os.path.join(own, "plugins", "mine"))
    with open(os.path.join(own, "plugins", "mine", "plugin.json"), "w") as f:
        f.write('{"plugin": {"name": "mine", "description": "d", "version": "1", "author": "a",'
                ' "type": "plugin", "start": "false"}}\n')
    names, err = plugins_listed(ZELK, own)
    check("the working folder's plugins come first", names == {"mine"}, (names, err))

    names, err = plugins_listed(ZELK, fresh(root, "set"), "-pluginspath", "nowhere")
    check("a path the user sets is used as given", names == set(), (names, err))

    prefix = os.path.join(root, "prefix")
    # cmake writes its list of installed files into the build tree: a list this run made goes again
    manifest = os.path.join(BUILD, "install_manifest.txt")
    had_manifest = os.path.exists(manifest)
    done = subprocess.run([CMAKE, "--install", BUILD, "--prefix", prefix], capture_output=True, text=True,
                          timeout=300)
    if not had_manifest and os.path.exists(manifest):
        os.remove(manifest)
    check("cmake --install", done.returncode == 0, done.stdout[-400:] + done.stderr[-400:])
    installed = os.path.join(prefix, "bin", "zelk")
    for path in ["bin/zelk", "share/zelk/plugins/boot.lua", "share/zelk/plugins/console/plugin.json",
                 "share/zelk/bgfx/chains/default.json", "share/zelk/bgfx/effects"]:
        check("installed " + path, os.path.exists(os.path.join(prefix, path)))
    names, err = plugins_listed(installed, fresh(root, "installed"))
    check("from the install: the shipped plug-ins", names is not None and SHIPPED <= names, (names, err))

    display = os.environ.get("DISPLAY")
    if display and os.path.exists(installed):
        console, colours = bgfx_browser(installed, fresh(root, "bgfx"), display)
        check("bgfx finds its folder", MISSING_BGFX not in console, console[-600:])
        check("the browser drawn by bgfx", colours > 4, (colours, console[-600:]))

finish()
