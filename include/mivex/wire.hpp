// The JSON of mivexd's line protocol, shared by the service and its C++ client: a small value,
// a strict reader that bounds nesting (its input comes from outside), and string quoting.
// Header-only and free of the driver's C contract, so 64-bit programs can use it.
//
// Text is bytes (a settings file's section names may be Latin-1): a byte that is not part of
// valid UTF-8 is written as the escape \udcXX (XX its value, 80 to FF), so every line is valid
// UTF-8, and the reader turns such a lone escape back into the byte, so a name sent back means
// the same bytes (the convention of Python's "surrogateescape").
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace mivex::wire {

struct Value {
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0.0;
    std::string string;
    std::string text; // a number as it was written, to be echoed exactly
    std::vector<Value> items;
    std::vector<std::pair<std::string, Value>> members;

    // The member named key, or nullptr.
    const Value *Find(const std::string &key) const {
        // A linear search in which the first of two equal keys wins. A value that is not an object
        // has no members, so the result is nullptr and callers need not check the kind first.
        for (const auto &m : members)
            if (m.first == key) return &m.second;
        return nullptr;
    }
    bool IsNumber() const { return kind == Kind::Number; }
    bool IsString() const { return kind == Kind::String; }
    // A number that is a whole value from 0 to 0xFFFFFFFF.
    bool IsWord() const {
        // The range test makes a later cast to uint32_t exact, and NaN fails it as well. 7.0
        // passes; 7.5, -1 and 4294967296 do not.
        return IsNumber() && number >= 0.0 && number <= 4294967295.0 && std::floor(number) == number;
    }
};

// The length of the valid UTF-8 sequence that starts at s[i] (a byte of 0x80 or more), 0 when
// it is none: no overlong forms, no surrogates, nothing above U+10FFFF.
inline size_t Utf8Length(const std::string &s, size_t i) {
    const auto at = [&s](size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u; };
    const unsigned lead = at(i);
    const size_t n = lead >= 0xC2 && lead <= 0xDF   ? 2
                     : lead >= 0xE0 && lead <= 0xEF ? 3
                     : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                    : 0;
    for (size_t k = 1; k < n; ++k)
        if ((at(i + k) & 0xC0) != 0x80) return 0;
    const unsigned second = at(i + 1);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) || (lead == 0xF0 && second < 0x90) ||
        (lead == 0xF4 && second >= 0x90))
        return 0;
    return n;
}

inline std::string Quote(const std::string &s) {
    std::string out = "\"";
    char hex[8];
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (u < 0x20) {
            std::snprintf(hex, sizeof hex, "\\u%04x", u);
            out += hex;
        } else if (u < 0x80) {
            out += c;
        } else if (const size_t n = Utf8Length(s, i)) {
            out.append(s, i, n);
            i += n - 1;
        } else {
            std::snprintf(hex, sizeof hex, "\\udc%02x", u);
            out += hex;
        }
    }
    return out + "\"";
}

// The shortest text that reads back as the same double; whole numbers without a point. Like
// the reader, it ignores the program's locale (a decimal comma would not be JSON).
inline std::string Number(double d) {
    // JSON has no notation for infinity or NaN.
    if (!std::isfinite(d)) return "null";
    // The shortest form of a double takes at most 24 characters, so the conversion cannot run out
    // of room.
    char buf[32];
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

class Reader {
public:
    // Bounds the recursion, and with it the stack that hostile or broken input can use. The
    // outermost value has depth 0, so 32 nested arrays are read and the 33rd is refused.
    static constexpr int kMaxDepth = 32;

    // The whole text must be one value (blanks around it allowed).
    static bool Parse(const std::string &text, Value *out, std::string *error) {
        Reader r(text);
        *out = Value();
        r.Blank();
        // After a failure *out may hold the part read so far, so it is meaningful only when true
        // is returned.
        bool ok = r.Read(out, 0);
        if (ok) {
            r.Blank();
            ok = r.p_ == text.size() || r.Fail("text after the value");
        }
        if (!ok && error != nullptr) *error = r.error_;
        return ok;
    }

private:
    explicit Reader(const std::string &t) : t_(t) {}

    bool Fail(const char *what) {
        error_ = std::string(what) + " at offset " + std::to_string(p_);
        return false;
    }
    bool More() const { return p_ < t_.size(); }
    char Peek() const { return More() ? t_[p_] : '\0'; }
    void Blank() {
        while (More() && (t_[p_] == ' ' || t_[p_] == '\n' || t_[p_] == '\r' || t_[p_] == '\t')) ++p_;
    }
    bool Literal(const char *word) {
        const std::string w(word);
        if (t_.compare(p_, w.size(), w) != 0) return Fail("bad literal");
        p_ += w.size();
        return true;
    }
    bool Hex4(uint32_t *out) {
        if (p_ + 4 > t_.size()) return Fail("cut \\u escape");
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = t_[p_++];
            const uint32_t digit = c >= '0' && c <= '9'   ? static_cast<uint32_t>(c - '0')
                                   : c >= 'a' && c <= 'f' ? static_cast<uint32_t>(c - 'a' + 10)
                                   : c >= 'A' && c <= 'F' ? static_cast<uint32_t>(c - 'A' + 10)
                                                          : 16u;
            if (digit > 15) return Fail("bad \\u escape");
            v = v * 16 + digit;
        }
        *out = v;
        return true;
    }
    static void Utf8(uint32_t cp, std::string *s) {
        if (cp < 0x80) {
            *s += static_cast<char>(cp);
        } else if (cp < 0x800) {
            *s += static_cast<char>(0xC0 | (cp >> 6));
            *s += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            *s += static_cast<char>(0xE0 | (cp >> 12));
            *s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *s += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            *s += static_cast<char>(0xF0 | (cp >> 18));
            *s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            *s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *s += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    bool Escape(std::string *s) {
        if (!More()) return Fail("cut escape");
        const char e = t_[p_++];
        static constexpr char kFrom[] = "nrtbf\"\\/";
        static constexpr char kTo[] = "\n\r\t\b\f\"\\/";
        for (size_t i = 0; kFrom[i] != '\0'; ++i)
            if (e == kFrom[i]) {
                *s += kTo[i];
                return true;
            }
        if (e != 'u') return Fail("bad escape");
        uint32_t cp = 0;
        if (!Hex4(&cp)) return false;
        if (cp >= 0xD800 && cp < 0xDC00) {
            uint32_t low = 0;
            if (t_.compare(p_, 2, "\\u") != 0) return Fail("lone surrogate");
            p_ += 2;
            if (!Hex4(&low)) return false;
            if (low < 0xDC00 || low >= 0xE000) return Fail("lone surrogate");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        } else if (cp >= 0xDC80 && cp < 0xDD00) {
            *s += static_cast<char>(cp - 0xDC00); // an escaped byte, see the top of this file
            return true;
        } else if (cp >= 0xDC00 && cp < 0xE000) {
            return Fail("lone surrogate");
        }
        Utf8(cp, s);
        return true;
    }
    bool String(std::string *s) {
        if (Peek() != '"') return Fail("expected a string");
        ++p_;
        while (More() && t_[p_] != '"') {
            const char c = t_[p_++];
            if (static_cast<unsigned char>(c) < 0x20) return Fail("control character in a string");
            if (c != '\\') {
                *s += c;
            } else if (!Escape(s)) {
                return false;
            }
        }
        if (!More()) return Fail("unterminated string");
        ++p_;
        return true;
    }
    // The JSON number grammar exactly (no hex, no inf or nan, no leading '+' or zeros).
    bool NumberText(double *out) {
        const size_t start = p_;
        auto digits = [this] {
            const size_t from = p_;
            while (More() && t_[p_] >= '0' && t_[p_] <= '9') ++p_;
            return p_ - from;
        };
        if (Peek() == '-') ++p_;
        if (Peek() == '0') {
            ++p_;
        } else if (digits() == 0) {
            return Fail("expected a value");
        }
        if (Peek() == '.') {
            ++p_;
            if (digits() == 0) return Fail("bad number");
        }
        if (Peek() == 'e' || Peek() == 'E') {
            ++p_;
            if (Peek() == '+' || Peek() == '-') ++p_;
            if (digits() == 0) return Fail("bad number");
        }
        const std::from_chars_result r = std::from_chars(t_.data() + start, t_.data() + p_, *out);
        return (r.ec == std::errc() && std::isfinite(*out)) || Fail("number out of range");
    }
    bool Read(Value *v, int depth) {
        if (!More()) return Fail("unexpected end");
        const char c = t_[p_];
        if ((c == '{' || c == '[') && depth >= kMaxDepth) return Fail("nested too deeply");
        if (c == '{') return Members(v, depth);
        if (c == '[') return Items(v, depth);
        if (c == '"') {
            v->kind = Value::Kind::String;
            return String(&v->string);
        }
        if (c == 't' || c == 'f') {
            v->kind = Value::Kind::Bool;
            v->boolean = c == 't';
            return Literal(c == 't' ? "true" : "false");
        }
        if (c == 'n') return Literal("null");
        v->kind = Value::Kind::Number;
        const size_t start = p_;
        if (!NumberText(&v->number)) return false;
        v->text.assign(t_, start, p_ - start);
        return true;
    }
    bool Members(Value *v, int depth) {
        v->kind = Value::Kind::Object;
        ++p_;
        Blank();
        if (Peek() == '}') return ++p_, true;
        for (;;) {
            Blank();
            std::string key;
            if (!String(&key)) return false;
            Blank();
            if (Peek() != ':') return Fail("expected ':'");
            ++p_;
            Blank();
            Value member;
            if (!Read(&member, depth + 1)) return false;
            v->members.emplace_back(std::move(key), std::move(member));
            Blank();
            if (Peek() == ',') {
                ++p_;
                continue;
            }
            if (Peek() == '}') return ++p_, true;
            return Fail("expected ',' or '}'");
        }
    }
    bool Items(Value *v, int depth) {
        v->kind = Value::Kind::Array;
        ++p_;
        Blank();
        if (Peek() == ']') return ++p_, true;
        for (;;) {
            Blank();
            Value item;
            if (!Read(&item, depth + 1)) return false;
            v->items.push_back(std::move(item));
            Blank();
            if (Peek() == ',') {
                ++p_;
                continue;
            }
            if (Peek() == ']') return ++p_, true;
            return Fail("expected ',' or ']'");
        }
    }

    // A reference, not a copy: the text must outlive the Reader, which holds because Parse creates
    // and drops it within one call.
    const std::string &t_;
    size_t p_ = 0;
    std::string error_;
};

} // namespace mivex::wire
