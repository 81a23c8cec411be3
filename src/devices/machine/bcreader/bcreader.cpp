#include "bcreader.h"

#include "emu/machine.h"
#include "emu/save.h"

#include "lib/util/strformat.h"

#include <cstring>

// The source text is fixed, whatever path the compiler was given.
emu::detail::device_type_impl<barcode_reader_device> const
    BARCODE_READER_device_type_record("bcreader", "Barcode Reader", "src/devices/machine/bcreader");
emu::detail::device_type_impl_base const &BARCODE_READER = BARCODE_READER_device_type_record;

namespace
{

// The EAN/UPC number sets (ISO/IEC 15420), seven modules per digit, in this device's polarity:
// 1 light, 0 dark (the complement of the usual notation, where 1 is a bar).

// Set A, the L codes: left half, odd parity.
constexpr u8 bcread_data_LO[10][7] = {
    {1, 1, 1, 0, 0, 1, 0}, {1, 1, 0, 0, 1, 1, 0}, {1, 1, 0, 1, 1, 0, 0}, {1, 0, 0, 0, 0, 1, 0}, {1, 0, 1, 1, 1, 0, 0},
    {1, 0, 0, 1, 1, 1, 0}, {1, 0, 1, 0, 0, 0, 0}, {1, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 1, 0, 0, 0}, {1, 1, 1, 0, 1, 0, 0},
};

// Set B, the G codes: left half, even parity.
constexpr u8 bcread_data_LE[10][7] = {
    {1, 0, 1, 1, 0, 0, 0}, {1, 0, 0, 1, 1, 0, 0}, {1, 1, 0, 0, 1, 0, 0}, {1, 0, 1, 1, 1, 1, 0}, {1, 1, 0, 0, 0, 1, 0},
    {1, 0, 0, 0, 1, 1, 0}, {1, 1, 1, 1, 0, 1, 0}, {1, 1, 0, 1, 1, 1, 0}, {1, 1, 1, 0, 1, 1, 0}, {1, 1, 0, 1, 0, 0, 0},
};

// Set C, the R codes: right half.
constexpr u8 bcread_data_RE[10][7] = {
    {0, 0, 0, 1, 1, 0, 1}, {0, 0, 1, 1, 0, 0, 1}, {0, 0, 1, 0, 0, 1, 1}, {0, 1, 1, 1, 1, 0, 1}, {0, 1, 0, 0, 0, 1, 1},
    {0, 1, 1, 0, 0, 0, 1}, {0, 1, 0, 1, 1, 1, 1}, {0, 1, 1, 1, 0, 1, 1}, {0, 1, 1, 0, 1, 1, 1}, {0, 0, 0, 1, 0, 1, 1},
};

// By the leading digit of an EAN-13 code: the parity of left-half digits 2 to 7, 1 odd (set A)
// and 0 even (set B).
constexpr u8 bcread_parity_type[10][6] = {
    {1, 1, 1, 1, 1, 1}, {1, 1, 0, 1, 0, 0}, {1, 1, 0, 0, 1, 0}, {1, 1, 0, 0, 0, 1}, {1, 0, 1, 1, 0, 0},
    {1, 0, 0, 1, 1, 0}, {1, 0, 0, 0, 1, 1}, {1, 0, 1, 0, 1, 0}, {1, 0, 1, 0, 0, 1}, {1, 0, 0, 1, 0, 1},
};

constexpr u8 START_END_GUARD[3] = {0, 1, 0};
constexpr u8 CENTRE_GUARD[5] = {1, 0, 1, 0, 1};

// Light modules on each side of the symbol.
constexpr int QUIET_ZONE = 61;

} // namespace

barcode_reader_device::barcode_reader_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, BARCODE_READER, tag, owner, clock)
{
}

barcode_reader_device::~barcode_reader_device() = default;

void barcode_reader_device::device_start()
{
    save_item(m_byte_data, "DATACH/m_byte_data");
    save_item(m_pixel_data, "DATACH/m_pixel_data");
    save_item(m_byte_length, "DATACH/m_byte_length");
    save_item(m_pixel_length, "DATACH/m_pixel_length");
    save_item(m_byte_count, "DATACH/m_byte_count");
    save_item(m_pixel_count, "DATACH/m_pixel_count");
    save_item(m_new_code, "DATACH/m_new_code");
    save_manager &save = machine().save();
    if (save.registration_allowed())
        save.register_load_check(save_manager::load_check_delegate(&barcode_reader_device::check_load,
                                                                   "barcode_reader_device::check_load", this));
}

// The text may come from a user or a script: only 8, 12 or 13 digits are taken. A null text
// counts as an empty one.
void barcode_reader_device::write_code(char const *code, int length)
{
    int const given = code ? length : 0;
    if (given != 8 && given != 12 && given != 13)
    {
        logerror("WARNING: barcode ignored: length %d is not 8, 12 or 13\n", given);
        return;
    }
    for (int i = 0; i < given; ++i)
    {
        if (code[i] < '0' || code[i] > '9')
        {
            logerror("WARNING: barcode ignored: character 0x%02x is not a digit\n", unsigned(u8(code[i])));
            return;
        }
    }

    // UPC-A is the EAN-13 symbol with a leading 0.
    int const first = (given == 12) ? 1 : 0;
    m_byte_data[0] = 0;
    for (int i = 0; i < given; ++i)
        m_byte_data[first + i] = u8(code[i] - 48);
    decode(given + first);
    m_new_code = 1;
}

void barcode_reader_device::decode(int length)
{
    bool const ean13 = (length == 13);
    int sum = 0;
    for (int i = 0; i < length - 1; ++i)
    {
        // EAN-13 weighs digits 1, 3, 5 ... by 1; EAN-8 weighs them by 3.
        bool const odd_position = (i % 2) == 0;
        sum += m_byte_data[i] * ((odd_position == ean13) ? 1 : 3);
    }
    int const checksum = (10 - sum % 10) % 10;

    int pos = 0;
    auto const put = [this, &pos](u8 const *modules, int count)
    {
        std::memcpy(&m_pixel_data[pos], modules, std::size_t(count));
        pos += count;
    };
    put(START_END_GUARD, 3);
    int const left = ean13 ? 6 : 4;
    int const first_left = ean13 ? 1 : 0;
    for (int k = 0; k < left; ++k)
    {
        int const digit = m_byte_data[first_left + k];
        bool const odd = !ean13 || bcread_parity_type[m_byte_data[0]][k];
        put(odd ? bcread_data_LO[digit] : bcread_data_LE[digit], 7);
    }
    put(CENTRE_GUARD, 5);
    for (int i = first_left + left; i < length - 1; ++i)
        put(bcread_data_RE[m_byte_data[i]], 7);
    put(bcread_data_RE[checksum], 7);
    put(START_END_GUARD, 3);

    if (m_byte_data[length - 1] != checksum)
        logerror("WARNING: wrong checksum detected in the barcode! chksum %d last digit %d\n", checksum,
                 int(m_byte_data[length - 1]));

    m_byte_length = length;
    m_pixel_length = pos;
}

int barcode_reader_device::read_code()
{
    if (!m_new_code)
        return 0;
    if (m_byte_count < m_byte_length)
        return m_byte_data[m_byte_count++];
    m_byte_count = 0;
    m_new_code = 0;
    return 0;
}

int barcode_reader_device::read_pixel()
{
    if (!m_new_code)
        return 0;
    int const n = m_pixel_count;
    if (n < QUIET_ZONE)
    {
        ++m_pixel_count;
        return 1;
    }
    if (n < m_pixel_length + QUIET_ZONE)
    {
        ++m_pixel_count;
        return m_pixel_data[n - QUIET_ZONE];
    }
    if (n >= m_pixel_length + 2 * QUIET_ZONE)
    {
        m_pixel_count = 0;
        m_new_code = 0;
        return 0;
    }
    ++m_pixel_count;
    return 1;
}

// The reads index the arrays by these values: anything but a length pair of a real symbol and
// positions within its scan would read past them.
std::string barcode_reader_device::check_load(save_manager::incoming_state const &state) const
{
    auto const value = [&state](int const &item, int fallback)
    {
        void const *const incoming = state.incoming(&item);
        if (!incoming)
            return fallback;
        int result;
        std::memcpy(&result, incoming, sizeof(result));
        return result;
    };
    int const byte_length = value(m_byte_length, m_byte_length);
    int const pixel_length = value(m_pixel_length, m_pixel_length);
    int const byte_count = value(m_byte_count, m_byte_count);
    int const pixel_count = value(m_pixel_count, m_pixel_count);
    int const new_code = value(m_new_code, m_new_code);

    bool const lengths = (byte_length == 0 && pixel_length == 0) || (byte_length == 8 && pixel_length == 67) ||
                         (byte_length == 13 && pixel_length == 95);
    if (!lengths)
        return util::string_format("Barcode reader '%s': saved lengths %d and %d are no symbol's", tag(), byte_length,
                                   pixel_length);
    if (byte_count < 0 || byte_count > 13 || pixel_count < 0 || pixel_count > 217)
        return util::string_format("Barcode reader '%s': saved read positions %d and %d are out of range", tag(),
                                   byte_count, pixel_count);
    if (new_code != 0 && new_code != 1)
        return util::string_format("Barcode reader '%s': saved code flag %d is neither 0 nor 1", tag(), new_code);
    return {};
}
