// describe --json gives each setting's domain from the settings schema; on every input kind the
// board holds a range domain's minimum and maximum as they are, and a value beyond it within it,
// and every named value of an option domain as itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cli_support.h"

namespace {

// A value to set, and where the read-back must lie.
struct Probe {
    double asked;
    double min;
    double max;
};

// The probes of one row: each named value of an option domain, each value a range domain says
// is reachable now; else a range domain's minimum, its maximum and a value beyond it.
std::vector<Probe> Probes(const JValue &d) {
    std::vector<Probe> probes;
    if (d["kind"].string == "options")
        for (const JValue &o : d["options"].items)
            probes.push_back({o["value"].number, o["value"].number, o["value"].number});
    if (d["kind"].string == "range" && d.has("values")) { // the values reachable now, each as itself
        double lo = d["max"].number, hi = d["min"].number;
        for (const JValue &v : d["values"].items) {
            probes.push_back({v.number, v.number, v.number});
            lo = std::min(lo, v.number);
            hi = std::max(hi, v.number);
        }
        probes.push_back({d["min"].number, lo, hi});
        probes.push_back({2 * d["max"].number, lo, hi});
    } else if (d["kind"].string == "range") {
        const double lo = d["min"].number, hi = d["max"].number;
        probes.push_back({lo, lo, lo});
        probes.push_back({hi, hi, hi});
        if (hi < 4294967295.0) probes.push_back({hi + (hi - lo) + 1, lo, hi});
    }
    return probes;
}

std::string Text(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

bool Within(double v, double lo, double hi) {
    const double slack = 1e-6 * std::max(std::fabs(lo), std::fabs(hi)) + 1e-9;
    return v >= lo - slack && v <= hi + slack;
}

// The state every run starts from: an external clock at the board's maximum rate.
constexpr const char *kClocked = "set clock-source ext set clock 400M ";

class DescribedDomain : public ::testing::TestWithParam<int> {};

TEST_P(DescribedDomain, TheBoardHoldsWhatTheDomainSays) {
    const std::string board = Board(300 + GetParam()) + "--input-kind " + std::to_string(GetParam()) + " --json ";
    const JValue described = JsonOf(RunTool(board + kClocked + "describe"));
    const JValue &settings = described["steps"][2]["settings"];
    ASSERT_GT(settings.items.size(), 30u);
    for (const JValue &row : settings.items) {
        const std::string name = row["name"].string;
        EXPECT_TRUE(row.has("unit") && row.has("type") && row.has("default")) << name;
        EXPECT_FALSE(row["domain"]["rule"].string.empty()) << name;
        if (row["readOnly"].boolean || name == "clock-source" || name == "clock") continue; // set first
        const std::vector<Probe> probes = Probes(row["domain"]);
        std::string args = board + kClocked;
        for (const Probe &p : probes) {
            args += "set " + name + " " + Text(p.asked);
            args += row["perChannel"].boolean ? " --ch 0 " : " ";
        }
        const ChildResult r = RunTool(args);
        ASSERT_EQ(r.exit, 0) << name << ": " << r.err;
        const JValue doc = JsonOf(r);
        for (size_t i = 0; i < probes.size(); ++i) {
            const Probe &p = probes[i];
            const double held = doc["steps"][i + 2]["results"][0]["achieved"].number;
            EXPECT_TRUE(Within(held, p.min, p.max)) << name << " " << Text(p.asked) << " holds " << Text(held)
                                                    << ", domain [" << p.min << ", " << p.max << "]";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(InputKinds, DescribedDomain, ::testing::Values(0, 1, 2));

} // namespace
