// The OpenGL renderer as a user meets it: zelk_window_probe on a private X server
// (xvfb-run, 1024 x 768 x 24) with Mesa's llvmpipe, judged by glxinfo, xdotool, ImageMagick
// (import, convert, compare), numpy and glslangValidator. Every picture run sets MESA_DEBUG=1,
// and Mesa must report no user error.
#include "tests/support/testsupport.h"
#include "tests/support/windowprobescript.h"

#include <gtest/gtest.h>

#include <string>

using namespace zelk::test;

namespace
{

// Beyond the window probe's helpers: same (its own, of the window W), near (numpy's largest
// channel difference, inside a border), gltexture (the kinds the probe's "GL texture" lines name), mesa (Mesa's user
// errors, counted). Mesa's llvmpipe draws, as glxinfo must confirm. The display is held
// throughout.
char const s_gl_prelude[] = R"sh(
data=$3 python=$4
hold
export LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe MESA_DEBUG=1
glxinfo -B | grep -q 'renderer string: llvmpipe' || echo "not llvmpipe"
shot() { grab "$W" shot.png; }
same() { shot; compare-im6.q16 -metric AE shot.png "$1" null: 2>&1; echo; }
near() { shot; "$python" "$data/maxdiff.py" shot.png "$1" ${2:-0}; }
gltexture() { grep -o 'GL texture: copy [01], shader [01], dynamic [01], [0-9x]* [0-9x]*' out.txt | sort -u; }
mesa() { echo "mesa $(cat out.txt err.txt | grep -c 'Mesa: User error')"; }
# start under apitrace's GLX wrapper into t.trace (a sanitized probe lets the wrapper load ahead
# of its runtime); dump_trace writes the trace's calls to dump.txt
traced_start() {
    rm -f t.trace
    TRACE_FILE=$work/t.trace LD_PRELOAD=$(ls /usr/lib/*/apitrace/wrappers/glxtrace.so | head -1) \
        ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 start "$@"
}
dump_trace() { apitrace dump --color=never t.trace > dump.txt; }
)sh";

class OpenGlProcess : public TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        for (char const *tool :
             {"xvfb-run", "xdotool", "glxinfo", "import-im6.q16", "convert-im6.q16", "compare-im6.q16"})
        {
            if (!require_tool(tool))
                return;
        }
        auto const made = run_command("cd " + shell_quote(tmp("")) + " && " + window_probe_pictures + " && echo made");
        ASSERT_EQ(made.out, "made\n");
        m_ready = true;
    }

    std::string run(std::string const &body, char const *screen = "1024x768x24")
    {
        std::string const script = tmp("case.sh");
        write_file(script, std::string(window_probe_prelude) + s_gl_prelude + body);
        auto const r =
            run_command("timeout 240 xvfb-run -a -s '-screen 0 " + std::string(screen) + "' sh " + shell_quote(script) +
                        " " + shell_quote(ZELK_WINDOW_PROBE) + " " + shell_quote(tmp("")) + " " +
                        shell_quote(ZELK_RENDER_TEST_DATA) + " " + shell_quote(ZELK_PYTHON3));
        return r.out;
    }

    bool m_ready = false;
};

// "auto" on a host without Direct3D 9: the family lines, then the probe's driver lines as
// glxinfo names them, each capability line exactly when glxinfo lists its extensions, and a
// black window that closes with exit status 0 when the window manager closes it.
TEST_F(OpenGlProcess, NewUserGetsOpenGlThroughTheFamilyChain)
{
    if (!m_ready)
        return;
    ZELK_REQUIRE_TOOL("openbox");
    ZELK_REQUIRE_TOOL("wmctrl");
    EXPECT_EQ(run(R"sh(
# Mesa keeps allocations of its own in a driver it unloads before exit, where a leak check can
# no longer tell whose they are: this normal exit is not leak-checked.
export ASAN_OPTIONS=detect_leaks=0
wm
start -window -nomaximize -verbose ___empty
sleep 0.5
same black.png
# Closed by the window manager, as a user closes it.
closed
kill $o
grep -c '^Direct3D: Unable to find Direct3D 9 runtime library$' out.txt
grep -c '^Using Windows OpenGL driver$' out.txt
vendor=$(glxinfo -B | sed -n 's/^OpenGL vendor string: //p')
renderer=$(glxinfo -B | sed -n 's/^OpenGL renderer string: //p')
version=$(glxinfo -B | sed -n 's/^OpenGL version string: //p')
[ "$(grep -A2 -x "OpenGL: $vendor" out.txt)" = "OpenGL: $vendor
OpenGL: $renderer
OpenGL: $version" ] && echo "driver lines"
max=$(glxinfo -l | awk '/GL_MAX_TEXTURE_SIZE/ {print $NF; exit}')
grep -c -x "OpenGL: max texture size $max x $max" out.txt
ext=$(glxinfo | sed -n '/^OpenGL extensions:/,/^$/p' | tr -d ' ' | tr ',' '\n')
has() { echo "$ext" | grep -q -x "$1" && echo 1 || echo 0; }
line() { grep -c -x "$1" out.txt; }
[ $(has GL_ARB_texture_rectangle) = $(line 'OpenGL: texture rectangle supported') ] && echo rect
[ $(has GL_ARB_texture_non_power_of_two) = $(line 'OpenGL: non-power-of-2 textures supported (new method)') ] && echo npot
[ $(has GL_ARB_vertex_buffer_object) = $(line 'OpenGL: vertex buffer supported') ] && echo vbo
[ $(has GL_ARB_pixel_buffer_object) = $(line 'OpenGL: pixel buffers supported') ] && echo pbo
[ $(has GL_EXT_framebuffer_object) = $(line 'OpenGL: framebuffer object supported') ] && echo fbo
[ $(has GL_ARB_fragment_shader) = $(line 'OpenGL: GLSL supported, but disabled') ] && echo glsl
mesa
)sh"),
              "0\nstatus 0\n1\n1\ndriver lines\n1\nrect\nnpot\nvbo\npbo\nfbo\nglsl\nmesa 0\n");
}

// The picture doubled with no filter is ImageMagick's point doubling and the software
// renderer's nearest drawing of the same list, on every texture path; each path's "GL
// texture" line names the kind it took.
TEST_F(OpenGlProcess, PixelsAreExactOnEveryTexturePath)
{
    if (!m_ready)
        return;
    ZELK_REQUIRE_TOOL("glxgears");
    struct
    {
        char const *env;
        char const *options;
        char const *texture; // the kinds named, sorted
    } const rows[] = {
        {"", "", "GL texture: copy 0, shader 0, dynamic 0, 320x240 320x240"},
        {"MESA_EXTENSION_OVERRIDE=-GL_ARB_texture_non_power_of_two", "",
         "GL texture: copy 0, shader 0, dynamic 0, 320x240 320x240"},
        {"MESA_EXTENSION_OVERRIDE='-GL_ARB_texture_non_power_of_two -GL_ARB_texture_rectangle'", "",
         "GL texture: copy 0, shader 0, dynamic 0, 320x240 512x256"},
        {"", "-gl_notexturerect -gl_forcepow2texture", "GL texture: copy 0, shader 0, dynamic 0, 320x240 512x256"},
        {"", "-nogl_vbo", "GL texture: copy 0, shader 0, dynamic 0, 320x240 320x240"},
        {"", "-nogl_pbo", "GL texture: copy 0, shader 0, dynamic 0, 320x240 320x240"},
        {"", "-prescale 2", "GL texture: copy 1, shader 0, dynamic 1, 320x240 640x480"},
        {"", "-prescale 3", "GL texture: copy 1, shader 0, dynamic 1, 320x240 960x720"},
        {"", "-prescale 2 -nogl_pbo", "GL texture: copy 1, shader 0, dynamic 0, 320x240 640x480"},
        {"", "-gl_glsl -gl_glsl_filter 0", "GL texture: copy 0, shader 1, dynamic 0, 320x240 320x240"},
        {"", "-gl_glsl -gl_glsl_filter 3", "GL texture: copy 0, shader 0, dynamic 0, 320x240 320x240"},
    };
    // Each override first shown taking its extensions away, by an outside program under the same
    // environment. glxinfo cannot: whatever its options, it first asks for a 4.x core-profile
    // context, and llvmpipe, its GL version taken down to 1.5 by the override, crashes making it.
    // glxgears -info makes a legacy context, as the probe does, and lists its extensions; the
    // probe names the same GL version and takes the capabilities that are left.
    std::string body = R"sh(
gears() { timeout 10 glxgears -info 2>/dev/null > gears.txt; }
listed() { sed -n 's/^GL_EXTENSIONS *= //p' gears.txt | tr ' ' '\n' | grep -x -e GL_ARB_texture_non_power_of_two -e GL_ARB_texture_rectangle | sort | tr '\n' ' '; echo; }
gears; listed
for override in -GL_ARB_texture_non_power_of_two '-GL_ARB_texture_non_power_of_two -GL_ARB_texture_rectangle'; do
    export MESA_EXTENSION_OVERRIDE="$override"
    gears; listed
    start -window -resolution 640x480 -video opengl -verbose winpic
    finish
    grep -c -x "OpenGL: $(sed -n 's/^GL_VERSION *= //p' gears.txt)" out.txt
    grep -x -e 'OpenGL: texture rectangle supported' -e 'OpenGL: non-power-of-2 textures supported (.*)' -e 'OpenGL: forcing power-of-2 textures (creation, not copy)' out.txt
done
unset MESA_EXTENSION_OVERRIDE
)sh";
    std::string expected = "GL_ARB_texture_non_power_of_two GL_ARB_texture_rectangle \n"
                           "GL_ARB_texture_rectangle \n1\n"
                           "OpenGL: texture rectangle supported\n"
                           "OpenGL: non-power-of-2 textures supported (old method)\n"
                           "\n1\n"
                           "OpenGL: forcing power-of-2 textures (creation, not copy)\n";
    for (auto const &row : rows)
    {
        body += std::string("export ") + (*row.env ? row.env : "ZELK_NOTHING=") + "\n";
        body += std::string("start --soft-png 3 soft.png nearest -window -resolution 640x480 -video opengl -nofilter "
                            "-verbose ") +
                row.options +
                " winpic\nsame pic2.png\nsame soft.png\nfinish\ngltexture\nmesa\nunset MESA_EXTENSION_OVERRIDE\n";
        expected += std::string("0\n0\n") + row.texture + "\nmesa 0\n";
    }
    // The ruled line of a glsl filter with no pass, and the gdi picture for the record.
    body += "start -window -resolution 640x480 -video opengl -gl_glsl -gl_glsl_filter 3 winpic\nfinish\n"
            "grep -c -x 'OpenGL: GLSL supported, but no shader pass could be built - disabled' err.txt\n"
            "start -window -resolution 640x480 -video gdi winpic\nsame pic2.png\nfinish\n";
    expected += "1\n0\n";
    EXPECT_EQ(run(body), expected);
}

// A palette screen on both upload paths equals numpy's picture of its pens doubled, and gdi's;
// systems turned by 90 and by 270 degrees equal ImageMagick's turns (the second also the
// software renderer's drawing of its list).
TEST_F(OpenGlProcess, PalettedAndTurnedScreensAreExact)
{
    if (!m_ready)
        return;
    EXPECT_EQ(run(R"sh(
"$python" -c '
import numpy
from PIL import Image
y, x = numpy.mgrid[0:240, 0:320]
pen = (3 * x + 5 * y) & 255
rgb = numpy.dstack([pen, 255 - pen, (7 * pen) & 255]).astype(numpy.uint8)
Image.fromarray(rgb).resize((640, 480), Image.NEAREST).save("pens.png")
'
convert-im6.q16 pic.png -rotate 90 turned.png
start -window -resolution 640x480 -video gdi winind16
same pens.png
finish
for opts in "" -nogl_pbo; do
    start -window -resolution 640x480 -video opengl -nofilter -verbose $opts winind16
    same pens.png
    finish
    grep -o 'GL texture: copy 1, shader 0, dynamic [01], 320x240 320x240 \[PALETTE16' out.txt | sort -u
done
start -window -nomaximize -video opengl -nofilter winswap
same turned.png
finish
convert-im6.q16 pic.png -rotate 270 turned.png
start --soft-png 3 soft.png nearest -window -nomaximize -video opengl -nofilter -verbose winrot270
same turned.png
same soft.png
finish
grep -o 'GL texture: copy 0, shader 0, dynamic 0, 320x240 320x240' out.txt | sort -u
mesa
)sh"),
              "0\n0\nGL texture: copy 1, shader 0, dynamic 1, 320x240 320x240 [PALETTE16\n"
              "0\nGL texture: copy 1, shader 0, dynamic 0, 320x240 320x240 [PALETTE16\n0\n"
              "0\n0\nGL texture: copy 0, shader 0, dynamic 0, 320x240 320x240\nmesa 0\n");
}

// UI quads of every format over the picture, against gdi's software drawing: both YUY16
// textures (the odd width too) and the opaque RGB32 one over its red quad exactly, the ARGB32
// alpha ramp within 2; each texture's "GL texture" line names its format.
TEST_F(OpenGlProcess, EveryTextureFormatDrawsAsTheSoftwareRendererDoes)
{
    if (!m_ready)
        return;
    EXPECT_EQ(run(R"sh(
start -window -resolution 640x480 -video gdi winformats
shot; mv shot.png gdi.png
finish
start -window -resolution 640x480 -video opengl -nofilter -verbose winformats
shot; mv shot.png gl.png
finish
grep -o 'GL texture: copy [01], shader 0, dynamic 0, [0-9x]* [0-9x]* \[[A-Z0-9]*' out.txt | sort -u
for area in 64x32+8+8 63x32+80+8 64x32+8+72; do
    convert-im6.q16 gdi.png -crop $area +repage a.png
    convert-im6.q16 gl.png -crop $area +repage b.png
    compare-im6.q16 -metric AE a.png b.png null: 2>&1; echo
done
# The opaque texture shows, not the red under it.
convert-im6.q16 gl.png -crop 1x1+9+73 -depth 8 txt:- | grep -c '#FF0000'
"$python" "$data/maxdiff.py" gdi.png gl.png
mesa
)sh"),
              "GL texture: copy 0, shader 0, dynamic 0, 320x240 320x240 [RGB32\n"
              "GL texture: copy 0, shader 0, dynamic 0, 64x32 64x32 [RGB32\n"
              "GL texture: copy 1, shader 0, dynamic 0, 63x32 63x32 [YUV16\n"
              "GL texture: copy 1, shader 0, dynamic 0, 64x32 64x32 [YUV16\n"
              "0\n0\n0\n0\n2\nmesa 0\n");
}

// Filtered pictures within 4 of the software renderer's bilinear drawing of the same list and
// of ImageMagick's triangle filter; bicubic against
// Catmull-Rom (Keys, a = -1/2) inside a 4-pixel border, where the edge rules differ.
TEST_F(OpenGlProcess, FiltersAreCloseToTheirReferences)
{
    if (!m_ready)
        return;
    EXPECT_EQ(run(R"sh(
convert-im6.q16 pic.png -filter Triangle -resize 200% triangle.png
convert-im6.q16 pic.png -filter Catrom -resize 200% catrom.png
within() { [ "$1" -le 4 ] && echo within || echo "off by $1"; }
start --soft-png 3 soft.png bilinear -window -resolution 640x480 -video opengl -filter winpic
within $(near triangle.png)
within $(near soft.png)
finish
start --soft-png 3 soft.png bilinear -window -resolution 640x480 -video opengl -gl_glsl -gl_glsl_filter 1 winpic
within $(near triangle.png)
within $(near soft.png)
finish
start -window -resolution 640x480 -video opengl -gl_glsl -gl_glsl_filter 2 winpic
within $(near catrom.png 4)
finish
mesa
)sh"),
              "within\nwithin\nwithin\nwithin\nwithin\nmesa 0\n");
}

// The user's passes: bitmap passes chain through their framebuffers, screen passes follow at
// window size, and a second draw that uploads nothing keeps the picture.
TEST_F(OpenGlProcess, CustomShaderPassesChain)
{
    if (!m_ready)
        return;
    EXPECT_EQ(run(R"sh(
s=$data/shaders
convert-im6.q16 pic2.png -negate negative.png
convert-im6.q16 pic2.png -negate -separate -swap 0,2 -combine swapped.png
start -window -resolution 640x480 -video opengl -gl_glsl -glsl_shader_zelk0 $s/invert winpic
same negative.png
finish
start -window -resolution 640x480 -video opengl -gl_glsl -glsl_shader_zelk0 $s/invert -glsl_shader_zelk1 $s/invert winpic
same pic2.png
finish
start -window -resolution 640x480 -video opengl -gl_glsl -verbose -glsl_shader_zelk0 $s/invert -glsl_shader_screen0 $s/swaprb -glsl_shader_screen1 $s/identityscreen winpic
same swapped.png
finish
grep -c -x 'GL texture: mpass zelk-bmp   2x 320x240 (pow2 320x240)' out.txt
grep -c -x 'GL texture: mpass screen-bmp 2x 640x480 (pow2 640x480)' out.txt
mesa
)sh"),
              "0\n0\n0\n2\n2\nmesa 0\n");
}

// A window wider than any texture (17000 x 120 on a 17100-pixel screen; llvmpipe's limit is
// 16384): its screen passes' textures cannot be made, so each frame's attempt gives its line and
// deletes every texture and framebuffer name it made (apitrace), and the picture's quad is drawn
// in its colour, white, as far as GL's viewport reaches.
TEST_F(OpenGlProcess, PassTexturesBeyondTheLimitLeaveTheQuadInItsColour)
{
    if (!m_ready)
        return;
    ZELK_REQUIRE_TOOL("apitrace");
    EXPECT_EQ(run(R"sh(
s=$data/shaders
# ImageMagick's policy stops at 16000 pixels a side; this work folder's own lets the shot through.
mkdir policy
echo '<policymap><policy domain="resource" name="width" value="32KP"/></policymap>' > policy/policy.xml
export MAGICK_CONFIGURE_PATH=$work/policy
convert-im6.q16 -size 16000x120 xc:white white.png
traced_start -window -resolution 17000x120 -nokeepaspect -video opengl -verbose -gl_glsl -glsl_shader_zelk0 $s/invert -glsl_shader_screen0 $s/swaprb winpic
geom $W | cut -d+ -f1
shot
finish
convert-im6.q16 shot.png -crop 16000x120+0+0 +repage left.png
compare-im6.q16 -metric AE left.png white.png null: 2>&1; echo
grep -c 'GL texture: mpass screen-bmp' out.txt
grep -q -x 'cannot create fbo texture, req: 17000x120, avail: 8500x120 - bail out' err.txt && echo "bail out"
dump_trace
"$python" "$data/gltrace.py" dump.txt --names | sed 's/^made [1-9][0-9]* /made some /'
mesa
)sh",
                  "17100x200x24"),
              "17000x120\n0\n0\nbail out\nmade some kept 0\nmesa 0\n");
}

// A second draw of a list uploads nothing: the passes still read the source image on unit 0.
TEST_F(OpenGlProcess, RepaintsKeepThePicture)
{
    if (!m_ready)
        return;
    EXPECT_EQ(run(R"sh(
s=$data/shaders
convert-im6.q16 pic2.png -negate -separate -swap 0,2 -combine swapped.png
start --draw-twice -window -resolution 640x480 -video opengl -nofilter winpic
same pic2.png
finish
start --draw-twice -window -resolution 640x480 -video opengl -gl_glsl -glsl_shader_zelk0 $s/invert -glsl_shader_zelk1 $s/invert winpic
same pic2.png
finish
start --draw-twice -window -resolution 640x480 -video opengl -gl_glsl -glsl_shader_zelk0 $s/invert -glsl_shader_screen0 $s/swaprb -glsl_shader_screen1 $s/identityscreen winpic
same swapped.png
finish
mesa
)sh"),
              "0\n0\n0\nmesa 0\n");
}

// Full-screen switches make a new renderer and context each time and keep the picture; the
// capability lines stay once per process. Two screens give two windows, each as gdi draws it;
// an attached window shows the picture 1:1.
TEST_F(OpenGlProcess, WindowsKeepTheirPicture)
{
    if (!m_ready)
        return;
    ZELK_REQUIRE_TOOL("xlogo");
    EXPECT_EQ(run(R"sh(
start -window -resolution 640x480 -video opengl -nofilter -verbose winpic
same pic2.png
toggle
toggle
same pic2.png
finish
grep -c 'Leave renderer_ogl::create' out.txt
grep -c -x 'OpenGL: max texture size 16384 x 16384' out.txt
grep -c -x 'OpenGL: VBO supported' out.txt
screens() {
    start -window -resolution 640x480 -numscreens 2 -video $1 -nofilter windual
    for w in $(xdotool search --pid $p); do
        W=$w
        shot
        mv shot.png $1-$(xprop -id $w _NET_WM_NAME | grep -o 'screen [0-9]' | tr -d ' ').png
    done
    finish
}
screens gdi
screens opengl
for n in 0 1; do compare-im6.q16 -metric AE gdi-screen$n.png opengl-screen$n.png null: 2>&1; echo; done
xlogo -geometry 320x240+50+50 &
x=$!
W=$(timeout 10 xdotool search --sync --onlyvisible --class xlogo | head -1)
sleep 0.5
ZELK_PICTURE="$work/pic.rgb" "$probe" -window -video opengl -nofilter -attach_window $(printf %d $W) winpic > out.txt 2> err.txt &
p=$!
for i in $(seq 200); do grep -q ready out.txt && break; sleep 0.05; done
sleep 0.7
convert-im6.q16 pic.png -crop 320x240+0+0 pic1.png
same pic1.png
finish
kill $x
mesa
)sh"),
              "0\n0\n3\n1\n1\n0\n0\n0\nmesa 0\n");
}

// Shaders that cannot be used give their lines while the rest still draws.
TEST_F(OpenGlProcess, UnusableShadersGiveTheirLines)
{
    if (!m_ready)
        return;
    EXPECT_EQ(run(R"sh(
s=$data/shaders
mkdir folder.vsh
start -window -resolution 640x480 -video opengl -gl_glsl -gl_glsl_filter 0 -glsl_shader_zelk0 $s/missing -glsl_shader_zelk1 $work/folder -glsl_shader_zelk2 $s/broken winpic
same pic2.png
finish
grep -c -x "cannot open shader_file: $s/missing.vsh" err.txt
grep -c -x "cannot open shader_file: $work/folder.vsh" err.txt
grep -c 'GL Error: object 0x[0-9A-F]* compilation failed' err.txt
grep -c 'glInfoLog: .*undeclared_colour' err.txt
grep -c -x "OpenGL: GLSL loading zelk bitmap shader 0 failed ($s/missing)" err.txt
grep -c -x "OpenGL: GLSL loading zelk bitmap shader 1 failed ($work/folder)" err.txt
grep -c -x "OpenGL: GLSL loading zelk bitmap shader 2 failed ($s/broken)" err.txt
start -window -resolution 640x480 -video opengl -gl_glsl -gl_glsl_filter 0 -glsl_shader_screen0 $s/swaprb winpic
same pic2.png
finish
start -window -resolution 640x480 -video opengl -gl_glsl -verbose -gl_glsl_filter 0 -glsl_shader_screen0 $s/swaprb winpic
finish
grep -c -x 'OpenGL: GLSL cannot use screen bitmap shader without bitmap shader' out.txt
start -window -resolution 640x480 -video opengl -gl_glsl -prescale 2 -nofilter winpic
same pic2.png
finish
grep -c -x 'OpenGL: GLSL supported, but disabled due to: prescale !=1 ' err.txt
)sh"),
              "0\n1\n1\n1\n1\n1\n1\n1\n0\n1\n0\n1\n");
}

// Names a driver lacks switch their facility off with the ruled lists; the picture still draws.
TEST_F(OpenGlProcess, MissingEntryPointsTurnFacilitiesOff)
{
    if (!m_ready)
        return;
    EXPECT_EQ(run(R"sh(
hide() {
    names=$1; shift
    ZELK_PROBE_HIDE_GL=$names start -window -resolution 640x480 -video opengl -nofilter -verbose "$@" winpic
    same pic2.png
    finish
}
hide glDeleteBuffers,glBufferSubData
grep -x -e 'OpenGL: VBO not supported, missing: glDeleteBuffersglBufferSubData, ' -e 'OpenGL: PBO not supported, no VBO support.' -e 'OpenGL: VBO not supported' -e 'OpenGL: PBO not supported' err.txt
gltexture
hide glUnmapBuffer
grep -x -e 'OpenGL: PBO not supported, missing: glUnmapBuffer, ' -e 'OpenGL: VBO supported' out.txt err.txt | cut -d: -f2-
hide glGenFramebuffersEXT,glFramebufferTexture2DEXT
grep -x 'OpenGL: FBO not supported, missing: pfn_glGenFramebuffers, pfn_glFramebufferTexture2D, ' err.txt
hide glActiveTextureARB -gl_glsl
grep -x 'OpenGL: GLSL disabled, glActiveTexture(ARB) not supported' err.txt
gltexture
hide glCreateShaderObjectARB -gl_glsl
grep -x -e 'OpenGL: missing ARB shader function: glCreateShaderObjectARB, ' -e 'OpenGL: GLSL supported, but shader instantiation failed - disabled' err.txt
start -window -resolution 640x480 -video opengl -verbose -nogl_vbo -gl_pbo winpic
finish
grep -c -x 'OpenGL: pixel buffers supported, but disabled due to disabled vbo' out.txt
start -window -resolution 640x480 -video opengl -verbose -gl_notexturerect -gl_forcepow2texture winpic
finish
grep -c -x 'OpenGL: forcing power-of-2 textures (creation, not copy)' out.txt
mesa
)sh"),
              "0\n"
              "OpenGL: VBO not supported, missing: glDeleteBuffersglBufferSubData, \n"
              "OpenGL: PBO not supported, no VBO support.\n"
              "OpenGL: VBO not supported\n"
              "OpenGL: PBO not supported\n"
              "GL texture: copy 0, shader 0, dynamic 0, 320x240 320x240\n"
              "0\n"
              "OpenGL: VBO supported\n"
              "OpenGL: PBO not supported, missing: glUnmapBuffer, \n"
              "0\n"
              "OpenGL: FBO not supported, missing: pfn_glGenFramebuffers, pfn_glFramebufferTexture2D, \n"
              "0\n"
              "OpenGL: GLSL disabled, glActiveTexture(ARB) not supported\n"
              "GL texture: copy 0, shader 0, dynamic 0, 320x240 320x240\n"
              "0\n"
              "OpenGL: missing ARB shader function: glCreateShaderObjectARB, \n"
              "OpenGL: GLSL supported, but shader instantiation failed - disabled\n"
              "1\n1\nmesa 0\n");
}

// GL calls as apitrace records them (its GLX wrapper preloaded), summed up frame by frame by
// gltrace.py: three clearing frames after the start, at most one upload a frame, the pixel
// buffer mapped and unmapped once per upload, the passes' viewport, uniforms and units, and
// the line system's point and line blocks.
TEST_F(OpenGlProcess, GlCallsAsApitraceRecordsThem)
{
    if (!m_ready)
        return;
    ZELK_REQUIRE_TOOL("apitrace");
    EXPECT_EQ(run(R"sh(
s=$data/shaders
traced() {
    traced_start -window -resolution 640x480 -video opengl -nofilter "$@" winpic
    sleep 0.5
    finish
    dump_trace
    "$python" "$data/gltrace.py" dump.txt | grep -v '^drawn'
}
traced
traced -prescale 2
traced -gl_glsl -glsl_shader_zelk0 $s/invert -glsl_shader_zelk1 $s/invert | grep -v clears
traced -gl_glsl -glsl_shader_zelk0 $s/invert -glsl_shader_screen0 $s/swaprb -glsl_shader_screen1 $s/identityscreen | grep mpass
# The line system's blocks after the picture's quad.
traced_start -window -resolution 640x480 -video opengl -nofilter winlines
sleep 0.5
finish
dump_trace
"$python" "$data/gltrace.py" dump.txt --blocks
)sh"),
              "clears 3\ntexsub [0, 1]\nmap [0] unmap [0]\npushpop [(0, 0)]\nmpass  / []\n"
              "clears 3\ntexsub [0, 1]\nmap [1] unmap [1]\npushpop [(0, 0)]\nmpass  / []\n"
              // (The bitmap pass clears its framebuffer every frame.)
              // The frames the interface draws while the machine starts show no screen yet:
              // no pass, so no viewport push.
              "texsub [0, 1]\nmap [0] unmap [0]\npushpop [(0, 0), (1, 1)]\n"
              "uniform color_texture v0 = 0\n"
              "uniform color_texture_pow2_sz value = {320, 240}\n"
              "uniform color_texture_sz value = {320, 240}\n"
              "uniform screen_texture_pow2_sz value = {640, 480}\n"
              "uniform screen_texture_sz value = {640, 480}\n"
              "uniform vid_attributes value = {1, 1, 1, 0}\n"
              // Two passes: pass 1 always reads unit 2.
              "mpass v0 = 2 / ['v0 = 2']\n"
              // Three passes: each record's units alternate from frame to frame.
              "mpass v0 = 2,v0 = 3 / ['v0 = 2,v0 = 3', 'v0 = 3,v0 = 2']\n"
              // The point's block, then one line block for the alpha and the additive line with
              // the blending and width of the first, closed by the quad; blend mode 5 calls
              // nothing, so the next alpha line sets blending again.
              "enable GL_BLEND\nblend GL_SRC_ALPHA GL_ONE_MINUS_SRC_ALPHA\nwidth 3\nbegin GL_POINTS\nend 1\n"
              "width 2\nbegin GL_LINES\nend 4\nquad\n"
              "width 1\nbegin GL_LINES\nend 2\nwidth 1\nbegin GL_POINTS\nend 1\n"
              "enable GL_BLEND\nblend GL_SRC_ALPHA GL_ONE_MINUS_SRC_ALPHA\nwidth 3\nbegin GL_LINES\nend 2\n");
}

// A resize by xdotool, on a window no manager places (its own placement at the start would be a
// size change of its own): three clearing frames after the start and three after the resize,
// as apitrace records them.
TEST_F(OpenGlProcess, AResizeClearsThreeFramesAsApitraceRecordsThem)
{
    if (!m_ready)
        return;
    ZELK_REQUIRE_TOOL("apitrace");
    EXPECT_EQ(run(R"sh(
traced_start -window -resolution 640x480 -video opengl -nofilter winpic
xdotool windowsize $W 800 400
sleep 1.5
geom $W | cut -d+ -f1
finish
dump_trace
"$python" "$data/gltrace.py" dump.txt | grep clears
mesa
)sh"),
              "533x400\nclears 3 3\nmesa 0\n");
}

// A user's resize to 800 x 400 under openbox settles in the picture's aspect at 533 x 400 and
// shows the picture point-scaled, as ImageMagick and the software renderer's nearest drawing
// of that frame's list do, but for texel-edge rounding (0.5 % of the pixels).
TEST_F(OpenGlProcess, AResizeSettlesInAspect)
{
    if (!m_ready)
        return;
    ZELK_REQUIRE_TOOL("openbox");
    EXPECT_EQ(run(R"sh(
openbox > /dev/null 2>&1 &
o=$!
sleep 1
convert-im6.q16 pic.png -filter point -resize '533x400!' scaled.png
# Frame 600 comes some 10 s after the start, well after the resize has settled.
start --soft-png 600 soft.png nearest -window -resolution 640x480 -video opengl -nofilter winpic
# A busy host may take longer under a window manager.
for i in $(seq 400); do [ -n "$W" ] && break; W=$(xdotool search --pid $p 2>/dev/null | head -1); sleep 0.05; done
[ -n "$W" ] || { echo "no window"; grep -i 'error' err.txt; kill $o; exit; }
sleep 0.5
xdotool windowsize $W 800 400
sleep 1.5
geom $W | cut -d+ -f1
differ=$(same scaled.png)
[ "$differ" -le 1066 ] && echo "within 0.5 %" || echo "$differ pixels differ"
for i in $(seq 400); do [ -s soft.png ] && break; sleep 0.05; done
sleep 0.2
differ=$(compare-im6.q16 -metric AE shot.png soft.png null: 2>&1)
[ "$differ" -le 1066 ] && echo "soft within 0.5 %" || echo "$differ pixels differ from soft"
finish
kill $o
mesa
)sh"),
              "533x400\nwithin 0.5 %\nsoft within 0.5 %\nmesa 0\n");
}

// Every source the GLSL runs compile, built-in and fixtures, passes glslangValidator as
// desktop GLSL 1.10; the fixture Mesa refuses, it refuses too.
TEST_F(OpenGlProcess, DumpedShadersPassGlslangValidator)
{
    if (!m_ready)
        return;
    ZELK_REQUIRE_TOOL("glslangValidator");
    EXPECT_EQ(run(R"sh(
s=$data/shaders
mkdir dump
start --dump-shaders dump -window -resolution 640x480 -video opengl -gl_glsl -gl_glsl_filter 2 -glsl_shader_zelk0 $s/invert -glsl_shader_zelk1 $s/broken -glsl_shader_screen0 $s/swaprb -glsl_shader_screen1 $s/identityscreen winpic
finish
bad=0 good=0
for f in dump/*; do
    stage=${f##*.}
    if glslangValidator -d -S $stage "$f" > /dev/null 2>&1; then good=$((good + 1)); else bad=$((bad + 1)); grep -q undeclared_colour "$f" && echo "refused: broken"; fi
done
echo "good $good bad $bad"
)sh"),
              // General vertex shader, three filters, invert and swaprb and identityscreen pairs,
              // broken's vertex shader; broken's fragment shader is refused by both.
              "refused: broken\ngood 11 bad 1\n");
}

// Without OpenGL (SDL's dummy driver) the window fails as ruled, and gdi and none never load
// a Mesa driver.
TEST_F(OpenGlProcess, NoOpenGlFailsTheWindowAndGdiLoadsNoDriver)
{
    if (!m_ready)
        return;
    ZELK_REQUIRE_TOOL("strace");
    auto const r = run_command("cd " + shell_quote(tmp("")) +
                               " && export SDL_VIDEODRIVER=dummy;"
                               " " +
                               shell_quote(ZELK_WINDOW_PROBE) +
                               " -video opengl ___empty > out.txt 2> err.txt;"
                               " echo status $?; grep -c '^OpenGL: ' err.txt;"
                               " grep -c 'Unable to complete window creation' err.txt;"
                               " for v in gdi none; do strace -f -e trace=openat -o trace.$v " +
                               shell_quote(ZELK_WINDOW_PROBE) +
                               " -video $v -seconds_to_run 1 -nothrottle winpic > /dev/null 2>&1;"
                               " echo $v $(grep -c '_dri\\.so' trace.$v); done");
    EXPECT_EQ(r.out, "status 3\n1\n1\ngdi 0\nnone 0\n");
}

} // namespace
