// The natural keyboard: posted text typed into key fields one step at a time in emulated time,
// direct posting, the mode and keyboard switches, and the listing.
#include "emu/natkeyboard.h"

#include "emu/emuopts.h"
#include "emu/input.h"
#include "tests/support/inputtestmodule.h"
#include "emu/ioport.h"
#include "emu/machine.h"
#include "memrig.h"
#include "tests/support/memtestdevice.h"
#include "tests/support/testsupport.h"
#include "tests/support/xvfbclipboard.h"

#include "lib/osdcore/osdcore.h"
#include "lib/osdcore/osdlib.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{

using zelk::test::memory_test_device;

constexpr char32_t zelkkey(input_item_id id)
{
    return char32_t(UCHAR_ZELKKEY_BEGIN) + char32_t(id);
}

// A full keyboard: two shift keys, a key with characters in all four shift states, Enter,
// Home, X, a toggle key, a key that exists only while "cfg" bit 0 is set, and a W key whose
// "w" needs shift 1.
void full_keyboard(device_t &owner, ioport_list &portlist, std::string &errorbuf)
{
    ioport_configurer(owner, portlist, errorbuf)
        .port_alloc("k0")
        .field_alloc(IPT_KEYBOARD, 0, 0x0001, "Shift")
        .field_add_char({UCHAR_SHIFT_1})
        .field_alloc(IPT_KEYBOARD, 0, 0x0002, "Ctrl")
        .field_add_char({UCHAR_SHIFT_2})
        .field_alloc(IPT_KEYBOARD, 0, 0x0004, "A")
        .field_add_char({'a'})
        .field_add_char({'A'})
        .field_add_char({0x01})
        .field_add_char({0xc1})
        .field_alloc(IPT_KEYBOARD, 0, 0x0008, "Enter")
        .field_add_char({'\r'})
        .field_alloc(IPT_KEYBOARD, 0, 0x0010, "Home")
        .field_add_char({zelkkey(ITEM_ID_HOME)})
        .field_alloc(IPT_KEYBOARD, 0, 0x0020, "X")
        .field_add_char({'x'})
        .field_add_char({'X'})
        .field_alloc(IPT_KEYBOARD, 0, 0x0040, "Lock")
        .field_add_char({'~'})
        .field_set_flags(ioport_field::FIELD_FLAG_TOGGLE)
        .field_alloc(IPT_KEYBOARD, 0, 0x0080, "Cond")
        .field_add_char({'q', 'w'})
        .set_condition(ioport_condition::EQUALS, "cfg", 0x01, 0x01)
        .field_alloc(IPT_KEYBOARD, 0, 0x0100, "W")
        .field_add_char({'1'})
        .field_add_char({'w'})
        .port_alloc("cfg")
        .field_alloc(IPT_DIPSWITCH, 0x01, 0x01, "Cond key")
        .setting_alloc(0x00, "Off")
        .setting_alloc(0x01, "On");
}

// A second full keyboard, and a keypad.
void second_keyboard(device_t &owner, ioport_list &portlist, std::string &errorbuf)
{
    ioport_configurer(owner, portlist, errorbuf)
        .port_alloc("k")
        .field_alloc(IPT_KEYBOARD, 0, 0x01, "Q2")
        .field_add_char({'q'});
}

void keypad(device_t &owner, ioport_list &portlist, std::string &errorbuf)
{
    ioport_configurer(owner, portlist, errorbuf)
        .port_alloc("p")
        .field_alloc(IPT_KEYPAD, 0, 0x01, "7 (pad)")
        .field_add_char({'7'});
}

// Capitals only.
void capitals_keyboard(device_t &owner, ioport_list &portlist, std::string &errorbuf)
{
    ioport_configurer(owner, portlist, errorbuf)
        .port_alloc("c")
        .field_alloc(IPT_KEYBOARD, 0, 0x01, "A")
        .field_add_char({'A'})
        .field_alloc(IPT_KEYBOARD, 0, 0x02, "B")
        .field_add_char({'B'});
}

attotime ms(s64 value)
{
    return attotime::from_msec(value);
}

// A machine with the devices given (tag, ports), its ports started and a natural keyboard
// built over them.
class natkbd_rig
{
public:
    explicit natkbd_rig(std::vector<std::pair<char const *, ioport_constructor>> const &devices, bool natural = false)
    {
        for (auto const &[tag, ports] : devices)
            m_machine.add<memory_test_device>(zelk::test::MEMORY_TEST_DEVICE, tag).m_ports = ports;
        m_machine.bind_devices();
        m_keyboard = &m_module.add_device(machine().input(), DEVICE_CLASS_KEYBOARD, "Keys");
        m_module.add_standard_items(*m_keyboard);
        if (natural)
            machine().options().set_value("natural", 1, OPTION_PRIORITY_CMDLINE);
        machine().ioport().initialize();
        machine().ioport().load_config(config_type::FINAL, config_level::DEFAULT, nullptr);
        m_natkbd = &m_machine.test().rebuild_natkeyboard();
    }

    running_machine &machine() { return m_machine.machine(); }
    natural_keyboard &natkbd() { return *m_natkbd; }
    attotime now() { return machine().time(); }
    void run_to(attotime const &target) { m_machine.test().run_until(target); }
    // The port's value after a frame.
    ioport_value read(char const *tag)
    {
        machine().ioport().frame_update();
        return machine().ioport().port(tag)->read();
    }
    ioport_field &field(char const *port, ioport_value mask) { return *machine().ioport().port(port)->field(mask); }
    void press(input_item_id id, bool down) { m_module.value(DEVICE_CLASS_KEYBOARD, 0, id) = down ? 1 : 0; }

    // The port's value half a step after each of the next steps.
    std::vector<ioport_value> steps(char const *tag, attotime const &first, attotime const &step, int count)
    {
        std::vector<ioport_value> result;
        attotime at = now() + first + step / 2;
        for (int i = 0; i < count; ++i, at += step)
        {
            run_to(at);
            result.push_back(read(tag));
        }
        return result;
    }

private:
    zelk::test::mem_rig m_machine;
    zelk::test::input_test_module m_module;
    zelk::test::input_test_module::device_state *m_keyboard = nullptr;
    natural_keyboard *m_natkbd = nullptr;
};

class NaturalKeyboard : public ::testing::Test
{
protected:
    natkbd_rig m_rig{{{"kbd", full_keyboard}, {"kbd2", second_keyboard}, {"pad", keypad}}};
};

TEST_F(NaturalKeyboard, KeysArePressedAndReleasedInSteps)
{
    natural_keyboard &kbd = m_rig.natkbd();
    ASSERT_TRUE(kbd.can_post());

    // Shift, then the key, then both released: three steps of 0.05 s.
    kbd.post_utf8("A");
    EXPECT_EQ((std::vector<ioport_value>{0x01, 0x05, 0x00, 0x00}), m_rig.steps(":kbd:k0", ms(50), ms(50), 4));
    // Shift state 0: the key, then its release.
    kbd.post_utf8("x");
    EXPECT_EQ((std::vector<ioport_value>{0x20, 0x00, 0x00}), m_rig.steps(":kbd:k0", ms(50), ms(50), 3));
    // Both shift keys, then the key: four steps.
    kbd.post_utf8("\xc3\x81");
    EXPECT_EQ((std::vector<ioport_value>{0x01, 0x03, 0x07, 0x00}), m_rig.steps(":kbd:k0", ms(50), ms(50), 4));
    EXPECT_TRUE(kbd.empty());
    EXPECT_FALSE(kbd.is_posting());
}

TEST_F(NaturalKeyboard, LineEndsAndRates)
{
    natural_keyboard &kbd = m_rig.natkbd();
    // CR LF is one CR, whose steps take 0.2 s each.
    kbd.post_utf8("\r\n");
    EXPECT_EQ((std::vector<ioport_value>{0x08, 0x00, 0x00}), m_rig.steps(":kbd:k0", ms(200), ms(200), 3));
    EXPECT_TRUE(kbd.empty());
    // LF LF gives two CRs.
    kbd.post_utf8("\n\n");
    EXPECT_EQ((std::vector<ioport_value>{0x08, 0x00, 0x08, 0x00, 0x00}), m_rig.steps(":kbd:k0", ms(200), ms(200), 5));
    // A post's own rate holds for every step, also after a CR.
    kbd.post_utf8("\rx", attotime::from_msec(100));
    EXPECT_EQ((std::vector<ioport_value>{0x08, 0x00, 0x20, 0x00, 0x00}), m_rig.steps(":kbd:k0", ms(100), ms(100), 5));
    // The same inside a longer text: x, CR (for CR LF), CR (for the lone LF), x.
    kbd.post_utf8("x\r\n\nx", attotime::from_msec(100));
    EXPECT_EQ((std::vector<ioport_value>{0x20, 0x00, 0x08, 0x00, 0x08, 0x00, 0x20, 0x00, 0x00}),
              m_rig.steps(":kbd:k0", ms(100), ms(100), 9));
}

TEST_F(NaturalKeyboard, ToggleKeysFlipOnThePressOnly)
{
    natural_keyboard &kbd = m_rig.natkbd();
    ioport_field &lock = m_rig.field(":kbd:k0", 0x40);
    ASSERT_TRUE(lock.live().toggle);
    kbd.post_utf8("~");
    m_rig.run_to(m_rig.now() + ms(75));
    EXPECT_TRUE(lock.digital_value());
    m_rig.run_to(m_rig.now() + ms(50));
    EXPECT_TRUE(lock.digital_value()) << "the release leaves a toggle alone";
    kbd.post_utf8("~");
    m_rig.run_to(m_rig.now() + ms(75));
    EXPECT_FALSE(lock.digital_value());
}

TEST_F(NaturalKeyboard, ConditionsSkipToTheNextEntryThenTheNextKeyboard)
{
    natural_keyboard &kbd = m_rig.natkbd();
    // With the condition holding, "w" is the Cond key alone.
    kbd.post_utf8("w");
    EXPECT_EQ((std::vector<ioport_value>{0x80, 0x00}), m_rig.steps(":kbd:k0", ms(50), ms(50), 2));
    m_rig.run_to(m_rig.now() + ms(100));

    m_rig.field(":kbd:cfg", 0x01).live().value = 0;
    m_rig.read(":kbd:cfg");
    EXPECT_FALSE(kbd.can_post_directly('q')) << "the second keyboard is disabled";
    kbd.post_utf8("w");
    EXPECT_EQ((std::vector<ioport_value>{0x001, 0x101, 0x000}), m_rig.steps(":kbd:k0", ms(50), ms(50), 3));
    kbd.post_utf8("xw"); // after another character too
    EXPECT_EQ((std::vector<ioport_value>{0x020, 0x000, 0x001, 0x101, 0x000}),
              m_rig.steps(":kbd:k0", ms(50), ms(50), 5));

    kbd.post_utf8("xq");
    EXPECT_EQ((std::vector<ioport_value>{0x00, 0x00, 0x00}), m_rig.steps(":kbd2:k", ms(50), ms(50), 3))
        << "q was dropped";
    kbd.set_keyboard_enabled(1, true);
    ASSERT_TRUE(kbd.can_post_directly('q'));
    kbd.post_utf8("q");
    EXPECT_EQ((std::vector<ioport_value>{0x01, 0x00}), m_rig.steps(":kbd2:k", ms(50), ms(50), 2));
    kbd.post_utf8("xq");
    EXPECT_EQ((std::vector<ioport_value>{0x00, 0x00, 0x01, 0x00}), m_rig.steps(":kbd2:k", ms(50), ms(50), 4));
}

TEST_F(NaturalKeyboard, CharactersWithoutKeysTakeTwoEmptySteps)
{
    natural_keyboard &kbd = m_rig.natkbd();
    // "x" becomes untypeable between posting and typing: its two steps change nothing, and the
    // next character follows them.
    kbd.post_utf8("xA");
    kbd.set_keyboard_enabled(0, false);
    m_rig.run_to(m_rig.now() + ms(125));
    EXPECT_EQ(0u, m_rig.read(":kbd:k0"));
    kbd.set_keyboard_enabled(0, true);
    EXPECT_EQ((std::vector<ioport_value>{0x01, 0x05, 0x00}), m_rig.steps(":kbd:k0", ms(25), ms(50), 3));
}

TEST_F(NaturalKeyboard, EnablesAndLockouts)
{
    natural_keyboard &kbd = m_rig.natkbd();
    ASSERT_EQ(3u, kbd.keyboard_count());
    EXPECT_STREQ(":kbd", kbd.keyboard_device(0)->tag());
    EXPECT_STREQ(":kbd2", kbd.keyboard_device(1)->tag());
    EXPECT_STREQ(":pad", kbd.keyboard_device(2)->tag());
    // Of two full keyboards only the first is enabled; keypads always.
    EXPECT_TRUE(kbd.keyboard_enabled(0));
    EXPECT_FALSE(kbd.keyboard_enabled(1));
    EXPECT_TRUE(kbd.keyboard_enabled(2));
    EXPECT_TRUE(kbd.keyboard_has_keypad_fields(2));
    EXPECT_FALSE(kbd.keyboard_has_keyboard_fields(2));

    ioport_field &key = m_rig.field(":kbd:k0", 0x20);
    ioport_field &other = m_rig.field(":kbd2:k", 0x01);
    ioport_field &pad = m_rig.field(":pad:p", 0x01);
    auto lockouts = [&] { return std::vector<bool>{key.live().lockout, other.live().lockout, pad.live().lockout}; };
    EXPECT_EQ((std::vector<bool>{false, true, false}), lockouts());
    kbd.set_in_use(true);
    EXPECT_STREQ("1", m_rig.machine().options().value("natural"));
    EXPECT_EQ((std::vector<bool>{true, true, false}), lockouts()) << "keypad keys are never locked out";

    // Turning the mode off releases the keyboard keys.
    key.set_value(1);
    kbd.set_in_use(false);
    EXPECT_STREQ("0", m_rig.machine().options().value("natural"));
    EXPECT_FALSE(key.digital_value());
    EXPECT_EQ((std::vector<bool>{false, true, false}), lockouts()) << "a disabled keyboard stays locked out";

    // Out-of-range indexes do nothing and answer null.
    kbd.set_keyboard_enabled(99, true);
    EXPECT_EQ(nullptr, kbd.keyboard_device(99));
    EXPECT_FALSE(kbd.keyboard_enabled(99));
    EXPECT_FALSE(kbd.keyboard_has_keyboard_fields(99));
}

TEST(NaturalKeyboardOption, TheNaturalOptionTurnsTheModeOn)
{
    natkbd_rig rig({{"kbd", full_keyboard}}, true);
    EXPECT_TRUE(rig.natkbd().in_use());
    EXPECT_TRUE(rig.field(":kbd:k0", 0x20).live().lockout);
    // Host keys do not reach a locked-out key; the typed ones do.
    rig.press(ITEM_ID_X, true);
    EXPECT_EQ(0u, rig.read(":kbd:k0"));
}

TEST(NaturalKeyboardCapitals, LowerCaseIsTypedAsItsCapital)
{
    natkbd_rig rig({{"caps", capitals_keyboard}});
    natural_keyboard &kbd = rig.natkbd();
    EXPECT_FALSE(kbd.can_post_directly('b'));
    EXPECT_TRUE(kbd.can_post_alternate('b'));
    EXPECT_FALSE(kbd.can_post_alternate('c'));
    kbd.post_utf8("ba");
    EXPECT_EQ((std::vector<ioport_value>{0x02, 0x00, 0x01, 0x00}), rig.steps(":caps:c", ms(50), ms(50), 4));
}

TEST(NaturalKeyboardEmpty, WithoutKeyboardsNothingIsQueued)
{
    natkbd_rig rig({});
    natural_keyboard &kbd = rig.natkbd();
    EXPECT_EQ(0u, kbd.keyboard_count());
    EXPECT_FALSE(kbd.can_post());
    EXPECT_EQ(0u, kbd.queue_capacity());
    kbd.post_utf8("abc");
    EXPECT_TRUE(kbd.empty());
    EXPECT_EQ("", kbd.dump());
}

// A device that takes characters directly, recording what it is asked.
struct direct_device
{
    std::vector<char32_t> taken;
    std::vector<attotime> times;
    std::vector<char32_t> asked;
    bool refuse = false;
    int empty_asked = 0;

    void attach(natural_keyboard &kbd, running_machine &machine)
    {
        kbd.configure(
            [this, &machine](char32_t const *chars, std::size_t count) -> int
            {
                if (refuse)
                    return 0;
                taken.insert(taken.end(), chars, chars + count);
                times.insert(times.end(), count, machine.time());
                return int(count);
            },
            [this](char32_t ch)
            {
                asked.push_back(ch);
                return ch != 0x7f;
            },
            [this]
            {
                ++empty_asked;
                return true;
            });
    }
};

TEST_F(NaturalKeyboard, DirectPostingHandsCharactersOver)
{
    natural_keyboard &kbd = m_rig.natkbd();
    direct_device device;
    device.attach(kbd, m_rig.machine());

    // post_coded: names in either case, an unknown name as its characters, the rest decoded as
    // UTF-8 (a byte that starts no character is "?"), and no line-end handling.
    kbd.post_coded("{ENTER}{home}x{NOSUCH}\x80\xff\xc3\xa9\n\x7f{", 0, attotime::zero);
    EXPECT_EQ(0x7fu, device.asked[device.asked.size() - 2]) << "asked before it is queued";
    attotime const start = m_rig.now();
    m_rig.run_to(start + ms(15));
    std::u32string const expected = U"\r" + std::u32string(1, zelkkey(ITEM_ID_HOME)) + U"x{NOSUCH}??\u00e9\n{";
    EXPECT_EQ(expected, std::u32string(device.taken.begin(), device.taken.end()));
    EXPECT_TRUE(
        std::all_of(device.times.begin(), device.times.end(), [&](attotime const &t) { return t == start + ms(10); }))
        << "rate 0: everything in one step after 0.01 s";
    EXPECT_FALSE(kbd.is_posting());
    EXPECT_GT(device.empty_asked, 0);

    // A refused character is asked again after the delay.
    device.taken.clear();
    device.times.clear();
    device.refuse = true;
    kbd.post_utf8("ab");
    m_rig.run_to(m_rig.now() + ms(15));
    EXPECT_TRUE(device.taken.empty());
    EXPECT_TRUE(kbd.is_posting());
    device.refuse = false;
    attotime const resumed = m_rig.now();
    m_rig.run_to(resumed + ms(10));
    EXPECT_EQ((std::vector<char32_t>{'a', 'b'}), device.taken);
    EXPECT_EQ(resumed + ms(5), device.times.front());
}

TEST_F(NaturalKeyboard, TheQueueGrowsAndKeepsItsOrderAcrossTheWrap)
{
    natural_keyboard &kbd = m_rig.natkbd();
    direct_device device;
    device.attach(kbd, m_rig.machine());
    std::vector<char32_t> posted;
    auto post = [&](int count)
    {
        std::u32string text;
        for (int i = 0; i < count; ++i)
            text.push_back(char32_t(0x4e00 + (posted.size() + text.size()) % 4000));
        posted.insert(posted.end(), text.begin(), text.end());
        kbd.post(text.data(), text.size(), ms(10));
    };
    post(4000);
    EXPECT_EQ(4096u, kbd.queue_capacity());
    m_rig.run_to(m_rig.now() + ms(30'005));
    EXPECT_EQ(3000u, device.taken.size());
    // 1000 left from slot 3000 on: the next part wraps and then fills the ring.
    post(4000);
    EXPECT_EQ(8192u, kbd.queue_capacity());
    m_rig.run_to(m_rig.now() + ms(60'000));
    EXPECT_EQ(posted, device.taken);
}

TEST_F(NaturalKeyboard, LongUtf8TextsKeepTheirOrderAcrossTheWrap)
{
    natural_keyboard &kbd = m_rig.natkbd();
    // x and CR in turn, each a press and a release, at 1 ms a step.
    auto text = [](std::size_t pairs)
    {
        std::string result;
        for (std::size_t i = 0; i < pairs; ++i)
            result += "x\r";
        return result;
    };
    auto expected = [](std::size_t pairs)
    {
        std::vector<ioport_value> result;
        for (std::size_t i = 0; i < pairs; ++i)
            result.insert(result.end(), {0x20, 0x00, 0x08, 0x00});
        return result;
    };
    kbd.post_utf8(text(1500), ms(1));
    EXPECT_EQ(4096u, kbd.queue_capacity());
    std::vector<ioport_value> typed = m_rig.steps(":kbd:k0", ms(1), ms(1), 2000);
    // 2000 left from slot 1000 on: the next 2000 wrap round the ring without growing it.
    kbd.post_utf8(text(1000), ms(1));
    EXPECT_EQ(4096u, kbd.queue_capacity());
    std::vector<ioport_value> const rest = m_rig.steps(":kbd:k0", attotime::from_usec(500), ms(1), 8002);
    typed.insert(typed.end(), rest.begin(), rest.end());
    std::vector<ioport_value> want = expected(2500);
    want.insert(want.end(), {0x00, 0x00});
    EXPECT_EQ(want, typed);
    EXPECT_TRUE(kbd.empty());
}

TEST_F(NaturalKeyboard, Utf8AndPostingEdges)
{
    natural_keyboard &kbd = m_rig.natkbd();
    direct_device device;
    device.attach(kbd, m_rig.machine());
    // A bad byte posts "?", decoding resumes at the next byte; a zero length runs to the NUL.
    kbd.post_utf8("a\xffz\xe2\x82", 0, attotime::zero);
    std::u32string const nul_text = U"bc";
    kbd.post(nul_text.c_str());
    kbd.post_utf8(std::string_view(), ms(500)); // nothing, not even the rate
    kbd.post_coded(std::string_view("\0x", 2));
    m_rig.run_to(m_rig.now() + ms(15));
    EXPECT_EQ(U"a?z??bcx", std::u32string(device.taken.begin(), device.taken.end()));
}

TEST_F(NaturalKeyboard, Descriptions)
{
    natural_keyboard &kbd = m_rig.natkbd();
    struct
    {
        char32_t ch;
        char const *text;
    } const cases[] = {
        {0x41, "A"}, {0x7f, "\x7f"}, {0x1f, "U+001F"}, {0x1f600, "U+1F600"}, {0, "\\0"},
        {9, "\\t"},  {10, "\\n"},    {13, "\\r"},      {0xe9, "U+00E9"},
    };
    for (auto const &c : cases)
        EXPECT_EQ(c.text, kbd.unicode_to_string(c.ch)) << std::hex << unsigned(c.ch);
    EXPECT_EQ(m_rig.machine().input().code_name(
                  input_code(DEVICE_CLASS_KEYBOARD, 0, ITEM_CLASS_SWITCH, ITEM_MODIFIER_NONE, ITEM_ID_HOME)),
              kbd.unicode_to_string(zelkkey(ITEM_ID_HOME)));
    EXPECT_FALSE(kbd.unicode_to_string(zelkkey(ITEM_ID_HOME)).empty());

    std::string const golden =
        zelk::test::read_file(std::string(ZELK_SOURCE_DIR) + "/tests/emu/golden/natkeyboard_dump.txt");
    EXPECT_EQ(golden, kbd.dump());
    std::ostringstream stream;
    kbd.dump(stream);
    EXPECT_EQ(kbd.dump(), stream.str());
}

// Paste through a real X clipboard: SDL's video runs on the x11 driver of a server of our own.
class NaturalKeyboardPaste : public zelk::test::XvfbClipboardTest
{
};

TEST_F(NaturalKeyboardPaste, ClipboardTextIsTypedInEmulatedTime)
{
    natkbd_rig rig({{"kbd", full_keyboard}});
    natural_keyboard &kbd = rig.natkbd();
    direct_device device;
    device.attach(kbd, rig.machine());
    std::string const text = "Ab\xff"
                             "c\r\n";
    ASSERT_EQ(0, zelk::test::run_command("printf %s " + zelk::test::shell_quote(text) +
                                         " | xclip -i -selection clipboard >/dev/null 2>&1")
                     .status);
    // xclip takes the selection on its own time.
    std::string got;
    for (int tries = 0; tries < 300 && (got = osd_get_clipboard_text()) != text; ++tries)
    {
        SDL_PumpEvents();
        osd_sleep(osd_ticks_per_second() / 100);
    }
    ASSERT_EQ(text, got);
    kbd.paste();
    EXPECT_TRUE(device.taken.empty()) << "nothing before the first step";
    rig.run_to(rig.now() + ms(15));
    EXPECT_EQ(U"Ab?c\r", std::u32string(device.taken.begin(), device.taken.end()));
}

} // namespace
