// Rig devices for device callback tests: a holder of a read and a write callback of each
// data width, a target with a member of every delegate signature that records its arguments,
// and a device with ports, a bank and output notifiers built from the real classes.
#ifndef ZELK_TESTS_SUPPORT_DEVCBRIG_H
#define ZELK_TESTS_SUPPORT_DEVCBRIG_H

#include "emu/devcb.h"
#include "emu/device.h"
#include "emu/ioport.h"
#include "emu/output.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::test
{

// Resolves nothing by itself: tests bind, check and resolve its callbacks.
class devcb_holder_device : public device_t
{
public:
    devcb_holder_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

    devcb_read8 m_read8;
    devcb_read16 m_read16;
    devcb_read32 m_read32;
    devcb_read64 m_read64;
    devcb_read_line m_read_line;
    devcb_write8 m_write8;
    devcb_write16 m_write16;
    devcb_write32 m_write32;
    devcb_write64 m_write64;
    devcb_write_line m_write_line;

protected:
    void device_start() override {}
};

// Every read and write delegate signature. Each call is recorded with what it received;
// reads return m_value cut to their type.
class devcb_target_device : public device_t
{
public:
    struct call
    {
        char const *member;
        int args;      // how many arguments the member takes
        offs_t offset; // 0 when not received
        u64 data;      // as received, widened as its own type widens (int sign-extends)
        u64 mem_mask;  // 0 when not received

        // The member's name by its text: the same literal may sit at another address in each
        // unit that compiles the member (sanitizer builds merge none of them).
        bool operator==(call const &other) const noexcept
        {
            bool const same_member =
                (member && other.member) ? std::string_view(member) == other.member : member == other.member;
            return same_member && args == other.args && offset == other.offset && data == other.data &&
                   mem_mask == other.mem_mask;
        }
    };

    devcb_target_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

    u8 r8m(offs_t offset, u8 mem_mask) { return read("r8m", 2, offset, mem_mask); }
    u16 r16m(offs_t offset, u16 mem_mask) { return read("r16m", 2, offset, mem_mask); }
    u32 r32m(offs_t offset, u32 mem_mask) { return read("r32m", 2, offset, mem_mask); }
    u64 r64m(offs_t offset, u64 mem_mask) { return read("r64m", 2, offset, mem_mask); }
    u8 r8o(offs_t offset) { return read("r8o", 1, offset, 0); }
    u16 r16o(offs_t offset) { return read("r16o", 1, offset, 0); }
    u32 r32o(offs_t offset) { return read("r32o", 1, offset, 0); }
    u64 r64o(offs_t offset) { return read("r64o", 1, offset, 0); }
    u8 r8() { return read("r8", 0, 0, 0); }
    u16 r16() { return read("r16", 0, 0, 0); }
    u32 r32() { return read("r32", 0, 0, 0); }
    u64 r64() { return read("r64", 0, 0, 0); }
    int rline() { return int(read("rline", 0, 0, 0)); }

    void w8m(offs_t offset, u8 data, u8 mem_mask) { write("w8m", 3, offset, data, mem_mask); }
    void w16m(offs_t offset, u16 data, u16 mem_mask) { write("w16m", 3, offset, data, mem_mask); }
    void w32m(offs_t offset, u32 data, u32 mem_mask) { write("w32m", 3, offset, data, mem_mask); }
    void w64m(offs_t offset, u64 data, u64 mem_mask) { write("w64m", 3, offset, data, mem_mask); }
    void w8o(offs_t offset, u8 data) { write("w8o", 2, offset, data, 0); }
    void w16o(offs_t offset, u16 data) { write("w16o", 2, offset, data, 0); }
    void w32o(offs_t offset, u32 data) { write("w32o", 2, offset, data, 0); }
    void w64o(offs_t offset, u64 data) { write("w64o", 2, offset, data, 0); }
    void w8(u8 data) { write("w8", 1, 0, data, 0); }
    void w16(u16 data) { write("w16", 1, 0, data, 0); }
    void w32(u32 data) { write("w32", 1, 0, data, 0); }
    void w64(u64 data) { write("w64", 1, 0, data, 0); }
    void wline(int state) { write("wline", 1, 0, u64(s64(state)), 0); }

    u64 m_value = 0;
    std::vector<call> m_calls;

protected:
    void device_start() override {}

private:
    u64 read(char const *member, int args, offs_t offset, u64 mem_mask)
    {
        m_calls.push_back({member, args, offset, 0, mem_mask});
        return m_value;
    }
    void write(char const *member, int args, offs_t offset, u64 data, u64 mem_mask)
    {
        m_calls.push_back({member, args, offset, data, mem_mask});
    }
};

// Ports ":DSW" (0x1234, 16 bits), ":IN3C" (0x3c), ":IN32" (0x89abcdef) and ":OUT" (an
// output field over all 32 bits whose changes are recorded); bank ":bank" with entries 0 to
// 7 over m_bank_data once started.
class devcb_io_device : public device_t
{
public:
    devcb_io_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

    void out_changed(ioport_field &field, u32 param, ioport_value oldval, ioport_value newval);

    std::vector<ioport_value> m_out_values;
    std::array<u8, 8> m_bank_data{};
    memory_bank *m_bank = nullptr;

protected:
    ioport_constructor device_input_ports() const override;
    void device_start() override;
};

// An output notifier that records "name=value" into the vector given as its parameter.
void record_output(char const *name, s32 value, void *param);

} // namespace zelk::test

DECLARE_DEVICE_TYPE(DEVCB_HOLDER, zelk::test::devcb_holder_device)
DECLARE_DEVICE_TYPE(DEVCB_TARGET, zelk::test::devcb_target_device)
DECLARE_DEVICE_TYPE(DEVCB_IO, zelk::test::devcb_io_device)

#endif
