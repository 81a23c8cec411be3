#include "main.h"

#include "emucore.h"
#include "emuopts.h"
#include "http.h"
#include "datapath.h"

machine_manager::machine_manager(emu_options &options, osd_interface &osd) noexcept : m_osd(osd), m_options(options) {}

machine_manager::~machine_manager() = default;

void machine_manager::start_http_server()
{
    bool const active = m_options.int_value("http") != 0;
    int const port = m_options.int_value("http_port");
    // Cut to 16 bits, an out-of-range port would serve on some other port without a word.
    if (active && (port < 0 || port > 65535))
        throw emu_fatalerror(EMU_ERR_INVALID_CONFIG, "Invalid HTTP port %d\n", port);
    // The previous server lets its port go first, so that the new one can listen there again.
    m_http.reset();
    std::string const root = emu_data_path(m_options, "http_root");
    m_http = std::make_unique<http_manager>(active, short(static_cast<unsigned short>(port)), root.c_str());
}

ui_manager *machine_manager::create_ui(running_machine &)
{
    return nullptr;
}

void machine_manager::create_custom(running_machine &) {}

void machine_manager::load_cheatfiles(running_machine &) {}

void machine_manager::ui_initialize(running_machine &) {}

void machine_manager::before_load_settings(running_machine &) {}

void machine_manager::update_machine() {}
