// A small JSON value for the tool's machine-readable output: objects keep insertion order.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace mivexctl {

class Json {
public:
    enum class Kind { Null, Bool, Number, String, Array, Object };

    Json() = default;
    static Json Bool(bool b);
    static Json Number(double d);
    static Json String(std::string s);
    static Json Array();
    static Json Object();

    // Object member (added, or replaced when present); returns the member.
    Json &Set(const std::string &key, Json value);
    // Object member: the one present, or init added.
    Json &Member(const std::string &key, Json init);
    Json &Push(Json value);
    Kind kind() const { return kind_; }

    std::string Dump() const;

private:
    void DumpTo(std::string *out) const;

    Kind kind_ = Kind::Null;
    bool bool_ = false;
    double number_ = 0.0;
    std::string string_;
    std::vector<std::pair<std::string, Json>> items_; // array elements carry empty keys
};

} // namespace mivexctl
