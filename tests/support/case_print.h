// Names for the rows of parameterised tests, so that a failure says which row broke: a
// PrintTo that writes CaseFields{os}("name", value)..., a name generator from CaseName, or
// RowName for rows that carry their name.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <iomanip>
#include <ostream>
#include <string>
#include <type_traits>

namespace mivex::test {

// Writes "name value, name value": numbers to ten digits, bytes as numbers, texts quoted.
class CaseFields {
public:
    explicit CaseFields(std::ostream *os) : os_(*os) { os_ << std::setprecision(10); }

    template <typename T>
    CaseFields &operator()(const char *name, const T &value) {
        os_ << (first_ ? "" : ", ") << name << ' ';
        first_ = false;
        if constexpr (std::is_same_v<T, const char *> || std::is_same_v<T, char *>) {
            if (value == nullptr)
                os_ << "null";
            else
                os_ << '"' << value << '"';
        } else if constexpr (std::is_same_v<T, std::string>) {
            os_ << '"' << value << '"';
        } else if constexpr (std::is_same_v<T, bool>) {
            os_ << (value ? "yes" : "no");
        } else if constexpr (std::is_integral_v<T> && sizeof(T) == 1) {
            os_ << +value;
        } else {
            os_ << value;
        }
        return *this;
    }

private:
    std::ostream &os_;
    bool first_ = true;
};

// TEXT as a test name: its letters and digits, each word starting with a capital.
inline std::string CaseName(const std::string &text) {
    std::string name;
    bool wordStart = true;
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isalnum(u) == 0) {
            wordStart = true;
            continue;
        }
        name += wordStart ? static_cast<char>(std::toupper(u)) : c;
        wordStart = false;
    }
    return name;
}

// The row's own name as its test name: pass RowName<Row> as the name generator.
template <class T>
std::string RowName(const ::testing::TestParamInfo<T> &info) {
    return std::string(info.param.name);
}

} // namespace mivex::test
