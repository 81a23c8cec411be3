#include "xtal.h"

#include "emucore.h"
#include "lib/util/strformat.h"

#include <bit>
#include <cmath>
#include <limits>

// Watch and radio-clock crystals, ceramic resonators, UART baud-rate and audio sample-rate
// multiples, multiples of the television colour subcarriers, telecom line rates, processor and
// bus clocks, video dot clocks; in ascending order.
constexpr std::array<double, XTAL::known_count> XTAL::known_xtals = {
    32'768,      38'400,     60'000,     100'000,    200'000,     384'000,     400'000,     455'000,     500'000,
    640'000,     768'000,    1'000'000,  1'008'000,  1'022'727,   1'024'000,   1'048'576,   1'056'000,   1'152'000,
    1'200'000,   1'228'800,  1'250'000,  1'280'000,  1'333'333,   1'431'818,   1'500'000,   1'536'000,   1'544'000,
    1'600'000,   1'638'400,  1'700'000,  1'750'000,  1'789'772,   1'800'000,   1'843'200,   1'920'000,   1'966'080,
    2'000'000,   2'048'000,  2'097'152,  2'216'800,  2'250'000,   2'304'000,   2'375'000,   2'400'000,   2'457'600,
    2'500'000,   2'560'000,  2'600'000,  2'662'400,  2'700'000,   2'822'400,   2'880'000,   2'949'120,   3'000'000,
    3'072'000,   3'088'000,  3'120'000,  3'200'000,  3'250'000,   3'276'800,   3'333'333,   3'375'000,   3'500'000,
    3'546'895,   3'579'545,  3'600'000,  3'686'400,  3'750'000,   3'840'000,   3'932'160,   4'000'000,   4'032'000,
    4'096'000,   4'194'304,  4'224'000,  4'320'000,  4'433'619,   4'500'000,   4'608'000,   4'800'000,   4'915'200,
    4'950'000,   5'000'000,  5'068'800,  5'120'000,  5'185'000,   5'242'880,   5'369'317,   5'500'000,   5'529'600,
    5'600'000,   5'644'800,  5'760'000,  5'900'000,  6'000'000,   6'144'000,   6'176'000,   6'250'000,   6'291'456,
    6'400'000,   6'500'000,  6'553'600,  6'750'000,  6'880'000,   7'000'000,   7'056'000,   7'159'090,   7'200'000,
    7'372'800,   7'500'000,  7'680'000,  7'800'000,  7'864'320,   8'000'000,   8'192'000,   8'388'608,   8'400'000,
    8'448'000,   8'500'000,  8'640'000,  8'867'238,  9'000'000,   9'200'000,   9'216'000,   9'437'184,   9'545'454,
    9'600'000,   9'750'000,  9'830'400,  9'984'000,  10'000'000,  10'230'000,  10'240'000,  10'245'000,  10'485'760,
    10'500'000,  10'695'000, 10'700'000, 10'738'635, 11'000'000,  11'059'200,  11'200'000,  11'250'000,  11'289'600,
    11'400'000,  11'520'000, 11'980'800, 12'000'000, 12'096'000,  12'288'000,  12'352'000,  12'500'000,  12'582'912,
    12'750'000,  12'800'000, 12'960'000, 13'000'000, 13'125'000,  13'225'000,  13'300'000,  13'333'000,  13'400'000,
    13'500'000,  13'560'000, 13'600'000, 13'824'000, 13'875'000,  14'000'000,  14'112'000,  14'138'000,  14'161'000,
    14'250'000,  14'300'000, 14'310'000, 14'314'000, 14'318'181,  14'328'000,  14'345'000,  14'360'000,  14'400'000,
    14'416'000,  14'485'000, 14'500'000, 14'580'000, 14'600'000,  14'745'600,  14'750'000,  14'800'000,  14'850'000,
    14'910'000,  15'000'000, 15'036'000, 15'200'000, 15'360'000,  15'400'000,  15'468'480,  15'500'000,  15'625'000,
    15'667'200,  15'700'000, 15'756'000, 15'834'000, 15'900'000,  15'974'400,  16'000'000,  16'200'000,  16'257'000,
    16'313'000,  16'368'000, 16'384'000, 16'500'000, 16'588'800,  16'666'666,  16'670'000,  16'777'216,  16'800'000,
    16'934'400,  17'000'000, 17'145'000, 17'200'000, 17'280'000,  17'360'000,  17'430'000,  17'500'000,  17'664'000,
    17'734'475,  17'900'000, 18'000'000, 18'324'000, 18'432'000,  18'500'000,  18'720'000,  18'869'600,  18'900'000,
    19'000'000,  19'200'000, 19'440'000, 19'500'000, 19'660'800,  19'800'000,  19'968'000,  20'000'000,  20'160'000,
    20'250'000,  20'480'000, 20'500'000, 20'945'465, 21'000'000,  21'052'600,  21'250'000,  21'281'370,  21'300'000,
    21'477'272,  21'600'000, 21'700'000, 22'000'000, 22'118'400,  22'321'000,  22'500'000,  22'579'200,  22'656'000,
    23'000'000,  23'040'000, 23'350'000, 23'814'000, 23'961'600,  24'000'000,  24'270'000,  24'300'000,  24'500'000,
    24'545'454,  24'576'000, 24'883'200, 25'000'000, 25'175'000,  25'200'000,  25'401'600,  25'447'000,  25'600'000,
    26'000'000,  26'215'000, 26'500'000, 26'601'712, 26'666'666,  26'824'000,  27'000'000,  27'120'000,  27'164'000,
    27'500'000,  27'648'000, 27'825'000, 28'000'000, 28'224'000,  28'322'000,  28'375'160,  28'500'000,  28'636'363,
    28'800'000,  29'000'000, 29'491'200, 29'700'000, 29'952'000,  30'000'000,  30'240'000,  30'476'180,  30'720'000,
    31'000'000,  31'104'000, 31'250'000, 31'500'000, 31'948'800,  32'000'000,  32'215'900,  32'256'000,  32'500'000,
    32'768'000,  33'000'000, 33'330'000, 33'333'333, 33'554'432,  33'868'800,  34'000'000,  34'368'000,  34'560'000,
    35'000'000,  35'328'000, 35'468'950, 35'840'000, 36'000'000,  36'864'000,  37'125'000,  37'500'000,  37'800'000,
    38'000'000,  38'400'000, 38'880'000, 39'000'000, 39'321'600,  40'000'000,  40'320'000,  40'500'000,  40'960'000,
    41'000'000,  41'539'000, 41'600'000, 42'000'000, 42'500'000,  42'954'545,  43'000'000,  43'200'000,  44'000'000,
    44'100'000,  44'452'800, 44'736'000, 45'000'000, 45'158'400,  46'000'000,  46'080'000,  47'000'000,  47'500'000,
    47'923'200,  48'000'000, 48'384'000, 48'660'000, 49'152'000,  49'500'000,  50'000'000,  50'350'000,  51'000'000,
    51'200'000,  51'840'000, 52'000'000, 52'500'000, 53'000'000,  53'125'000,  53'693'175,  54'000'000,  55'000'000,
    56'000'000,  56'448'000, 57'000'000, 57'272'727, 57'600'000,  58'000'000,  58'982'400,  59'000'000,  60'000'000,
    61'000'000,  61'440'000, 62'208'000, 62'500'000, 63'000'000,  64'000'000,  64'512'000,  65'000'000,  65'536'000,
    66'000'000,  66'666'666, 67'108'864, 67'737'600, 68'000'000,  70'000'000,  71'590'900,  72'000'000,  72'576'000,
    73'728'000,  74'250'000, 75'000'000, 76'000'000, 76'800'000,  77'760'000,  78'643'200,  80'000'000,  81'000'000,
    81'920'000,  83'333'333, 84'000'000, 85'000'000, 86'000'000,  87'500'000,  88'000'000,  90'000'000,  90'316'800,
    92'160'000,  93'750'000, 96'000'000, 98'304'000, 100'000'000, 106'250'000, 108'000'000, 114'285'000, 120'000'000,
    200'000'000,
};

namespace
{

constexpr bool ascending_whole_hz(std::array<double, XTAL::known_count> const &table)
{
    for (std::size_t i = 0; i < table.size(); ++i)
    {
        if (table[i] != double(std::uint64_t(table[i])))
            return false;
        if (i && table[i - 1] >= table[i])
            return false;
    }
    return true;
}

static_assert(ascending_whole_hz(XTAL::known_xtals), "the crystal search needs a strictly ascending table");

// The search's first step: the largest power of two not above the last index.
constexpr std::size_t first_step = std::bit_floor(XTAL::known_count - 1);

// Relative distance within which a computed value still names a table entry.
constexpr double tolerance = 0x1p-51;

// The table padded to the probe range with +infinity: a probe beyond the last entry compares as
// above every value, NaN and +infinity included, and so moves down as it must.
constexpr auto search_table = []
{
    std::array<double, 2 * first_step> padded{};
    for (std::size_t i = 0; i < padded.size(); ++i)
        padded[i] = i < XTAL::known_count ? XTAL::known_xtals[i] : std::numeric_limits<double>::infinity();
    return padded;
}();

} // namespace

thread_local double XTAL::last_correct_value = -1.0;
thread_local double XTAL::xtal_error_low = 0.0;
thread_local double XTAL::xtal_error_high = 0.0;

void XTAL::validate(char const *context) const
{
    validate(std::string(context ? context : ""));
}

void XTAL::validate(std::string const &context) const
{
    if (!validate(m_base_clock))
        fail(m_base_clock, context);
}

bool XTAL::validate(double value)
{
    if (value == last_correct_value)
        return true;

    // A branch per step, not a conditional move: configurations check the same few crystals
    // again and again, a path the predictor learns, and then the branch costs nothing while a
    // conditional move waits for every load. The empty asm keeps the compiler from converting it.
    std::size_t index = first_step;
    for (std::size_t step = first_step; step >= 1; step /= 2)
    {
        std::size_t const half = step / 2;
        if (value > search_table[index])
        {
            index |= half;
        }
        else
        {
            index ^= step | half;
            asm("");
        }
    }

    // The descent ends on the last entry below the value (or on index 0). Known crystals lie a
    // whole hertz or more apart, far beyond the tolerance, so a probe within tolerance can only
    // have been this entry or the next one: both were probed, bar index 0, which only the exact
    // comparison finds. Testing them here gives the answer of testing every probe on the way.
    // |value - entry| <= 2^-51 |value| is |(value - entry) / value| <= 2^-51 (a power of two
    // scales exactly), with an infinite value ruled out by the limit.
    double const limit = std::isfinite(value) ? tolerance * std::abs(value) : -1.0;
    double const entry = known_xtals[index];
    bool const found = (index && std::abs(value - entry) <= limit) || value == entry ||
                       std::abs(value - search_table[index + 1]) <= limit;
    if (found)
    {
        last_correct_value = value;
        return true;
    }

    if (std::isnan(value))
    {
        // no crystal is near a value that is not a number
        xtal_error_low = 0.0;
        xtal_error_high = 0.0;
    }
    else if (value < entry)
    {
        xtal_error_low = index ? known_xtals[index - 1] : 0.0;
        xtal_error_high = entry;
    }
    else
    {
        xtal_error_low = entry;
        xtal_error_high = index + 1 < known_count ? known_xtals[index + 1] : 0.0;
    }
    return false;
}

void XTAL::fail(double value, std::string const &context)
{
    // The neighbours are looked up again for this value: the ones recorded may belong to an
    // earlier failure.
    double low = value;
    double high = 0.0;
    if (!validate(value))
    {
        low = xtal_error_low;
        high = xtal_error_high;
    }

    std::string full = util::string_format("Unknown crystal value %.0f. ", value);
    if (low != 0.0 && high != 0.0)
        full += util::string_format(" Did you mean %.0f or %.0f?", low, high);
    else
        full += util::string_format(" Did you mean %.0f?", low != 0.0 ? low : high);
    full += util::string_format(" Context: %s\n", context);
    throw emu_fatalerror("%s\n", full);
}

void XTAL::out_of_range(double clock)
{
    throw emu_fatalerror("Crystal-derived clock %g Hz is out of range\n", clock);
}

double XTAL::last_correct() noexcept
{
    return last_correct_value;
}

double XTAL::error_low() noexcept
{
    return xtal_error_low;
}

double XTAL::error_high() noexcept
{
    return xtal_error_high;
}
