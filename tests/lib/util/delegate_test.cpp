// Built twice: optimised in util_tests and unoptimised in util_delegate_o0_tests, since the
// member-pointer handling is exactly what optimisation tends to break.
#include "lib/util/delegate.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

// At global scope with plain names, so that their mangled names are known texts.
struct dlg_target : delegate_late_bind
{
    int m_value = 10;
    int get(int x) { return m_value + x; }
    int get_const(int x) const { return 2 * m_value + x; }
    int get_noexcept(int x) noexcept { return 3 * m_value + x; }
    static int scaled(dlg_target &target, int x) { return target.m_value * x; }
    static int scaled_const(const dlg_target &target, int x) { return target.m_value * x + 1; }
};

struct dlg_other : delegate_late_bind
{
};

namespace
{

struct shape : delegate_late_bind
{
    virtual int sides(int scale) { return -scale; }
    virtual std::string name() const { return "shape"; }
};

struct square : shape
{
    int sides(int scale) override { return 4 * scale; }
    std::string name() const override { return "square"; }
};

struct first_base
{
    virtual ~first_base() = default;
    int m_first = 11;
};

struct second_base
{
    virtual ~second_base() = default;
    virtual int twice(int x) { return 2 * (m_second + x); }
    const void *address() const { return this; }
    int second(int x) { return m_second + x; }
    int m_second = 22;
};

struct both : delegate_late_bind, first_base, second_base
{
    int twice(int x) override { return 1000 + m_both + m_second + x; }
    int m_both = 33;
};

struct virtual_root
{
    int root(int x) { return m_root + x; }
    int m_root = 7;
};
struct virtual_left : virtual virtual_root
{
    int m_left = 1;
};
struct virtual_right : virtual virtual_root
{
    int m_right = 2;
};
struct diamond : virtual_left, virtual_right
{
};

// Results come back in memory, behind a hidden pointer that precedes the object.
struct text_maker
{
    std::string m_stem = "stem";
    std::string label(std::string prefix, int count) const
    {
        return prefix + m_stem + std::string(static_cast<std::size_t>(count), '!');
    }
};

} // namespace

TEST(Delegate, VirtualMemberCallsTheObjectsOwnVersion)
{
    shape plain;
    square derived;

    delegate<int(int)> on_plain(&shape::sides, &plain);
    delegate<int(int)> on_derived(&shape::sides, &derived);
    EXPECT_EQ(on_plain(3), -3);
    EXPECT_EQ(on_derived(3), 12);

    delegate<std::string()> name_plain(&shape::name, &plain);
    delegate<std::string()> name_derived(&shape::name, &derived);
    EXPECT_EQ(name_plain(), "shape");
    EXPECT_EQ(name_derived(), "square");
}

TEST(Delegate, MemberOfSecondBaseGetsAdjustedObject)
{
    both object;
    const void *const expected = static_cast<second_base *>(&object);
    ASSERT_NE(expected, static_cast<const void *>(&object));

    // The class of the member pointer: the compiler converts the object pointer.
    delegate<const void *()> from_base(&second_base::address, &object);
    EXPECT_EQ(from_base(), expected);

    // The member pointer converted to the derived class: its own this-delta does the work.
    const void *(both::*const derived_mfp)() const = &second_base::address;
    delegate<const void *()> from_derived(derived_mfp, &object);
    EXPECT_EQ(from_derived(), expected);

    int (both::*const derived_second)(int) = &second_base::second;
    delegate<int(int)> value(derived_second, &object);
    EXPECT_EQ(value(1), 23);

    // A virtual function of the second base, overridden in the derived class, goes through
    // the second base's table to the override.
    delegate<int(int)> twice(&second_base::twice, &object);
    EXPECT_EQ(twice(1), 1000 + 33 + 22 + 1);
    int (both::*const derived_twice)(int) = &second_base::twice;
    delegate<int(int)> twice_derived(derived_twice, &object);
    EXPECT_EQ(twice_derived(1), 1000 + 33 + 22 + 1);

    // Late binding through the root class finds the second base as well.
    delegate<const void *()> late(derived_mfp, nullptr);
    delegate_late_bind &root = object;
    late.late_bind(root);
    EXPECT_EQ(late(), expected);
}

TEST(Delegate, MemberOfVirtualBase)
{
    diamond object;
    object.m_root = 70;
    delegate<int(int)> root(&virtual_root::root, &object);
    EXPECT_EQ(root(5), 75);
}

TEST(Delegate, MemberReturningClassInMemory)
{
    text_maker maker;
    delegate<std::string(std::string, int)> label(&text_maker::label, &maker);
    EXPECT_EQ(label("a-", 3), "a-stem!!!");
    maker.m_stem = std::string(100, 'x'); // well past any in-place string storage
    EXPECT_EQ(label("", 0), maker.m_stem);
}

TEST(Delegate, BindingForms)
{
    dlg_target target;
    target.m_value = 5;

    struct form
    {
        const char *what;
        delegate<int(int)> bound;
        int expected;
    };
    std::vector<form> const forms{
        {"member", {&dlg_target::get, &target}, 5 + 2},
        {"const member", {&dlg_target::get_const, &target}, 10 + 2},
        {"noexcept member", {&dlg_target::get_noexcept, &target}, 15 + 2},
        {"static with object", {&dlg_target::scaled, &target}, 5 * 2},
        {"static with const object", {&dlg_target::scaled_const, &target}, 5 * 2 + 1},
        {"lambda", [&target](int x) { return target.m_value - x; }, 5 - 2},
        {"function pointer", static_cast<int (*)(int)>([](int x) { return x * x; }), 4},
        {"wider result", [](int x) -> long long { return x + 100; }, 102},
    };
    for (form const &f : forms)
    {
        SCOPED_TRACE(f.what);
        EXPECT_FALSE(f.bound.isnull());
        EXPECT_TRUE(f.bound.has_object());
        EXPECT_EQ(f.bound(2), f.expected);
    }

    // A void delegate drops the callable's result.
    int seen = 0;
    delegate<void(int)> sink([&seen](int x) { return seen = x; });
    sink(9);
    EXPECT_EQ(seen, 9);
}

TEST(Delegate, StateQueries)
{
    dlg_target target;
    delegate<int(int)> empty;
    delegate<int(int)> unbound(&dlg_target::get, nullptr);
    delegate<int(int)> bound(&dlg_target::get, &target);
    delegate<int(int)> static_bound(&dlg_target::scaled, &target);
    delegate<int(int)> lambda([](int x) { return x; });

    struct row
    {
        const char *what;
        const delegate<int(int)> &d;
        bool isnull, is_mfp, has_object;
    };
    for (row const &r : {row{"empty", empty, true, false, false}, row{"unbound", unbound, false, true, false},
                         row{"bound", bound, false, true, true}, row{"static", static_bound, false, false, true},
                         row{"lambda", lambda, false, false, true}})
    {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(r.d.isnull(), r.isnull);
        EXPECT_EQ(r.d.is_mfp(), r.is_mfp);
        EXPECT_EQ(r.d.has_object(), r.has_object);
    }

    dlg_target second;
    EXPECT_TRUE(bound == delegate<int(int)>(&dlg_target::get, &target));
    EXPECT_FALSE(bound == delegate<int(int)>(&dlg_target::get, &second));
    EXPECT_FALSE(bound == delegate<int(int)>(&dlg_target::get_noexcept, &target));
    EXPECT_FALSE(bound == static_bound);
    EXPECT_TRUE(empty == delegate<int(int)>());
    // A copy owns another function object, so it is another delegate.
    EXPECT_FALSE(lambda == delegate<int(int)>(lambda));

    delegate<int(int)> cleared(lambda);
    cleared = nullptr;
    EXPECT_TRUE(cleared.isnull());
    EXPECT_FALSE(cleared.has_object());
    bound.reset();
    EXPECT_TRUE(bound.isnull());
    EXPECT_TRUE(bound == empty);
}

TEST(Delegate, LateBinding)
{
    dlg_target first;
    dlg_target second;
    second.m_value = 20;

    delegate<int(int)> member(&dlg_target::get, nullptr);
    delegate<int(int)> via_static(&dlg_target::scaled, nullptr);
    EXPECT_FALSE(member.has_object());

    delegate_late_bind &first_root = first;
    member.late_bind(first_root);
    via_static.late_bind(first_root);
    EXPECT_EQ(member(1), 11);
    EXPECT_EQ(via_static(2), 20);

    // Copy-then-bind leaves the source as it was; binding again moves to the new object.
    delegate<int(int)> rebound(member, second);
    EXPECT_EQ(rebound(1), 21);
    EXPECT_EQ(member(1), 11);
    member.late_bind(second);
    EXPECT_EQ(member(1), 21);

    // Virtual functions are looked up again in the new object's table.
    shape plain;
    square derived;
    delegate<int(int)> sides(&shape::sides, &plain);
    delegate<int(int)> sides_derived(sides, derived);
    EXPECT_EQ(sides(2), -2);
    EXPECT_EQ(sides_derived(2), 8);

    // A function object is bound to itself: late binding leaves it alone.
    delegate<int(int)> lambda([](int x) { return x + 1; });
    lambda.late_bind(first);
    EXPECT_EQ(lambda(1), 2);
}

TEST(Delegate, LateBindToWrongClassNamesBothTypes)
{
    dlg_other other;
    delegate_late_bind &root = other;

    delegate<int(int)> member(&dlg_target::get, nullptr);
    delegate<int(int)> via_static(&dlg_target::scaled, nullptr);
    for (delegate<int(int)> *d : {&member, &via_static})
    {
        try
        {
            d->late_bind(root);
            ADD_FAILURE() << "no exception";
        }
        catch (binding_type_exception const &e)
        {
            EXPECT_STREQ(
                e.what(),
                "Error performing late bind of function expecting type 10dlg_target to instance of type 9dlg_other");
            EXPECT_EQ(std::string(e.what()), std::string("Error performing late bind of function expecting type ") +
                                                 typeid(dlg_target).name() + " to instance of type " +
                                                 typeid(dlg_other).name());
            EXPECT_TRUE(e.target_type() == typeid(dlg_target));
            EXPECT_TRUE(e.actual_type() == typeid(dlg_other));
        }
        EXPECT_FALSE(d->has_object());
    }

    // It is a bad_cast, and the binding already made survives a failed attempt.
    dlg_target target;
    member.late_bind(target);
    EXPECT_THROW(member.late_bind(root), std::bad_cast);
    EXPECT_EQ(member(0), 10);
}

namespace
{

// A small capture fits in std::any's own storage, inside the delegate; a large one lives on
// the heap. Both must follow their delegate.
auto small_counter()
{
    return [n = 0](int x) mutable { return n += x; };
}

auto large_counter()
{
    return [n = 0, pad = std::string(64, 'p')](int x) mutable { return n += x + static_cast<int>(pad.size()) - 64; };
}

template <typename Factory> void check_copies_own_their_callable(Factory make)
{
    auto original = std::make_unique<delegate<int(int)>>(make());
    EXPECT_EQ((*original)(1), 1);
    EXPECT_EQ((*original)(1), 2);

    delegate<int(int)> copy(*original);
    delegate<int(int)> assigned;
    assigned = *original;
    original.reset();

    // Each copy continues from the state at the time it was made, on its own.
    EXPECT_EQ(copy(10), 12);
    EXPECT_EQ(copy(10), 22);
    EXPECT_EQ(assigned(1), 3);

    delegate<int(int)> moved(std::move(copy));
    EXPECT_TRUE(copy.isnull());
    EXPECT_EQ(moved(1), 23);

    delegate<int(int)> move_assigned([](int) { return -1; });
    move_assigned = std::move(moved);
    EXPECT_TRUE(moved.isnull());
    EXPECT_EQ(move_assigned(1), 24);

    // Growing a vector moves its delegates.
    std::vector<delegate<int(int)>> many;
    for (int i = 0; i < 33; ++i)
        many.emplace_back(make());
    for (int i = 0; i < 33; ++i)
        EXPECT_EQ(many[i](i), i);
}

} // namespace

TEST(Delegate, CopiesOfLambdaOutliveTheOriginal)
{
    {
        SCOPED_TRACE("small capture");
        check_copies_own_their_callable(small_counter);
    }
    {
        SCOPED_TRACE("large capture");
        check_copies_own_their_callable(large_counter);
    }
}

TEST(Delegate, CopiesOfBoundDelegatesShareTheObject)
{
    dlg_target target;
    delegate<int(int)> bound(&dlg_target::get, &target);
    auto original = std::make_unique<delegate<int(int)>>(bound);
    delegate<int(int)> copy(*original);
    original.reset();
    target.m_value = 40;
    EXPECT_EQ(copy(2), 42);
    EXPECT_TRUE(copy == bound);

    // An unbound delegate stays unbound in its copies.
    delegate<int(int)> unbound(&dlg_target::get, nullptr);
    delegate<int(int)> unbound_copy(unbound);
    EXPECT_FALSE(unbound_copy.has_object());
    EXPECT_TRUE(unbound_copy.is_mfp());
}
