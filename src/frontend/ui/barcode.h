// The barcode entry screen: digits typed or pasted, sent to the reader when they make a code of
// 8, 12 or 13 digits.
#ifndef ZELK_FRONTEND_UI_BARCODE_H
#define ZELK_FRONTEND_UI_BARCODE_H

#include "devctrl.h"

#include "devices/machine/bcreader/bcreader.h"

#include <string>

namespace ui
{

class menu_barcode_reader : public menu_device_control<barcode_reader_device>
{
public:
    menu_barcode_reader(zelk_ui_manager &ui, render_container &container, barcode_reader_device *device);
    ~menu_barcode_reader() override;

    std::string const &code() const noexcept { return m_code; }

protected:
    void populate() override;
    void handle(event const *ev) override;

private:
    void show_code();

    std::string m_code;
};

} // namespace ui

#endif
