/*
 * Parses one JSON document into a tree of JValue by recursive descent and looks values up in it.
 * ParseJson hands the text to a Reader, whose single position moves forward through it; Value
 * picks the form from the first character and calls itself for nested members and items. The first
 * failure passes up as false, with a message and offset left in the error. Lookups that find
 * nothing return one shared empty value, so chained lookups need no checks between them.
 */
#include "json_reader.h"

#include <cstdlib>

namespace {

const JValue &Missing() {
    // A static object, so the reference returned stays valid after the call and a chain such as
    // v["a"]["b"] can go on from it.
    static const JValue none;
    return none;
}

class Reader {
public:
    explicit Reader(const std::string &t) : t_(t) {}

    bool Document(JValue *v) {
        Blank();
        if (!Value(v)) return false;
        Blank();
        // Only blanks may follow the value: "{} x" fails at offset 3.
        return p_ == t_.size() || Fail("text after the value");
    }
    std::string error;

private:
    // Returns false in each case, so a caller can record the error and leave in one statement.
    bool Fail(const char *what) {
        error = std::string(what) + " at offset " + std::to_string(p_);
        return false;
    }
    void Blank() {
        while (p_ < t_.size() && (t_[p_] == ' ' || t_[p_] == '\n' || t_[p_] == '\r' || t_[p_] == '\t')) ++p_;
    }
    bool Literal(const char *word) {
        const std::string w(word);
        if (t_.compare(p_, w.size(), w) != 0) return Fail("bad literal");
        p_ += w.size();
        return true;
    }
    bool String(std::string *s) {
        if (t_[p_] != '"') return Fail("expected a string");
        ++p_;
        while (p_ < t_.size() && t_[p_] != '"') {
            char c = t_[p_++];
            // The cast matters where char is signed: bytes of 0x80 and above, as in UTF-8 text,
            // would be negative and wrongly count as control characters.
            if (static_cast<unsigned char>(c) < 0x20) return Fail("control character in a string");
            if (c == '\\') {
                if (p_ >= t_.size()) return Fail("cut escape");
                const char e = t_[p_++];
                switch (e) {
                case 'n':
                    c = '\n';
                    break;
                case 'r':
                    c = '\r';
                    break;
                case 't':
                    c = '\t';
                    break;
                case '"':
                case '\\':
                case '/':
                    c = e;
                    break;
                case 'u':
                    if (p_ + 4 > t_.size()) return Fail("cut \\u escape");
                    c = static_cast<char>(std::strtol(t_.substr(p_, 4).c_str(), nullptr, 16));
                    p_ += 4;
                    break;
                default:
                    return Fail("bad escape");
                }
            }
            *s += c;
        }
        // The loop also ends when the text runs out, so a missing closing quote is told apart
        // here.
        if (p_ >= t_.size()) return Fail("unterminated string");
        ++p_;
        return true;
    }
    bool Value(JValue *v) {
        if (p_ >= t_.size()) return Fail("unexpected end");
        const char c = t_[p_];
        if (c == '{') {
            v->kind = JValue::Kind::Object;
            ++p_;
            Blank();
            if (p_ < t_.size() && t_[p_] == '}') return ++p_, true;
            for (;;) {
                Blank();
                std::string key;
                // This runs after a comma too, so {"a":1,} is refused. The message replaces the
                // one that String had set.
                if (p_ >= t_.size() || !String(&key)) return Fail("expected a key");
                Blank();
                if (p_ >= t_.size() || t_[p_] != ':') return Fail("expected ':'");
                ++p_;
                Blank();
                JValue member;
                if (!Value(&member)) return false;
                // Repeated keys are all kept in order; a lookup by key then returns the first.
                v->members.emplace_back(key, std::move(member));
                Blank();
                if (p_ < t_.size() && t_[p_] == ',') {
                    ++p_;
                    continue;
                }
                if (p_ < t_.size() && t_[p_] == '}') return ++p_, true;
                return Fail("expected ',' or '}'");
            }
        }
        if (c == '[') {
            v->kind = JValue::Kind::Array;
            ++p_;
            Blank();
            if (p_ < t_.size() && t_[p_] == ']') return ++p_, true;
            for (;;) {
                Blank();
                JValue item;
                // Reached after a comma as well, so [1,] fails here because ']' does not start a
                // value.
                if (!Value(&item)) return false;
                v->items.push_back(std::move(item));
                Blank();
                if (p_ < t_.size() && t_[p_] == ',') {
                    ++p_;
                    continue;
                }
                if (p_ < t_.size() && t_[p_] == ']') return ++p_, true;
                return Fail("expected ',' or ']'");
            }
        }
        if (c == '"') {
            v->kind = JValue::Kind::String;
            return String(&v->string);
        }
        if (c == 't') {
            v->kind = JValue::Kind::Bool;
            v->boolean = true;
            return Literal("true");
        }
        if (c == 'f') {
            v->kind = JValue::Kind::Bool;
            return Literal("false");
        }
        // The kind is left as it was in the new value.
        if (c == 'n') return Literal("null");
        char *end = nullptr;
        v->number = std::strtod(t_.c_str() + p_, &end);
        // strtod leaves end at the start when it could read no number, which also catches
        // characters that begin no JSON value.
        if (end == t_.c_str() + p_) return Fail("expected a value");
        v->kind = JValue::Kind::Number;
        p_ = static_cast<size_t>(end - t_.c_str());
        return true;
    }

    // A reference, so the text must outlive the Reader; ParseJson keeps it alive for the whole
    // call.
    const std::string &t_;
    size_t p_ = 0;
};

} // namespace

const JValue &JValue::operator[](const std::string &key) const {
    for (const auto &m : members)
        if (m.first == key) return m.second;
    return Missing();
}

const JValue &JValue::operator[](size_t index) const { return index < items.size() ? items[index] : Missing(); }

bool JValue::has(const std::string &key) const {
    for (const auto &m : members)
        if (m.first == key) return true;
    return false;
}

bool ParseJson(const std::string &text, JValue *out, std::string *error) {
    // The output is cleared first, so nothing from an earlier parse remains. After a failure it
    // may hold the part read so far.
    Reader r(text);
    *out = JValue();
    if (r.Document(out)) return true;
    *error = r.error;
    return false;
}
