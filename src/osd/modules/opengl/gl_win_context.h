// The GL context of one SDL window (SDL_WINDOW_OPENGL). Creation never throws: a failure leaves
// its text in LastErrorMsg. The GL library itself is loaded once for all windows by
// gl_load_library, before the first window; without it every context holds "OpenGL library not
// loaded".
#ifndef ZELK_OSD_MODULES_OPENGL_GL_WIN_CONTEXT_H
#define ZELK_OSD_MODULES_OPENGL_GL_WIN_CONTEXT_H

#include "osd_opengl.h"

#include <string>

struct SDL_Window;

// SDL's attributes for the contexts: double buffer, 8-bit RGB, 16-bit depth, no version or profile.
void gl_set_context_attributes();
// The bgfx renderer's attributes: a 3.3 core context, double buffer, 8-bit RGBA, 24-bit depth.
// Windows made after this call can all draw with one such context.
void gl_set_core_context_attributes();
// Sets the attributes and loads the system's GL library. False with SDL's reason in error.
bool gl_load_library(std::string &error);
void gl_unload_library();
bool gl_library_loaded() noexcept;

class win_gl_context : public osd_gl_context
{
public:
    explicit win_gl_context(SDL_Window *window);
    ~win_gl_context() override;
    win_gl_context(win_gl_context const &) = delete;
    win_gl_context &operator=(win_gl_context const &) = delete;

    void MakeCurrent() override;
    char const *LastErrorMsg() override { return m_error[0] ? m_error : nullptr; }
    void *getProcAddress(char const *name) override;
    // Interval 1 for any non-zero value; SDL's answer is ignored. Always 0.
    int SetSwapInterval(int interval) override;
    void SwapBuffer() override;

private:
    void *m_context = nullptr; // SDL_GLContext
    SDL_Window *m_window = nullptr;
    char m_error[256] = {};
};

#endif
