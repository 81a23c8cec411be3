// The rotating disk: the index pulse, positions and times, the flux under the head by time with
// noise where the track holds none, and written flux spliced into the track.
//
// get_next_transition runs for every transition a controller reads: it answers from a cache of
// one interval between two cells and refills it with a halving search only when the asked time
// leaves it. Times are turned into whole revolutions by division, so a start time that lies far
// back (a loaded state) costs nothing.
#include "floppy.h"

#include "emu/machine.h"
#include "emu/schedule.h"

#include <algorithm>
#include <cmath>

namespace
{

using s128 = __int128;

constexpr u32 REVOLUTION = floppy_image::REVOLUTION;
constexpr u32 LAST_POSITION = REVOLUTION - 1;
constexpr attotime NOISE_OFFSET = attotime(0, 16 * ATTOSECONDS_PER_MICROSECOND);

// Works in 128 bits because seconds times 10^18 leaves a 64-bit integer after about nine seconds.
// Position and noise arithmetic is done on such values and goes back through time_of.
s128 attos_of(attotime const &t) noexcept
{
    return s128(t.seconds()) * ATTOSECONDS_PER_SECOND + t.attoseconds();
}

// Turns a count of attoseconds back into a time, saturating at both ends so that the narrowing
// casts on the last line cannot overflow.
attotime time_of(s128 attos) noexcept
{
    s128 seconds = attos / ATTOSECONDS_PER_SECOND;
    s128 rest = attos % ATTOSECONDS_PER_SECOND;
    // C++ division rounds toward zero, but the fraction must not be negative. Minus 0.25 s first
    // splits into 0 s and -0.25 s, and becomes -1 s plus 0.75 s.
    if (rest < 0)
    {
        rest += ATTOSECONDS_PER_SECOND;
        --seconds;
    }
    if (seconds >= ATTOTIME_MAX_SECONDS)
        return attotime::never;
    if (seconds < s128(std::numeric_limits<seconds_t>::min()))
        return attotime(std::numeric_limits<seconds_t>::min(), 0);
    return attotime(seconds_t(seconds), attoseconds_t(rest));
}

// A cell's position, clamped into the revolution whatever a file put there.
u32 position_of(u32 cell) noexcept
{
    return std::min(cell & floppy_image::CELL_TIME_MASK, LAST_POSITION);
}

u32 type_of(u32 cell) noexcept
{
    return cell & floppy_image::CELL_TYPE_MASK;
}

} // namespace

// Guards the divisions by the revolution time and by the angular speed. Callers test it before
// they ask for a position or a time.
bool floppy_image_device::rotation_valid() const noexcept
{
    return !m_rev_time.is_never() && m_rev_time > attotime::zero && std::isfinite(m_angular_speed) &&
           m_angular_speed > 0;
}

// Derives both speed values from the rate: 300 rpm gives a revolution of about 0.2 s and
// 1,000,000,000 positions per second. A rate that cannot turn the disk leaves the pair that
// rotation_valid rejects.
void floppy_image_device::set_rpm(float rpm)
{
    if (rpm == m_rpm)
        return;
    m_rpm = rpm;
    // Written as a negated comparison so that NaN is caught too; it would pass a test for rpm <=
    // 0.
    if (!(rpm > 0) || !std::isfinite(rpm))
    {
        m_rev_time = attotime::never;
        m_angular_speed = 0;
        return;
    }
    // The period is divided in single precision, then widened.
    double const t = double(60.0f / rpm);
    // A slow disk takes more than a second per turn, so whole seconds are split off to keep the
    // attosecond part below one second. 45 rpm gives 1 s and about 0.333 s.
    double const whole = std::floor(t);
    m_rev_time = attotime(seconds_t(whole), attoseconds_t((t - whole) * double(ATTOSECONDS_PER_SECOND)));
    m_angular_speed = double(rpm) / 60.0 * double(REVOLUTION);
}

// A start time of zero marks the cache as empty: get_next_transition tests for it and refills.
// Dropping the next index also stops it from reading on from a stale place.
void floppy_image_device::cache_clear()
{
    m_cache_start_time = attotime::zero;
    m_cache_end_time = attotime::zero;
    m_cache_index = 0;
    m_cache_entry = 0;
    m_cache_weak = false;
    m_cache_next_index = -1;
}

// Brings the rotation up to the current time: folds elapsed whole turns into the start time and
// the count, sets the index line for the present position, and arms the timer for the line's next
// edge. It works from the clock alone, so it can run at any moment of a turn.
void floppy_image_device::index_resync(s32 param)
{
    (void)param;
    auto const index_line = [this](int state)
    {
        // A resync in the middle of a phase finds the line unchanged; returning here keeps it from
        // counting as another pulse or calling the listener again.
        if (m_idx == state)
            return;
        m_idx = state;
        // Only a rising edge with m_ready set counts down, so the state changes after a number of
        // index pulses, not after a fixed time.
        if (state && m_ready)
        {
            --m_ready_counter;
            if (m_ready_counter == 0)
                set_ready(false);
        }
        if (!m_index_cb.isnull())
            m_index_cb(this, state);
    };

    // Without a valid rotation there is no next edge to wait for, so the timer is not armed here.
    if (m_revolution_start_time.is_never() || !rotation_valid())
    {
        index_line(0);
        return;
    }

    s128 const rev = attos_of(m_rev_time);
    s128 delta = attos_of(machine().time()) - attos_of(m_revolution_start_time);
    if (delta >= rev)
    {
        // One division replaces a loop over turns. At 300 rpm, 0.45 s after the start gives 2
        // turns: the start moves on by 0.4 s, the count rises by 2 and 0.05 s remains.
        s128 const turns = delta / rev;
        delta -= turns * rev;
        m_revolution_start_time = time_of(attos_of(m_revolution_start_time) + turns * rev);
        m_revolution_count += u32(turns);
    }
    if (delta < 0)
    {
        // A start ahead of now (a loaded state): the index comes when it is reached.
        m_index_timer->adjust(time_of(-delta));
        index_line(0);
        return;
    }

    attotime const elapsed = time_of(delta);
    // Rounding to the nearest position matters at the end of the pulse: a time a hair short of it
    // must read as 2,000,000, where truncation would give 1,999,999 and hold the line up.
    int const position = int(elapsed.as_double() * m_angular_speed + 0.5);
    if (position > 1'999'999)
    {
        m_index_timer->adjust(m_rev_time - elapsed);
        index_line(0);
    }
    else
    {
        // The pulse covers the first 2,000,000 positions, one hundredth of a turn: 2 ms at 300
        // rpm. Called 0.5 ms into the turn, the timer is set for the remaining 1.5 ms.
        attotime const pulse = attotime::from_double(2'000'000.0 / m_angular_speed);
        m_index_timer->adjust(pulse - elapsed);
        index_line(1);
    }
}

// Returns the position under the head at `when` and sets `base` to the start of the revolution
// that holds it, so position_to_time(base, position) leads back to about the same time. With no
// valid rotation it gives 0 and leaves `base` at the stored start.
u32 floppy_image_device::find_position(attotime &base, attotime const &when) const
{
    base = m_revolution_start_time;
    if (!rotation_valid() || base.is_never())
        return 0;
    s128 const rev = attos_of(m_rev_time);
    s128 delta = attos_of(when) - attos_of(base);
    s128 turns = 0;
    if (delta >= rev)
        turns = delta / rev;
    else if (delta < 0)
        turns = -((-delta + rev - 1) / rev);
    // For times before the stored start the turns were rounded away from zero, so the rest is not
    // negative. At 300 rpm a time 0.05 s early gives -1 turn, a rest of 0.15 s and position
    // 150,000,000.
    delta -= turns * rev;
    s128 start = attos_of(base) + turns * rev;
    u32 res = u32(time_of(delta).as_double() * m_angular_speed + 0.5);
    // Rounding can carry the last half position up to a full revolution. That is position 0 of the
    // next turn, so the base has to move along with it.
    if (res >= REVOLUTION)
    {
        res -= REVOLUTION;
        start += rev;
    }
    base = time_of(start);
    return std::min(res, LAST_POSITION);
}

// Divides by the angular speed, so the caller must have checked rotation_valid. At 300 rpm
// position 50,000,000 lies 0.05 s after `base`.
attotime floppy_image_device::position_to_time(attotime const &base, int position) const
{
    double const seconds = double(position) / m_angular_speed;
    if (seconds >= 0 && seconds < 1)
        return base + attotime(0, attoseconds_t(seconds * double(ATTOSECONDS_PER_SECOND)));
    return base + attotime::from_double(seconds);
}

// The empty list is static so that the returned reference outlives the call. get_next_transition
// compares the list's address to notice that the head has moved to another track.
std::vector<u32> const &floppy_image_device::track_under_head() const
{
    static std::vector<u32> const empty;
    if (!m_image || !m_image->has_track(m_cyl, m_ss, m_subcyl))
        return empty;
    return m_image->get_buffer(m_cyl, m_ss, m_subcyl);
}

// Gives null, not the shared empty list, when there is nothing to write to, so that a write cannot
// put cells into that list.
std::vector<u32> *floppy_image_device::writable_track()
{
    if (!m_image || !m_image->has_track(m_cyl, m_ss, m_subcyl))
        return nullptr;
    return &m_image->get_buffer(m_cyl, m_ss, m_subcyl);
}

// With cells at 10, 20, 30, 40 and 50 and position 45, the search starts at index 1 with step 4,
// overshoots to 5, steps back 2 to index 3 and stops, as 40 <= 45 < 50. A position before the
// first cell also gives 0, which the caller has to tell apart.
int floppy_image_device::find_index(u32 position, std::vector<u32> const &cells)
{
    int const n = int(cells.size());
    if (n == 0)
        return -1;
    int spos = (n >> 1) - 1;
    int step = 1;
    while (step * 2 <= n)
        step <<= 1;
    while (true)
    {
        // Indexes outside the list count as too far or too near without reading a cell, since the
        // large first steps may leave it on either side.
        bool const too_far = spos >= n || (spos > 0 && position_of(cells[spos]) > position);
        bool const too_near = spos < 0 || (spos < n - 1 && position_of(cells[spos + 1]) <= position);
        if (!too_far && !too_near)
            return spos;
        // Cells out of order can leave the search without an answer: it ends inside the list.
        if (step == 0)
            return std::clamp(spos, 0, n - 1);
        spos += too_far ? -step : step;
        step >>= 1;
    }
}

// Caches the interval from cell `index` to the cell after it, and moves `index` and `base` on to
// that cell. After the last cell the interval ends at cell 0 one revolution later. The list must
// not be empty.
void floppy_image_device::cache_fill_index(std::vector<u32> const &cells, int &index, attotime &base)
{
    m_cache_index = index;
    m_cache_start_time = position_to_time(base, int(position_of(cells[index])));
    m_cache_entry = cells[index];
    ++index;
    if (index >= int(cells.size()))
    {
        index = 0;
        base += m_rev_time;
    }
    m_cache_end_time = position_to_time(base, int(position_of(cells[index])));
    m_cache_track = &cells;
    m_cache_next_index = index;
    m_cache_next_base = base;
    // A second copy of the end time: when a loaded state replaces m_cache_end_time, the two differ
    // and the remembered next cell is not used.
    m_cache_next_end = m_cache_end_time;
}

// Finds the interval that holds `when` from scratch, then decides whether it carries noise. It is
// the slow path behind get_next_transition.
void floppy_image_device::cache_fill(attotime const &when)
{
    std::vector<u32> const &cells = track_under_head();
    auto const whole_track = [&](u32 entry)
    {
        m_cache_next_index = -1;
        m_cache_index = 0;
        m_cache_start_time = attotime::zero;
        m_cache_end_time = attotime::never;
        m_cache_entry = entry;
    };
    // With no second cell there is no interval to bound, so one entry stands for all time. Its
    // start of zero also reads as an empty cache, so each request comes back here, at little cost.
    if (cells.size() <= 1)
        whole_track(cells.empty() ? floppy_image::CELL_NOMAG : cells[0]);
    else
    {
        attotime base;
        u32 const position = find_position(base, when);
        int index = find_index(position, cells);
        if (index < 0)
            whole_track(cells[0]);
        else
        {
            // Before the first cell the time lies in the interval from the last cell of the
            // revolution before: starting at the first cell would skip it.
            if (index == 0 && position < position_of(cells[0]))
            {
                // With cells at 1,000 and 5,000 and position 500, the search gives index 0; the
                // interval becomes the one from 5,000 in the previous turn to 1,000 in this one.
                index = int(cells.size()) - 1;
                base -= m_rev_time;
            }
            // Two revolutions of cells at most, whatever order they are in.
            std::size_t limit = cells.size() * 2 + 2;
            // Steps on until the interval ends strictly after the asked time. A controller that
            // passes back the transition it last got would otherwise receive the same one again.
            do
                cache_fill_index(cells, index, base);
            while (m_cache_end_time <= when && --limit);
        }
    }
    cache_weakness_setup();
}

// Sets where noise begins in the cached interval: at once in an unformatted or damaged zone, 16 us
// in when a gap reaches the silence limit, otherwise nowhere. With the default limit of 16 us, a
// 20 us gap has its first noise candidate at 18 us.
void floppy_image_device::cache_weakness_setup()
{
    u32 const type = type_of(m_cache_entry);
    if (type == floppy_image::CELL_NOMAG || type == floppy_image::CELL_DAMAGED)
    {
        m_cache_weak = true;
        m_noise_start = m_cache_start_time;
    }
    else if (m_cache_end_time.is_never() || m_cache_end_time - m_cache_start_time >= m_silence_limit)
    {
        m_cache_weak = true;
        m_noise_start = m_cache_start_time + NOISE_OFFSET;
    }
    else
    {
        m_cache_weak = false;
        m_noise_start = attotime::never;
    }
}

// The result depends on the argument alone and unsigned sums wrap, so the same revolution,
// interval and number give the same noise bit however often it is asked.
u32 floppy_image_device::hash32(u32 a) noexcept
{
    a = (a + 0x7ed55d16) + (a << 12);
    a = (a ^ 0xc761c23c) ^ (a >> 19);
    a = (a + 0x165667b1) + (a << 5);
    a = (a + 0xd3a2646c) ^ (a << 9);
    a = (a + 0xfd7046c5) + (a << 3);
    a = (a ^ 0xb55a4f09) ^ (a >> 16);
    return a;
}

// Returns the first transition after `after`, or never when there is no disk, m_mon is set or the
// disk has no rotation. A cached interval holds its start but not its end, so a request for the
// exact end moves to the next one.
attotime floppy_image_device::get_next_transition(attotime const &after)
{
    if (!m_image || m_mon || after.is_never() || !rotation_valid() || m_revolution_start_time.is_never())
        return attotime::never;

    if (after < m_cache_start_time || m_cache_start_time.is_zero() ||
        (!m_cache_end_time.is_never() && after >= m_cache_end_time))
    {
        // Reading on: the next interval starts where the cached one ends, one cell further.
        std::vector<u32> const &cells = track_under_head();
        // The remembered cell counts only for the same cell list, an index still inside it and an
        // unchanged end time. Any doubt leads to the full search.
        if (m_cache_next_index >= 0 && m_cache_track == &cells && m_cache_next_index < int(cells.size()) &&
            m_cache_next_end == m_cache_end_time && !m_cache_start_time.is_zero() && !m_cache_end_time.is_never() &&
            after >= m_cache_end_time)
        {
            int index = m_cache_next_index;
            attotime base = m_cache_next_base;
            attotime const start = m_cache_end_time;
            cache_fill_index(cells, index, base);
            // Starts the new interval at the exact time the last one ended, leaving no gap or
            // overlap between them.
            m_cache_start_time = start;
            // One step is enough when the time falls in the very next interval; a longer jump goes
            // through the search, which sets up the noise itself.
            if (m_cache_end_time > after)
                cache_weakness_setup();
            else
                cache_fill(after);
        }
        else
            cache_fill(after);
    }

    if (!m_cache_weak)
        return m_cache_end_time;

    // Noise: candidates every 4 us from 2 us after the noise starts, each drawn by a hash of
    // the revolution, the interval and its number.
    constexpr s128 PERIOD = 4 * ATTOSECONDS_PER_MICROSECOND;
    s128 const noise = attos_of(m_noise_start);
    s128 const asked = attos_of(after);
    // Goes straight to the period holding the asked time. With noise from 100 us and a request at
    // 107 us, k is 1; its candidate at 106 us is already past, so the first one drawn is at 110
    // us.
    s128 k = asked < noise ? 0 : (asked - noise) / PERIOD;
    s128 const end = m_cache_end_time.is_never() ? attos_of(attotime::never) : attos_of(m_cache_end_time);
    // The revolution count makes the noise differ from turn to turn. Numbering candidates from the
    // noise start, not from the asked time, keeps them the same within a turn wherever reading
    // begins.
    u32 const seed = hash32(hash32(m_revolution_count) ^ 0x4242) + u32(m_cache_index);
    for (s128 t = noise + 2 * ATTOSECONDS_PER_MICROSECOND + k * PERIOD; t < end; t += PERIOD, ++k)
        if (t > asked && (hash32(hash32(seed) + u32(k)) & 1))
            return time_of(t);
    return m_cache_end_time;
}

// Records the position at `when` as the track's write splice and marks the image as changed; the
// base time is not needed.
void floppy_image_device::set_write_splice(attotime const &when)
{
    if (!m_image || m_mon || !rotation_valid() || m_revolution_start_time.is_never())
        return;
    std::vector<u32> *const track = writable_track();
    if (!track)
        return;
    m_image_dirty = true;
    attotime base;
    m_image->set_write_splice_position(m_cyl, m_ss, find_position(base, when), m_subcyl);
}

// Replaces what the track holds between two times by the given transitions. Times become positions
// in one span, which is split at the index, cut around damaged zones and spliced in. With no
// transitions the span is simply left without flux.
void floppy_image_device::write_flux(attotime const &start, attotime const &end, int count, attotime const *transitions)
{
    if (!m_image || m_mon || writing_disabled() || !rotation_valid() || m_revolution_start_time.is_never())
        return;
    std::vector<u32> *const cells = writable_track();
    if (!cells)
        return;
    cache_clear();
    m_image_dirty = true;

    // A write of a whole revolution or more rewrites the whole track with its last turn: its
    // start and end fall on one position, which the wrap split cannot tell from an empty span.
    bool const whole_turn = end - start >= m_rev_time;
    // Only the last turn survives a long write: at 300 rpm, 0.5 s of writing keeps the transitions
    // of about the final 0.2 s.
    attotime const from = whole_turn ? end - m_rev_time : start;
    attotime base;
    wspan span;
    span.start = whole_turn ? 0 : int(find_position(base, start));
    span.end = whole_turn ? int(REVOLUTION) : int(find_position(base, end));
    for (int i = 0; i < count && transitions; ++i)
        if (!whole_turn || transitions[i] >= from)
            span.positions.push_back(int(find_position(base, transitions[i])));
    std::vector<wspan> spans{std::move(span)};
    // Must come before the sorting below, because the split relies on positions still being in the
    // order they were written.
    wspan_split_on_wrap(spans);

    // Only what lies inside its span is written, in position order.
    for (wspan &s : spans)
    {
        std::erase_if(s.positions, [&s](int p) { return p < s.start || p > s.end || p >= int(REVOLUTION); });
        std::stable_sort(s.positions.begin(), s.positions.end());
    }

    // An empty track becomes one unformatted zone over the whole revolution, so that wspan_write
    // can cut the span out of it and the rest stays unformatted.
    if (cells->empty())
        *cells = {floppy_image::CELL_NOMAG | 0, floppy_image::CELL_ZONE_END | LAST_POSITION};
    // Damaged zones have to be cut out first, since wspan_write erases the cells inside its spans.
    wspan_remove_damaged(spans, *cells);
    wspan_write(spans, *cells);

    // A track that came from a file out of order leaves the write in order.
    for (u32 &cell : *cells)
        cell = type_of(cell) | position_of(cell);
    // The stable sort keeps cells at one position in their list order, so that a zone end and a
    // zone start there do not change places.
    if (!std::is_sorted(cells->begin(), cells->end(), [](u32 a, u32 b) { return position_of(a) < position_of(b); }))
        std::stable_sort(cells->begin(), cells->end(), [](u32 a, u32 b) { return position_of(a) < position_of(b); });

    // The list has changed but its address has not, so only clearing keeps the next read from
    // using an interval of the old cells.
    cache_clear();
    // The screen's tables are laid out for one resolution. If the disk still matches it, redrawing
    // the written track is enough; otherwise the track numbers do not correspond and all are
    // computed.
    if (m_flux_screen_device && m_image && m_image->get_resolution() == m_flux_resolution)
    {
        int const track = flux_combined_track();
        if (track >= 0 && track < int(m_flux_track_map.size()) && m_ss >= 0 && m_ss < 2)
            flux_image_compute_for_track(track, m_ss);
    }
    else if (m_flux_screen_device)
        flux_image_compute_all();
}

// A span whose end lies before its start crosses the index. From 199,000,000 to 1,000,000 it
// becomes one up to 200,000,000 and one from 0 to 1,000,000. Transitions from the first position
// below the start onward go to the second.
void floppy_image_device::wspan_split_on_wrap(std::vector<wspan> &spans)
{
    std::size_t const count = spans.size();
    for (std::size_t s = 0; s < count; ++s)
    {
        if (spans[s].end >= spans[s].start)
            continue;
        wspan tail{0, spans[s].end, {}};
        spans[s].end = int(REVOLUTION);
        // This reference is valid only until the push_back below, which may move the spans.
        std::vector<int> &positions = spans[s].positions;
        auto const first = std::find_if(positions.begin(), positions.end(), [&](int p) { return p < spans[s].start; });
        tail.positions.assign(first, positions.end());
        positions.erase(first, positions.end());
        spans.push_back(std::move(tail));
    }
}

// Cuts the spans so that no write touches a damaged zone. Span ends are exclusive and zone ends
// inclusive: a zone from 3,000 to 4,999 splits the span 1,000 to 9,000 into 1,000 to 3,000 and
// 5,000 to 9,000.
void floppy_image_device::wspan_remove_damaged(std::vector<wspan> &spans, std::vector<u32> const &cells)
{
    for (std::size_t c = 0; c < cells.size(); ++c)
    {
        if (type_of(cells[c]) != floppy_image::CELL_DAMAGED)
            continue;
        int const ds = int(position_of(cells[c]));
        int const de = c + 1 < cells.size() ? int(position_of(cells[c + 1])) : int(LAST_POSITION);
        std::vector<wspan> next;
        std::vector<wspan> added;
        for (wspan &s : spans)
        {
            if (!(s.start <= de && s.end > ds))
            {
                next.push_back(std::move(s));
                continue;
            }
            if (s.start < ds && s.end - 1 > de)
            {
                // The second part takes the old end and its transitions before the first part is
                // shortened.
                wspan after{de + 1, s.end, {}};
                for (int p : s.positions)
                    if (p > de)
                        after.positions.push_back(p);
                s.end = ds;
                std::erase_if(s.positions, [ds](int p) { return p >= ds; });
                next.push_back(std::move(s));
                added.push_back(std::move(after));
            }
            else if (s.start < ds)
            {
                s.end = ds;
                std::erase_if(s.positions, [ds](int p) { return p >= ds; });
                next.push_back(std::move(s));
            }
            else if (s.end - 1 > de)
            {
                // Here the zone covers the start of the span. A span that fits none of the three
                // cases lies wholly inside the zone and is dropped with its transitions.
                s.start = de + 1;
                std::erase_if(s.positions, [de](int p) { return p <= de; });
                next.push_back(std::move(s));
            }
        }
        for (wspan &s : added)
            next.push_back(std::move(s));
        // The pieces are the input for the next damaged cell, so one span can be cut several
        // times.
        spans = std::move(next);
    }
}

// Erases the cells from each span's start up to its end and inserts the new flux there, closing
// and reopening zones at the edges. Writing 1,000 to 2,000 on an unformatted track leaves a zone
// from 0 to 999, the flux, and a zone from 2,000 on.
void floppy_image_device::wspan_write(std::vector<wspan> const &spans, std::vector<u32> &cells)
{
    for (wspan const &s : spans)
    {
        u32 const end_position = std::min(u32(s.end), LAST_POSITION);
        auto const first_at_or_after = [&cells](std::size_t from, int position)
        {
            std::size_t k = from;
            while (k < cells.size() && int(position_of(cells[k])) < position)
                ++k;
            return k;
        };
        // Indexes are looked up afresh for each span, since the one before may have changed the
        // list.
        std::size_t i = first_at_or_after(0, s.start);
        std::size_t j = first_at_or_after(i, s.end);

        if (i < cells.size() && type_of(cells[i]) == floppy_image::CELL_ZONE_END)
        {
            // The span begins inside a zone: the zone ends before it (and resumes after it when
            // the span ends inside it too). A zone wrapping past the index starts at the last
            // zone start of the track.
            u32 zone = floppy_image::CELL_NOMAG;
            if (i > 0)
                zone = type_of(cells[i - 1]);
            else
                for (u32 cell : cells)
                    if (type_of(cell) == floppy_image::CELL_NOMAG || type_of(cell) == floppy_image::CELL_DAMAGED)
                        zone = type_of(cell);
            if (zone != floppy_image::CELL_NOMAG && zone != floppy_image::CELL_DAMAGED)
                zone = floppy_image::CELL_NOMAG;
            if (i == j)
            {
                if (s.start > 0)
                {
                    cells.insert(cells.begin() + i, floppy_image::CELL_ZONE_END | u32(s.start - 1));
                    ++i;
                }
                // The reopened zone sits at `i` and nothing remains to erase, so the flux inserted
                // at `i` lands between the closed zone and this one.
                cells.insert(cells.begin() + i, zone | end_position);
                j = i;
            }
            else if (s.start > 0)
            {
                cells[i] = floppy_image::CELL_ZONE_END | u32(s.start - 1);
                ++i;
            }
        }

        if (j < cells.size() && type_of(cells[j]) == floppy_image::CELL_ZONE_END)
        {
            // The span ends inside a zone: the zone starts again at its end.
            if (j > i)
            {
                // The last cell inside the span is reused as the new zone start, and the erase
                // then brings it down to `i`. With a zone from 1,500 to 3,000 and a span from
                // 1,000 to 2,000, the zone's start moves to 2,000.
                cells[j - 1] = floppy_image::CELL_NOMAG | end_position;
                cells.erase(cells.begin() + i, cells.begin() + (j - 1));
            }
            else
                cells.insert(cells.begin() + i, floppy_image::CELL_NOMAG | end_position);
        }
        else
            cells.erase(cells.begin() + i, cells.begin() + j);

        std::vector<u32> flux;
        flux.reserve(s.positions.size());
        for (int p : s.positions)
            flux.push_back(floppy_image::CELL_FLUX | std::min(u32(p), LAST_POSITION));
        // Index `i` lies after the cells before the span and ahead of those beyond it, so sorted
        // flux keeps an ordered track in order.
        cells.insert(cells.begin() + i, flux.begin(), flux.end());
    }
}
