// describe: each setting's row of the settings schema, with its domain on this board and input
// kind (the description's figures and the current clock and ranges filled in), where it is kept
// in a settings file, and its current value.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "session.h"
#include "steps.h"

namespace mivexctl {
namespace {

namespace schema = mivex::schema;

// The keys of a row that this input kind reads, each with the condition its write carries.
std::vector<std::string> KeptBy(const schema::Setting &row, uint32_t inputKind, std::string *when) {
    std::vector<std::string> keys;
    for (const schema::FileKey *k : row.fileKeys) {
        if (k == nullptr) break;
        const schema::KeyRead *read = schema::EffectiveRead(*k);
        if (read == nullptr || !schema::HasKind(read->kinds, inputKind)) continue;
        keys.emplace_back(k->name);
        for (const schema::PassKeys<schema::KeyWrite> *pass : {&schema::kBoardWrites, &schema::kGenericWrites})
            for (const schema::Rows<schema::KeyWrite> *part : {&pass->head, &pass->channel, &pass->tail})
                for (const schema::KeyWrite &w : *part)
                    if (w.key == k && w.when != nullptr && when->empty()) *when = w.when;
    }
    return keys;
}

std::string FileKeyText(const schema::Setting &row, uint32_t inputKind) {
    if (row.fileKeys[0] == nullptr) return "not saved";
    std::string when;
    const std::vector<std::string> keys = KeptBy(row, inputKind, &when);
    if (keys.empty()) return "not saved on this input kind";
    std::string text;
    for (const std::string &k : keys) text += (text.empty() ? "" : ", ") + k;
    return when.empty() ? text : text + " (" + when + ")";
}

// What a load applies for a missing key on this input kind, or nothing.
std::optional<double> DefaultOf(const schema::Setting &row, uint32_t inputKind) {
    const schema::FileKey *k = row.fileKeys[0];
    const schema::KeyRead *read = k != nullptr ? schema::EffectiveRead(*k) : nullptr;
    if (read == nullptr || !schema::HasKind(read->kinds, inputKind)) return std::nullopt;
    return std::strtod(read->def, nullptr);
}

} // namespace

std::string DomainValue(schema::Unit unit, double v) {
    switch (unit) {
    case schema::Unit::Hz:
        return FormatValue(Unit::Hz, v);
    case schema::Unit::Volt:
        return FormatValue(Unit::Volt, v);
    case schema::Unit::Decibel:
        return FormatValue(Unit::Plain, v) + " dB";
    case schema::Unit::Words:
    case schema::Unit::None:
        break;
    }
    return FormatValue(Unit::Plain, v);
}

namespace {

// The domain in words: the range first, then the rule.
std::string LegalText(const schema::Domain &d) {
    if (d.kind != schema::DomainKind::Range) return d.rule;
    // A frequency's prefix may change along the range; other units are said once, at the end.
    const std::string min = d.unit == schema::Unit::Hz ? DomainValue(d.unit, d.min) : FormatValue(Unit::Plain, d.min);
    std::string text = min + " to " + DomainValue(d.unit, d.max);
    if (d.step > 0) text += ", steps of " + DomainValue(d.unit, d.step);
    return text + ": " + d.rule;
}

} // namespace

schema::BoardFacts Session::Facts() const {
    schema::BoardFacts f;
    f.inputKind = inputKind_;
    const mivex::client::Result<AdcConfig> c = service_->Config();
    if (c.ok()) {
        f.minRate = c.value.minRate;
        f.maxRate = c.value.maxRate;
        f.nominalRange = c.value.inpRange / 1000.0;
    }
    const mivex::client::Result<mivex::client::ClockMode> clock = service_->Clock();
    if (clock.ok()) f.clock = clock.value.value;
    for (uint32_t ch = 0; ch < channels_ && ch < 2; ++ch) {
        const Value range = service_->InputRange(ch);
        if (range.ok()) f.channelRange[ch] = range.value;
    }
    const mivex::client::Result<MivexStartMode> start = service_->StartMode();
    if (start.ok()) {
        f.comparatorSource = start.value.comparatorSource;
        f.restart = start.value.base.restart != 0;
    }
    const mivex::client::Result<uint32_t> master = service_->Master();
    if (master.ok()) f.master = master.value;
    return f;
}

bool Session::InDomain(const Step &step, std::string *why) const {
    if (step.spec == nullptr || step.spec->run != &Session::Set || step.setting == nullptr || !service_) return true;
    const schema::Setting *row = schema::FindSetting(step.setting->name);
    if (row == nullptr) return true;
    const schema::BoardFacts facts = Facts();
    for (uint32_t ch = step.channel.value_or(0); ch < (step.channel ? *step.channel + 1 : channels_); ++ch) {
        const schema::Domain d = schema::DomainOf(*row, facts, ch);
        const double v = step.value;
        const double slack = 1e-9 * std::max(std::fabs(d.min), std::fabs(d.max));
        bool inside = d.kind == schema::DomainKind::Range && v >= d.min - slack && v <= d.max + slack;
        for (const schema::Option &o : d.options) inside = inside || v == o.value;
        if (inside) continue;
        *why = FormatValue(step.setting->unit, v) + " is outside the domain of " + row->name +
               (row->perChannel ? " (ch " + std::to_string(ch) + ")" : std::string()) +
               " on this board: " + LegalText(d);
        return false;
    }
    return true;
}

void Session::Describe(const Step &step, StepResult *out) {
    DescribeResult &r = out->body.emplace<DescribeResult>();
    if (!Usable(out)) return;
    const schema::BoardFacts facts = Facts();
    r.described = true;
    r.inputKind = inputKind_;
    r.channels = channels_;
    for (const Setting &s : Settings()) {
        if (step.setting != nullptr && step.setting != &s) continue;
        const schema::Setting *row = schema::FindSetting(s.name);
        if (row == nullptr) continue; // every setting has its row; the schema test sees to it
        DescribedSetting d{&s, row, schema::DomainOf(*row, facts, step.channel.value_or(0)), {}, {}, {}, {}};
        d.legal = LegalText(d.domain);
        d.fileKeys = FileKeyText(*row, inputKind_);
        d.defaultValue = DefaultOf(*row, inputKind_);
        for (uint32_t ch = 0; ch < (s.perChannel ? channels_ : 1); ++ch) d.values.push_back(s.get(*service_, ch));
        r.settings.push_back(std::move(d));
    }
}

} // namespace mivexctl
