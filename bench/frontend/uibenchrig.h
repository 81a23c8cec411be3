// The UI machine the front end's UI cases share: a plain UI system with a palette, slots, a tape
// deck and a software list, and the folder of the media cases (the list file along "hashpath").
#ifndef ZELK_BENCH_FRONTEND_UIBENCHRIG_H
#define ZELK_BENCH_FRONTEND_UIBENCHRIG_H

#include "tests/support/testsupport.h"
#include "tests/support/uirig.h"

namespace zelk::bench
{

zelk::test::ui_machine &ui_rig();
zelk::test::temp_folder const &media_bench_folder();

} // namespace zelk::bench

#endif
