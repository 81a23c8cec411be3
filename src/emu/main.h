// The machine manager: what a running machine reaches of the program that made it.
#ifndef ZELK_EMU_MAIN_H
#define ZELK_EMU_MAIN_H

#include <memory>

class emu_options;
class http_manager;
class osd_interface;
class running_machine;
class ui_manager;

class machine_manager
{
public:
    machine_manager(emu_options &options, osd_interface &osd) noexcept;
    virtual ~machine_manager();
    machine_manager(machine_manager const &) = delete;
    machine_manager &operator=(machine_manager const &) = delete;

    // Hooks the machine calls at fixed points of its start-up; the base ones do nothing.
    virtual ui_manager *create_ui(running_machine &machine);
    virtual void create_custom(running_machine &machine);
    virtual void load_cheatfiles(running_machine &machine);
    virtual void ui_initialize(running_machine &machine);
    virtual void before_load_settings(running_machine &machine);
    virtual void update_machine();

    // Makes the HTTP server from "http", "http_port" and "http_root"; inactive when "http" is
    // off. A port outside 0 to 65535 with "http" on is an invalid configuration.
    void start_http_server();

    osd_interface &osd() const noexcept { return m_osd; }
    emu_options &options() const noexcept { return m_options; }
    running_machine *machine() const noexcept { return m_machine; }
    void set_machine(running_machine *machine) noexcept { m_machine = machine; }
    // Null until start_http_server.
    http_manager *http() const noexcept { return m_http.get(); }

private:
    osd_interface &m_osd;
    emu_options &m_options;
    running_machine *m_machine = nullptr;
    std::unique_ptr<http_manager> m_http;
};

#endif
