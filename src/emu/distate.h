// Registers and other values that a device shows to the debugger, the scripting engine and the
// user interface, each with a small format language of its own.
#ifndef ZELK_EMU_DISTATE_H
#define ZELK_EMU_DISTATE_H

#include "device.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

// Describes a device's visible values as a list of entries, each with an index, a symbol, a mask,
// flags and a print format. The device adds entries through state_add(), which returns the entry
// so that its setters can be chained, and the interface owns them from then on. Callers reach a
// value by index through the interface, which passes the request to the entry; the entry calls
// back into the interface's virtual hooks when its import, export or custom-string flag is set. An
// entry refers to the device's variable and does not copy it, so that variable has to outlive the
// entry.
class device_state_interface;

// Generic entry indices.
enum
{
    STATE_GENPC = -1,     // the program counter as the core names it
    STATE_GENPCBASE = -2, // the current instruction's address ("CURPC")
    STATE_GENFLAGS = -3   // the flags ("CURFLAGS")
};

class device_state_entry
{
    friend class device_state_interface;

public:
    // The flags fill all eight bits of the u8 that holds them; another flag needs a wider type in
    // m_flags, set_flag(), flags() and the constructor.
    static constexpr u8 STATE_HIDDEN = 0x01;
    static constexpr u8 STATE_IMPORT = 0x02;
    static constexpr u8 STATE_SIGN_EXTEND = 0x04;
    static constexpr u8 STATE_EXPORT = 0x08;
    static constexpr u8 STATE_CUSTOM_STRING = 0x10;
    static constexpr u8 STATE_DIVIDER = 0x20;
    // set_value() does not test this flag; code that honours it asks writeable() before writing.
    static constexpr u8 STATE_READ_ONLY = 0x40;
    // Has no chained setter, so it comes in through the constructor's flags, where it is already
    // set when the default format is chosen.
    static constexpr u8 STATE_FLOAT = 0x80;

    device_state_entry(int index, char const *symbol, u8 size, u64 sizemask, u8 flags, device_state_interface *dev);
    // A divider line of register views.
    device_state_entry(int index, device_state_interface *dev);
    // Virtual because the interface deletes derived entries through pointers to this base class.
    virtual ~device_state_entry();

    device_state_entry(device_state_entry const &) = delete;
    device_state_entry &operator=(device_state_entry const &) = delete;

    // Configuration, chained.
    device_state_entry &mask(u64 mask)
    {
        // The default format is derived again, so the printed width follows the new mask. Except
        // for a float entry or one with its own format, a zero mask throws here.
        m_mask = mask;
        format_from_mask();
        return *this;
    }
    device_state_entry &signed_mask(u64 mask)
    {
        m_mask = mask;
        // The mask's highest bit becomes the sign bit for writes: with mask 0xFFF, writing 0x800
        // stores ones in the bits above bit 11.
        m_flags |= STATE_SIGN_EXTEND;
        format_from_mask();
        return *this;
    }
    // Throws on an unknown format character, or on a conversion without a width, that the dry run
    // reaches.
    device_state_entry &formatstr(char const *format);
    device_state_entry &callimport() noexcept { return set_flag(STATE_IMPORT); }
    device_state_entry &callexport() noexcept { return set_flag(STATE_EXPORT); }
    device_state_entry &noshow() noexcept { return set_flag(STATE_HIDDEN); }
    device_state_entry &readonly() noexcept { return set_flag(STATE_READ_ONLY); }

    int index() const noexcept { return m_index; }
    u64 datamask() const noexcept { return m_mask; }
    u8 datasize() const noexcept { return m_size; }
    u8 flags() const noexcept { return m_flags; }
    char const *symbol() const noexcept { return m_symbol.c_str(); }
    std::string const &format_string() const noexcept { return m_format; }
    bool visible() const noexcept { return (m_flags & STATE_HIDDEN) == 0; }
    bool writeable() const noexcept { return (m_flags & STATE_READ_ONLY) == 0; }
    bool divider() const noexcept { return (m_flags & STATE_DIVIDER) != 0; }
    bool is_float() const noexcept { return (m_flags & STATE_FLOAT) != 0; }
    device_state_interface *parent_state() const noexcept { return m_interface; }

    // Although const, a read can change device state through the export hook.
    u64 value() const;
    double dvalue() const;
    void set_value(u64 value) const;
    void set_dvalue(double value) const;
    std::string to_string() const;
    int max_length() const;
    void *baseptr() const { return entry_baseptr(); }

    // The format applied to a value; string is the text of string conversions (may be null).
    std::string format(char const *string, u64 result, bool maxout = false) const;

protected:
    // These accessors do the raw access, without mask or hooks, which the public methods add
    // around them. The defaults read as zero or null, which suits a divider.
    virtual void *entry_baseptr() const;
    virtual u64 entry_value() const;
    virtual void entry_set_value(u64 value) const;
    virtual double entry_dvalue() const;
    virtual void entry_set_dvalue(double value) const;

private:
    device_state_entry &set_flag(u8 flag) noexcept
    {
        m_flags |= flag;
        return *this;
    }
    void format_from_mask();

    // Not owned. The state_add() templates pass the interface that also owns the entry.
    device_state_interface *m_interface;
    int m_index;
    u64 m_mask;
    u8 m_size;
    mutable u8 m_flags; // the custom-string flag is found while formatting
    std::string m_symbol;
    std::string m_format;
    // True until formatstr() is called; while true, a mask change rewrites m_format.
    bool m_default_format;
};

// An entry over a variable of the device.
template <class ItemType> class device_state_register : public device_state_entry
{
public:
    // The initial mask covers the variable's own width: for a u32 the shift is 64 - 32, giving
    // 0xFFFFFFFF. ItemType can be at most eight bytes, or the shift count would be negative.
    device_state_register(int index, char const *symbol, ItemType &tgt, device_state_interface *dev)
        : device_state_entry(index, symbol, sizeof(ItemType), ~u64(0) >> (64 - 8 * sizeof(ItemType)), 0, dev),
          m_target(tgt)
    {
    }

protected:
    void *entry_baseptr() const override { return &m_target; }
    u64 entry_value() const override { return u64(m_target); }
    // The cast cuts a sign-extended value to the variable's width: 0xFFFFFFFFFFFFFF80 is stored in
    // a u32 as 0xFFFFFF80.
    void entry_set_value(u64 value) const override { m_target = ItemType(value); }

private:
    ItemType &m_target;
};

extern template class device_state_register<u32>;
extern template class device_state_register<u64>;

class device_state_interface : public device_interface
{
public:
    // The range has to include the negative generic indices. It sets the size of m_fast_entries,
    // and the minimum is subtracted to get a slot.
    static constexpr int FAST_STATE_MIN = -4;
    static constexpr int FAST_STATE_MAX = 256;

    device_state_interface(machine_config const &mconfig, device_t &device);
    ~device_state_interface() override;

    std::vector<std::unique_ptr<device_state_entry>> const &state_entries() const noexcept { return m_entries; }

    // The entry under the index, or null.
    device_state_entry const *state_find_entry(int index) const;

    u64 state_int(int index) const
    {
        device_state_entry const *const entry = state_find_entry(index);
        // An unknown index reads as 0, which a caller cannot tell from a real zero;
        // state_find_entry() shows the difference.
        return entry ? entry->value() : 0;
    }
    std::string state_string(int index) const
    {
        device_state_entry const *const entry = state_find_entry(index);
        return entry ? entry->to_string() : std::string("???");
    }
    void set_state_int(int index, u64 value)
    {
        // A write to an unknown index is ignored without an error.
        if (device_state_entry const *const entry = state_find_entry(index))
            entry->set_value(value);
    }

    // The current instruction's address; 0 without such an entry.
    offs_t pcbase() const { return offs_t(state_int(STATE_GENPCBASE)); }
    offs_t pc() const { return offs_t(state_int(STATE_GENPC)); }

    // Takes ownership. The returned reference stays valid as the list grows, because the vector
    // moves the pointers and not the entries.
    device_state_entry &state_add(std::unique_ptr<device_state_entry> &&entry);
    template <class ItemType> device_state_entry &state_add(int index, char const *symbol, ItemType &data)
    {
        return state_add(std::make_unique<device_state_register<ItemType>>(index, symbol, data, this));
    }
    device_state_entry &state_add_divider(int index)
    {
        return state_add(std::make_unique<device_state_entry>(index, this));
    }

    // Moving values between registers and a composite state.
    virtual void state_import(device_state_entry const &entry);
    virtual void state_export(device_state_entry const &entry);
    virtual void state_string_import(device_state_entry const &entry, std::string const &str);
    // Supplies the text for string conversions. The default leaves str empty, which prints as
    // spaces.
    virtual void state_string_export(device_state_entry const &entry, std::string &str) const;

protected:
    void interface_post_start() override;

private:
    std::vector<std::unique_ptr<device_state_entry>> m_entries;
    // One slot for each index from -4 to 256, 261 in all, set to null at the start. The pointers
    // refer to entries owned by m_entries.
    std::array<device_state_entry *, FAST_STATE_MAX - FAST_STATE_MIN + 1> m_fast_entries{};
};

#endif
