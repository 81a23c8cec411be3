# Reads `apitrace dump` text of a bgfx run and sums it up (frames end at glXSwapBuffers):
# bgfx_gltrace.py dump.txt
#   contexts C        the GLX contexts made with attributes, as "major.minor profile"
#   legacy N          calls of immediate-mode or fixed-function GL
#   draws S           the set of glDrawArrays counts per frame after the first
#   last V...         the vertex count of each glDrawArrays of the last frame, in order
#   uploads F S       texture uploads (glTexSubImage2D, glTexImage2D with data) of the first
#                     frame, and the set of the counts of the frames after it
# bgfx_gltrace.py dump.txt WORD adds
#   uses WORD N       the draws of the last frame by programs with a shader whose source holds WORD
import re
import sys

call = re.compile(r"^\d+ (\w+)\((.*)\)")
# a call whose arguments go on over the next lines (a shader's source)
shader_source = re.compile(r"^\d+ glShaderSource\(shader = (\d+)")
legacy = re.compile(r"^gl(Begin|End|Vertex\d|Color\d|TexCoord\d|Normal\d|MatrixMode|LoadMatrix|LoadIdentity|"
                    r"Ortho|Frustum|PushMatrix|PopMatrix|PushAttrib|PopAttrib|EnableClientState|"
                    r"DisableClientState|VertexPointer|ColorPointer|TexCoordPointer|TexEnv|Rotate|Translate|"
                    r"Scale|ShadeModel|AlphaFunc|Lightf?|Material)")
contexts, frames, current = [], [], {"draws": 0, "uploads": 0, "counts": [], "uses": 0}
legacy_calls = 0
word = sys.argv[2] if len(sys.argv) > 2 else None
source_of, marked_shaders, marked_programs, program = None, set(), set(), None
for line in open(sys.argv[1], errors="replace"):
    m = call.match(line)
    started = shader_source.match(line)
    if started:
        source_of = started.group(1)
        if word and word in line:
            marked_shaders.add(source_of)
        continue
    if not m:
        # a line of a shader's source
        if word and source_of is not None and word in line:
            marked_shaders.add(source_of)
        continue
    name, args = m.group(1), m.group(2)
    source_of = None
    if name == "glXCreateContextAttribsARB":
        major = re.search(r"GLX_CONTEXT_MAJOR_VERSION_ARB, (\d+)", args)
        minor = re.search(r"GLX_CONTEXT_MINOR_VERSION_ARB, (\d+)", args)
        core = "GLX_CONTEXT_CORE_PROFILE_BIT_ARB" in args
        contexts.append("%s.%s %s" % (major.group(1) if major else "?", minor.group(1) if minor else "?",
                                      "core" if core else "compatibility"))
    elif name == "glAttachShader":
        if re.search(r"shader = (\d+)", args).group(1) in marked_shaders:
            marked_programs.add(re.search(r"program = (\d+)", args).group(1))
    elif name == "glUseProgram":
        program = re.search(r"program = (\d+)", args).group(1)
    elif name == "glXSwapBuffers":
        frames.append(current)
        current = {"draws": 0, "uploads": 0, "counts": [], "uses": 0}
    elif name == "glDrawArrays":
        current["draws"] += 1
        current["uses"] += program in marked_programs
        current["counts"].append(re.search(r"count = (\d+)", args).group(1))
    elif name == "glTexSubImage2D" or (name == "glTexImage2D" and not args.rstrip().endswith("pixels = NULL")):
        current["uploads"] += 1
    elif legacy.match(name):
        legacy_calls += 1
print("contexts", " / ".join(sorted(set(contexts))))
print("legacy", legacy_calls)
print("draws", sorted({f["draws"] for f in frames[1:]}))
print("last", " ".join(frames[-1]["counts"]) if frames else "")
print("uploads", frames[0]["uploads"] if frames else 0, sorted({f["uploads"] for f in frames[1:]}))
if word:
    print("uses", word, frames[-1]["uses"] if frames else 0)
