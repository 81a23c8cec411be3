// Reads through callbacks bound to member functions of devices: every combination of callback
// type and delegate signature against the model of the conversion rules.
#include "devcb_combination.h"

namespace
{

using namespace zelk::test::devcb_model;

template <typename T> class DevcbReadCombinationTest : public devcb_combination<T>
{
};
TYPED_TEST_SUITE(DevcbReadCombinationTest, callback_types);

TYPED_TEST(DevcbReadCombinationTest, ReadDelegates)
{
    using t = zelk::test::devcb_target_device;
    this->template read_case<&t::r8m>("r8m");
    this->template read_case<&t::r16m>("r16m");
    this->template read_case<&t::r32m>("r32m");
    this->template read_case<&t::r64m>("r64m");
    this->template read_case<&t::r8o>("r8o");
    this->template read_case<&t::r16o>("r16o");
    this->template read_case<&t::r32o>("r32o");
    this->template read_case<&t::r64o>("r64o");
    this->template read_case<&t::r8>("r8");
    this->template read_case<&t::r16>("r16");
    this->template read_case<&t::r32>("r32");
    this->template read_case<&t::r64>("r64");
    this->template read_case<&t::rline>("rline");
}

} // namespace
