// A recompiler state on the rig's device with its own cache, and helpers that compile and run
// small blocks.
#ifndef ZELK_TESTS_DRC_DRCFIXTURE_H
#define ZELK_TESTS_DRC_DRCFIXTURE_H

#include "drc/drcbec.h"
#include "drc/drccache.h"
#include "drc/drcuml.h"
#include "drc/uml.h"

#include "tests/support/drcrig.h"
#include "tests/support/fataltext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace zelk::test
{

class drc_state_fixture
{
public:
    static constexpr std::size_t CACHE_BYTES = 8 << 20;

    // The C back end unless native is set.
    explicit drc_state_fixture(std::function<void(emu_options &)> const &setup = {}, std::size_t bytes = CACHE_BYTES,
                               bool debugger = false, bool native = false)
        : m_rig(
              [&](emu_options &options)
              {
                  options.set_value("drc_use_c", native ? "0" : "1", 100);
                  if (setup)
                      setup(options);
              },
              debugger),
          m_cache(std::make_unique<drc_cache>(bytes)),
          m_drcuml(std::make_unique<drcuml_state>(m_rig.cpu(), *m_cache, 0, 1, 32, 1))
    {
        m_drcuml->reset();
        m_entry = m_drcuml->handle_alloc("entry");
    }

    drcuml_state &drcuml() { return *m_drcuml; }
    drc_cache &cache() { return *m_cache; }
    drcbe_c &backend() { return dynamic_cast<drcbe_c &>(m_drcuml->backend()); }
    drcbe_machine_state &state() { return m_drcuml->backend().machine_state(); }
    uml::code_handle &entry() { return *m_entry; }
    drc_rig &rig() { return m_rig; }

    // Compiles one block that starts with HANDLE entry.
    void compile(std::function<void(drcuml_block &)> const &body, u32 maxinst = 64)
    {
        drcuml_block &block = m_drcuml->begin_block(maxinst);
        block.append().configure(uml::OP_HANDLE, 4, *m_entry);
        body(block);
        block.end();
    }
    int run() { return m_drcuml->execute(*m_entry); }

    // Runs one instruction between a RESTORE of `in` and a SAVE to the returned state, which
    // holds the registers and flags after it.
    drcbe_machine_state run_one(drcbe_machine_state const &in, std::function<void(drcuml_block &)> const &body)
    {
        m_in = in;
        m_drcuml->reset();
        compile(
            [&](drcuml_block &block)
            {
                block.append().configure(uml::OP_RESTORE, 4, uml::parameter::make_memory(&m_in));
                body(block);
                block.append().configure(uml::OP_SAVE, 4, uml::parameter::make_memory(&m_out));
                block.append().configure(uml::OP_EXIT, 4, 0);
            });
        run();
        return m_out;
    }

private:
    drc_rig m_rig;
    std::unique_ptr<drc_cache> m_cache;
    std::unique_ptr<drcuml_state> m_drcuml;
    uml::code_handle *m_entry = nullptr;
    drcbe_machine_state m_in{};
    drcbe_machine_state m_out{};
};

} // namespace zelk::test

#endif
