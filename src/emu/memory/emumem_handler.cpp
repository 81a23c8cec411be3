/*
 * Supplies the shared root's fallback behaviour and the recount that checks stored reference
 * counts against the links found. Operations that need a dispatching class or a view throw here
 * unless overridden. For a recount, the caller adds the handlers it holds itself, calls propagate
 * to follow links from those, then calls check to compare. Checking before propagating would leave
 * out every link held inside other handlers.
 */
#include "emumem_handler.h"

#include "emu/emucore.h"

#include <cstdio>
#include <cstdlib>

void handler_entry::dump_map(std::vector<memory_entry> &) const
{
    throw emu_fatalerror("dump_map called on non-dispatching class\n");
}

// Unlike its neighbours this does not throw, because propagate calls it on every handler it takes
// off the queue, leaves included.
void handler_entry::enumerate_references(reflist &) const {}

void handler_entry::select_a(int)
{
    throw emu_fatalerror("select_a called on non-view\n");
}

void handler_entry::select_u(int)
{
    throw emu_fatalerror("select_u called on non-view\n");
}

offs_t handler_entry::dispatch_entry(offs_t) const
{
    throw emu_fatalerror("dispatch_entry called on non-dispatching class\n");
}

// Called once per link, not once per handler: a handler found in three slots is added three times
// and ends with a count of 3, but enters pending only the first time. Counting therefore has to
// come before the visited test, and that test also makes shared handlers and cycles terminate.
void handler_entry::reflist::add(handler_entry const *entry)
{
    ++counts[entry];
    if (visited.insert(entry).second)
        pending.insert(entry);
}

void handler_entry::reflist::propagate()
{
    while (!pending.empty())
    {
        // The entry leaves the set before its references are enumerated, since that call adds to
        // pending through add, and an insertion can rehash the set and invalidate an iterator
        // still in use.
        handler_entry const *const entry = *pending.begin();
        pending.erase(pending.begin());
        entry->enumerate_references(*this);
    }
}

// Compares only handlers that add has seen. A holder whose link was never added shows up as a
// stored count above the real one, for instance stored 2 and real 1. The results follow the hash
// map's order, which is unspecified, and carry plain pointers that hold no reference, so they are
// good only while the handlers live.
std::vector<handler_entry::reference_mismatch> handler_entry::reflist::check() const
{
    std::vector<reference_mismatch> mismatches;
    for (auto const &[entry, real] : counts)
        if (entry->m_reference_count != real)
        {
            std::fprintf(stderr, "Reference count error on handler \"%s\" stored %u real %u.\n", entry->name().c_str(),
                         entry->m_reference_count, real);
            mismatches.push_back({entry, entry->m_reference_count, real});
        }
    return mismatches;
}

// Reached from drop before the subtraction, so the count printed is the one still held, not a
// wrapped value. It must not return, as drop would go on to subtract.
void handler_entry::over_release(u32 count) const noexcept
{
    std::fprintf(stderr, "Handler \"%s\" released %u times with %u references\n", name().c_str(), count,
                 m_reference_count);
    std::abort();
}
