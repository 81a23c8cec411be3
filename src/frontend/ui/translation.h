// Choosing the UI language: the catalogue "<language>/strings.mo" along "languagepath".
#ifndef ZELK_FRONTEND_UI_TRANSLATION_H
#define ZELK_FRONTEND_UI_TRANSLATION_H

class emu_options;

// Unloads the current catalogue and loads the one "language" names; a missing catalogue is
// reported and the UI stays untranslated.
void load_translation(emu_options &options);

#endif
