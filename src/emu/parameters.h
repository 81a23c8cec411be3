// Named text parameters of a running machine.
#ifndef ZELK_EMU_PARAMETERS_H
#define ZELK_EMU_PARAMETERS_H

#include <map>
#include <string>
#include <string_view>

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
    running_machine &m_machine;
    std::map<std::string, std::string, std::less<>> m_parameters;
};

#endif
