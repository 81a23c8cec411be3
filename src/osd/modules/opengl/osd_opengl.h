// What the OpenGL renderer asks of a GL context: making it current, its creation error, entry
// points, the swap interval and presenting. The renderer calls no window-system function itself.
#ifndef ZELK_OSD_MODULES_OPENGL_OSD_OPENGL_H
#define ZELK_OSD_MODULES_OPENGL_OSD_OPENGL_H

class osd_gl_context
{
public:
    virtual ~osd_gl_context() = default;
    virtual void MakeCurrent() = 0;
    // The creation error, or null when the context was made.
    virtual char const *LastErrorMsg() = 0;
    // Null when the entry point is absent.
    virtual void *getProcAddress(char const *name) = 0;
    virtual int SetSwapInterval(int interval) = 0;
    virtual void SwapBuffer() = 0;
};

#endif
