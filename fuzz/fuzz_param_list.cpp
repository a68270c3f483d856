// The parameter-list lookups on random lists: keys and values that may fill their fields
// without a NUL, "#begin"/"#end" sections nested or unbalanced, random keys looked up in any
// letter case. Every list lies in an exact heap block, so a read past it is caught; the
// number lookup is compared with a model built on the C library's own number reader.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "side/param_list.h"

namespace {

using mivex::ParamEntry;

const char *const kKeys[] = {"#begin", "#end", "pid", "bits", "refgen1", "rangedeviation1101", "dlgtype", "k"};
// Spellings at the edges of number reading: a prefix without digits, octal "017" (15) and "08" (0,
// as 8 is no octal digit), blanks and a sign before digits, trailing text, and values beyond 32
// and 64 bits.
const char *const kValues[] = {"",
                               "0",
                               "-1",
                               "0x",
                               "0x1F",
                               "0X7fffffff",
                               "017",
                               "08",
                               "  +42z",
                               "-2147483649",
                               "4294967296",
                               "99999999999999999999",
                               "-0x80000000",
                               "\t-7 ;c",
                               "abc"};

// Bit i % 32 of the pattern decides whether character i changes case, so the pattern repeats after
// 32 characters. Characters without case stay as they are.
std::string MixCase(std::string s, FuzzedDataProvider &in) {
    const uint32_t pattern = in.ConsumeIntegral<uint32_t>();
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if ((pattern >> (i % 32)) & 1) s[i] = static_cast<char>(std::isupper(c) ? std::tolower(c) : std::toupper(c));
    }
    return s;
}

// A field of N bytes: a dictionary text, or raw bytes that may fill it without a NUL.
template <size_t N>
void Fill(char (&field)[N], FuzzedDataProvider &in, const char *const *dict, size_t dictSize) {
    std::memset(field, 0, N);
    // Values 2 and 3 both reach the default branch, so half of the range gives a plain dictionary
    // text ended by zero bytes.
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: {
        const std::string raw = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(0, N));
        std::memcpy(field, raw.data(), raw.size());
        break;
    }
    case 1: {
        // A dictionary text followed by bytes up to the field's end: no terminator at all.
        const std::string s = MixCase(dict[in.ConsumeIntegralInRange<size_t>(0, dictSize - 1)], in);
        std::memcpy(field, s.data(), std::min(s.size(), N));
        // Setting the lowest bit keeps every filler byte from being 0, so the text really runs to
        // the end of the field.
        for (size_t i = s.size(); i < N; ++i) field[i] = static_cast<char>(in.ConsumeIntegral<uint8_t>() | 1);
        break;
    }
    default: {
        const std::string s = MixCase(dict[in.ConsumeIntegralInRange<size_t>(0, dictSize - 1)], in);
        std::memcpy(field, s.data(), std::min(s.size(), N));
        break;
    }
    }
}

std::string FieldText(const char *field, size_t size) { return std::string(field, strnlen(field, size)); }

bool SameKey(const char (&field)[32], const std::string &key) {
    const std::string have = FieldText(field, sizeof field);
    // Comparing lengths first makes this a match of whole keys: "bits" does not match a field
    // holding "bits2".
    if (have.size() != key.size()) return false;
    for (size_t i = 0; i < key.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(have[i])) != std::tolower(static_cast<unsigned char>(key[i])))
            return false;
    }
    return true;
}

// Base 0 accepts decimal, octal and hexadecimal. strtoll stops at its own limits for longer
// numbers, and the clamp then cuts to 32 bits: "4294967296" gives 2147483647, while "abc" gives 0.
int32_t ModelNumber(const std::string &text) {
    errno = 0;
    const long long v = std::strtoll(text.c_str(), nullptr, 0);
    return static_cast<int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

// The first match outside all sections wins. "#begin" is tested before the wanted key, so looking
// it up always gives -1, and one that is never closed hides the rest of the list. An "#end" at
// depth 0 is an ordinary key.
int32_t ModelLookup(const std::vector<ParamEntry> &list, int32_t count, const std::string &key) {
    uint32_t depth = 0;
    for (int32_t i = 0; i < count; ++i) {
        const ParamEntry &e = list[static_cast<size_t>(i)];
        if (SameKey(e.key, "#begin")) {
            ++depth;
        } else if (depth > 0) {
            if (SameKey(e.key, "#end")) --depth;
        } else if (SameKey(e.key, key)) {
            const std::string value = FieldText(e.value, sizeof e.value);
            // An empty value counts as absent and gives -1, unlike text without digits, which
            // gives 0.
            return value.empty() ? -1 : ModelNumber(value);
        }
    }
    return -1;
}

// Ignores sections, unlike ModelLookup: an entry between "#begin" and "#end" is found here
// although its number reads as -1. A missing key gives the same empty text as an empty value.
std::string ModelText(const std::vector<ParamEntry> &list, int32_t count, const std::string &key) {
    for (int32_t i = 0; i < count; ++i) {
        const ParamEntry &e = list[static_cast<size_t>(i)];
        if (SameKey(e.key, key)) return FieldText(e.value, sizeof e.value);
    }
    return {};
}

// A key to look up, NUL-terminated in an exact heap block.
std::unique_ptr<char[]> WantedKey(FuzzedDataProvider &in, const std::vector<ParamEntry> &list, std::string *text) {
    if (!list.empty() && in.ConsumeBool()) {
        *text = FieldText(list[in.ConsumeIntegralInRange<size_t>(0, list.size() - 1)].key, 32);
    } else if (in.ConsumeBool()) {
        *text = kKeys[in.ConsumeIntegralInRange<size_t>(0, std::size(kKeys) - 1)];
    } else {
        *text = in.ConsumeRandomLengthString(40);
        // Random text may contain a NUL. Cutting there keeps the string the models compare equal
        // to what the lookup sees through a plain pointer.
        text->resize(strnlen(text->c_str(), text->size()));
    }
    *text = MixCase(*text, in);
    auto key = std::make_unique<char[]>(text->size() + 1);
    std::memcpy(key.get(), text->c_str(), text->size() + 1);
    return key;
}

void CheckParseNumber(FuzzedDataProvider &in) {
    const std::string raw = in.ConsumeRandomLengthString(300);
    // The block has no room for a terminator, so ParseNumber must stop at the given length by
    // itself.
    auto exact = std::make_unique<char[]>(raw.size());
    std::memcpy(exact.get(), raw.data(), raw.size());
    const int32_t got = mivex::ParseNumber(exact.get(), raw.size());
    const int32_t want = ModelNumber(raw.substr(0, strnlen(raw.data(), raw.size())));
    FUZZ_CHECK(got == want, "ParseNumber('" + raw + "') = " + std::to_string(got) + ", want " + std::to_string(want));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    CheckParseNumber(in);

    const size_t n = in.ConsumeIntegralInRange<size_t>(0, 24);
    std::vector<ParamEntry> list(n);
    for (ParamEntry &e : list) {
        Fill(e.key, in, kKeys, std::size(kKeys));
        Fill(e.value, in, kValues, std::size(kValues));
    }
    // An exact heap copy, so no entry past the count exists to be read by mistake.
    std::unique_ptr<ParamEntry[]> entries(n > 0 ? new ParamEntry[n] : nullptr);
    std::copy(list.begin(), list.end(), entries.get());
    // A count of 0 or below goes together with a list that may hold entries; the models then visit
    // none, and the lookups must do the same.
    const int32_t count = in.ConsumeBool() ? static_cast<int32_t>(n) : in.ConsumeIntegralInRange<int32_t>(-3, 0);

    // WantedKey draws from the input on each pass, so the loop ends.
    while (in.remaining_bytes() > 0) {
        std::string keyText;
        const auto key = WantedKey(in, list, &keyText);
        const int32_t number = mivex::LookupNumber(entries.get(), count, key.get());
        const int32_t model = ModelLookup(list, count, keyText);
        FUZZ_CHECK(number == model,
                   "number of '" + keyText + "' = " + std::to_string(number) + ", want " + std::to_string(model));
        FUZZ_CHECK(mivex::LookupNumber(nullptr, count, key.get()) == -1, "null list");

        const size_t outSize = in.ConsumeIntegralInRange<size_t>(0, 300);
        // For size 0 one byte is still allocated, so that a write to it can be detected.
        std::unique_ptr<char[]> out(new char[outSize == 0 ? 1 : outSize]);
        std::memset(out.get(), 0x5A, outSize == 0 ? 1 : outSize);
        mivex::LookupText(entries.get(), count, key.get(), out.get(), outSize);
        if (outSize == 0) {
            FUZZ_CHECK(out[0] == 0x5A, "a zero-size buffer was written");
            continue;
        }
        std::string want = ModelText(list, count, keyText);
        want.resize(std::min(want.size(), outSize - 1));
        // The whole buffer is compared, so the rest must be zero-filled: "0x1F" with size 8 is
        // followed by four NULs, and with size 3 it is cut to "0x" and one NUL.
        want.resize(outSize, '\0');
        FUZZ_CHECK(std::string(out.get(), outSize) == want, "text of '" + keyText + "'");
    }
    return 0;
}
