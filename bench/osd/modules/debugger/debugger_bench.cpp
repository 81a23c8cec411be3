// The GDB stub's memory and register round trips over loopback TCP, against a server that
// answers the same request with the same bytes, precomputed; and one ImGui debugger frame built
// into draw data, against drawing the same visible text straight into one ImGui window.
#include "bench/support/benchsupport.h"

#include "osd/modules/debugger/debug_gdbstub.h"
#include "osd/modules/debugger/debug_module.h"
#include "osd/modules/moduledefs.h"
#include "osd/modules/osdopts.h"
#include "osd/modules/render/imguibgfx.h"
#include "osd/modules/render/videoconfig.h"
#include "lib/osdcore/posixfile.h"

#include "emu/debug/debugcon.h"
#include "emu/debug/debugcpu.h"
#include "emu/debug/debugger.h"
#include "emu/debug/debugvw.h"
#include "emu/machine.h"

#include "tests/support/debugrig.h"
#include "tests/support/debugsystems.h"

#include <imgui.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

// Wraps a body in the remote protocol's packet form: a dollar sign, the body, a hash sign and the
// byte sum modulo 256 as two lowercase hex digits. The body "g" is the single byte 0x67, so it
// becomes "$g#67".
std::string frame(std::string const &body)
{
    unsigned sum = 0;
    for (char const c : body)
        sum += u8(c);
    // Exactly the hash sign, two digits and the terminating NUL. The mask in the next call keeps
    // the number to two digits, so nothing is cut off.
    char tail[4];
    std::snprintf(tail, sizeof(tail), "#%02x", sum & 0xff);
    return "$" + body + tail;
}

// A connected loopback TCP pair: `server` non-blocking, `client` blocking.
void tcp_pair(int &server, int &client)
{
    // The port in the address stays zero, so the kernel picks a free one. getsockname then writes
    // the chosen port back into the same address, which is what the client connects to.
    int const listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    if (::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 || ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &size) != 0)
        std::abort();
    client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // One thread plays both ends: the kernel completes the connection on the listen queue, so this
    // blocking connect returns before accept4 is called.
    if (::connect(client, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0)
        std::abort();
    // The server end must not block, because its reader runs on the same thread as the client and
    // would otherwise stall it when no request is waiting.
    server = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    ::close(listener);
    // Without this option, small packets could be held back waiting for an acknowledgement, and
    // the round trip would measure that delay.
    int const on = 1;
    ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
}

// Reads until a whole framed reply (after its "+") has arrived.
void receive_reply(int fd, std::string &buffer)
{
    buffer.clear();
    char chunk[16384];
    for (;;)
    {
        std::size_t const hash = buffer.find('#');
        // The hash sign and both checksum digits must be present. With the hash at index 5, at
        // least 8 bytes are needed. The first hash found counts as the end of the body, so a body
        // with a bare one would end the read early.
        if (hash != std::string::npos && buffer.size() >= hash + 3)
            return;
        ssize_t const got = ::recv(fd, chunk, sizeof(chunk), 0);
        // End of stream or an error means the rest of the reply cannot come, so the run aborts
        // instead of looping.
        if (got <= 0)
            std::abort();
        buffer.append(chunk, std::size_t(got));
    }
}

void send_all(int fd, std::string const &data)
{
    // The data must go out in one call, since a short count also aborts. MSG_NOSIGNAL turns a
    // closed peer into an error return instead of a SIGPIPE.
    if (::send(fd, data.data(), data.size(), MSG_NOSIGNAL) != ssize_t(data.size()))
        std::abort();
}

// The stub serving the test 68000, its description read, with execution running: each request
// is served by one debugger_update, as once per frame.
class stub_fixture
{
public:
    stub_fixture() : m_rig([](machine_config &config) { config.device_add("maincpu", GDB_M68000, 1'000'000); })
    {
        tcp_pair(m_server, m_client);
        m_module = DEBUG_GDBSTUB();
        osd_options const options;
        m_module->init(options);
        m_stub = &dynamic_cast<debug_module &>(*m_module);
        // The server descriptor goes to the stream file here, before init_debugger, and the
        // fixture does not use it afterwards.
        gdbstub_use_connection(*m_module, std::make_unique<osd::detail::posix_stream_file>(m_server));
        running_machine &machine = m_rig.running();
        m_stub->init_debugger(machine);
        m_cpu = machine.root_device().subdevice("maincpu");
        machine.debugger().console().set_visible_cpu(m_cpu);
        machine.debugger().cpu().set_execution_stopped();
        // Set-up at the first stop, then the description; both replies are drained.
        m_stub->wait_for_debugger(*m_cpu, true);
        // Back to running, so that the requests that follow are answered from debugger_update and
        // not from inside wait_for_debugger.
        machine.debugger().cpu().set_execution_running();
        round_trip(frame("qXfer:features:read:target.xml:0,4000"));
    }
    // Closes the client end only, as the server end was handed over in the constructor. This body
    // runs before the members are destroyed, so the module goes after its peer has closed and
    // before the rig.
    ~stub_fixture() { ::close(m_client); }

    // Sends, lets the stub work once, then reads. The order is fixed: the client blocks and shares
    // the thread, so reading before the update would wait forever. The returned reference is to
    // the shared buffer and its text is replaced by the next round trip.
    std::string const &round_trip(std::string const &request)
    {
        send_all(m_client, request);
        m_stub->debugger_update();
        receive_reply(m_client, m_reply);
        return m_reply;
    }

private:
    // Declared first so that it is destroyed last, after the module that was attached to its
    // machine.
    zelk::test::debug_rig m_rig;
    std::unique_ptr<osd_module> m_module;
    // The object owned by m_module, seen through its debugger interface; not owned separately.
    debug_module *m_stub = nullptr;
    device_t *m_cpu = nullptr;
    int m_server = -1;
    int m_client = -1;
    std::string m_reply;
};

// Built on first use and then shared, so one machine, one connection and one description exchange
// serve both the memory and the register benchmarks.
stub_fixture &stub()
{
    static stub_fixture s_stub;
    return s_stub;
}

// The reference: the same client and request, a server that reads the request and writes the
// precomputed framed reply.
class reference_fixture
{
public:
    reference_fixture() { tcp_pair(m_server, m_client); }
    ~reference_fixture()
    {
        ::close(m_server);
        ::close(m_client);
    }

    std::string const &round_trip(std::string const &request, std::string const &answer)
    {
        send_all(m_client, request);
        char buffer[256];
        std::size_t got = 0;
        // Counts bytes until the whole request has come in. The socket is non-blocking, so a read
        // that finds nothing returns a negative count and is simply tried again. The contents are
        // dropped, as the answer is already known.
        while (got < request.size())
        {
            ssize_t const n = ::recv(m_server, buffer, sizeof(buffer), 0);
            if (n > 0)
                got += std::size_t(n);
        }
        send_all(m_server, answer);
        receive_reply(m_client, m_reply);
        return m_reply;
    }

private:
    int m_server = -1;
    int m_client = -1;
    std::string m_reply;
};

reference_fixture &reference()
{
    static reference_fixture s_reference;
    return s_reference;
}

// The protocol's numbers are hexadecimal: 0x1000, or 4096, bytes from address 0x2000. Two digits a
// byte make 8192 characters of reply.
std::string const memory_request = frame("m2000,1000");
std::string const register_request = frame("g");

void BM_gdbstub_memory_read(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(stub().round_trip(memory_request).size());
}

void BM_gdbstub_memory_reference(benchmark::State &state)
{
    // A copy, because round_trip returns a reference to a buffer that is used again.
    std::string const answer = stub().round_trip(memory_request);
    // The acknowledging "+", the "$", 8192 hex digits and the three characters of the checksum,
    // 8197 in all. An error reply would be much shorter and make a meaningless reference; after
    // SkipWithError the loop below runs no iterations.
    if (answer.size() != 1 + 1 + 8192 + 3)
        state.SkipWithError("unexpected reply");
    for (auto _ : state)
        benchmark::DoNotOptimize(reference().round_trip(memory_request, answer).size());
}

void BM_gdbstub_registers(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(stub().round_trip(register_request).size());
}

void BM_gdbstub_registers_reference(benchmark::State &state)
{
    // Taken from the live stub before timing, so the reference sends the same number of bytes as
    // the measured path without a length written here.
    std::string const answer = stub().round_trip(register_request);
    for (auto _ : state)
        benchmark::DoNotOptimize(reference().round_trip(register_request, answer).size());
}

// The ImGui debugger stopped on the rig's processor after its first stop, its three main views
// laid out; each frame is built while running (debugger_update), without input.
class imgui_fixture
{
public:
    imgui_fixture()
        : m_rig({},
                [](emu_options &options)
                {
                    // The machine's own options lack the host's that the debugger reads.
                    options.add_entry({"video"}, "video mode", core_options::option_type::STRING, "opengl");
                    options.add_entry({"debugger_font"}, "font", core_options::option_type::STRING, "auto");
                    options.add_entry({"debugger_font_size"}, "size", core_options::option_type::FLOAT, "0");
                })
    {
        // The window layer parses the video mode before a debugger starts; the fixture has none.
        video_config.render_mode = VMODE_OPENGL;
        // Sets up ImGui before the module is initialised and the first frame is built; the
        // reference benchmark draws in the same context.
        imguiCreate(18.0f, nullptr);
        m_module = DEBUG_IMGUI();
        osd_options const options;
        m_module->init(options);
        m_debugger = &dynamic_cast<debug_module &>(*m_module);
        running_machine &machine = m_rig.running();
        m_debugger->init_debugger(machine);
        device_t *const cpu = machine.root_device().subdevice("maincpu");
        machine.debugger().console().set_visible_cpu(cpu);
        // The debugger goes through one stop on this processor and is then set running, so that
        // frame() can build frames through debugger_update alone.
        machine.debugger().cpu().set_execution_stopped();
        m_debugger->wait_for_debugger(*cpu, true);
        machine.debugger().cpu().set_execution_running();
        // One frame is built here, so the views have been through a frame even if the reference
        // benchmark is run on its own.
        frame();
    }

    void frame() { m_debugger->debugger_update(); }

    running_machine &machine() { return m_rig.running(); }

private:
    zelk::test::debug_rig m_rig;
    std::unique_ptr<osd_module> m_module;
    debug_module *m_debugger = nullptr;
};

imgui_fixture &imgui()
{
    static imgui_fixture s_imgui;
    return s_imgui;
}

// The visible cells of the three main views, as the frame showed them.
struct view_text
{
    int columns = 0;
    int rows = 0;
    // Row by row: the cell at column x of row y is at y * columns + x.
    std::vector<debug_view_char> cells;
};

// Takes the first three views in list order and keeps their visible sizes and cells. With fewer
// views the result is shorter, which the reference benchmark checks for.
std::vector<view_text> main_view_text(running_machine &machine)
{
    std::vector<view_text> views;
    for (debug_view *view = machine.debug_view().first_view(); view && views.size() < 3; view = view->next())
    {
        debug_view_xy const size = view->visible_size();
        views.push_back({size.x, size.y, view->cells()});
    }
    return views;
}

void BM_imgui_frame(benchmark::State &state)
{
    imgui_fixture &fixture = imgui();
    for (auto _ : state)
    {
        fixture.frame();
        benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
    }
    // Read after the loop, so that collecting the text and building the label are not timed. The
    // label shows each view as columns by rows, and the vertex count of the last frame.
    std::vector<view_text> const views = main_view_text(fixture.machine());
    std::string label;
    for (view_text const &view : views)
        label += std::to_string(view.columns) + "x" + std::to_string(view.rows) + " ";
    state.SetLabel(label + "views, " + std::to_string(ImGui::GetDrawData()->TotalVtxCount) + " vertices");
}

void BM_imgui_frame_reference(benchmark::State &state)
{
    // Captured once before timing. Calling imgui() also makes sure that the ImGui context and the
    // debugger's views exist, whichever benchmark runs first.
    std::vector<view_text> const views = main_view_text(imgui().machine());
    if (views.size() != 3)
        state.SkipWithError("no views");
    // The width of "A" serves for every column, which matches the text only in a fixed-width font.
    ImVec2 const cell(ImGui::CalcTextSize("A").x, ImGui::GetTextLineHeight());
    std::string row;
    for (auto _ : state)
    {
        imguiBeginFrame(0, 0, 0, 0, 640, 480);
        // Draw list coordinates are absolute screen positions. With the window at the origin, cell
        // positions can be used without adding an offset.
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(640, 480));
        ImGui::Begin("reference", nullptr, ImGuiWindowFlags_NoDecoration);
        ImDrawList &list = *ImGui::GetWindowDrawList();
        // Pixel height of the views already drawn, so that the three are stacked from top to
        // bottom.
        float top = 0;
        for (view_text const &view : views)
        {
            for (int y = 0; y < view.rows; ++y)
            {
                std::size_t const first = std::size_t(y) * std::size_t(view.columns);
                // Stops the view at the first row that its cells do not fill. With 80 columns, row
                // 2 starts at cell 160 and needs 240 cells.
                if (first + std::size_t(view.columns) > view.cells.size())
                    break;
                row.clear();
                // One rectangle a run of cells with one attribute, one text call a row.
                int run = 0;
                // Goes one step past the last column to close the final run. For five cells with
                // attributes 0 0 1 1 1, a rectangle is drawn at x = 2 for columns 0 and 1, and
                // another at x = 5 for columns 2 to 4.
                for (int x = 0; x <= view.columns; ++x)
                {
                    if (x == view.columns ||
                        view.cells[first + std::size_t(x)].attr != view.cells[first + std::size_t(run)].attr)
                    {
                        ImVec2 const from(float(run) * cell.x, top + float(y) * cell.y);
                        list.AddRectFilled(from, ImVec2(float(x) * cell.x, from.y + cell.y),
                                           IM_COL32(255, 255, 255 - view.cells[first + std::size_t(run)].attr, 230));
                        run = x;
                    }
                    // The extra step has no cell of its own, so it must not read one.
                    if (x < view.columns)
                        row.push_back(char(view.cells[first + std::size_t(x)].ch));
                }
                // Comes after the row's rectangles so that the text lies on top of them. The end
                // pointer gives the length.
                list.AddText(ImVec2(0, top + float(y) * cell.y), IM_COL32(0, 0, 0, 255), row.data(),
                             row.data() + row.size());
            }
            top += float(view.rows) * cell.y;
        }
        ImGui::End();
        imguiEndFrame();
        benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
    }
    state.SetLabel(std::to_string(ImGui::GetDrawData()->TotalVtxCount) + " vertices");
}

BENCHMARK(BM_imgui_frame);
BENCHMARK(BM_imgui_frame_reference);
BENCHMARK(BM_gdbstub_memory_read);
BENCHMARK(BM_gdbstub_memory_reference);
BENCHMARK(BM_gdbstub_registers);
BENCHMARK(BM_gdbstub_registers_reference);

} // namespace

// Benchmarks are named by string here, so a renamed function needs the same change in these lines.
ZELK_BENCH_RATIO("BM_gdbstub_memory_read", "BM_gdbstub_memory_reference", 1.5);
ZELK_BENCH_RATIO("BM_gdbstub_registers", "BM_gdbstub_registers_reference", 1.3);
ZELK_BENCH_RATIO("BM_imgui_frame", "BM_imgui_frame_reference", 1.5);
