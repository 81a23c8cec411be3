/*
 * Carries one UI frame at a time from its building to its drawing. imguiBeginFrame opens the
 * frame, making the context if there is none, imguiEndFrame turns it into draw data and marks it
 * pending, and imguiDrawFrame renders that data once. The back end belongs to one renderer at a
 * time, so a draw by another renderer shuts it down and starts it again.
 */
#include "imguibgfx.h"

#include <imgui.h>
#include <imgui_impl_opengl3.h>

namespace
{

float s_font_size = 0.0f;
bool s_fonts_dirty = false;
bool s_frame_open = false;
bool s_frame_pending = false;
// The renderer the back end was started for, null while it is not running. The pointer is only
// compared, never dereferenced.
void const *s_backend_owner = nullptr;

} // namespace

void imguiCreate(float font_size, void *)
{
    if (!ImGui::GetCurrentContext())
    {
        ImGui::CreateContext();
        ImGuiIO &io = ImGui::GetIO();
        // Nothing of the layout is stored in the working folder.
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
    }
    s_font_size = font_size;
    s_fonts_dirty = true;
}

void imguiDestroy()
{
    if (ImGui::GetCurrentContext())
    {
        // The back end goes first because its shutdown still reads state held in the ImGui
        // context.
        if (s_backend_owner)
            ImGui_ImplOpenGL3_Shutdown();
        ImGui::DestroyContext();
    }
    s_backend_owner = nullptr;
    s_font_size = 0.0f;
    s_frame_open = s_frame_pending = false;
}

float imguiFontSize()
{
    return s_font_size;
}

void imguiBeginFrame(std::int32_t mouse_x, std::int32_t mouse_y, std::uint8_t buttons, std::int32_t,
                     std::uint16_t width, std::uint16_t height, char32_t input_char, std::uint16_t)
{
    if (!ImGui::GetCurrentContext())
        imguiCreate(s_font_size ? s_font_size : 18.0f);
    // A second begin without an end closes the open frame here; it was never rendered, so its
    // contents are dropped.
    if (s_frame_open)
        ImGui::EndFrame();
    ImGuiIO &io = ImGui::GetIO();
    io.DisplaySize = ImVec2(width ? width : 1, height ? height : 1);
    // Every frame counts as 50 ms, whatever time really passed.
    io.DeltaTime = 1.0f / 20.0f;
    io.MousePos = ImVec2(float(mouse_x), float(mouse_y));
    io.MouseDown[0] = (buttons & 1) != 0;
    if (input_char)
        io.AddInputCharacter(unsigned(input_char));
    // Without a back end yet the atlas is built here; the renderer uploads it when it first draws.
    if (!io.Fonts->IsBuilt())
    {
        io.Fonts->Build();
        s_fonts_dirty = true;
    }
    ImGui::NewFrame();
    s_frame_open = true;
    // NewFrame invalidates the earlier draw data, so a finished frame that was not drawn by now is
    // lost.
    s_frame_pending = false;
}

void imguiEndFrame()
{
    if (!s_frame_open)
        return;
    ImGui::Render();
    s_frame_open = false;
    s_frame_pending = true;
}

bool imguiFramePending()
{
    return s_frame_pending;
}

bool imguiDrawFrame(void const *renderer, char const *glsl_version)
{
    if (!s_frame_pending || !ImGui::GetCurrentContext())
        return false;
    // Cleared before the back end starts: if that fails, this frame is dropped and the next
    // pending one tries again, as the owner stays null.
    s_frame_pending = false;
    if (s_backend_owner != renderer)
    {
        if (s_backend_owner)
            ImGui_ImplOpenGL3_Shutdown();
        s_backend_owner = nullptr;
        if (!ImGui_ImplOpenGL3_Init(glsl_version))
            return false;
        s_backend_owner = renderer;
        s_fonts_dirty = true;
    }
    ImGuiIO &io = ImGui::GetIO();
    // Read before the upload below replaces it, so that commands recorded with the old texture can
    // be recognised.
    ImTextureID const built_with = io.Fonts->TexID;
    if (s_fonts_dirty)
    {
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
        s_fonts_dirty = false;
    }
    ImGui_ImplOpenGL3_NewFrame();
    // The frame was made before the atlas had this texture (none at all before the first draw):
    // its font commands name the old one, which would draw every box and glyph black.
    ImDrawData *const data = ImGui::GetDrawData();
    if (data && io.Fonts->TexID != built_with)
        for (int list = 0; list < data->CmdListsCount; ++list)
            for (ImDrawCmd &command : data->CmdLists[list]->CmdBuffer)
                if (command.TextureId == built_with)
                    command.TextureId = io.Fonts->TexID;
    ImGui_ImplOpenGL3_RenderDrawData(data);
    return true;
}

void imguiRendererGone(void const *renderer)
{
    // A renderer that does not own the back end must not stop it for the one that does.
    if (s_backend_owner != renderer || !ImGui::GetCurrentContext())
        return;
    ImGui_ImplOpenGL3_Shutdown();
    s_backend_owner = nullptr;
}
