// Named outputs: lamps, LEDs, digits and the like, each a signed value under a name, with the
// listeners that hear of every change.
#ifndef ZELK_EMU_OUTPUT_H
#define ZELK_EMU_OUTPUT_H

#include "lib/util/coretypes.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class device_t;
class running_machine;

class output_manager
{
public:
    using notifier_func = void (*)(char const *outname, s32 value, void *param);

private:
    struct output_notify
    {
        notifier_func m_notifier;
        void *m_param;
    };
    using notify_vector = std::vector<output_notify>;

public:
    class output_item
    {
    public:
        output_item(output_manager &manager, std::string &&name, u32 id, s32 value);
        output_item(output_item const &) = delete;
        output_item &operator=(output_item const &) = delete;

        std::string const &name() const noexcept { return m_name; }
        u32 id() const noexcept { return m_id; }
        s32 get() const noexcept { return m_value; }

        // Notifies only when the value changes.
        void set(s32 value)
        {
            if (m_value != value)
                notify(value);
        }

        // Stores the value, then tells this output's listeners and then the global ones.
        void notify(s32 value);

        // Hears every change of this output, in registration order.
        void set_notifier(notifier_func callback, void *param);

    private:
        output_manager &m_manager;
        std::string const m_name;
        u32 const m_id;
        s32 m_value;
        notify_vector m_notifylist;
    };

    // One output, looked up by name once and then written directly.
    class item_proxy
    {
    public:
        item_proxy() = default;

        // Binds to the named output of the device's machine, creating it with value 0.
        void resolve(device_t &device, std::string_view name);

        bool resolved() const noexcept { return m_item != nullptr; }
        operator s32() const { return m_item->get(); }
        s32 operator=(s32 value)
        {
            m_item->set(value);
            return value;
        }

    private:
        output_item *m_item = nullptr;
    };

    explicit output_manager(running_machine &machine);
    output_manager(output_manager const &) = delete;
    output_manager &operator=(output_manager const &) = delete;

    running_machine &machine() const noexcept { return m_machine; }

    output_item *find_item(std::string_view name);
    // An existing output of that name wins; the id is used up all the same. No notification.
    output_item &create_new_item(std::string_view name, s32 value);
    output_item &find_or_create_item(std::string_view name, s32 value);

    // The first write of an output always notifies, even of the value it was created with.
    void set_value(std::string_view name, s32 value);
    // 0 for an output that does not exist.
    s32 get_value(std::string_view name);

    // Creates the output, silently with value 0, when it does not exist.
    void set_notifier(std::string_view name, notifier_func callback, void *param);
    // Hears every change of every output, in registration order.
    void set_global_notifier(notifier_func callback, void *param);

    // 0 for an unknown name; null for an unknown id.
    u32 name_to_id(std::string_view name);
    char const *id_to_name(u32 id);

    // The machine's pause state, published as the output "pause".
    void pause() { set_value("pause", 1); }
    void resume() { set_value("pause", 0); }

    void presave();
    void postload();

    // Fixes the saved outputs (those that exist now, by name) and registers their values; called
    // once while save registration is open. Also hooks the manager to the machine's pause and
    // resume notifications and to the state's presave and postload, which the machine accepts
    // only then.
    void register_save();

private:
    struct name_hash
    {
        using is_transparent = void;
        // Deliberately not noexcept: libstdc++ then keeps each node's hash, so a look-up compares
        // hashes before names and never hashes the other names of a bucket again.
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };

    running_machine &m_machine;
    std::unordered_map<std::string, output_item, name_hash, std::equal_to<>> m_itemtable;
    notify_vector m_global_notifylist;
    std::vector<std::reference_wrapper<output_item>> m_save_order;
    std::unique_ptr<s32[]> m_save_data;
    u32 m_uniqueid = 12345;
};

#endif
