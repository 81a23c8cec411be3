#include "sndmenu.h"

#include "utils.h"

#include "selector.h"

#include "emu/emuopts.h"
#include "lib/util/language.h"
#include "emu/ioport.h"
#include "emu/machine.h"
#include "osd/modules/osdopts.h"
#include "lib/util/strformat.h"

#include <cstring>
#include <string>
#include <vector>

namespace ui
{
using util::lang_translate;
}

namespace ui
{

namespace
{

enum : std::uintptr_t
{
    ENABLE_SOUND = 1,
    ENABLE_COMPRESSOR,
    SAMPLE_RATE,
    ENABLE_SAMPLES
};

} // namespace

menu_sound_options::menu_sound_options(zelk_ui_manager &ui, render_container &container) : menu(ui, container)
{
    set_title(lang_translate("Sound Options"));
    emu_options const &options = machine().options();
    m_sample_rate = options.int_value(emu_options::OPTION_SAMPLERATE);
    char const *const sound = options.value(osd_options::OPTION_SOUND);
    m_sound = !sound || (std::strcmp(sound, "none") != 0 && std::strcmp(sound, "0") != 0);
    m_sound_on_entry = m_sound;
    m_samples = options.int_value(emu_options::OPTION_SAMPLES) != 0;
    m_compressor = options.int_value(emu_options::OPTION_COMPRESSOR) != 0;
    m_rate_index = 2;
    for (std::size_t i = 0; i < m_sound_rate.size(); ++i)
        if (m_sample_rate == m_sound_rate[i])
            m_rate_index = std::uint16_t(i);
}

menu_sound_options::~menu_sound_options() = default;

void menu_sound_options::menu_dismissed()
{
    emu_options &options = machine().options();
    if (m_sound != m_sound_on_entry)
        options.set_value(osd_options::OPTION_SOUND, m_sound ? "auto" : "none", OPTION_PRIORITY_CMDLINE);
    if (m_compressor != (options.int_value(emu_options::OPTION_COMPRESSOR) != 0))
        options.set_value(emu_options::OPTION_COMPRESSOR, m_compressor ? 1 : 0, OPTION_PRIORITY_CMDLINE);
    if (m_rate_changed && m_sound_rate[m_rate_index] != options.int_value(emu_options::OPTION_SAMPLERATE))
        options.set_value(emu_options::OPTION_SAMPLERATE, m_sound_rate[m_rate_index], OPTION_PRIORITY_CMDLINE);
    if (m_samples != (options.int_value(emu_options::OPTION_SAMPLES) != 0))
        options.set_value(emu_options::OPTION_SAMPLES, m_samples ? 1 : 0, OPTION_PRIORITY_CMDLINE);
}

void menu_sound_options::populate()
{
    m_sample_rate = m_sound_rate[m_rate_index];
    u32 arrows = ITEM_LEFT_ARROW | ITEM_RIGHT_ARROW;
    if (m_rate_index == 0)
        arrows = ITEM_RIGHT_ARROW;
    else if (m_rate_index == m_sound_rate.size() - 1)
        arrows = ITEM_LEFT_ARROW;
    item_append_on_off(lang_translate("Sound"), m_sound, 0, item_ref(ENABLE_SOUND));
    item_append_on_off(lang_translate("Compressor"), m_compressor, 0, item_ref(ENABLE_COMPRESSOR));
    item_append(std::string(lang_translate("Sample Rate")), util::string_format("%d", m_sample_rate), arrows,
                item_ref(SAMPLE_RATE));
    item_append_on_off(lang_translate("Use External Samples"), m_samples, 0, item_ref(ENABLE_SAMPLES));
    item_append(menu_item_type::separator);
}

void menu_sound_options::handle(event const *ev)
{
    if (!ev || !ev->item_ref)
        return;
    bool const toggle = ev->key == IPT_UI_LEFT || ev->key == IPT_UI_RIGHT || ev->key == IPT_UI_SELECT;
    switch (reinterpret_cast<std::uintptr_t>(ev->item_ref))
    {
    case ENABLE_SOUND:
    case ENABLE_COMPRESSOR:
    case ENABLE_SAMPLES:
        if (toggle)
        {
            std::uintptr_t const which = reinterpret_cast<std::uintptr_t>(ev->item_ref);
            bool &flag = which == ENABLE_SOUND ? m_sound : which == ENABLE_COMPRESSOR ? m_compressor : m_samples;
            flag = !flag;
            reset(reset_options::keep_ref);
        }
        break;
    case SAMPLE_RATE:
        if (ev->key == IPT_UI_LEFT && m_rate_index > 0)
        {
            --m_rate_index;
            m_rate_changed = true;
            reset(reset_options::keep_ref);
        }
        else if (ev->key == IPT_UI_RIGHT && m_rate_index + 1u < m_sound_rate.size())
        {
            ++m_rate_index;
            m_rate_changed = true;
            reset(reset_options::keep_ref);
        }
        else if (ev->key == IPT_UI_SELECT)
        {
            std::vector<std::string> rates;
            for (int rate : m_sound_rate)
                rates.push_back(util::string_format("%d", rate));
            stack_push(std::make_unique<menu_selector>(ui(), container(), lang_translate("Sample Rate"),
                                                       std::move(rates), int(m_rate_index),
                                                       [this](int index)
                                                       {
                                                           m_rate_index = std::uint16_t(index);
                                                           m_rate_changed = true;
                                                           reset(reset_options::keep_ref);
                                                       }));
        }
        break;
    default:
        break;
    }
}

} // namespace ui
