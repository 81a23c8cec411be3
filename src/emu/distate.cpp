/*
 * Reads, writes and prints the values behind state entries, and finds an entry by its index. A
 * read runs the export hook if flagged, then the entry's virtual accessor, then the mask; a write
 * masks, sign-extends if flagged, stores, and runs the import hook last. Text goes through
 * format(), which interprets a small printf-like string that is either derived from the mask or
 * given to formatstr(). Lookup uses a pointer table that state_add() fills for a fixed index range
 * and a scan of the entry list outside it.
 */
#include "distate.h"

#include "emucore.h"

#include "lib/util/strformat.h"

#include <bit>

namespace
{

// Powers of ten from 10^0 to 10^19, indexed by digit position. Twenty entries are enough for a
// full u64, whose largest value has twenty decimal digits.
constexpr u64 DECIMAL_DIVISORS[20] = {1ULL,
                                      10ULL,
                                      100ULL,
                                      1'000ULL,
                                      10'000ULL,
                                      100'000ULL,
                                      1'000'000ULL,
                                      10'000'000ULL,
                                      100'000'000ULL,
                                      1'000'000'000ULL,
                                      10'000'000'000ULL,
                                      100'000'000'000ULL,
                                      1'000'000'000'000ULL,
                                      10'000'000'000'000ULL,
                                      100'000'000'000'000ULL,
                                      1'000'000'000'000'000ULL,
                                      10'000'000'000'000'000ULL,
                                      100'000'000'000'000'000ULL,
                                      1'000'000'000'000'000'000ULL,
                                      10'000'000'000'000'000'000ULL};

constexpr char DIGITS[] = "0123456789ABCDEF";

// Writes the digits of one conversion from the highest position down.
template <typename DigitAt>
void write_digits(std::string &dest, int positions, bool leadzero, int &width, DigitAt digit_at)
{
    // Columns beyond the highest digit position become spaces, even with zero fill: a width of 18
    // on a 16-position hex conversion gives two spaces first.
    while (leadzero && width > positions)
    {
        dest.push_back(' ');
        --width;
    }
    bool nonzero = false;
    for (int pos = positions - 1; pos >= 0; --pos)
    {
        unsigned const digit = digit_at(pos);
        if (digit != 0)
            nonzero = true;
        // Zeros ahead of the first nonzero digit appear just where zero fill reaches, and position
        // 0 is written even for zero. With width 4, 0x1F gives "001F" with zero fill and "1F"
        // without. A value wider than the width keeps its extra digits.
        if (digit != 0 || nonzero || (leadzero && pos < width) || pos == 0)
            dest.push_back(DIGITS[digit]);
    }
}

} // namespace

//-------------------------------------------------
// device_state_entry
//-------------------------------------------------

device_state_entry::device_state_entry(int index, char const *symbol, u8 size, u64 sizemask, u8 flags,
                                       device_state_interface *dev)
    : m_interface(dev), m_index(index), m_mask(sizemask), m_size(size), m_flags(flags), m_symbol(symbol),
      m_default_format(true)
{
    // Runs before the generic names replace the symbol, so the error for a zero mask shows the
    // symbol the caller passed.
    format_from_mask();
    if (index == STATE_GENPCBASE)
        m_symbol = "CURPC";
    else if (index == STATE_GENFLAGS)
        m_symbol = "CURFLAGS";
}

// A divider has a zero mask and leaves its format empty. It must not call format_from_mask(),
// which throws on a zero mask.
device_state_entry::device_state_entry(int index, device_state_interface *dev)
    : m_interface(dev), m_index(index), m_mask(0), m_size(0), m_flags(STATE_DIVIDER | STATE_READ_ONLY),
      m_default_format(true)
{
}

device_state_entry::~device_state_entry() = default;

void device_state_entry::format_from_mask()
{
    // A format set through formatstr() survives later mask changes.
    if (!m_default_format)
        return;
    if (is_float())
    {
        // Floats print as text: to_string() prepares a string that this conversion then fits to 12
        // columns.
        m_format = "%12s";
        return;
    }
    if (m_mask == 0)
        throw emu_fatalerror("%s state entry requires a nonzero mask\n", m_symbol);
    // Counts the bits up to the mask's highest set bit and rounds up to whole hex digits: mask
    // 0x1FF has 9 bits, (9 + 3) / 4 is 3, and the format becomes "%03X".
    int const digits = (64 - std::countl_zero(m_mask) + 3) / 4;
    m_format = util::string_format("%%0%dX", digits);
}

device_state_entry &device_state_entry::formatstr(char const *format)
{
    m_format = format;
    m_default_format = false;
    // The flag belongs to the previous format; the dry run sets it again if the new one has a
    // string conversion.
    m_flags &= ~STATE_CUSTOM_STRING;
    // A dry run finds the string conversions and any malformed conversion.
    (void)this->format(nullptr, 0);
    return *this;
}

u64 device_state_entry::value() const
{
    // The hook runs first so that the device can bring the variable up to date before it is read.
    if (m_flags & STATE_EXPORT)
        m_interface->state_export(*this);
    // Masking also removes the sign extension that set_value() may have stored, so callers see the
    // bits within the mask.
    return entry_value() & m_mask;
}

double device_state_entry::dvalue() const
{
    if (m_flags & STATE_EXPORT)
        m_interface->state_export(*this);
    return entry_dvalue();
}

void device_state_entry::set_value(u64 value) const
{
    u64 stored = value & m_mask;
    // A value above half the mask has the mask's top bit set, so the bits outside the mask are
    // filled with ones. With mask 0xFF, 0x80 exceeds 0x7F and is stored as 0xFFFFFFFFFFFFFF80,
    // while 0x7F stays as it is.
    if ((m_flags & STATE_SIGN_EXTEND) && stored > (m_mask >> 1))
        stored = value | ~m_mask;
    entry_set_value(stored);
    // Must follow the store, since the hook passes on the value that the variable now holds.
    if (m_flags & STATE_IMPORT)
        m_interface->state_import(*this);
}

void device_state_entry::set_dvalue(double value) const
{
    entry_set_dvalue(value);
    if (m_flags & STATE_IMPORT)
        m_interface->state_import(*this);
}

std::string device_state_entry::to_string() const
{
    std::string custom;
    // The custom-string flag is tested first, so a float entry whose own format has a string
    // conversion takes its text from the device instead of the number.
    if (m_flags & STATE_CUSTOM_STRING)
        m_interface->state_string_export(*this, custom);
    else if (is_float())
        custom = util::string_format("%-12G", entry_dvalue());
    // c_str() is not null even for an empty string, so format() runs to its end here instead of
    // stopping as in the dry run.
    return format(custom.c_str(), value(), false);
}

int device_state_entry::max_length() const
{
    // Zero fill is forced on, so each numeric conversion occupies its whole width although the
    // value is zero, and a string conversion pads the empty text to its width.
    return int(format("", 0, true).length());
}

std::string device_state_entry::format(char const *string, u64 result, bool maxout) const
{
    std::string dest;
    dest.reserve(32);

    bool leadzero = maxout;
    bool explicitsign = false;
    int width = 0;
    bool conversion = false;
    // Restores the defaults after a conversion, so that flags and width do not leak into the next
    // one. Zero fill returns to maxout, not to false.
    auto finish = [&]
    {
        conversion = false;
        leadzero = maxout;
        explicitsign = false;
        width = 0;
    };

    for (char const *fptr = m_format.c_str(); *fptr; ++fptr)
    {
        char const c = *fptr;
        if (!conversion)
        {
            if (c == '%')
                conversion = true;
            else
                dest.push_back(c);
            continue;
        }

        switch (c)
        {
        case '%':
            dest.push_back('%');
            conversion = false;
            break;

        case '+':
            explicitsign = true;
            break;

        case '0':
            // A zero is the fill flag while the width is still 0, and a digit of the width
            // afterwards: "%010X" means zero fill with width 10.
            if (width == 0)
                leadzero = true;
            else
                width *= 10;
            break;

        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
            width = width * 10 + (c - '0');
            break;

        case 'X':
            if (width == 0)
                throw emu_fatalerror("Width required for %%X formats\n");
            write_digits(dest, 16, leadzero, width, [result](int pos) { return unsigned(result >> (4 * pos)) & 0xf; });
            finish();
            break;

        case 'O':
            if (width == 0)
                throw emu_fatalerror("Width required for %%O formats\n");
            // Octal needs 22 positions, because 21 digits cover 63 bits and the last one holds bit
            // 63.
            write_digits(dest, 22, leadzero, width, [result](int pos) { return unsigned(result >> (3 * pos)) & 7; });
            finish();
            break;

        case 'd':
        case 'u':
            if (width == 0)
            {
                if (c == 'd')
                    throw emu_fatalerror("Width required for %%d formats\n");
                throw emu_fatalerror("Width required for %%u formats\n");
            }
            {
                u64 number = result;
                if (c == 'd')
                {
                    // The sign comes from the mask's top bit, not from bit 63. With mask 0xFF and
                    // "%04d", 0xFE exceeds 0x7F, so '-' is written, the number becomes 2 and the
                    // width 3, which gives "-002".
                    if ((number & m_mask) > (m_mask >> 1))
                    {
                        dest.push_back('-');
                        number = (~number + 1) & m_mask;
                        --width;
                    }
                    else if (explicitsign)
                    {
                        dest.push_back('+');
                        --width;
                    }
                    // The sign has used one column, so a width of 1 leaves none for the digits.
                    if (width == 0)
                        throw emu_fatalerror("Width required for %%u formats\n");
                }
                write_digits(dest, 20, leadzero, width,
                             [number](int pos) { return unsigned((number / DECIMAL_DIVISORS[pos]) % 10); });
            }
            finish();
            break;

        case 's':
            if (width == 0)
                throw emu_fatalerror("Width required for %%s formats\n");
            // A null string marks the dry run of formatstr(). Formatting ends at this conversion
            // and returns the text built so far; the flag tells to_string() to ask the device for
            // the text.
            if (!string)
            {
                m_flags |= STATE_CUSTOM_STRING;
                return dest;
            }
            {
                std::string_view text(string);
                // Text is cut or padded on the right to exactly the width: with width 4, "ABCDEF"
                // becomes "ABCD" and "AB" gains two spaces.
                if (text.length() > std::size_t(width))
                    text = text.substr(0, width);
                dest.append(text);
                dest.append(std::size_t(width) - text.length(), ' ');
            }
            finish();
            break;

        default:
            throw emu_fatalerror("Unknown format character '%c'\n", c);
        }
    }
    return dest;
}

void *device_state_entry::entry_baseptr() const
{
    return nullptr;
}

u64 device_state_entry::entry_value() const
{
    return 0;
}

void device_state_entry::entry_set_value(u64) const {}

double device_state_entry::entry_dvalue() const
{
    return 0.0;
}

void device_state_entry::entry_set_dvalue(double value) const
{
    // Goes through set_value(), so the converted number is masked and sign-extended like an
    // integer write; the fraction is dropped.
    set_value(u64(value));
}

// The header declares these two instantiations extern, so their definitions have to be emitted
// here.
template class device_state_register<u32>;
template class device_state_register<u64>;

//-------------------------------------------------
// device_state_interface
//-------------------------------------------------

device_state_interface::device_state_interface(machine_config const &, device_t &device)
    : device_interface(device, "state")
{
}

device_state_interface::~device_state_interface() = default;

device_state_entry const *device_state_interface::state_find_entry(int index) const
{
    // An empty slot gives null at once, without a scan of the list. Index -1 maps to slot 3.
    if (index >= FAST_STATE_MIN && index <= FAST_STATE_MAX)
        return m_fast_entries[index - FAST_STATE_MIN];
    // Outside the table's range the first entry added under an index wins, and dividers are
    // matched too.
    for (auto const &entry : m_entries)
    {
        if (entry->index() == index)
            return entry.get();
    }
    return nullptr;
}

device_state_entry &device_state_interface::state_add(std::unique_ptr<device_state_entry> &&entry)
{
    device_state_entry &result = *m_entries.emplace_back(std::move(entry));
    // Dividers stay out of the table, so one that shares an index with a register cannot hide it.
    // Within the range, a later entry with the same index replaces the earlier one.
    if (result.index() >= FAST_STATE_MIN && result.index() <= FAST_STATE_MAX && !result.divider())
        m_fast_entries[result.index() - FAST_STATE_MIN] = &result;
    return result;
}

void device_state_interface::state_import(device_state_entry const &) {}

void device_state_interface::state_export(device_state_entry const &) {}

void device_state_interface::state_string_import(device_state_entry const &, std::string const &) {}

void device_state_interface::state_string_export(device_state_entry const &, std::string &) const {}

void device_state_interface::interface_post_start()
{
    // Start fails for a device that has this interface but added no entry; a divider counts as
    // one.
    if (m_entries.empty())
        throw emu_fatalerror("No state registered for device '%s' that supports it!", device().tag());
}
