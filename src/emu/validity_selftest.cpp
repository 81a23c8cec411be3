// The self-tests of the full validity check: the integer helpers, the colour vector and
// delegates on the build at hand.
#include "validity.h"

#include "validity_selftest.h"
#include "validityutil.h"

#include "emucore.h"

#include <functional>
#include <string>

namespace validity
{

char base_a::get_a(void const *&where)
{
    where = this;
    return 'a';
}

char base_a::get_a_v(void const *&where)
{
    where = this;
    return 'A';
}

char base_b::get_b(void const *&where)
{
    where = this;
    return 'b';
}

char base_b::get_b_v(void const *&where)
{
    where = this;
    return 'B';
}

char overridden::get_a_v(void const *&where)
{
    where = this;
    return 'x';
}

char overridden::get_b_v(void const *&where)
{
    where = this;
    return 'y';
}

char derived_a::operator()(void const *&where) const
{
    where = this;
    return 'a';
}

char derived_b::operator()(void const *&where) const
{
    where = this;
    return 'b';
}

} // namespace validity

namespace
{

using validity::test_delegate;

// Calls a delegate with a cleared output and reports a wrong character or object.
void check_call(test_delegate const &function, char character, void const *object, void const *expected,
                char const *dispatch_message, char const *adjustment_message)
{
    void const *where = nullptr;
    if (function(where) != character)
        osd_printf_error(dispatch_message);
    if (where != expected)
        osd_printf_error(adjustment_message, object, where, expected);
}

// A virtual base shared by two paths, and the class that joins them.
class virtual_base
{
public:
    virtual ~virtual_base() = default;

private:
    int m_base = 0;
};

class virtual_derived_a : public virtual virtual_base
{
public:
    char get_derived_a(void const *&where)
    {
        where = this;
        return 'a';
    }

private:
    int m_a = 0;
};

class virtual_derived_b : public virtual virtual_base
{
public:
    char get_derived_b(void const *&where)
    {
        where = this;
        return 'b';
    }

private:
    int m_b = 0;
};

class diamond_inheritance;
using diamond_member = char (diamond_inheritance::*)(void const *&);

// Binds members of a class that is still incomplete here.
void check_incomplete(diamond_inheritance &object, diamond_member first, diamond_member second, void const *expected_a,
                      void const *expected_b)
{
    test_delegate const d1(first, &object);
    test_delegate const d2(second, &object);
    check_call(d1, 'a', &object, expected_a,
               "Error testing delegate non-virtual member function dispatch for incomplete class\n",
               "Error testing delegate this pointer adjustment for incomplete class %p -> %p (expected %p)\n");
    check_call(d2, 'b', &object, expected_b,
               "Error testing delegate non-virtual member function dispatch for incomplete class\n",
               "Error testing delegate this pointer adjustment for incomplete class %p -> %p (expected %p)\n");
}

class diamond_inheritance : public virtual_derived_a, public virtual_derived_b
{
};

} // namespace

void validity_checker::validate_inlines()
{
    validity::check_inlines();
}

void validity_checker::validate_rgb()
{
    validity::check_rgb();
}

void validity_checker::validate_delegates_mfp()
{
    using namespace validity;
    multiple_inheritance m;
    overridden o;
    void const *const m_a = static_cast<base_a *>(&m);
    void const *const m_b = static_cast<base_b *>(&m);

    // Members of the derived class, so that the delegate itself adjusts the object for the
    // second base.
    using member = char (multiple_inheritance::*)(void const *&);
    test_delegate d1(member(&multiple_inheritance::get_a), &m);
    test_delegate d2(member(&multiple_inheritance::get_b), &m);
    check_call(d1, 'a', &m, m_a, "Error testing delegate non-virtual member function dispatch\n",
               "Error testing delegate this pointer adjustment %p -> %p (expected %p)\n");
    check_call(d2, 'b', &m, m_b, "Error testing delegate non-virtual member function dispatch\n",
               "Error testing delegate this pointer adjustment %p -> %p (expected %p)\n");

    test_delegate d3(d1);
    test_delegate d4(d2);
    check_call(d3, 'a', &m, m_a, "Error testing copy constructed delegate non-virtual member function dispatch\n",
               "Error testing copy constructed delegate this pointer adjustment %p -> %p (expected %p)\n");
    check_call(d4, 'b', &m, m_b, "Error testing copy constructed delegate non-virtual member function dispatch\n",
               "Error testing copy constructed delegate this pointer adjustment %p -> %p (expected %p)\n");

    d1 = d4;
    d2 = d3;
    check_call(d1, 'b', &m, m_b, "Error testing assigned delegate non-virtual member function dispatch\n",
               "Error testing assigned delegate this pointer adjustment %p -> %p (expected %p)\n");
    check_call(d2, 'a', &m, m_a, "Error testing assigned delegate non-virtual member function dispatch\n",
               "Error testing assigned delegate this pointer adjustment %p -> %p (expected %p)\n");

    d1 = test_delegate(member(&multiple_inheritance::get_a_v), &m);
    d2 = test_delegate(member(&multiple_inheritance::get_b_v), &m);
    check_call(d1, 'A', &m, m_a, "Error testing delegate virtual member function dispatch\n",
               "Error testing delegate this pointer adjustment for virtual member function %p -> %p (expected %p)\n");
    check_call(d2, 'B', &m, m_b, "Error testing delegate virtual member function dispatch\n",
               "Error testing delegate this pointer adjustment for virtual member function %p -> %p (expected %p)\n");

    d3 = test_delegate(d1);
    d4 = test_delegate(d2);
    check_call(d3, 'A', &m, m_a, "Error testing copy constructed delegate virtual member function dispatch\n",
               "Error testing copy constructed delegate this pointer adjustment for virtual member function %p -> %p "
               "(expected %p)\n");
    check_call(d4, 'B', &m, m_b, "Error testing copy constructed delegate virtual member function dispatch\n",
               "Error testing copy constructed delegate this pointer adjustment for virtual member function %p -> %p "
               "(expected %p)\n");

    // The override receives the whole object, whichever base it was reached through.
    d1 = test_delegate(&base_a::get_a_v, static_cast<base_a *>(&o));
    d2 = test_delegate(&base_b::get_b_v, static_cast<base_b *>(&o));
    check_call(d1, 'x', &o, &o, "Error testing delegate virtual member function dispatch through base class pointer\n",
               "Error testing delegate this pointer adjustment for virtual member function through base class pointer "
               "%p -> %p (expected %p)\n");
    check_call(d2, 'y', &o, &o, "Error testing delegate virtual member function dispatch through base class pointer\n",
               "Error testing delegate this pointer adjustment for virtual member function through base class pointer "
               "%p -> %p (expected %p)\n");

    diamond_inheritance n;
    check_incomplete(n, &diamond_inheritance::get_derived_a, &diamond_inheritance::get_derived_b,
                     static_cast<virtual_derived_a *>(&n), static_cast<virtual_derived_b *>(&n));
}

void validity_checker::validate_delegates_latebind()
{
    using namespace validity;
    derived_a a;
    derived_b b;
    unrelated u;
    void const *where = nullptr;
    auto const fails = [&where](test_delegate const &function, char character, void const *object)
    {
        where = nullptr;
        return function(where) != character || where != object;
    };

    test_delegate l1(&pure_virtual_base::operator(), static_cast<pure_virtual_base const *>(nullptr));
    test_delegate l2(l1, static_cast<delegate_late_bind &>(a));
    if (fails(l2, 'a', &a))
        osd_printf_error("Error testing delegate late bind on construction\n");

    l1.late_bind(b);
    if (fails(l1, 'b', &b))
        osd_printf_error("Error testing delegate explicit late bind\n");

    l1.late_bind(a);
    if (fails(l1, 'a', &a))
        osd_printf_error("Error testing delegate explicit late bind when object is set\n");

    test_delegate l3(l1, b);
    if (fails(l3, 'b', &b))
        osd_printf_error("Error testing delegate late bind on construction using template with object set\n");

    try
    {
        l1.late_bind(u);
        osd_printf_error("Error testing delegate late bind type error\n");
    }
    catch (binding_type_exception const &error)
    {
        if (error.target_type() != typeid(pure_virtual_base) || error.actual_type() != typeid(unrelated))
            osd_printf_error("Error testing delegate late bind type error %s -> %s (expected %s -> %s)\n",
                             validity::type_name(error.actual_type()), validity::type_name(error.target_type()),
                             validity::type_name(typeid(unrelated)), validity::type_name(typeid(pure_virtual_base)));
    }

    // Another late-bind base, from a generic lambda taking the object: this only has to build.
    delegate<char(void const *&), pure_virtual_base> const generic(
        [](auto &object, void const *&result)
        {
            result = &object;
            return 'l';
        },
        static_cast<unrelated *>(nullptr));
    try
    {
        l1.late_bind(a);
    }
    catch (binding_type_exception const &)
    {
    }
}

void validity_checker::validate_delegates_functoid()
{
    using namespace validity;
    void const *where = nullptr;

    test_delegate f1(const_only{});
    if (f1(where) != 'C')
        osd_printf_error("Error testing delegate functoid dispatch\n");
    f1 = test_delegate(const_or_not{});
    if (f1(where) != 'n')
        osd_printf_error("Error testing delegate functoid dispatch\n");

    // Each copy counts on its own copy of the lambda's state.
    void const *const p = &where;
    f1 = test_delegate(
        [p, c = '0'](void const *&result) mutable
        {
            result = p;
            return c++;
        });
    auto const expect = [&where, p](test_delegate const &function, char digit)
    {
        where = nullptr;
        char const result = function(where);
        if (result != digit || where != p)
        {
            static constexpr char const *messages[] = {"Error testing delegate functoid %c (expected 0)\n",
                                                       "Error testing delegate functoid %c (expected 1)\n",
                                                       "Error testing delegate functoid %c (expected 2)\n",
                                                       "Error testing delegate functoid %c (expected 3)\n",
                                                       "Error testing delegate functoid %c (expected 4)\n",
                                                       "Error testing delegate functoid %c (expected 5)\n"};
            osd_printf_error(messages[digit - '0'], result);
        }
    };
    expect(f1, '0');
    expect(f1, '1');
    test_delegate f2(f1);
    expect(f2, '2');
    expect(f2, '3');
    expect(f1, '2');
    f1 = f2;
    expect(f1, '4');
    expect(f1, '5');
    expect(f2, '4');

    // A reference wrapper calls the object itself, never a copy.
    noncopyable k;
    auto const expect_k = [&where, &k](test_delegate const &function)
    {
        where = nullptr;
        if (function(where) != '*' || where != &k)
            osd_printf_error("Error testing delegate with functoid reference wrapper %p (expected %p)\n", where,
                             static_cast<void const *>(&k));
    };
    test_delegate f3(std::ref(k));
    expect_k(f3);
    f2 = f3;
    test_delegate f4(f3);
    expect_k(f2);
    expect_k(f4);

    // Without a result: the delegate calls through an adapter that drops it.
    void const *const q = &f1;
    test_void_delegate g1(
        [q](void const *&result)
        {
            result = q;
            return q;
        });
    test_void_delegate g2(std::ref(k));
    auto const expect_void = [&where](test_void_delegate const &function, void const *expected)
    {
        where = nullptr;
        function(where);
        if (where != expected)
            osd_printf_error("Error testing delegate with functoid requiring adapter %p (expected %p)\n", where,
                             expected);
    };
    expect_void(g1, q);
    expect_void(g2, &k);
    g2 = g1;
    expect_void(g2, q);
}
