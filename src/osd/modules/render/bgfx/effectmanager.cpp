/*
 * Keeps each effect in a map under its name: a hit returns the held object, while a miss parses
 * the file and passes the document to effect_reader, which builds the effect.
 */
#include "effectmanager.h"

#include "effect.h"
#include "effectreader.h"

#include "lib/osdcore/osdoutput.h"

effect_manager::effect_manager(shader_manager &shaders) : m_shaders(shaders) {}

effect_manager::~effect_manager() = default;

bgfx_effect *effect_manager::get_or_load_effect(osd_options &options, std::string const &name)
{
    auto const found = m_effects.find(name);
    if (found != m_effects.end())
        return found->second.get();
    return load_effect(options, name);
}

bgfx_effect *effect_manager::load_effect(osd_options &options, std::string const &name)
{
    bgfx_json_document document;
    if (!prepare_effect_document(name, options, document))
        return nullptr;
    std::unique_ptr<bgfx_effect> effect(
        effect_reader::read_from_value(document, "Effect '" + name + "': ", options, m_shaders));
    if (!effect)
    {
        osd_printf_error("Unable to load effect %s\n", name);
        return nullptr;
    }
    bgfx_effect *const result = effect.get();
    // Storing under a name already in the map destroys the earlier effect, so a direct call to
    // load_effect invalidates pointers handed out for that name.
    m_effects[name] = std::move(effect);
    return result;
}

bool effect_manager::validate_effect(osd_options &options, std::string const &name)
{
    bgfx_json_document document;
    if (!prepare_effect_document(name, options, document))
        return false;
    return effect_reader::validate_value(document, "Effect '" + name + "': ", options);
}
