// A C++17 client of mivexd over its socket, for programs of any pointer width (the driver
// itself is 32-bit only): the typed calls of client.hpp's AdcService, each a request of the
// line protocol (docs/protocol.md) to the service that keeps the submodule open. POSIX only:
// a Unix socket, or TCP with the token mivexd wrote at start. Nothing throws; every call
// returns a Status or a Result with the value the board holds afterwards.
#pragma once

#include <netdb.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "mivex/retry.hpp"
#include "mivex/user_folder.hpp"
#include "mivex/wire.hpp"

namespace mivex::service {

// The driver's status as the service names it; message says what a refused request lacked.
struct Status {
    // Both top bits have to be set for ok() to be false. A code of 0xC000040A gives failure, while
    // 0x80000005 has only one of the two bits and still counts as success.
    static constexpr uint32_t kErrorSeverity = 0xC0000000u;
    static constexpr uint32_t kFailed = 0xC000040Au; // the connection itself failed
    // The defaults describe success, so code that builds a Status writes to it only when something
    // failed; Request relies on this.
    uint32_t code = 0;
    std::string name = "STATUS_OK";
    std::string message;
    bool ok() const { return (code & kErrorSeverity) != kErrorSeverity; }
};

template <typename T>
struct Result {
    // Value-initialised, so a failed numeric call leaves 0 here. As 0 can also be a real reading,
    // test ok() before using it.
    T value{};
    Status status;
    // Can be filled while ok() is true: a clamped setting is a success with a warning.
    std::vector<std::string> warnings; // what the service said was clamped or changed
    bool ok() const { return status.ok(); }
};

struct Identity {
    uint32_t type = 0;
    std::string model;
    uint32_t version0 = 0;
    uint32_t version1 = 0;
    uint32_t baseSerial = 0;
};

struct ClockMode {
    uint32_t source = 0;
    double value = 0.0; // Hz
};

class Client {
public:
    static constexpr int kProtocol = 1;

    Client() = default;
    // A copy would share the descriptor, and the first destructor to run would close it under the
    // other object.
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;
    // The member initialisers run first, so fd_ is already -1 when the assignment calls Close.
    Client(Client &&o) noexcept { *this = std::move(o); }
    Client &operator=(Client &&o) noexcept {
        if (this != &o) {
            Close();
            // Leaves -1 in the source, so its destructor does not close the descriptor that now
            // belongs here. The buffered bytes move along because they were already read from that
            // same socket.
            fd_ = std::exchange(o.fd_, -1);
            pending_ = std::move(o.pending_);
            nextId_ = o.nextId_;
        }
        return *this;
    }
    ~Client() { Close(); }

    // Where mivexd listens when started without --listen.
    static std::string DefaultSocketPath() { return user::ServiceFolder(false) + "/" + user::kSocketFile; }

    // Drops an existing connection first, even if the new attempt then fails. Success means that
    // the socket connected and the service also accepted the hello.
    Status ConnectLocal(const std::string &path = DefaultSocketPath()) {
        Close();
        sockaddr_un addr{};
        // A length equal to the array is refused too, because the copy below includes the
        // terminating zero. With the 108 bytes of Linux, the longest path accepted is 107.
        if (path.size() >= sizeof addr.sun_path) return Failure("socket path too long");
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0 || connect(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
            // The message is built before Close, since closing the descriptor may overwrite errno.
            Status s = Failure("cannot connect to " + path + ": " + std::strerror(errno));
            Close();
            return s;
        }
        return Hello(std::string());
    }

    Status ConnectTcp(const std::string &host, uint16_t port, const std::string &token) {
        Close();
        // The address family stays unspecified, so the lookup can return both IPv4 and IPv6
        // addresses, and the loop tries them in the order given.
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        addrinfo *found = nullptr;
        if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
            return Failure("cannot resolve " + host);
        for (addrinfo *ai = found; ai != nullptr && fd_ < 0; ai = ai->ai_next) {
            fd_ = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
            // Close also sets fd_ back to -1, and the loop condition needs that to go on to the
            // next address. A descriptor that connected ends the loop.
            if (fd_ >= 0 && connect(fd_, ai->ai_addr, ai->ai_addrlen) != 0) Close();
        }
        freeaddrinfo(found);
        if (fd_ < 0) return Failure("cannot connect to " + host + ":" + std::to_string(port));
        return Hello(token);
    }

    bool connected() const { return fd_ >= 0; }

    // One request; members is the JSON text of its members after id and op, e.g. "\"name\":\"rate\"".
    Result<wire::Value> Request(const std::string &op, const std::string &members = std::string()) {
        Result<wire::Value> r;
        // Every request uses up a number, including one that fails, so a late reply to an earlier
        // request cannot pass for the answer to this one.
        const uint32_t id = nextId_++;
        // The operation name is quoted here, but members is pasted in as it stands. The caller
        // must have escaped its strings, as Access and File do with wire::Quote, and must not
        // include a line break, which would end the request early.
        std::string line = "{\"id\":" + std::to_string(id) + ",\"op\":" + wire::Quote(op);
        if (!members.empty()) line += "," + members;
        line += "}\n";
        std::string reply;
        if (!Send(line) || !ReadLine(&reply)) {
            r.status = Failure("connection to mivexd lost");
            return r;
        }
        wire::Value v;
        const wire::Value *replyId = nullptr;
        // The id is checked before anything else in the reply is used. The IsWord test comes
        // first, so a missing, textual or fractional id is refused and never compared.
        if (!wire::Reader::Parse(reply, &v, nullptr) || (replyId = v.Find("id")) == nullptr || !replyId->IsWord() ||
            replyId->number != id) {
            r.status = Failure("reply does not answer the request");
            return r;
        }
        const wire::Value *ok = v.Find("ok");
        const wire::Value *error = v.Find("error");
        // Success needs an explicit true. If ok is missing or is not a boolean, its flag is false
        // and the reply is handled as an error.
        if (ok == nullptr || !ok->boolean) {
            r.status = error != nullptr ? StatusOf(*error) : Failure("error reply without an error");
        }
        // The result is kept even when the status is an error, so callers can still read the
        // values and warnings that came with a failure.
        if (const wire::Value *result = v.Find("result")) r.value = *result;
        if (const wire::Value *warnings = r.value.Find("warnings"))
            for (const wire::Value &w : warnings->items) r.warnings.push_back(w.string);
        return r;
    }

    // A setting by its mivexctl name; ch < 0 for a setting of the whole board (or channel 0).
    Result<double> Get(const std::string &name, int ch = -1) { return Access("get", name, ch, nullptr); }
    Result<double> Set(const std::string &name, double value, int ch = -1) { return Access("set", name, ch, &value); }

    Result<Identity> Info() {
        Result<wire::Value> r = Request("info");
        // Starts from an empty identity, so after a failure the numbers are 0 and the model is
        // empty, with the status telling why.
        Result<Identity> out{Identity{}, r.status, r.warnings};
        if (const wire::Value *id = r.value.Find("identity")) {
            out.value.type = Word(*id, "type");
            out.value.version0 = Word(*id, "version0");
            out.value.version1 = Word(*id, "version1");
            out.value.baseSerial = Word(*id, "baseSerial");
            if (const wire::Value *model = id->Find("model")) out.value.model = model->string;
        }
        return out;
    }

    // The typed calls of client.hpp's AdcService: each reads the value back after a set.
    Result<double> SetRate(double hz) { return Set("rate", hz); }
    Result<double> Rate() { return Get("rate"); }
    Result<ClockMode> SetClock(uint32_t source, double hz) {
        // The source goes first, and if it is refused the frequency is not sent. If only the
        // frequency fails, the source has already changed; the result then carries the achieved
        // source with the failing status.
        const Result<double> s = Set("clock-source", source);
        if (!s.ok()) return Result<ClockMode>{ClockMode{}, s.status, s.warnings};
        const Result<double> v = Set("clock", hz);
        Result<ClockMode> r{ClockMode{static_cast<uint32_t>(s.value), v.value}, v.status, s.warnings};
        r.warnings.insert(r.warnings.end(), v.warnings.begin(), v.warnings.end());
        return r;
    }
    Result<ClockMode> Clock() {
        const Result<double> s = Get("clock-source");
        const Result<double> v = Get("clock");
        // Both reads are made even when the first fails, and the first error is the one reported.
        // They are separate requests, so another client may change the clock between them.
        return Result<ClockMode>{ClockMode{static_cast<uint32_t>(s.value), v.value}, s.ok() ? v.status : s.status, {}};
    }
    Result<double> SetInputRange(uint32_t ch, double volts) { return Set("range", volts, Channel(ch)); }
    Result<double> InputRange(uint32_t ch) { return Get("range", Channel(ch)); }
    Result<double> SetGainDb(uint32_t ch, double db) { return Set("gain", db, Channel(ch)); }
    Result<double> GainDb(uint32_t ch) { return Get("gain", Channel(ch)); }
    Result<double> SetBias(uint32_t ch, double volts) { return Set("bias", volts, Channel(ch)); }
    Result<double> Bias(uint32_t ch) { return Get("bias", Channel(ch)); }
    Result<double> SetGainTuning(uint32_t ch, double value) { return Set("gain-tuning", value, Channel(ch)); }
    Result<double> GainTuning(uint32_t ch) { return Get("gain-tuning", Channel(ch)); }
    // The word travels as a double, which holds every 32-bit integer exactly, so nothing is
    // rounded on the way.
    Result<uint32_t> SetInpResist(uint32_t ch, uint32_t on) { return AsWord(Set("inp-resist", on, Channel(ch))); }
    Result<uint32_t> InpResist(uint32_t ch) { return AsWord(Get("inp-resist", Channel(ch))); }
    Result<uint32_t> SetDcCoupling(uint32_t ch, uint32_t on) { return AsWord(Set("dc-coupling", on, Channel(ch))); }
    Result<uint32_t> DcCoupling(uint32_t ch) { return AsWord(Get("dc-coupling", Channel(ch))); }
    Result<uint32_t> SetChanMask(uint32_t mask) { return AsWord(Set("chan-mask", mask)); }
    Result<uint32_t> ChanMask() { return AsWord(Get("chan-mask")); }
    Result<uint32_t> SetMaster(uint32_t mode) { return AsWord(Set("master", mode)); }
    Result<uint32_t> Master() { return AsWord(Get("master")); }
    Result<uint32_t> SetFormat(uint32_t format) { return AsWord(Set("format", format)); }
    Result<uint32_t> Format() { return AsWord(Get("format")); }
    Result<uint32_t> SetClkInv(uint32_t inverted) { return AsWord(Set("clock-inv", inverted)); }
    Result<uint32_t> ClkInv() { return AsWord(Get("clock-inv")); }
    Result<uint32_t> SetStartClkSl(uint32_t value) { return AsWord(Set("start-clk-sl", value)); }
    Result<uint32_t> StartClkSl() { return AsWord(Get("start-clk-sl")); }
    Result<uint32_t> SetTitleData(uint32_t value) { return AsWord(Set("title-data", value)); }
    Result<uint32_t> TitleData() { return AsWord(Get("title-data")); }
    Result<uint32_t> SetCtrlFlag(uint32_t value) { return AsWord(Set("ctrl-flag", value)); }
    Result<uint32_t> CtrlFlag() { return AsWord(Get("ctrl-flag")); }

    // Settings-file sections; the path is the service's, so give it absolute.
    Status LoadSettings(const std::string &path, const std::string &section) { return File("load", path, section); }
    Status SaveSettings(const std::string &path, const std::string &section) { return File("save", path, section); }

    // Any service command with its record's words; the words the driver left in the record.
    Result<std::vector<uint32_t>> Raw(uint32_t code, const std::vector<uint32_t> &words) {
        std::string list;
        // The comma is put before each word but the first, so {7, 0, 12} becomes 7,0,12 and an
        // empty vector gives an empty list.
        for (uint32_t w : words) list += (list.empty() ? "" : ",") + std::to_string(w);
        Result<wire::Value> r = Request("raw", "\"code\":" + std::to_string(code) + ",\"words\":[" + list + "]");
        Result<std::vector<uint32_t>> out{{}, r.status, r.warnings};
        // An item that is not a whole 32-bit number becomes 0 instead of being skipped, so each
        // later word keeps its index in the record.
        if (const wire::Value *back = r.value.Find("words"))
            for (const wire::Value &w : back->items)
                out.value.push_back(w.IsWord() ? static_cast<uint32_t>(w.number) : 0u);
        return out;
    }

private:
    static Status Failure(const std::string &message) { return Status{Status::kFailed, "STATUS_FAILED", message}; }
    static Status StatusOf(const wire::Value &error) {
        Status s;
        s.code = Word(error, "code");
        if (const wire::Value *name = error.Find("status")) s.name = name->string;
        if (const wire::Value *message = error.Find("message")) s.message = message->string;
        // Covers an error object whose code is missing, malformed or of success severity: Word
        // would give 0 for the first two, and ok() would then be true.
        if (s.ok()) s.code = Status::kFailed; // an error reply is never a success
        return s;
    }
    // An absent member and one that is not a whole 32-bit number both give 0, so the caller cannot
    // tell them from a real 0.
    static uint32_t Word(const wire::Value &v, const char *key) {
        const wire::Value *m = v.Find(key);
        return m != nullptr && m->IsWord() ? static_cast<uint32_t>(m->number) : 0u;
    }
    // Clamps instead of wrapping. Channel 0xFFFFFFFF cast straight to int would be -1, which
    // Access takes as no channel, and the request would then go to the whole board. As 0x7FFFFFFF
    // it is still sent as a channel number.
    static int Channel(uint32_t ch) { return ch > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(ch); }
    static Result<uint32_t> AsWord(const Result<double> &r) {
        return Result<uint32_t>{static_cast<uint32_t>(r.value), r.status, r.warnings};
    }

    // Has to be the first request on a new connection. A refusal closes the socket, so connected()
    // is true after a connect call only if the service accepted the protocol number and token.
    Status Hello(const std::string &token) {
        std::string members = "\"protocol\":" + std::to_string(kProtocol);
        if (!token.empty()) members += ",\"token\":" + wire::Quote(token);
        const Result<wire::Value> r = Request("hello", members);
        if (!r.ok()) Close();
        return r.status;
    }

    // Common path of every get and set. It asks for one setting and so reads only the first entry
    // of results; if there is none, the value stays 0.0.
    Result<double> Access(const char *op, const std::string &name, int ch, const double *value) {
        std::string members = "\"name\":" + wire::Quote(name);
        if (ch >= 0) members += ",\"ch\":" + std::to_string(ch);
        if (value != nullptr) members += ",\"value\":" + wire::Number(*value);
        Result<wire::Value> r = Request(op, members);
        Result<double> out{0.0, r.status, r.warnings};
        const wire::Value *results = r.value.Find("results");
        if (results != nullptr && !results->items.empty()) {
            const wire::Value &first = results->items.front();
            // A set answers with the value the board reached, which can differ from the one
            // requested, and a get with the current value.
            const wire::Value *v = first.Find(value != nullptr ? "achieved" : "value");
            if (v != nullptr && v->IsNumber()) out.value = v->number;
            // The request as a whole can succeed while the entry carries its own code, so that
            // code is taken over here. If the request failed, its status is kept, because it holds
            // the message.
            if (out.status.ok()) {
                out.status.code = Word(first, "code");
                if (const wire::Value *status = first.Find("status")) out.status.name = status->string;
            }
        }
        return out;
    }

    Status File(const char *op, const std::string &path, const std::string &section) {
        return Request(op, "\"file\":" + wire::Quote(path) + ",\"section\":" + wire::Quote(section)).status;
    }

    bool Send(const std::string &bytes) {
        size_t sent = 0;
        while (fd_ >= 0 && sent < bytes.size()) {
            const ssize_t n =
                RetryOnEintr([&] { return send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL); });
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        return fd_ >= 0;
    }
    bool ReadLine(std::string *line) {
        for (;;) {
            const size_t nl = pending_.find('\n');
            if (nl != std::string::npos) {
                line->assign(pending_, 0, nl);
                pending_.erase(0, nl + 1);
                return true;
            }
            char chunk[4096];
            if (fd_ < 0) return false;
            const ssize_t n = RetryOnEintr([&] { return recv(fd_, chunk, sizeof chunk, 0); });
            if (n <= 0) return false;
            pending_.append(chunk, static_cast<size_t>(n));
        }
    }
    void Close() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
        pending_.clear();
    }

    int fd_ = -1;
    std::string pending_;
    uint32_t nextId_ = 1;
};

} // namespace mivex::service
