/*
 * Wraps SDL's OpenGL calls in two layers: process-wide functions that pick attributes and load the
 * library, and an object owning one context for one window. The attribute setters write SDL's
 * global state, which window and context creation read later, so they must run first. The
 * constructor leaves either a context or a text in m_error. Later calls test m_context, so an
 * object whose creation failed can still be called.
 */
#include "gl_win_context.h"

#include <SDL.h>

#include <cstring>

namespace
{

// Pairs one SDL load with one unload: repeated gl_load_library calls load nothing more, and a
// second unload does nothing.
bool s_library_loaded = false;

} // namespace

void gl_set_context_attributes()
{
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
}

void gl_set_core_context_attributes()
{
    // Attributes persist between calls, so the reset drops whatever an earlier setter left behind.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
}

bool gl_load_library(std::string &error)
{
    gl_set_context_attributes();
    if (!s_library_loaded && SDL_GL_LoadLibrary(nullptr) != 0)
    {
        error = SDL_GetError();
        return false;
    }
    s_library_loaded = true;
    return true;
}

void gl_unload_library()
{
    if (s_library_loaded)
        SDL_GL_UnloadLibrary();
    s_library_loaded = false;
}

bool gl_library_loaded() noexcept
{
    return s_library_loaded;
}

win_gl_context::win_gl_context(SDL_Window *window) : m_window(window)
{
    auto set_error = [this](char const *text)
    {
        std::strncpy(m_error, text ? text : "", sizeof(m_error) - 1);
        // strncpy adds no terminator when the text fills its limit: a 300-byte reason keeps 255
        // bytes and ends here.
        m_error[sizeof(m_error) - 1] = 0;
    };
    if (!s_library_loaded)
    {
        set_error("OpenGL library not loaded");
        return;
    }
    if (!window)
    {
        set_error("no window");
        return;
    }
    m_context = SDL_GL_CreateContext(window);
    if (!m_context)
        set_error(SDL_GetError());
    // SDL's reasons can be empty; the error must still show.
    if (!m_context && !m_error[0])
        set_error("SDL_GL_CreateContext failed");
}

win_gl_context::~win_gl_context()
{
    if (m_context)
        SDL_GL_DeleteContext(m_context);
}

void win_gl_context::MakeCurrent()
{
    if (m_context)
        SDL_GL_MakeCurrent(m_window, m_context);
}

void *win_gl_context::getProcAddress(char const *name)
{
    return m_context ? SDL_GL_GetProcAddress(name) : nullptr;
}

int win_gl_context::SetSwapInterval(int interval)
{
    // SDL applies the interval to the current context, so MakeCurrent comes first. An interval of
    // -1 also becomes 1.
    if (m_context)
        SDL_GL_SetSwapInterval(interval ? 1 : 0);
    return 0;
}

void win_gl_context::SwapBuffer()
{
    if (m_context)
        SDL_GL_SwapWindow(m_window);
}
