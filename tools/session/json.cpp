#include "json.h"

#include <cmath>
#include <cstdio>

#include "mivex/wire.hpp"

namespace mivexctl {

Json Json::Bool(bool b) {
    Json j;
    j.kind_ = Kind::Bool;
    j.bool_ = b;
    return j;
}

Json Json::Number(double d) {
    Json j;
    j.kind_ = Kind::Number;
    j.number_ = d;
    return j;
}

Json Json::String(std::string s) {
    Json j;
    j.kind_ = Kind::String;
    j.string_ = std::move(s);
    return j;
}

Json Json::Array() {
    Json j;
    j.kind_ = Kind::Array;
    return j;
}

Json Json::Object() {
    Json j;
    j.kind_ = Kind::Object;
    return j;
}

Json &Json::Set(const std::string &key, Json value) {
    for (auto &item : items_)
        if (item.first == key) return item.second = std::move(value);
    items_.emplace_back(key, std::move(value));
    return items_.back().second;
}

Json &Json::Member(const std::string &key, Json init) {
    for (auto &item : items_)
        if (item.first == key) return item.second;
    items_.emplace_back(key, std::move(init));
    return items_.back().second;
}

Json &Json::Push(Json value) {
    items_.emplace_back(std::string(), std::move(value));
    return items_.back().second;
}

void Json::DumpTo(std::string *out) const {
    switch (kind_) {
    case Kind::Null:
        *out += "null";
        break;
    case Kind::Bool:
        *out += bool_ ? "true" : "false";
        break;
    case Kind::Number: {
        // JSON has no NaN or infinity: such a value is reported as null.
        if (!std::isfinite(number_)) {
            *out += "null";
            break;
        }
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.17g", number_);
        *out += buf;
        break;
    }
    case Kind::String:
        *out += mivex::wire::Quote(string_);
        break;
    case Kind::Array:
    case Kind::Object: {
        const bool object = kind_ == Kind::Object;
        *out += object ? '{' : '[';
        bool first = true;
        for (const auto &item : items_) {
            if (!first) *out += ',';
            first = false;
            if (object) *out += mivex::wire::Quote(item.first) + ':';
            item.second.DumpTo(out);
        }
        *out += object ? '}' : ']';
        break;
    }
    }
}

std::string Json::Dump() const {
    std::string out;
    DumpTo(&out);
    return out;
}

} // namespace mivexctl
