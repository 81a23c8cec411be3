/*
 * Checks how device types, the device tree and device interfaces behave together. Type records are
 * compared, listed and used to create devices; the devices then hang in a tree owned by a
 * test_config, where tags, lookups and enumerators are tried against a small fixed layout. Fixture
 * tests each get their own tree, but registered_device_types is shared by the whole process, so a
 * record registered by one test is still listed for the tests that run after it. That is why
 * registered records are namespace-scope objects, while records that stay out of the list can be
 * locals.
 */
#include "emu/device.h"

#include "emu/dislot.h"
#include "emu/disound.h"
#include "emu/mconfig.h"
#include "tests/support/testdevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

using namespace zelk::test;

TEST(DeviceType, RecordKeepsItsFields)
{
    EXPECT_TRUE(bool(TEST_DEVICE));
    EXPECT_EQ(TEST_DEVICE.type(), typeid(test_device));
    EXPECT_STREQ(TEST_DEVICE.shortname(), "test_device");
    EXPECT_STREQ(TEST_DEVICE.fullname(), "Test Device");
    EXPECT_NE(std::string(TEST_DEVICE.source()).find("testdevice.h"), std::string::npos);
    EXPECT_EQ(TEST_DEVICE.unemulated_features(), device_feature::NONE);
    EXPECT_EQ(TEST_DEVICE.imperfect_features(), device_feature::NONE);
    EXPECT_EQ(TEST_DEVICE.parent_rom_device_type(), nullptr);

    // Has a value for both feature sets and a parent, which TEST_DEVICE leaves at NONE and null.
    // Two different sets are passed so that a swap of the two arguments would show.
    emu::detail::device_type_impl_base const flawed(std::type_identity<test_device>(), "flawed", "Flawed Device",
                                                    "flawed.cpp", device_feature::SOUND | device_feature::WAN,
                                                    device_feature::TIMING, &TEST_DEVICE);
    // The flags combine as bits: WAN is 0x100000, so SOUND supplies the remaining 0x10.
    EXPECT_EQ(u32(flawed.unemulated_features()), 0x100010u);
    EXPECT_EQ(flawed.imperfect_features(), device_feature::TIMING);
    EXPECT_EQ(flawed.parent_rom_device_type(), &TEST_DEVICE);
    EXPECT_EQ(u32(device_feature::ALL), 0x1FFFFFu);
}

TEST(DeviceType, EqualOnlyToItself)
{
    // Shares the class, short name and full name with TEST_DEVICE and must still compare unequal,
    // so a record cannot be matched by what it describes, only by which object it is.
    emu::detail::device_type_impl_base const lookalike(std::type_identity<test_device>(), "test_device", "Test Device",
                                                       __FILE__);
    EXPECT_TRUE(TEST_DEVICE == TEST_DEVICE);
    EXPECT_FALSE(TEST_DEVICE != TEST_DEVICE);
    EXPECT_TRUE(TEST_DEVICE != lookalike);
    EXPECT_TRUE(TEST_DEVICE != OTHER_TEST_DEVICE);
}

TEST(DeviceType, CreateMakesAnInstanceOfTheClass)
{
    test_config config(TEST_DEVICE);
    // The caller owns the result, and because it is declared after config it is destroyed first,
    // while its owner and configuration still exist.
    std::unique_ptr<device_t> const made = OTHER_TEST_DEVICE.create(config, "made", &config.root_device(), 1234);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(dynamic_cast<other_test_device *>(made.get()), nullptr);
    EXPECT_TRUE(made->type() == OTHER_TEST_DEVICE);
    // The base tag "made" is joined to the root's ":", which gives ":made" and not "::made".
    EXPECT_STREQ(made->tag(), ":made");
    EXPECT_EQ(made->owner(), &config.root_device());
    EXPECT_EQ(&made->mconfig(), &config);
}

TEST(DeviceType, NullRecordStandsForNoType)
{
    // A record built from nullptr converts to false, and create() on it returns null instead of a
    // device even though the other arguments are usable.
    emu::detail::device_type_impl_base const none(nullptr);
    EXPECT_FALSE(bool(none));
    test_config config(TEST_DEVICE);
    EXPECT_EQ(none.create(config, "x", &config.root_device(), 0), nullptr);
}

namespace
{

// :  ─┬─ cpu ── sub ── deep
//     ├─ cpu2
//     └─ a ── b
class DeviceTreeTest : public ::testing::Test
{
protected:
    // Members are initialized in declaration order, so the configuration must come first and each
    // parent must stand above its children. Moving m_sub above m_cpu would use a reference that is
    // not bound yet.
    test_config m_config{TEST_DEVICE};
    device_t &m_root = m_config.root_device();
    device_t &m_cpu = add_test_device(m_root, TEST_DEVICE, "cpu");
    device_t &m_sub = add_test_device(m_cpu, TEST_DEVICE, "sub");
    device_t &m_deep = add_test_device(m_sub, TEST_DEVICE, "deep");
    device_t &m_cpu2 = add_test_device(m_root, TEST_DEVICE, "cpu2");
    device_t &m_a = add_test_device(m_root, TEST_DEVICE, "a");
    device_t &m_b = add_test_device(m_a, TEST_DEVICE, "b");
};

// Lists the direct children only, as full tags in list order; a device without children gives an
// empty vector.
std::vector<std::string> child_tags(device_t const &device)
{
    std::vector<std::string> result;
    for (device_t *child = device.subdevices().first(); child; child = child->next())
        result.emplace_back(child->tag());
    return result;
}

} // namespace

TEST_F(DeviceTreeTest, FullTagsFollowTheOwners)
{
    // The root is the one device here whose tag is not built from its base tag: it reads ":" while
    // basetag() still says "root".
    EXPECT_STREQ(m_root.tag(), ":");
    EXPECT_STREQ(m_root.basetag(), "root");
    EXPECT_EQ(m_root.owner(), nullptr);
    EXPECT_STREQ(m_cpu.tag(), ":cpu");
    EXPECT_STREQ(m_cpu.basetag(), "cpu");
    EXPECT_EQ(m_cpu.owner(), &m_root);
    EXPECT_STREQ(m_sub.tag(), ":cpu:sub");
    EXPECT_STREQ(m_deep.tag(), ":cpu:sub:deep");
    EXPECT_STREQ(m_deep.basetag(), "deep");
    EXPECT_EQ(m_deep.owner(), &m_sub);
    EXPECT_EQ(&m_deep.mconfig(), &m_config);
}

TEST_F(DeviceTreeTest, ChildrenStayInAddOrder)
{
    // The order is kept per parent: sub and deep were added between cpu and cpu2 but do not appear
    // among the root's children.
    EXPECT_EQ(child_tags(m_root), (std::vector<std::string>{":cpu", ":cpu2", ":a"}));
    EXPECT_EQ(m_root.subdevices().count(), 3);
    EXPECT_EQ(m_cpu2.next(), &m_a);
    EXPECT_EQ(m_a.next(), nullptr);
    EXPECT_EQ(child_tags(m_deep), std::vector<std::string>{});
    EXPECT_EQ(m_deep.subdevices().count(), 0);
}

TEST_F(DeviceTreeTest, SubtagResolvesRelativeTags)
{
    device_t &maincpu = add_test_device(m_root, TEST_DEVICE, "maincpu");
    // A leading colon starts from the root, a caret drops the last part, and runs of colons or a
    // trailing colon add nothing. A caret at the root stays there, so "^^screen" from ":maincpu"
    // gives ":screen". In "x^y" from ":a:b", x is appended, dropped again by the caret, and y
    // follows, giving ":a:b:y". The result is plain text: ":maincpu:sub" is returned although no
    // such device was added.
    struct
    {
        device_t const *device;
        char const *relative;
        char const *absolute;
    } const cases[] = {
        {&maincpu, "", ":maincpu"},
        {&maincpu, "sub", ":maincpu:sub"},
        {&maincpu, ":screen", ":screen"},
        {&maincpu, "^screen", ":screen"},
        {&maincpu, "^^screen", ":screen"},
        {&maincpu, "a::b", ":maincpu:a:b"},
        {&maincpu, "a:", ":maincpu:a"},
        {&maincpu, "a:::", ":maincpu:a"},
        {&maincpu, "::x", ":x"},
        {&m_b, "^", ":a"},
        {&m_b, "x^y", ":a:b:y"},
        {&m_b, "^:x", ":a:x"},
        {&m_b, "^^", ":"},
        {&m_root, "x", ":x"},
        {&m_root, "^x", ":x"},
        {&m_root, ":", ":"},
        {&m_root, "", ":"},
        {&m_root, "x:y", ":x:y"},
    };
    for (auto const &c : cases)
        EXPECT_EQ(c.device->subtag(c.relative), c.absolute) << c.device->tag() << " + " << c.relative;
}

TEST_F(DeviceTreeTest, SubdeviceFindsDevicesByRelativeTag)
{
    // Uses the same tag grammar as subtag(), but the device must exist, and a miss at any step
    // gives null. From ":cpu:sub:deep", "^^^cpu2" climbs to sub, cpu and the root, then goes down
    // to cpu2. Names are looked up among the children of the device reached, so "cpu2" from cpu
    // finds nothing although it is a sibling, and "root" does not name the root.
    struct
    {
        device_t const *from;
        char const *tag;
        device_t const *found;
    } const cases[] = {
        {&m_cpu, "", &m_cpu},
        {&m_root, "cpu", &m_cpu},
        {&m_root, "cpu:sub:deep", &m_deep},
        {&m_root, "cpu::sub", &m_sub},
        {&m_root, "cpu:sub:", &m_sub},
        {&m_root, ":", &m_root},
        {&m_deep, ":", &m_root},
        {&m_deep, "^", &m_sub},
        {&m_deep, "^^^cpu2", &m_cpu2},
        {&m_sub, ":a:b", &m_b},
        {&m_cpu, "^a:b", &m_b},
        {&m_cpu, "sub:deep", &m_deep},
        {&m_root, "nosuch", nullptr},
        {&m_root, "nosuch:sub", nullptr},
        {&m_root, "cpu:nosuch:deep", nullptr},
        {&m_root, "cpu:sub:deep:nosuch", nullptr},
        {&m_cpu, "cpu2", nullptr},
        {&m_root, "root", nullptr},
    };
    for (auto const &c : cases)
    {
        EXPECT_EQ(c.from->subdevice(c.tag), c.found) << c.from->tag() << " + " << c.tag;
        // The two lookups must agree for every non-empty tag; the empty tag, which means the
        // device itself, is put to subdevice() only.
        if (*c.tag)
        {
            EXPECT_EQ(c.from->subdevice_slow(c.tag), c.found) << c.from->tag() << " + " << c.tag;
        }
    }
}

TEST_F(DeviceTreeTest, FirstOfTwoChildrenWithOneTagWinsLookups)
{
    // A duplicate tag is accepted: both devices stay in the list and in the count. The twins have
    // different types, yet a lookup goes by tag and list order alone.
    device_t &first = add_test_device(m_root, OTHER_TEST_DEVICE, "twin");
    device_t &second = add_test_device(m_root, TEST_DEVICE, "twin");
    add_test_device(second, TEST_DEVICE, "inner");

    EXPECT_EQ(child_tags(m_root), (std::vector<std::string>{":cpu", ":cpu2", ":a", ":twin", ":twin"}));
    EXPECT_EQ(m_root.subdevices().count(), 5);
    EXPECT_EQ(m_root.subdevices().find("twin"), &first);
    EXPECT_EQ(m_root.subdevice("twin"), &first);
    EXPECT_EQ(m_cpu.subdevice("^twin"), &first);
    // The second's children are out of reach by tag, since the path goes through the first.
    EXPECT_EQ(m_root.subdevice("twin:inner"), nullptr);
}

TEST(DeviceTree, ManySiblingsAreDestroyed)
{
    // A long child list is freed one child at a time; the sanitizer build checks for leaks.
    test_config config(TEST_DEVICE);
    device_t &root = config.root_device();
    // The string holding the tag lives only until the end of the statement, so the device needs
    // its own copy of the text.
    for (int i = 0; i < 100000; ++i)
        add_test_device(root, TEST_DEVICE, ("d" + std::to_string(i)).c_str());
    EXPECT_EQ(root.subdevices().count(), 100000);
    // Numbering starts at 0, so d99999 is the last of the 100000 children and the lookup has to
    // reach the end of the list.
    EXPECT_STREQ(root.subdevice("d99999")->tag(), ":d99999");
}

namespace
{

// Gives the three records below a class to name; the tests here register those records but create
// no device from them.
class registry_device : public device_t
{
public:
    registry_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
        : device_t(mconfig, TEST_DEVICE, tag, owner, clock)
    {
    }

protected:
    void device_start() override {}
};

// Records of this file, unregistered until the test registers them.
emu::detail::device_type_impl_base const REG_A(std::type_identity<registry_device>(), "reg_a", "A",
                                               emu::detail::project_relative(__FILE__));
// The list is linked through the records themselves, as next() shows, so each must outlive every
// walk of it. The source goes through project_relative() because the check on registered sources
// covers these records too once they have joined.
emu::detail::device_type_impl_base const REG_B(std::type_identity<registry_device>(), "reg_b", "B",
                                               emu::detail::project_relative(__FILE__));
emu::detail::device_type_impl_base const REG_C(std::type_identity<registry_device>(), "reg_c", "C",
                                               emu::detail::project_relative(__FILE__));

// Takes its type as an argument but neither owner nor clock, and passes null and 0 to device_t, so
// an instance is always a root device with clock 0.
class driver_type_device : public device_t
{
public:
    driver_type_device(machine_config const &mconfig, device_type type, char const *tag)
        : device_t(mconfig, type, tag, nullptr, 0)
    {
    }

protected:
    void device_start() override {}
};

// The leading driver_tag selects the record constructor for classes built from configuration, type
// and tag only. The plain __FILE__ is enough here because this record never joins the registry.
emu::detail::device_type_impl_base const DRIVER_TYPE(emu::detail::device_type_impl_base::driver_tag(),
                                                     std::type_identity<driver_type_device>(), "drvtype", "Driver Type",
                                                     __FILE__, device_feature::NONE, device_feature::TIMING);

} // namespace

TEST(DeviceType, RegistryKeepsRegistrationOrder)
{
    // Types of the linked files registered before main; these three join at the end.
    auto const before = std::distance(registered_device_types.begin(), registered_device_types.end());
    EXPECT_NE(registered_device_types.cbegin(), registered_device_types.cend());
    // The end iterator holds a null record, which matches the last record's null next().
    EXPECT_EQ(registered_device_types.cend(), emu::detail::device_registrar::const_iterator(nullptr));
    // Nothing takes the records out again, so later tests in the same process walk them as well.
    for (auto const *type : {&REG_A, &REG_B, &REG_C})
        emu::detail::device_registrar::register_device(*type);
    std::vector<std::string> tail;
    for (auto const &type : registered_device_types)
        tail.emplace_back(type.shortname());
    // Stops the test on a mismatch, since the tail.end() - 3 below needs at least three entries.
    // With 10 types registered before, the size must be 13.
    ASSERT_EQ(tail.size(), std::size_t(before + 3));
    EXPECT_EQ(std::vector<std::string>(tail.end() - 3, tail.end()),
              (std::vector<std::string>{"reg_a", "reg_b", "reg_c"}));
    EXPECT_EQ(REG_A.next(), &REG_B);
    EXPECT_EQ(REG_C.next(), nullptr);
    // A registered rig type is in the list too.
    EXPECT_NE(std::find(tail.begin(), tail.end(), "rig_leaf"), tail.end());
}

// Source texts name files from the project root, whatever folder the checkout and the build are in.
TEST(DeviceType, EveryRegisteredSourceIsRelativeToTheProjectRoot)
{
    std::string const root = ZELK_SOURCE_DIR;
    for (auto const &type : registered_device_types)
    {
        std::string const source = type.source();
        EXPECT_NE(source.front(), '/') << type.shortname() << ": " << source;
        // With start position 0, rfind() can match only at the very beginning, so this is a
        // starts-with check.
        EXPECT_NE(source.rfind("../", 0), 0u) << type.shortname() << ": " << source;
        // Catches the checkout folder anywhere in the text, not just at its start.
        EXPECT_EQ(source.find(root), std::string::npos) << type.shortname() << ": " << source;
    }
    EXPECT_STREQ(emu::detail::project_relative(__FILE__), "tests/emu/device_test.cpp");
}

TEST(DeviceType, DriverTypeIsUnregisteredAndIgnoresOwnerAndClock)
{
    // Compares addresses, so an equal-looking record in the list would not count as this one.
    for (auto const &type : registered_device_types)
        EXPECT_NE(&type, &DRIVER_TYPE);
    EXPECT_EQ(DRIVER_TYPE.imperfect_features(), device_feature::TIMING);
    test_config config(TEST_DEVICE);
    // An owner and a clock are passed on purpose: the device must come out with no owner and clock
    // 0, and with no owner its tag is ":" rather than ":root".
    auto const device = DRIVER_TYPE.create(config, "root", &config.root_device(), 12345);
    ASSERT_NE(device, nullptr);
    EXPECT_NE(dynamic_cast<driver_type_device *>(device.get()), nullptr);
    EXPECT_EQ(device->owner(), nullptr);
    EXPECT_EQ(device->clock(), 0u);
    EXPECT_STREQ(device->tag(), ":");
    EXPECT_EQ(device_feature::ALL, device_feature::type(0x1fffff));
    EXPECT_EQ(device_feature::WAN, device_feature::type(0x100000));
}

TEST_F(DeviceTreeTest, WalksVisitThePreOrderDownToTheirDepth)
{
    // Collects the tags in the order visited; depth counts the levels below the start device,
    // which is itself visited even at depth 0.
    auto const walk = [](device_t &start, int depth)
    {
        std::vector<std::string> result;
        for (device_t &device : device_enumerator(start, depth))
            result.emplace_back(device.tag());
        return result;
    };
    EXPECT_EQ(walk(m_root, 255),
              (std::vector<std::string>{":", ":cpu", ":cpu:sub", ":cpu:sub:deep", ":cpu2", ":a", ":a:b"}));
    EXPECT_EQ(walk(m_root, 1), (std::vector<std::string>{":", ":cpu", ":cpu2", ":a"}));
    // Never the start device's siblings.
    EXPECT_EQ(walk(m_cpu, 0), std::vector<std::string>{":cpu"});
    EXPECT_EQ(walk(m_cpu, 255), (std::vector<std::string>{":cpu", ":cpu:sub", ":cpu:sub:deep"}));
    EXPECT_EQ(walk(m_deep, 255), std::vector<std::string>{":cpu:sub:deep"});
    EXPECT_EQ(device_enumerator(m_root).count(), 7);
    // Positions count from 0 in pre-order: the root, cpu, sub and deep take 0 to 3, so cpu2 is 4
    // and a is 5.
    EXPECT_EQ(device_enumerator(m_root).indexof(m_cpu2), 4);
    EXPECT_EQ(device_enumerator(m_root).byindex(5), &m_a);

    // Brings the tree to nine devices, of which only the seven from the fixture are exactly
    // test_device.
    add_test_device(m_b, OTHER_TEST_DEVICE, "other");
    add_test_device(m_root, INTERFACE_TEST_DEVICE, "intf");
    EXPECT_EQ((device_type_enumerator<other_test_device>(m_root).count()), 1);
    EXPECT_STREQ((device_type_enumerator<other_test_device>(m_root).first()->tag()), ":a:b:other");
    // Exact class only: a derived class is not the class.
    EXPECT_EQ((device_type_enumerator<test_device>(m_root).count()), 7);
    device_interface_enumerator<test_interface> interfaces(m_root);
    EXPECT_EQ(interfaces.count(), 1);
    EXPECT_EQ(interfaces.first()->interface_value(1), 51);
    // Casts sideways from the interface to the device_t base of the same object, which needs
    // dynamic_cast because neither type derives from the other.
    EXPECT_EQ(dynamic_cast<device_t *>(interfaces.first()), m_root.subdevice("intf"));
    // The walk covers cpu's subtree only, and intf hangs below the root, so the first match is
    // null.
    EXPECT_EQ(device_interface_enumerator<test_interface>(m_cpu).first(), nullptr);
}

namespace
{

// Interfaces link in the order the device's bases construct them.
class two_interface_device : public device_t, public device_sound_interface, public device_slot_interface
{
public:
    // Bases are constructed in the order of the class's base list, whatever the order of the
    // initializers. With device_t first, each interface receives a device whose base part already
    // exists and can link itself to it.
    two_interface_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
        : device_t(mconfig, TWO_INTERFACES, tag, owner, clock), device_sound_interface(mconfig, *this),
          device_slot_interface(mconfig, *this)
    {
    }

    // Declared inside the class so that the constructor can pass it as the type, and defined
    // below, where the class is complete.
    static emu::detail::device_type_impl_base const TWO_INTERFACES;

protected:
    void device_start() override {}
};

emu::detail::device_type_impl_base const
    two_interface_device::TWO_INTERFACES(std::type_identity<two_interface_device>(), "two_interfaces", "Two Interfaces",
                                         __FILE__);

} // namespace

TEST(DeviceInterface, LinksAtTheEndOfItsDevicesList)
{
    test_config config(TEST_DEVICE);
    device_t &device = add_test_device(config.root_device(), two_interface_device::TWO_INTERFACES, "both");
    std::vector<std::string> kinds;
    for (device_interface *intf = device.interfaces().first(); intf; intf = intf->interface_next())
    {
        // Each interface must point back to the device whose list it is in.
        EXPECT_EQ(&intf->device(), &device);
        kinds.emplace_back(intf->interface_type());
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"sound", "slot"}));
    // The device has neither of these two interfaces, so both accessors give null.
    EXPECT_EQ(device.interfaces().execute(), nullptr);
    EXPECT_EQ(device.interfaces().memory(), nullptr);
    device_slot_interface *slot = nullptr;
    // The type of the pointer selects the interface; on success the call returns true and sets the
    // pointer.
    EXPECT_TRUE(device.interface(slot));
    // Both sides are compared as device_interface pointers, and the slot interface must be the
    // second entry, after sound.
    EXPECT_EQ(static_cast<device_interface *>(slot), device.interfaces().first()->interface_next());
    EXPECT_EQ(device_interface_enumerator<device_slot_interface>(config.root_device()).count(), 1);
    // The device is known here only as device_t, so it is first cast down to its own class and
    // then up to the sound base to get the address to expect.
    EXPECT_EQ(device_interface_enumerator<device_sound_interface>(config.root_device()).first(),
              static_cast<device_sound_interface *>(&dynamic_cast<two_interface_device &>(device)));
}
