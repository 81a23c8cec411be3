// Memory views: slots and their ids, installation into a space, switching, keys, saved state,
// and what every slot shares (its map, its checks against the window, its map preparation).
#include "emumem_mview.h"

#include "addrmap.h"
#include "emu/device.h"
#include "emu/emucore.h"
#include "emumem_hedr.h"
#include "emumem_hedw.h"
#include "emu/machine.h"
#include "lib/util/strformat.h"

#include <bit>
#include <cstring>

namespace
{

// Slots from 0 to this, less one, are also found by index.
constexpr unsigned SMALL_SLOTS = 256;

// The view node of the first HighBits from H on that matches; H runs from the bus width up.
template <int Width, int AddrShift, int H>
std::pair<handler_entry *, handler_entry *> make_view_nodes(int highbits, address_space &space, memory_view &view)
{
    // The bit count is a runtime value but the node classes take it as a template argument, so the
    // recursion tries H = Width, Width + 1 and so on until one equals it. The H > 32 branch also
    // ends the template instantiation.
    if constexpr (H > 32)
        throw emu_fatalerror("memory_view: a window of %d address bits cannot exist\n", highbits);
    else if (highbits != H)
        return make_view_nodes<Width, AddrShift, H + 1>(highbits, space, view);
    else
    {
        // The new node's creation reference passes to the caller with the returned pair. Until
        // then this function owns it, which is why a throwing write node has to release the read
        // node first.
        handler_entry *const r = new handler_entry_read_dispatch<H, Width, AddrShift>(&space, view);
        handler_entry *w;
        try
        {
            w = new handler_entry_write_dispatch<H, Width, AddrShift>(&space, view);
        }
        catch (...)
        {
            r->unref();
            throw;
        }
        return {r, w};
    }
}

// The node pair of one bus shape; nodes narrower than a bus word take the word.
template <int Width, int AddrShift>
std::pair<handler_entry *, handler_entry *> h_make_1(int highbits, address_space &space, memory_view &view)
{
    // The search starts at Width and counts up, so a smaller count would match nothing and end in
    // the throw. A one-address window has 0 varying bits; on a 32-bit bus (Width 2) it is raised
    // to 2.
    return make_view_nodes<Width, AddrShift, Width>(std::max(highbits, Width), space, view);
}

std::unique_ptr<memory_view::memory_view_entry> make_slot(int key, address_space_config const &config,
                                                          memory_manager &manager, memory_view &view, int id)
{
    // The key packs both halves of the shape without overlap: shifts -3 to 3 become 1 to 7 in the
    // low three bits, and the data width, 8 or more, sits above them. A 16-bit bus with shift -1
    // gives 3 | 16 = 19.
    switch (key)
    {
#define ZELK_MVIEW_SLOT_CASE(w, s)                                                                                     \
    case ((s) + 4) | (8 << (w)):                                                                                       \
        return std::make_unique<memory_view_entry_specific<w, s>>(config, manager, view, id);
        ZELK_MEMORY_BUS_SHAPES(ZELK_MVIEW_SLOT_CASE)
#undef ZELK_MVIEW_SLOT_CASE
    default:
        throw emu_fatalerror("memory_view %s: no slot class for a %d-bit bus with address shift %d\n", view.name(),
                             config.data_width(), config.addr_shift());
    }
}

} // namespace

memory_view::memory_view(device_t &device, std::string name) : m_device(device), m_name(std::move(name))
{
    device.view_register(*this);
}

memory_view::~memory_view()
{
    m_device.view_unregister(*this);
    // After space_gone() both the space and the nodes are null, so nothing is released twice.
    // Otherwise the space must drop its raw pointer to this view before the view goes away.
    if (m_space)
    {
        m_space->hold_view_nodes(m_handler_read, m_handler_write, false);
        m_space->detach_view(*this);
    }
    if (m_handler_read)
        m_handler_read->unref();
    if (m_handler_write)
        m_handler_write->unref();
}

std::unique_ptr<memory_view::memory_view_entry> memory_view::make_entry(int id)
{
    // Same packing as the case labels in make_slot(). It reads m_config, so the caller must have
    // made sure that one is set.
    int const key = (m_config->addr_shift() + 4) | m_config->data_width();
    memory_manager &manager = m_device.machine().memory();
    return make_slot(key, *m_config, manager, *this, id);
}

// Finds a slot or creates it on first use. Ids are dense and follow creation order, not slot
// numbers: asking for slot 5 and then slot 2 gives them ids 0 and 1. The returned reference
// survives later growth of m_slots, since the vector holds pointers to the slots.
memory_view::memory_view_entry &memory_view::operator[](int slot)
{
    if (!m_config)
        throw emu_fatalerror("A view must be in a map or a space before it can be setup.");
    auto const found = m_slot_to_id.find(slot);
    if (found != m_slot_to_id.end())
        return *m_slots[found->second];

    int const id = int(m_slots.size());
    m_slots.push_back(make_entry(id));
    m_slot_to_id.emplace(slot, id);
    // The cast turns a negative slot into a huge number, so it stays out of the index table and is
    // found through the map alone.
    if (unsigned(slot) < SMALL_SLOTS)
    {
        // Gaps are filled with -1, meaning no such slot: after slot 5 alone the table has six
        // entries, the first five of them -1.
        if (m_small_slot_ids.size() <= unsigned(slot))
            m_small_slot_ids.resize(unsigned(slot) + 1, -1);
        m_small_slot_ids[unsigned(slot)] = id;
    }
    // On an installed view the nodes have to learn of the new id as well. Read goes before write,
    // because switch_nodes() checks its index against the write node's count only.
    if (m_handler_read)
    {
        m_handler_read->select_u(id);
        m_handler_write->select_u(id);
    }
    return *m_slots.back();
}

void memory_view::space_gone() noexcept
{
    // Called once the space's trees are released and before its shared handlers are, which the
    // nodes still hold.
    m_space = nullptr;
    // With m_space null again, this flag is what tells an ended view from one not yet installed:
    // make_handlers() refuses to install it again and refuse_switch() words its message
    // accordingly.
    m_space_ended = true;
    // The old switcher would dereference the nodes released below.
    m_switch = &refuse_switch_without_nodes;
    for (handler_entry **const node : {&m_handler_read, &m_handler_write})
        if (*node)
        {
            (*node)->unref();
            *node = nullptr;
        }
}

void memory_view::refuse_switch(char const *what, int slot) const
{
    throw emu_fatalerror("memory_view %s: %s of unknown slot %d", m_name, what, slot);
}

void memory_view::refuse_switch(char const *what) const
{
    if (m_space_ended)
        throw emu_fatalerror("memory_view %s: %s after its space has ended", m_name, what);
    throw emu_fatalerror("memory_view %s: %s before the view is installed", m_name, what);
}

// A cache filled while another slot was selected could go on using that slot's handlers. The view
// must be installed, as m_space is used unchecked; both callers get here only with nodes in place.
void memory_view::notify_switch()
{
    m_space->invalidate_caches(read_or_write::READWRITE);
}

int memory_view::find_slot_id(int slot) const
{
    auto const found = m_slot_to_id.find(slot);
    // refuse_switch() throws, so the iterator is dereferenced only on a hit.
    if (found == m_slot_to_id.end())
        refuse_switch("select", slot);
    return found->second;
}

// One instance exists per bus shape, and make_handlers() stores the matching one in m_switch. The
// casts go to the core classes, which do not depend on the window's address bits, so one switcher
// serves windows of all sizes.
template <int Width, int AddrShift> void memory_view::switch_nodes(memory_view &view, int slot, int id)
{
    using read_node = handler_entry_read_dispatch_core<Width, AddrShift>;
    using write_node = handler_entry_write_dispatch_core<Width, AddrShift>;
    auto &r = *static_cast<read_node *>(view.m_handler_read);
    auto &w = *static_cast<write_node *>(view.m_handler_write);
    view.m_cur_slot = slot;
    view.m_cur_id = id;
    // The write node gains its arrays after the read node, never before (select_u goes to the
    // pair in that order), so its count bounds both.
    u32 const i = u32(id + 1);
    // Selection indexes are ids moved up by one, so that -1, the disabled view, becomes 0. Id 2 is
    // index 3 and needs a count of at least 4.
    if (i >= w.selection_count()) [[unlikely]]
        write_node::refuse_access_selection();
    r.select_index(i);
    w.select_index(i);
    // Comes after both nodes have moved, so that whatever is looked up afresh finds the new slot
    // on either side.
    view.notify_switch();
}

// Takes the place of a real switcher in m_switch, so the switching path needs no null test for the
// nodes.
void memory_view::refuse_switch_without_nodes(memory_view &view, int slot, int id)
{
    // A selected slot always has an id, so only disable() comes with -1 for both.
    view.refuse_switch((slot == -1 && id == -1) ? "disable" : "select");
}

int memory_view::id_to_slot(int id) const
{
    // The map runs from slot to id, so the reverse is a linear scan. At most one slot matches,
    // since operator[] gives every new slot a fresh id.
    for (auto const &[slot, sid] : m_slot_to_id)
        if (sid == id)
            return slot;
    throw emu_fatalerror("memory_view::id_to_slot on unknown id %d\n", id);
}

// Supplies the configuration and window ahead of installation, which is enough for operator[] to
// create slots. Only the address of the configuration is kept, so it must outlive its use here.
void memory_view::initialize_from_address_map(offs_t addrstart, offs_t addrend, address_space_config const &config)
{
    if (m_config)
        throw emu_fatalerror("A memory_view can be present in only one address map.");
    m_config = &config;
    m_window_start = addrstart;
    m_window_end = addrend;
}

// Builds the node pair on the first call; a repeat with the same space and window gets the same
// pair back. The view keeps the creation references, and none is added for the caller.
std::pair<handler_entry *, handler_entry *> memory_view::make_handlers(address_space &space, offs_t addrstart,
                                                                       offs_t addrend)
{
    // Must precede the m_space test: space_gone() clears that pointer, so an ended view would
    // otherwise pass for a new one.
    if (m_space_ended)
        throw emu_fatalerror("A memory_view can be installed only once.");
    if (m_space)
    {
        if (m_space == &space && addrstart == m_window_start && addrend == m_window_end)
            return {m_handler_read, m_handler_write};
        throw emu_fatalerror("A memory_view can be installed only once.");
    }
    if (!m_config)
    {
        // No address map claimed the view beforehand, so the space's own configuration and the
        // requested range become its fixed window.
        m_config = &space.space_config();
        m_window_start = addrstart;
        m_window_end = addrend;
    }
    else if (addrstart != m_window_start || addrend != m_window_end)
        throw emu_fatalerror("A memory_view must be installed at its configuration address.");

    // Counts the low address bits up to the highest one in which the two ends differ. 8000-bfff
    // differ by 3fff, giving 14; 4000-bfff differ by ffff, giving 16, although the window is only
    // 8000 long.
    int const span = addrstart == addrend ? 0 : 32 - std::countl_zero(u32(addrstart ^ addrend));
    std::pair<handler_entry *, handler_entry *> nodes;
    // Nodes and switcher are picked in the same case, which is what makes the static casts in
    // switch_nodes() valid.
    switch_function switcher;
    switch ((space.addr_shift() + 4) | space.data_width())
    {
#define ZELK_MVIEW_NODE_CASE(w, s)                                                                                     \
    case ((s) + 4) | (8 << (w)):                                                                                       \
        nodes = h_make_1<w, s>(span, space, *this);                                                                    \
        switcher = &switch_nodes<w, s>;                                                                                \
        break;
        ZELK_MEMORY_BUS_SHAPES(ZELK_MVIEW_NODE_CASE)
#undef ZELK_MVIEW_NODE_CASE
    default:
        throw emu_fatalerror("memory_view %s: no nodes for a %d-bit bus with address shift %d\n", m_name,
                             space.data_width(), space.addr_shift());
    }
    // The space and nodes are stored only once the pair exists, so a throw above leaves the view
    // uninstalled.
    m_space = &space;
    m_handler_read = nodes.first;
    m_handler_write = nodes.second;
    space.attach_view(*this);
    space.hold_view_nodes(m_handler_read, m_handler_write, true);
    m_switch = switcher;
    return nodes;
}

void memory_view::make_subdispatch(std::string const &context)
{
    // Set before the slots populate, because key() puts it in front of their names. Slots created
    // after this call are not covered by the loop.
    m_context = context;
    for (std::unique_ptr<memory_view_entry> const &slot : m_slots)
        slot->populate_from_map();
}

void memory_view::postload()
{
    // A view never installed can only have loaded -1, which is where it stands.
    if (!m_handler_read)
        return;
    // Loading writes m_cur_id directly and leaves the nodes on their former selection. select_a()
    // is handed the id itself, possibly -1, unlike select_index(), which is handed id + 1.
    m_handler_read->select_a(m_cur_id);
    m_handler_write->select_a(m_cur_id);
    notify_switch();
}

// Returns an empty string for an acceptable state and the complaint otherwise. A value the state
// does not carry is judged as it currently stands in the view.
std::string memory_view::check_incoming(save_manager::incoming_state const &state)
{
    int id = m_cur_id;
    int slot = m_cur_slot;
    if (void const *const data = state.incoming(&m_cur_id))
        std::memcpy(&id, data, sizeof(id));
    if (void const *const data = state.incoming(&m_cur_slot))
        std::memcpy(&slot, data, sizeof(slot));
    if (id == -1 && slot == -1)
        return std::string();
    // The range test comes first because id_to_slot() throws on an unknown id. The pair must match
    // too: if slots 5 and 2 were created in that order, slot 2 with id 1 passes but slot 2 with id
    // 0 is refused.
    if (m_handler_read && id >= 0 && unsigned(id) < m_slots.size() && id_to_slot(id) == slot)
        return std::string();
    return util::string_format("memory_view %s: the state selects slot %d with id %d, which the view does not have",
                               m_name, slot, id);
}

void memory_view::register_state()
{
    std::string const tag = m_device.subtag(m_name);
    save_manager &save = m_device.machine().save();
    // Slot and id are both saved, since an id depends on creation order and does not by itself
    // show which slot was meant.
    save.save_memory(&m_device, "view", tag.c_str(), 0, "m_cur_slot", &m_cur_slot, sizeof(m_cur_slot), 1, 1, 0);
    save.save_memory(&m_device, "view", tag.c_str(), 0, "m_cur_id", &m_cur_id, sizeof(m_cur_id), 1, 1, 0);
    save.register_postload(save_prepost_delegate(
        &memory_view::postload, "[this]() { m_handler_read->select_a(m_cur_id); m_handler_write->select_a(m_cur_id); }",
        this));
    save.register_load_check(
        save_manager::load_check_delegate(&memory_view::check_incoming, "memory_view::check_incoming", this));
}

memory_view::memory_view_entry::memory_view_entry(address_space_config const &config, memory_manager &manager,
                                                  memory_view &view, int id)
    : address_space_installer(config, manager), m_view(view), m_map(std::make_unique<address_map>(view)), m_id(id)
{
}

// Defined here, where addrmap.h is included, because destroying the unique_ptr needs the complete
// address_map type.
memory_view::memory_view_entry::~memory_view_entry() = default;

address_map_entry &memory_view::memory_view_entry::operator()(offs_t start, offs_t end)
{
    // The range goes into the slot's own map; handlers follow when populate_from_map() runs.
    return (*m_map)(start, end);
}

std::string memory_view::memory_view_entry::key() const
{
    // Uses the slot number rather than the id, so the name does not change with creation order.
    // Context "a." and view "bank" give "a.bank[3]." for slot 3. Not usable in the slot's
    // constructor, as operator[] records the slot only afterwards.
    return m_view.m_context + util::string_format("%s[%d].", m_view.m_name, m_view.id_to_slot(m_id));
}

void memory_view::memory_view_entry::check_range_optimize_mirror(char const *function, offs_t addrstart, offs_t addrend,
                                                                 offs_t addrmirror, offs_t &nstart, offs_t &nend,
                                                                 offs_t &nmask, offs_t &nmirror) const
{
    check_optimize_mirror(function, addrstart, addrend, addrmirror, nstart, nend, nmask, nmirror);
    // ORing in the mirror bits gives the highest mirrored address, while the lowest is nstart
    // itself. With window 1000-1fff, end 10ff and mirror e00 reach 1eff and fit; mirror 2000
    // reaches 30ff and is refused.
    if (nstart < m_view.m_window_start || (nend | nmirror) > m_view.m_window_end)
        throw emu_fatalerror("%s: The range %x-%x mirror %x, exceeds the view window boundaries %x-%x.\n", function,
                             addrstart, addrend, addrmirror, m_view.m_window_start, m_view.m_window_end);
}

void memory_view::memory_view_entry::check_range_address(char const *function, offs_t addrstart, offs_t addrend) const
{
    check_address(function, addrstart, addrend);
    // Without mirror or select bits the given ends are the true extremes and are compared
    // directly.
    if (addrstart < m_view.m_window_start || addrend > m_view.m_window_end)
        throw emu_fatalerror("%s: The range %x-%x exceeds the view window boundaries %x-%x.\n", function, addrstart,
                             addrend, m_view.m_window_start, m_view.m_window_end);
}

void memory_view::memory_view_entry::check_range_optimize_all(char const *function, int width, offs_t addrstart,
                                                              offs_t addrend, offs_t addrmask, offs_t addrmirror,
                                                              offs_t addrselect, u64 unitmask, int cswidth,
                                                              offs_t &nstart, offs_t &nend, offs_t &nmask,
                                                              offs_t &nmirror, u64 &nunitmask, int &ncswidth) const
{
    check_optimize_all(function, width, addrstart, addrend, addrmask, addrmirror, addrselect, unitmask, cswidth, nstart,
                       nend, nmask, nmirror, nunitmask, ncswidth);
    // Select bits raise the highest address just as mirror bits do, so they join the OR. They are
    // taken as passed in, since the base check returns no adjusted form of them.
    if (nstart < m_view.m_window_start || (nend | nmirror | addrselect) > m_view.m_window_end)
        throw emu_fatalerror("%s: The range %x-%x mirror %x select %x, exceeds the view window boundaries %x-%x.\n",
                             function, addrstart, addrend, addrmirror, addrselect, m_view.m_window_start,
                             m_view.m_window_end);
}

// The view must already be installed, as its space is dereferenced here.
void memory_view::memory_view_entry::prepare_map_generic(address_map &map, bool allow_alloc)
{
    // Keyed by the slot, so that two slots over one range save their anonymous memory apart.
    emu::detail::prepare_map_entries(m_manager, *m_view.m_space, m_view.m_device, m_config, m_addrmask, map,
                                     allow_alloc, key());
}
