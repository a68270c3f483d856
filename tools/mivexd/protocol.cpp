#include "protocol.h"

#include <cstdio>
#include <mutex>
#include <optional>
#include <vector>

#include "mivex/abi.h"
#include "mivex/wire.hpp"
#include "steps.h"

namespace mivexd {
namespace {

using mivex::wire::Quote;
using mivex::wire::Value;
using mivexctl::kMaxRawWords;
using mivexctl::Step;

// Why a request failed, as the reply's error member says it.
struct Failure {
    const char *kind; // request, auth, driver, setup
    // A driver status number even for errors found here, so that ErrorText can give its name
    // beside the digits.
    uint32_t code;
    std::string message;
};

std::string ErrorText(const Failure &f) {
    char code[16];
    std::snprintf(code, sizeof code, "%u", static_cast<unsigned>(f.code));
    return std::string("{\"kind\":") + Quote(f.kind) + ",\"status\":" + Quote(mivex_status_name(f.code)) +
           ",\"code\":" + code + ",\"message\":" + Quote(f.message) + "}";
}

// id and result go in unquoted, so both must already be JSON text, such as the output of IdText.
// An empty result leaves the member out; a step that ran and failed passes its document here, so
// the client sees both.
std::string ErrorReply(const std::string &id, const Failure &f, const std::string &result = std::string()) {
    std::string reply = "{\"id\":" + id + ",\"ok\":false,\"error\":" + ErrorText(f);
    if (!result.empty()) reply += ",\"result\":" + result;
    return reply + "}";
}

std::string OkReply(const std::string &id, const std::string &result) {
    return "{\"id\":" + id + ",\"ok\":true,\"result\":" + result + "}";
}

Failure BadRequest(std::string message) { return Failure{"request", STATUS_BAD_ARG, std::move(message)}; }

// Equal texts, in a time that does not depend on where they differ.
bool SameToken(const std::string &a, const std::string &b) {
    // An empty expected token matches nothing, not even an empty string from the client. Past this
    // line the loop visits each byte and gathers the differences instead of stopping at the first.
    if (b.empty() || a.size() != b.size()) return false;
    unsigned diff = 0;
    for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// The members each operation takes besides id and op.
struct Operation {
    const char *name;
    std::vector<const char *> members;
};

// Built on the first call and not changed afterwards, so the pointers FindOperation hands out stay
// good while the service runs. An operation added here also needs a branch in StepWords if its
// members are to reach the tool.
const std::vector<Operation> &Operations() {
    static const std::vector<Operation> ops = {
        {"hello", {"protocol", "token"}},
        {"info", {}},
        {"describe", {"name"}},
        {"show", {}},
        {"get", {"name", "ch"}},
        {"set", {"name", "value", "ch"}},
        {"load", {"file", "section"}},
        {"save", {"file", "section"}},
        {"check", {"file", "section"}},
        {"raw", {"code", "words", "bytes"}},
        {"trace", {"on"}},
    };
    return ops;
}

const Operation *FindOperation(const std::string &name) {
    for (const Operation &op : Operations())
        if (name == op.name) return &op;
    return nullptr;
}

// True means trouble here, the reverse of the helpers below, which return true on success. A
// misspelt member, say 'chan' for 'ch', is thus an error instead of being silently ignored.
bool Unknown(const Value &request, const Operation &op, Failure *f) {
    for (const auto &m : request.members) {
        if (m.first == "id" || m.first == "op") continue;
        bool known = false;
        for (const char *name : op.members) known = known || m.first == name;
        if (!known) {
            *f = BadRequest("'" + m.first + "' is not a member of '" + op.name + "'");
            return true;
        }
    }
    return false;
}

bool TextMember(const Value &request, const char *key, std::string *out, Failure *f) {
    const Value *v = request.Find(key);
    if (v == nullptr || !v->IsString() || v->string.empty()) {
        *f = BadRequest(std::string("'") + key + "' must be a non-empty string");
        return false;
    }
    *out = v->string;
    return true;
}

// A member that must be a whole number 0 to 0xFFFFFFFF, when present (or always, if needed).
bool WordMember(const Value &request, const char *key, bool needed, const char *what, std::optional<uint32_t> *out,
                Failure *f) {
    const Value *v = request.Find(key);
    if (v == nullptr && !needed) return true;
    if (v == nullptr || !v->IsWord()) {
        *f = BadRequest(std::string("'") + key + "' must be " + what);
        return false;
    }
    *out = static_cast<uint32_t>(v->number);
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr size_t kMaxRawBytes = kMaxRawWords * sizeof(uint32_t);

// The record as words, or as bytes (hex) read as little-endian words.
bool RawRecord(const Value &request, Step *step, Failure *f) {
    std::optional<uint32_t> code;
    if (!WordMember(request, "code", true, "a command code 0 to 4294967295", &code, f)) return false;
    step->code = *code;
    const Value *list = request.Find("words");
    const Value *bytes = request.Find("bytes");
    if (list != nullptr && bytes != nullptr) {
        *f = BadRequest("give 'words' or 'bytes', not both");
        return false;
    }
    if (list != nullptr) {
        bool ok = list->kind == Value::Kind::Array && list->items.size() <= kMaxRawWords;
        for (const Value &w : list->items) ok = ok && w.IsWord();
        if (!ok) {
            *f = BadRequest("'words' must be at most " + std::to_string(kMaxRawWords) +
                            " whole numbers 0 to 4294967295");
            return false;
        }
        for (const Value &w : list->items) step->words.push_back(static_cast<uint32_t>(w.number));
    }
    if (bytes != nullptr) {
        const std::string &hex = bytes->string;
        bool ok = bytes->IsString() && hex.size() % 2 == 0 && hex.size() <= kMaxRawBytes * 2;
        for (char c : hex) ok = ok && HexDigit(c) >= 0;
        if (!ok) {
            *f = BadRequest("'bytes' must be an even number of hex digits, at most " + std::to_string(kMaxRawBytes) +
                            " bytes");
            return false;
        }
        step->words.assign((hex.size() / 2 + 3) / 4, 0u);
        for (size_t i = 0; i < hex.size() / 2; ++i) {
            const auto byte = static_cast<uint32_t>(HexDigit(hex[2 * i]) * 16 + HexDigit(hex[2 * i + 1]));
            step->words[i / 4] |= byte << (8 * (i % 4));
        }
    }
    return true;
}

// The setting, value and channel of a get or set, typed as the schema says: a word setting
// takes a whole number, a channel only a per-channel setting.
bool SettingMembers(const std::string &op, const Value &request, Step *step, Failure *f) {
    std::string name, error;
    if (!TextMember(request, "name", &name, f)) return false;
    if ((step->setting = mivexctl::NamedSetting(name, step, &error)) == nullptr) {
        *f = BadRequest(error);
        return false;
    }
    if (op == "set") {
        const Value *value = request.Find("value");
        if (!mivexctl::Settable(name, *step, &error)) {
            *f = BadRequest(error);
            return false;
        }
        if (value == nullptr || !value->IsNumber() || (step->setting->integer && !value->IsWord())) {
            *f = BadRequest("'value' for " + name + " must be " +
                            (step->setting->integer ? "a whole number 0 to 4294967295" : "a number"));
            return false;
        }
        step->value = value->number;
    }
    std::optional<uint32_t> ch;
    if (!WordMember(request, "ch", false, "a channel number", &ch, f)) return false;
    if (ch && !mivexctl::SetChannel(*ch, step, &error)) {
        *f = BadRequest(error);
        return false;
    }
    return true;
}

// The request as the same step object the command line builds: no text in between.
bool BuildStep(const std::string &op, const Value &request, Step *step, Failure *f) {
    step->spec = mivexctl::FindStep(op);
    if (step->spec == nullptr || step->spec->run == nullptr) {
        *f = Failure{"request", STATUS_UNSUPPORTED, "'" + op + "' is not available in this version"};
        return false;
    }
    if (op == "get" || op == "set") return SettingMembers(op, request, step, f);
    if (op == "describe") {
        if (request.Find("name") == nullptr) return true;
        std::string name, error;
        if (!TextMember(request, "name", &name, f)) return false;
        step->setting = mivexctl::NamedSetting(name, step, &error);
        if (step->setting == nullptr) *f = BadRequest(error);
        return step->setting != nullptr;
    }
    if (op == "load" || op == "save" || op == "check")
        return TextMember(request, "file", &step->file, f) && TextMember(request, "section", &step->section, f);
    if (op == "raw") return RawRecord(request, step, f);
    return true;
}

// The reply to a step that ran: its result, and an error of the step's kind when it failed.
std::string StepReply(const std::string &id, const std::string &op, const mivexctl::StepResult &out) {
    // With the lines mivexctl prints for the step, so that mivexctl --connect prints what a run on
    // the board in its own process prints.
    mivexctl::Json result = mivexctl::ToJson(out);
    mivexctl::Json text = mivexctl::Json::Array();
    for (const std::string &line : mivexctl::TextLines(out)) text.Push(mivexctl::Json::String(line));
    result.Set("text", std::move(text));
    const std::string doc = result.Dump();
    switch (out.exit) {
    case mivexctl::kExitOk:
    case mivexctl::kExitNotAsAsked: // an answer (check's findings, warnings), not a failure
        return OkReply(id, doc);
    case mivexctl::kExitDriver: {
        const uint32_t code = mivexctl::FailedStatus(out).code;
        return ErrorReply(id, Failure{"driver", code, op + " answered " + mivex_status_name(code)}, doc);
    }
    case mivexctl::kExitUsage:
        return ErrorReply(id, BadRequest(out.error), doc);
    default:
        return ErrorReply(id, Failure{"setup", STATUS_FAILED, out.error}, doc);
    }
}

// Echoed as sent: a number's own text keeps every digit that a double would round away.
std::string IdText(const Value *id) {
    if (id == nullptr) return "null";
    return id->IsString() ? Quote(id->string) : id->text;
}

// A hello's protocol must be a whole number, and this server's.
std::string HelloReply(const std::string &id, const Value &request) {
    const Value *version = request.Find("protocol");
    const std::string speaks = "this server speaks protocol " + std::to_string(kProtocolVersion);
    if (version != nullptr && !version->IsWord())
        return ErrorReply(id, BadRequest("'protocol' must be a whole number; " + speaks));
    if (version != nullptr && version->number != kProtocolVersion)
        return ErrorReply(id, Failure{"request", STATUS_UNSUPPORTED, speaks + ", not " + version->text});
    return OkReply(id, std::string("{\"server\":\"mivexd\",\"version\":") + Quote(MIVEXD_VERSION) +
                           ",\"protocol\":" + std::to_string(kProtocolVersion) + "}");
}

// raw hands the record to the driver as it came; a record that holds an address would make the
// driver read and write wherever the client says.
bool PointerRecord(const Value &request, Failure *f) {
    const Value *code = request.Find("code");
    if (code == nullptr || !code->IsWord()) return false;
    const char *name = mivex_pointer_record_command(static_cast<uint32_t>(code->number));
    if (name == nullptr) return false;
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%X", static_cast<unsigned>(code->number));
    *f = BadRequest(std::string("raw refuses command ") + hex + " (" + name +
                    "): its record carries an address in the caller's memory");
    return true;
}

} // namespace

std::string RandomToken() {
    unsigned char bytes[32];
    if (!RandomBytes(bytes, sizeof bytes)) return std::string();
    std::string hex;
    char pair[3];
    for (unsigned char b : bytes) {
        // The zero padding keeps two digits for small values, 0a for 10, so the text is always 64
        // digits long.
        std::snprintf(pair, sizeof pair, "%02x", b);
        hex += pair;
    }
    return hex;
}

// The line is not parsed, so its id is unknown and the reply carries null.
std::string Protocol::Oversized() {
    return ErrorReply("null", BadRequest("request longer than " + std::to_string(kMaxRequestBytes) + " bytes"));
}

std::string Protocol::Handle(const std::string &line, ClientState *state, bool *close) {
    const bool untrusted = state->needsToken;
    std::string reply = Answer(line, state, close);
    if (untrusted && state->needsToken && !*close) {
        LogLine("refused TCP client " + state->peer + ": a request that is not a hello");
        *close = true;
    }
    return reply;
}

std::string Protocol::Answer(const std::string &line, ClientState *state, bool *close) {
    *close = false;
    Value request;
    std::string parseError;
    if (!mivex::wire::Reader::Parse(line, &request, &parseError))
        return ErrorReply("null", BadRequest("malformed JSON: " + parseError));
    if (request.kind != Value::Kind::Object) return ErrorReply("null", BadRequest("a request is a JSON object"));
    const Value *idValue = request.Find("id");
    if (idValue != nullptr && !idValue->IsString() && !idValue->IsNumber())
        return ErrorReply("null", BadRequest("'id' must be a number or a string"));
    const std::string id = IdText(idValue);
    const Value *opValue = request.Find("op");
    if (opValue == nullptr || !opValue->IsString()) return ErrorReply(id, BadRequest("'op' must be a string"));
    const std::string &op = opValue->string;
    const Operation *operation = FindOperation(op);

    if (state->needsToken) {
        const Value *token = op == "hello" ? request.Find("token") : nullptr;
        const bool given = token != nullptr && token->IsString();
        if (!given || !SameToken(token->string, token_)) {
            const char *why = op != "hello" ? "no hello with a token" : given ? "wrong token" : "no token";
            LogLine("refused TCP client " + state->peer + ": " + why);
            *close = true;
            return ErrorReply(id, Failure{"auth", STATUS_BAD_ARG, std::string("not authorised: ") + why});
        }
        state->needsToken = false;
    }
    if (operation == nullptr) return ErrorReply(id, BadRequest("unknown op '" + op + "'"));
    Failure failure{"request", STATUS_BAD_ARG, std::string()};
    if (Unknown(request, *operation, &failure)) return ErrorReply(id, failure);

    if (op == "hello") return HelloReply(id, request);
    if (op == "trace") {
        const Value *on = request.Find("on");
        if (on == nullptr || on->kind != Value::Kind::Bool)
            return ErrorReply(id, BadRequest("'on' must be true or false"));
        state->trace = on->boolean;
        return OkReply(id, std::string("{\"trace\":") + (state->trace ? "true" : "false") + "}");
    }

    if (op == "raw" && PointerRecord(request, &failure)) return ErrorReply(id, failure);
    Step step;
    if (!BuildStep(op, request, &step, &failure)) return ErrorReply(id, failure);
    mivexctl::StepResult out;
    {
        std::lock_guard<Mutex> hold(lock_);
        std::string outside;
        if (!session_.InDomain(step, &outside)) return ErrorReply(id, BadRequest(outside));
        session_.SetTrace(state->trace);
        out = session_.Run(step);
    }
    return StepReply(id, op, out);
}

} // namespace mivexd
