// Read-write-execute pages or W^X switching, judged by the kernel: a child under a seccomp filter
// that refuses writable and executable memory, and the protections in /proc/self/maps.
#include "drcfixture.h"
#include "tests/support/outputcapture.h"

#include <gtest/gtest.h>

#include <string>

using namespace uml;
using namespace zelk::test;

namespace
{

// Drives the recompiler's cache through reset, code generation, execution and flush, and records
// the page protections at each stage in one string. exercise puts the address of its probe into
// the generated block, and the callback appends to the same string as the steps around it, so the
// log comes out in execution order. The probe must therefore stay alive until the block has run.
struct probe
{
    drc_cache *cache;
    std::string seen;
};

void record_protections(void *param)
{
    auto &p = *static_cast<probe *>(param);
    p.seen += "run code " + protection_of(p.cache->base()) + " near " + protection_of(p.cache->near()) + "\n";
}

// Compiles and runs one block, noting the protections at each step.
std::string exercise(bool native)
{
    // Capturing has to start before the fixture is built, because the cache reports its mode
    // during that construction.
    output_capture capture;
    drc_state_fixture f({}, drc_state_fixture::CACHE_BYTES, false, native);
    probe p{&f.cache(), {}};
    std::string const &verbose = capture.verbose();
    // Each message is copied with its newline. Without one, npos + 1 wraps to 0 and the count
    // becomes huge, so substr takes the rest.
    for (std::size_t at = verbose.find("drc_cache: "); at != std::string::npos;
         at = verbose.find("drc_cache: ", at + 1))
        p.seen += verbose.substr(at, verbose.find('\n', at) + 1 - at);
    p.seen += "after reset code " + protection_of(f.cache().base()) + "\n";
    f.compile(
        [&](drcuml_block &block)
        {
            block.append().configure(OP_MOV, 4, I0, 40);
            block.append().configure(OP_ADD, 4, I0, I0, 2);
            // The callback looks at the pages while the block is running, the one step at which
            // W^X mode shows r-x instead of rw-.
            block.append().configure(OP_CALLC, 4, parameter::make_cfunc(&record_protections),
                                     parameter::make_memory(&p));
            block.append().configure(OP_EXIT, 4, I0);
        });
    p.seen += "generated code " + protection_of(f.cache().base()) + "\n";
    p.seen += "result " + std::to_string(f.run()) + "\n";
    f.drcuml().reset();
    p.seen += "flushed code " + protection_of(f.cache().base()) + " near " + protection_of(f.cache().near()) + "\n";
    return p.seen;
}

TEST(DrcWx, TheHostDecides)
{
    for (bool const native : {false, true})
    {
        SCOPED_TRACE(native ? "x64" : "c");
        EXPECT_EQ(exercise(native), "drc_cache: RWX pages supported\n"
                                    "after reset code rwx\n"
                                    "generated code rwx\n"
                                    "run code rwx near rw-\n"
                                    "result 42\n"
                                    "flushed code rwx near rw-\n");

        // A seccomp filter cannot be removed once installed, so the refusing run happens in a
        // child and its log comes back as text.
        child_outcome const child = run_refusing_wx([native] { return exercise(native); });
        EXPECT_TRUE(child.exited_normally) << child.text;
        EXPECT_EQ(child.text, "drc_cache: Using W^X mode\n"
                              "after reset code rw-\n"
                              "generated code rw-\n"
                              "run code r-x near rw-\n"
                              "result 42\n"
                              "flushed code rw- near rw-\n");
    }
}

} // namespace
