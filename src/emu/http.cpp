#include "http.h"

#include "device.h"

#include "jsonwrite.h"
#include "osdoutput.h"

#include <mutex>

http_manager::http_manager(bool active, short port, char const *root)
    : m_active(active), m_port(static_cast<unsigned short>(port)), m_root(root ? root : "")
{
    if (m_active)
        osd_printf_warning("The HTTP server cannot listen yet: port %u stays closed\n", unsigned(m_port));
}

void http_manager::add_http_handler(std::string const &path, handler func)
{
    if (!m_active)
        return;
    std::unique_lock const lock(m_lock);
    m_handlers.insert_or_assign(path, std::move(func));
}

void http_manager::clear()
{
    if (!m_active)
        return;
    std::unique_lock const lock(m_lock);
    m_handlers.clear();
}

bool http_manager::has_handler(std::string_view path) const
{
    if (!m_active)
        return false;
    std::shared_lock const lock(m_lock);
    return m_handlers.find(path) != m_handlers.end();
}

bool http_manager::serve(http_request_ptr request, http_response_ptr response) const
{
    if (!m_active || !request || !response)
        return false;
    std::shared_lock const lock(m_lock);
    auto const found = m_handlers.find(request->path());
    if (found == m_handlers.end())
        return false;
    found->second(std::move(request), std::move(response));
    return true;
}

std::string machine_api_json(std::string_view name, device_t &root)
{
    util::json_writer writer;
    writer.start_object();
    writer.key("name");
    writer.string(name);
    writer.key("devices");
    writer.start_array();
    for (device_t &device : device_enumerator(root))
        writer.string(device.tag());
    writer.end_array();
    writer.end_object();
    return writer.take();
}

void export_machine_api(http_manager &http, std::string_view name, device_t &root)
{
    if (!http.active())
        return;
    auto const body = std::make_shared<std::string const>(machine_api_json(name, root));
    http.add_http_handler("/api/machine", [body](http_request_ptr, http_response_ptr response)
                          {
                              response->set_status(200);
                              response->set_content_type("application/json");
                              response->set_body(*body);
                          });
}
