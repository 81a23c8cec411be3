/*
 * Turns the chosen language into a folder name and hands the strings.mo found there to the
 * catalogue loader; the old catalogue goes first, so both early returns leave none loaded.
 */
#include "translation.h"

#include "emu/emuopts.h"
#include "emu/fileio.h"

#include "lib/util/corestr.h"
#include "lib/util/language.h"
#include "lib/osdcore/osdcore.h"
#include "lib/osdcore/osdoutput.h"
#include "emu/datapath.h"

#include <string>

void load_translation(emu_options &options)
{
    util::unload_translation();

    std::string name = options.value(emu_options::OPTION_LANGUAGE);
    if (name.empty())
        return;

    // "Chinese (Simplified)" lives in the folder Chinese_Simplified.
    strreplace(name, " ", "_");
    strreplace(name, "(", "");
    strreplace(name, ")", "");

    emu_file file(emu_data_path(options, emu_options::OPTION_LANGUAGEPATH), OPEN_FLAG_READ);
    // The result is an error condition, so true means the open failed.
    if (file.open(name + "/strings.mo"))
    {
        osd_printf_error("Error opening translation file %s\n", name);
        return;
    }

    osd_printf_verbose("Loading translation file %s\n", file.fullpath());
    util::load_translation(file);
}
