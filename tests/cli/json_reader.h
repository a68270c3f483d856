// A strict little JSON reader, to check that the tool's --json output parses back.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct JValue {
    enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
    bool boolean = false;
    double number = 0.0;
    std::string string;
    std::vector<JValue> items;
    std::vector<std::pair<std::string, JValue>> members;

    const JValue &operator[](const std::string &key) const; // a Null value when absent
    const JValue &operator[](size_t index) const;
    bool has(const std::string &key) const;
};

// The whole text must be one JSON value (surrounding blanks allowed).
bool ParseJson(const std::string &text, JValue *out, std::string *error);
