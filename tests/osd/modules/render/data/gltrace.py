# Reads `apitrace dump` text and sums up the GL calls frame by frame (frames end at
# glXSwapBuffers): gltrace.py dump.txt [--blocks]
#   clears N...    runs of consecutive drawn frames that clear with glClear(GL_COLOR_BUFFER_BIT)
#                  before they draw, each run's length (0 for none)
#   drawn N        frames with at least one glDrawArrays
#   texsub S       the set of glTexSubImage2D counts over the drawn frames
#   map S / unmap S  the same for glMapBuffer and glUnmapBuffer over frames that upload
#   pushpop S      (push, pop) counts of GL_VIEWPORT_BIT over the drawn frames
#   uniform NAME V the first value each uniform name was given
#   mpass V / S    "mpass_texture" of the first drawn frame, and the set of every frame's
# With --blocks, only the last drawn frame's blending, widths, point and line blocks (with their
# vertex counts) and quads after its first quad, one a line.
# With --names, only "made F kept K": F frames that generate texture or framebuffer names, K
# names of all frames still undeleted at the end of the frame that made them.
import re
import sys

call = re.compile(r"^\d+ (\w+)\((.*)\)")
frames, current = [], []
for line in open(sys.argv[1], errors="replace"):
    m = call.match(line)
    if not m:
        continue
    name, args = m.group(1), m.group(2)
    if name.startswith("glX") and name != "glXSwapBuffers":
        continue
    if name == "glXSwapBuffers":
        frames.append(current)
        current = []
    else:
        current.append((name, args))

drawn = [f for f in frames if any(n == "glDrawArrays" for n, _ in f)]
if "--blocks" in sys.argv[2:]:
    frame = drawn[-1] if drawn else []
    first = next((i for i, (n, _) in enumerate(frame) if n == "glDrawArrays"), len(frame))
    vertices = 0
    for n, a in frame[first + 1:]:
        value = lambda: re.sub(r"\w+ = ", "", a).replace(",", "")
        if n in ("glEnable", "glDisable") and "GL_BLEND" in a:
            print(n[2:].lower(), "GL_BLEND")
        elif n == "glBlendFunc":
            print("blend", value())
        elif n == "glLineWidth":
            print("width", value())
        elif n == "glBegin":
            print("begin", value())
            vertices = 0
        elif n == "glVertex2f":
            vertices += 1
        elif n == "glEnd":
            print("end", vertices)
        elif n == "glDrawArrays":
            print("quad")
    sys.exit(0)
if "--names" in sys.argv[2:]:
    made = kept = 0
    listed = re.compile(r"(?:textures|framebuffers) = (&\d+|\{[\d, ]*\})")
    for f in frames:
        live = set()
        for n, a in f:
            kind = "t" if "Textures" in n else "f"
            if n in ("glGenTextures", "glGenFramebuffersEXT", "glDeleteTextures", "glDeleteFramebuffersEXT"):
                m = listed.search(a)
                names = {(kind, int(v)) for v in re.findall(r"\d+", m.group(1))} if m else set()
                if n.startswith("glGen"):
                    live |= names
                else:
                    live -= names
        made += any(n in ("glGenTextures", "glGenFramebuffersEXT") for n, _ in f)
        kept += len(live)
    print("made", made, "kept", kept)
    sys.exit(0)
def clears_first(f):
    for n, a in f:
        if n == "glDrawArrays":
            return False
        if n == "glClear" and a == "mask = GL_COLOR_BUFFER_BIT":
            return True
    return False
runs, run = [], 0
for f in drawn:
    if clears_first(f):
        run += 1
    elif run:
        runs.append(run)
        run = 0
if run:
    runs.append(run)
print("clears", *(runs or [0]))
print("drawn", len(drawn))
count = lambda f, what: sum(1 for n, _ in f if n == what)
print("texsub", sorted({count(f, "glTexSubImage2D") for f in drawn}))
uploads = [f for f in drawn if count(f, "glTexSubImage2D")]
print("map", sorted({count(f, "glMapBuffer") for f in uploads}), "unmap", sorted({count(f, "glUnmapBuffer") for f in uploads}))
print("pushpop", sorted({(sum(1 for n, a in f if n == "glPushAttrib" and "GL_VIEWPORT_BIT" in a), count(f, "glPopAttrib")) for f in drawn}))

seen, mpass = {}, []
for f in drawn:
    location = {}
    values = []
    for n, a in f:
        if n == "glGetUniformLocationARB":
            m = re.search(r'name = "(\w+)"', a)
            last = m.group(1) if m else None
        elif n.startswith("glUniform") and last:
            value = re.sub(r"^location = -?\d+, (count = 1, )?", "", a)
            if last == "mpass_texture":
                values.append(value)
            elif last not in seen:
                seen[last] = value
            last = None
    if values:
        mpass.append(",".join(values))
for name in sorted(seen):
    print("uniform", name, seen[name])
print("mpass", mpass[0] if mpass else "", "/", sorted(set(mpass)))
