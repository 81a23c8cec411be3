/*
 * Packs rectangles into as many square sheets as needed by growing one binary tree per sheet. pack
 * copies and sorts the inputs, opens a root node while inputs remain, and lets fill and split
 * recurse until nothing more fits; the trees are flattened into the caller's vectors only at the
 * end. All trees share m_nodes and link by index, since the vector may move its elements as it
 * grows. Placed inputs leave the search through m_skip and are not erased from m_inputs.
 */
#include "rectpacker.h"

#include <algorithm>
#include <limits>
#include <utility>

// The minimum sizes and m_by_area are not reset here because pack recomputes them before the first
// fill.
void rectangle_packer::clear()
{
    m_pack_size = 0;
    m_num_packed = 0;
    m_inputs.clear();
    m_nodes.clear();
    m_packs.clear();
    m_skip.clear();
}

bool rectangle_packer::pack(std::vector<packable_rectangle> const &rects,
                            std::vector<std::vector<packed_rectangle>> &packs, int pack_size)
{
    clear();
    m_pack_size = pack_size;
    m_inputs.reserve(rects.size());
    for (packable_rectangle const &rect : rects)
    {
        rectangle input;
        input.m_width = rect.m_width;
        input.m_height = rect.m_height;
        input.m_hash = rect.m_hash;
        input.m_format = rect.m_format;
        input.m_rowpixels = rect.m_rowpixels;
        input.m_palette = rect.m_palette;
        input.m_base = rect.m_base;
        m_inputs.push_back(input);
    }
    // Stable: inputs of equal area keep their candidate order.
    std::stable_sort(m_inputs.begin(), m_inputs.end(),
                     [](rectangle const &a, rectangle const &b) { return a.area() > b.area(); });
    // Each slot starts out pointing at itself, which means not yet packed. The extra slot at the
    // end never points onward, so it stops every walk and makes i + 1 a valid index even for the
    // last input.
    m_skip.resize(m_inputs.size() + 1);
    for (std::size_t i = 0; i < m_skip.size(); ++i)
        m_skip[i] = int(i);
    m_min_width = m_min_height = std::numeric_limits<int>::max();
    m_by_area = true;
    for (rectangle const &input : m_inputs)
    {
        m_min_width = std::min(m_min_width, input.m_width);
        m_min_height = std::min(m_min_height, input.m_height);
        // One size of zero or less turns the area shortcut in fill off, because area then says
        // nothing about fit: -10 by -10 has area 100 yet passes the size test for a 5 by 5 node.
        m_by_area = m_by_area && input.m_width > 0 && input.m_height > 0;
    }

    while (m_num_packed < int(m_inputs.size()))
    {
        rectangle root;
        root.m_width = pack_size;
        root.m_height = pack_size;
        root.m_hash = 0xffffffff;
        m_nodes.push_back(root);
        m_packs.push_back(int(m_nodes.size()) - 1);
        // If an empty sheet takes nothing, no remaining input fits pack_size and further sheets
        // would not help, so the loop must end here. The caller's packs are still untouched at
        // this point.
        if (!fill(m_packs.back()))
            return false;
    }

    packs.resize(m_packs.size());
    for (std::size_t i = 0; i < m_packs.size(); ++i)
    {
        packs[i].clear();
        add_pack_to_array(m_packs[i], packs[i]);
    }
    return true;
}

int rectangle_packer::next_unpacked(int index)
{
    // The skip list points past packed inputs; paths are shortened as they are walked.
    int last = index;
    // The first loop finds the end of the chain, the second points the slots passed straight at
    // it. With 2 to 3, 3 to 4 and 4 to itself, a call with 2 returns 4 and leaves slot 2 pointing
    // at 4.
    while (m_skip[std::size_t(last)] != last)
        last = m_skip[std::size_t(last)];
    while (m_skip[std::size_t(index)] != last)
        index = std::exchange(m_skip[std::size_t(index)], last);
    return last;
}

bool rectangle_packer::fill(int node)
{
    rectangle const &area = m_nodes[node];
    // Cheap rejection of leftovers too narrow or too low for even the smallest input. The minima
    // cover placed inputs too, so they can only be too low and never reject a usable node.
    if (area.m_width < m_min_width || area.m_height < m_min_height)
        return false;
    // Inputs run largest area first; of sizes above zero, none before the first that is no
    // larger than the node fits.
    long long const limit = area.area();
    int const count = int(m_inputs.size());
    int const first = m_by_area
                          ? int(std::partition_point(m_inputs.begin(), m_inputs.end(),
                                                     [limit](rectangle const &input) { return input.area() > limit; }) -
                                m_inputs.begin())
                          : 0;
    for (int i = next_unpacked(first); i < count; i = next_unpacked(i + 1))
    {
        rectangle const &input = m_inputs[std::size_t(i)];
        if (input.m_width > m_nodes[node].m_width || input.m_height > m_nodes[node].m_height)
            continue;
        ++m_num_packed;
        split(node, i);
        // Must precede the recursive calls, or the children could be given the same input again.
        m_skip[std::size_t(i)] = i + 1;
        // split may grow the node list: read the children by index.
        fill(m_nodes[node].m_children[0]);
        fill(m_nodes[node].m_children[1]);
        return true;
    }
    return false;
}

void rectangle_packer::split(int node, int input)
{
    // A copy, since the push_back calls below may move m_nodes. New areas inherit its free-space
    // hash.
    rectangle const whole = m_nodes[node];
    rectangle const &in = m_inputs[input];
    int const w = in.m_width, h = in.m_height;
    auto area_at = [&whole](int x, int y, int width, int height)
    {
        rectangle rect = whole;
        rect.m_x = x;
        rect.m_y = y;
        rect.m_width = width;
        rect.m_height = height;
        rect.m_children[0] = rect.m_children[1] = -1;
        return rect;
    };
    // The input takes the top left corner, leaving an L shape that can be cut two ways. For 60 by
    // 40 in 100 by 100, A gives 60x60 below and 40x100 at the right; B gives 40x40 at the right
    // and 100x60 below.
    rectangle const a1 = area_at(whole.m_x, whole.m_y + h, w, whole.m_height - h);
    rectangle const a2 = area_at(whole.m_x + w, whole.m_y, whole.m_width - w, whole.m_height);
    rectangle const b1 = area_at(whole.m_x + w, whole.m_y, whole.m_width - w, h);
    rectangle const b2 = area_at(whole.m_x, whole.m_y + h, whole.m_width, whole.m_height - h);
    // Prefers the cut with the larger biggest piece, and B on a tie. In the example B's 6000 beats
    // A's 4000, so B is used.
    bool const use_a = std::max(b1.area(), b2.area()) < std::max(a1.area(), a2.area());
    rectangle const &first = use_a ? a1 : b1;  // the smaller-or-equal side on ties
    rectangle const &second = use_a ? a2 : b2; // full height (A) or full width (B)
    // Larger area first; on equal areas A2 before A1 and B2 before B1.
    bool const second_first = second.area() >= first.area();
    m_nodes.push_back(second_first ? second : first);
    m_nodes.push_back(second_first ? first : second);
    int const child0 = int(m_nodes.size()) - 2, child1 = int(m_nodes.size()) - 1;

    // Taken only after the push_back calls, which would have invalidated an earlier reference. The
    // node keeps its position and shrinks to the input's size.
    rectangle &target = m_nodes[node];
    target.m_width = w;
    target.m_height = h;
    target.m_hash = in.m_hash;
    target.m_format = in.m_format;
    target.m_rowpixels = in.m_rowpixels;
    target.m_palette = in.m_palette;
    target.m_base = in.m_base;
    target.m_children[0] = child0;
    target.m_children[1] = child1;
    m_inputs[input].m_packed = true;
}

void rectangle_packer::add_pack_to_array(int node, std::vector<packed_rectangle> &pack) const
{
    // Recurses into the first child and loops on the second, which limits the stack depth.
    // Unfilled leaves are emitted as well, so readers of a pack have to tell them apart by hash.
    while (node >= 0)
    {
        rectangle const &rect = m_nodes[node];
        if (rect.m_hash == 0)
            return;
        pack.emplace_back(rect.m_hash, rect.m_format, rect.m_width, rect.m_height, rect.m_x, rect.m_y, rect.m_rowpixels,
                          rect.m_palette, rect.m_base);
        if (rect.m_children[0] >= 0)
            add_pack_to_array(rect.m_children[0], pack);
        node = rect.m_children[1];
    }
}
