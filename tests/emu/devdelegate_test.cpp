// Built twice: optimised in emu_tests and unoptimised in emu_devdelegate_o0_tests.
#include "emu/devdelegate.h"

#include "emu/emucore.h"
#include "emu/mconfig.h"
#include "tests/support/testdevice.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

using namespace zelk::test;

namespace
{

using int_delegate = emu::device_delegate<int(int)>;

// :  ─┬─ cpu (10) ── sub (derived, 20)
//     ├─ cpu2 (30)
//     ├─ other
//     └─ iface
class DeviceDelegateTest : public ::testing::Test
{
protected:
    // Each value is distinct, so the number a delegate returns tells which device it was bound to:
    // value(1) gives 2 on the root, 11 on cpu and 31 on cpu2.
    DeviceDelegateTest()
    {
        m_root.m_value = 1;
        m_cpu.m_value = 10;
        m_sub.m_value = 20;
        m_cpu2.m_value = 30;
    }

    // Members are initialised in the order of declaration, and that order matters here: the
    // configuration creates the root, the root is needed to add cpu, and cpu is needed to add sub.
    test_config m_config{TEST_DEVICE};
    test_device &m_root = static_cast<test_device &>(m_config.root_device());
    test_device &m_cpu = add_test_device<test_device>(m_root, TEST_DEVICE, "cpu");
    // Held as a reference to the base class although the device is of the derived type. Delegates
    // made from &test_device::value must still reach the derived override, which gives 121 for
    // value(1) where the base version would give 21.
    test_device &m_sub = add_test_device<test_device>(m_cpu, DERIVED_TEST_DEVICE, "sub");
    test_device &m_cpu2 = add_test_device<test_device>(m_root, TEST_DEVICE, "cpu2");
    device_t &m_other = add_test_device(m_root, OTHER_TEST_DEVICE, "other");
    interface_test_device &m_iface = add_test_device<interface_test_device>(m_root, INTERFACE_TEST_DEVICE, "iface");
};

// The bound object would be the first parameter, here a plain int that no device can be converted
// to. The tests that use this function check resolving and do not call it.
int twice_int(int &value, int x)
{
    return 2 * value + x;
}

} // namespace

TEST_F(DeviceDelegateTest, ResolveBindsTheDeviceTheTagNames)
{
    struct
    {
        device_t *base;
        char const *tag;
        device_t *target;
        int result; // of value(1) on the target
    } const cases[] = {
        {&m_root, nullptr, &m_root, 2},    {&m_root, "", &m_root, 2},       {&m_cpu, nullptr, &m_cpu, 11},
        {&m_root, "cpu", &m_cpu, 11},      // a direct child
        {&m_cpu, "sub", &m_sub, 121},      // the override of the derived device
        {&m_root, "cpu:sub", &m_sub, 121}, // a path, through subdevice_slow
        {&m_root, ":cpu2", &m_cpu2, 31},   {&m_sub, "^^cpu2", &m_cpu2, 31}, {&m_cpu, "^", &m_root, 2},
    };
    for (auto const &c : cases)
    {
        std::string const where = std::string(c.base->tag()) + " + " + (c.tag ? c.tag : "(null)");
        int_delegate delegate(*c.base, c.tag, &test_device::value, "test_device::value");
        EXPECT_FALSE(delegate.has_object()) << where;
        // The target can be looked up before resolve, and doing so needs no bound object.
        EXPECT_EQ(&delegate.bound_object(), c.target) << where;
        delegate.resolve();
        EXPECT_TRUE(delegate.has_object()) << where;
        EXPECT_EQ(delegate(1), c.result) << where;
        EXPECT_EQ(&delegate.finder_target().first, c.base) << where;
        // Both sides are char pointers, so this compares addresses and not text: the delegate
        // hands back the very pointer it was given. Null and "" therefore stay distinct although
        // both lead to the base, and a tag must live as long as the delegate may use it.
        EXPECT_EQ(delegate.finder_target().second, c.tag) << where;
        EXPECT_EQ(delegate.finder_tag(), c.tag) << where;
        EXPECT_STREQ(delegate.name(), "test_device::value") << where;
    }
}

TEST_F(DeviceDelegateTest, ConstAndStaticMembersBindToo)
{
    emu::device_delegate<int(int)> constant(m_root, "cpu", &test_device::value_const, "value_const");
    emu::device_delegate<int(int)> scaled(m_root, "cpu2", &test_device::scaled, "scaled");
    constant.resolve();
    scaled.resolve();
    // value_const gives twice the device's value plus the argument, 2 * 10 + 3 on cpu, while
    // scaled multiplies, 30 * 3 on cpu2. The different formulas show that each delegate calls its
    // own function.
    EXPECT_EQ(constant(3), 23);
    EXPECT_EQ(scaled(3), 90);
}

TEST_F(DeviceDelegateTest, MemberOfASecondBaseGetsTheAdjustedObject)
{
    emu::device_delegate<void const *()> address(m_root, "iface", &test_interface::interface_address, "address");
    int_delegate value(m_root, "iface", &test_interface::interface_value, "interface_value");
    address.resolve();
    value.resolve();
    test_interface const &iface = m_iface;
    // The test proves something only if the interface part lies at another address than the device
    // itself. If both were equal, a binding that skipped the pointer adjustment would pass as
    // well.
    ASSERT_NE(static_cast<void const *>(&iface), static_cast<void const *>(&m_iface));
    EXPECT_EQ(address(), static_cast<void const *>(&iface));
    EXPECT_EQ(value(5), 55);
}

TEST_F(DeviceDelegateTest, MissingDeviceIsAFatalErrorAndLeavesTheDelegateUnresolved)
{
    struct
    {
        device_t *base;
        char const *tag;
        char const *message;
    } const cases[] = {
        {&m_root, "nosuch", "Unable to locate device 'nosuch' relative to ':'\n"},
        {&m_cpu, "nosuch:sub", "Unable to locate device 'nosuch:sub' relative to ':cpu'\n"},
        {&m_sub, "^^sub", "Unable to locate device '^^sub' relative to ':cpu:sub'\n"},
        {&m_root, "cpu:sub:x", "Unable to locate device 'cpu:sub:x' relative to ':'\n"},
    };
    for (auto const &c : cases)
    {
        int_delegate delegate(*c.base, c.tag, &test_device::value, "value");
        try
        {
            delegate.resolve();
            ADD_FAILURE() << "no error for " << c.tag;
        }
        catch (emu_fatalerror const &e)
        {
            EXPECT_STREQ(e.what(), c.message);
            EXPECT_EQ(e.exit_code(), 0);
        }
        // A failed resolve must leave the delegate unbound with its tag intact. Otherwise the
        // retry below would take it for resolved and never look up the new tag.
        EXPECT_FALSE(delegate.has_object()) << c.tag;
        EXPECT_EQ(delegate.finder_tag(), c.tag);

        // Pointed at a device that exists, the same delegate resolves.
        delegate.set_tag(m_root, "cpu");
        delegate.resolve();
        EXPECT_EQ(delegate(1), 11) << c.tag;
    }
}

TEST_F(DeviceDelegateTest, BadTagFailsEvenWithoutALateBinder)
{
    // A static function whose object is not a class has nothing to bind late; the device is
    // still looked up.
    int_delegate unbindable(m_root, "nosuch", &twice_int, "twice_int");
    EXPECT_THROW(unbindable.resolve(), emu_fatalerror);

    int_delegate found(m_root, "cpu", &twice_int, "twice_int");
    EXPECT_NO_THROW(found.resolve());
    // The lookup of cpu succeeds, but with no late binder there is nothing to attach the device
    // to, so a resolve without an error does not imply a bound object.
    EXPECT_FALSE(found.has_object());
}

TEST_F(DeviceDelegateTest, DeviceOfTheWrongClassFailsTheLateBind)
{
    // A null tag makes the base its own target, so the lookup cannot fail and the error has to
    // come from the class check in the late bind.
    int_delegate delegate(m_other, nullptr, &test_device::value, "value");
    try
    {
        delegate.resolve();
        ADD_FAILURE() << "bound to the wrong class";
    }
    catch (binding_type_exception const &e)
    {
        // The message names the dynamic type of the device, other_test_device, although the
        // fixture holds it as a device_t. Type names vary between compilers, so the expected text
        // is built from typeid.
        std::string const expected = std::string("Error performing late bind of function expecting type ") +
                                     typeid(test_device).name() + " to instance of type " +
                                     typeid(other_test_device).name();
        EXPECT_EQ(e.what(), expected);
        EXPECT_EQ(e.target_type(), typeid(test_device));
        EXPECT_EQ(e.actual_type(), typeid(other_test_device));
    }
    EXPECT_FALSE(delegate.has_object());
}

TEST_F(DeviceDelegateTest, TagSetDuringConfigurationIsRelativeToTheCurrentDevice)
{
    int_delegate delegate(m_root, nullptr, &test_device::value, "value");
    {
        // The token marks cpu as the device being configured for as long as it lives, so it needs
        // a name and a scope of its own. The one-argument set_tag must be called inside that scope
        // to pick up cpu as its base.
        auto const token = m_config.begin_configuration(m_cpu);
        delegate.set_tag("sub");
    }
    // Checked after the token is gone: the base was fixed when the tag was set. The root has no
    // child named sub, so the resolve below would fail if the original base had been kept.
    EXPECT_EQ(&delegate.finder_target().first, &m_cpu);
    EXPECT_STREQ(delegate.finder_tag(), "sub");
    delegate.resolve();
    EXPECT_EQ(delegate(1), 121);

    // With nothing being configured the base stays.
    int_delegate later(m_cpu, nullptr, &test_device::value, "value");
    later.set_tag("sub");
    EXPECT_EQ(&later.finder_target().first, &m_cpu);
    later.resolve();
    EXPECT_EQ(later(1), 121);
}

TEST_F(DeviceDelegateTest, SetTagFormsNameBaseAndTag)
{
    int_delegate delegate(m_root, "cpu", &test_device::value, "value");
    // A device without a tag replaces both parts of the target: the earlier "cpu" is cleared to
    // null, not kept and applied relative to cpu2.
    delegate.set_tag(m_cpu2);
    EXPECT_EQ(&delegate.finder_target().first, &m_cpu2);
    EXPECT_EQ(delegate.finder_tag(), nullptr);
    delegate.set_tag(m_cpu, "sub");
    EXPECT_EQ(&delegate.finder_target().first, &m_cpu);
    EXPECT_STREQ(delegate.finder_tag(), "sub");
    delegate.resolve();
    EXPECT_EQ(delegate(2), 122);
}

TEST_F(DeviceDelegateTest, ResolvingTwiceLooksNothingUp)
{
    int_delegate delegate(m_root, "cpu", &test_device::value, "value");
    delegate.resolve();
    // A second lookup would now fail.
    delegate.set_tag(m_root, "nosuch");
    // Changing the tag of a resolved delegate alters the stored target but not the binding. Since
    // an object is already bound, resolve returns without a lookup, and the call still reaches cpu
    // with 10 + 1.
    EXPECT_NO_THROW(delegate.resolve());
    EXPECT_EQ(delegate(1), 11);

    // Copies keep the state they were taken in.
    int_delegate const resolved_copy(delegate);
    EXPECT_TRUE(resolved_copy.has_object());
    EXPECT_EQ(resolved_copy(2), 12);

    int_delegate unresolved(m_root, "cpu2", &test_device::value, "value");
    // The copy is taken before the original is resolved. Binding the original must not affect it,
    // and the copy carries enough of its own, function, base and tag, to be resolved later.
    int_delegate copy(unresolved);
    unresolved.resolve();
    EXPECT_FALSE(copy.has_object());
    copy.resolve();
    EXPECT_EQ(copy(1), 31);
    EXPECT_STREQ(copy.name(), "value");
}

TEST_F(DeviceDelegateTest, EmptyDelegateResolvesToNothing)
{
    int_delegate delegate(m_root);
    delegate.set_tag(m_root, "nosuch");
    // With no function there is nothing to bind, so the tag that names no device is not looked up.
    // This lets optional callbacks stay unset.
    EXPECT_NO_THROW(delegate.resolve());
    EXPECT_TRUE(delegate.isnull());
    EXPECT_FALSE(delegate.has_object());
}

TEST_F(DeviceDelegateTest, CopiedLambdaDelegateOutlivesTheOriginal)
{
    // The count is shared by all copies of the lambda while each copy has its own bias string. The
    // calls give 1 + 1 + 100 = 102, then 2 + 1 + 100 = 103, then 3 + 0 + 100 = 103. A string of
    // 100 characters exceeds the usual in-place storage, so a copy still tied to the destroyed
    // original would read freed memory.
    auto counter = std::make_shared<int>(0);
    std::optional<int_delegate> copy;
    {
        int_delegate original(
            m_root, [counter, bias = std::string(100, 'x')](int x) { return ++*counter + x + int(bias.size()); },
            "lambda");
        original.set_tag(m_root, "nosuch");
        original.resolve(); // bound to its function object already: nothing to look up
        EXPECT_EQ(original(1), 102);
        copy.emplace(original);
    }
    copy->resolve();
    EXPECT_EQ((*copy)(1), 103);
    EXPECT_STREQ(copy->name(), "lambda");
    int_delegate moved(std::move(*copy));
    // The moved-from delegate is destroyed before the next call, so the new one must hold the
    // function object itself and not point into its source.
    copy.reset();
    EXPECT_EQ(moved(0), 103);

    // Assigned over a delegate bound to a device, the copy holds its own function object too.
    int_delegate assigned(m_root, "cpu", &test_device::value, "value");
    assigned.resolve();
    {
        int_delegate const source(
            m_root, [bias = std::string(50, 'y')](int x) { return x + int(bias.size()); }, "assigned lambda");
        // The source dies at the end of this block. The result 1 + 50 = 51 then shows that the old
        // binding to cpu, which would give 11, is gone and that the lambda was copied.
        assigned = source;
    }
    EXPECT_EQ(assigned(1), 51);
    EXPECT_STREQ(assigned.name(), "assigned lambda");
    // And a resolved member delegate assigned over it stays resolved.
    int_delegate member(m_root, "cpu2", &test_device::value, "value");
    member.resolve();
    // The opposite direction: the function object is replaced by a device binding, and the call
    // must go to cpu2, 30 + 1, with no further resolve.
    assigned = member;
    EXPECT_TRUE(assigned.has_object());
    EXPECT_EQ(assigned(1), 31);
}

TEST_F(DeviceDelegateTest, ResetForgetsFunctionAndName)
{
    int_delegate delegate(m_root, "cpu", &test_device::value, "value");
    delegate.resolve();
    // Assigning null clears the function, the bound object and the name together, so the name is a
    // null pointer afterwards and not an empty string.
    delegate = nullptr;
    EXPECT_TRUE(delegate.isnull());
    EXPECT_FALSE(delegate.has_object());
    EXPECT_EQ(delegate.name(), nullptr);
}

TEST(NamedDelegate, BindsDirectlyAndLate)
{
    test_config config(TEST_DEVICE);
    test_device &root = static_cast<test_device &>(config.root_device());
    root.m_value = 7;

    // This delegate type takes the object itself, with no tag and no resolve step, so it can be
    // called at once.
    emu::named_delegate<int(int)> direct(&test_device::value, "value", &root);
    EXPECT_EQ(direct(1), 8);
    EXPECT_STREQ(direct.name(), "value");

    // The cast gives the null pointer a type, from which the constructor learns the class. The
    // delegate then knows its function and how to bind it later, but has no object.
    emu::named_delegate<int(int)> unbound(&test_device::value_const, "value_const",
                                          static_cast<test_device const *>(nullptr));
    // Builds a new delegate from the unbound one and attaches the root: 2 * 7 + 1 = 15. The source
    // stays unbound, so it can serve as a pattern for further objects.
    emu::named_delegate<int(int)> const late(unbound, root);
    EXPECT_EQ(late(1), 15);
    EXPECT_STREQ(late.name(), "value_const");
    EXPECT_FALSE(unbound.has_object());
}
