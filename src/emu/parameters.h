// Named text parameters of a running machine.
#ifndef ZELK_EMU_PARAMETERS_H
#define ZELK_EMU_PARAMETERS_H

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

class running_machine;

class parameters_manager
{
public:
    explicit parameters_manager(running_machine &machine);
    parameters_manager(parameters_manager const &) = delete;
    parameters_manager &operator=(parameters_manager const &) = delete;

    running_machine &machine() const noexcept { return m_machine; }

    // The first value given for a name stays.
    void add(std::string tag, std::string value);
    // The value, or the empty text for an unknown name.
    std::string lookup(std::string_view tag) const;

private:
    struct name_hash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>()(s); }
    };

    running_machine &m_machine;
    std::unordered_map<std::string, std::string, name_hash, std::equal_to<>> m_parameters;
};

#endif
