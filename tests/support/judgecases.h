// The cases of one run of a numpy judge (tests/tools/judge_*.py): raw little-endian arrays in a
// folder and a JSON index that names them as [file, dtype, shape].
#ifndef ZELK_TESTS_SUPPORT_JUDGECASES_H
#define ZELK_TESTS_SUPPORT_JUDGECASES_H

#include "testsupport.h"

#include "lib/util/bitmap.h"

#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace zelk::test
{

class judge_cases
{
public:
    explicit judge_cases(std::string folder) : m_folder(std::move(folder)) {}

    // A raw array and its JSON reference [name, dtype, shape].
    template <typename T> std::string array(T const *data, std::vector<std::size_t> const &shape)
    {
        std::size_t count = 1;
        for (auto n : shape)
            count *= n;
        std::string const name = "a" + std::to_string(m_arrays++) + ".bin";
        write_file(m_folder + "/" + name, std::string_view(reinterpret_cast<char const *>(data), count * sizeof(T)));
        std::ostringstream ref;
        ref << "[\"" << name << "\", \"" << dtype<T>() << "\", [";
        for (std::size_t i = 0; i < shape.size(); ++i)
            ref << (i ? ", " : "") << shape[i];
        ref << "]]";
        return ref.str();
    }

    // A whole bitmap, slop included, as rows of the allocation.
    template <typename BitmapT> std::string bitmap(BitmapT const &b, s32 slop)
    {
        std::vector<typename BitmapT::pixel_t> pixels;
        for (s32 y = -slop; y < b.height() + slop; ++y)
            pixels.insert(pixels.end(), b.pix(y, -slop), b.pix(y, -slop) + b.width() + 2 * slop);
        return array(pixels.data(), {std::size_t(b.height() + 2 * slop), std::size_t(b.width() + 2 * slop)});
    }

    void add(std::string const &json) { m_cases.push_back(json); }

    void finish() const
    {
        std::string index = "[\n";
        for (std::size_t i = 0; i < m_cases.size(); ++i)
            index += m_cases[i] + (i + 1 < m_cases.size() ? ",\n" : "\n");
        write_file(m_folder + "/index.json", index + "]\n");
    }

private:
    template <typename T> static char const *dtype()
    {
        if constexpr (std::is_same_v<T, u8>)
            return "u8";
        else if constexpr (std::is_same_v<T, u16>)
            return "u16";
        else if constexpr (std::is_same_v<T, float>)
            return "f32";
        else
            return "u32";
    }

    std::string m_folder;
    std::vector<std::string> m_cases;
    int m_arrays = 0;
};

// A clip as [min_x, max_x, min_y, max_y].
inline std::string clip_json(rectangle const &c)
{
    return "[" + std::to_string(c.min_x) + ", " + std::to_string(c.max_x) + ", " + std::to_string(c.min_y) + ", " +
           std::to_string(c.max_y) + "]";
}

} // namespace zelk::test

#endif
