#include "json.h"

#include <cmath>
#include <cstdio>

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

// The returned reference points into the item vector, so a later Set, Member or Push that adds to
// the same value may leave it dangling.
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

std::string JsonQuote(const std::string &s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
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
        *out += JsonQuote(string_);
        break;
    case Kind::Array:
    case Kind::Object: {
        const bool object = kind_ == Kind::Object;
        *out += object ? '{' : '[';
        bool first = true;
        for (const auto &item : items_) {
            if (!first) *out += ',';
            first = false;
            if (object) *out += JsonQuote(item.first) + ':';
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
