// Writes through callbacks bound to member functions of devices: every combination of callback
// type and delegate signature against the model of the conversion rules.
#include "devcb_combination.h"

namespace
{

using namespace zelk::test::devcb_model;

template <typename T> class DevcbWriteCombinationTest : public devcb_combination<T>
{
};
TYPED_TEST_SUITE(DevcbWriteCombinationTest, callback_types);

TYPED_TEST(DevcbWriteCombinationTest, WriteDelegates)
{
    using t = zelk::test::devcb_target_device;
    this->template write_case<&t::w8m>("w8m");
    this->template write_case<&t::w16m>("w16m");
    this->template write_case<&t::w32m>("w32m");
    this->template write_case<&t::w64m>("w64m");
    this->template write_case<&t::w8o>("w8o");
    this->template write_case<&t::w16o>("w16o");
    this->template write_case<&t::w32o>("w32o");
    this->template write_case<&t::w64o>("w64o");
    this->template write_case<&t::w8>("w8");
    this->template write_case<&t::w16>("w16");
    this->template write_case<&t::w32>("w32");
    this->template write_case<&t::w64>("w64");
    this->template write_case<&t::wline>("wline");
}

} // namespace
