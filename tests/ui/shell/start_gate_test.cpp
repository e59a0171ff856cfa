#include "ui/shell/start_gate.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zelvo::ui;

namespace {
// Runs one chain of looks, one per 200 ms tick, and returns the time at which Start comes on
// (-1 when it never does within the ticks given). `alive` and `popup` describe each tick.
int enable_time(const std::vector<bool>& alive, const std::vector<bool>& popup) {
    StartGate gate;
    gate.restart();
    for (size_t tick = 0; tick < alive.size(); ++tick) {
        bool p = tick < popup.size() ? popup[tick] : false;
        if (gate.look(alive[tick], p) == StartGate::Next::EnableStart) return static_cast<int>(tick) * GATE_PERIOD_MS;
        EXPECT_LE(gate.buffer_count(), 3);
    }
    return -1;
}
std::vector<bool> repeat(bool v, int n) { return std::vector<bool>(n, v); }
std::vector<bool> concat(std::vector<bool> a, const std::vector<bool>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
}  // namespace

TEST(StartGate, TimingRules) {
    struct Case { const char* name; std::vector<bool> alive, popup; int enabled_at; } cases[] = {
        {"shown long after the check ended", repeat(false, 10), {}, 600},
        {"check runs for 1 s", concat(repeat(true, 5), repeat(false, 10)), {}, 1000 + 600},
        {"check never ends", repeat(true, 50), {}, -1},
        {"popup open when the count reaches 3, closed at 1400 ms",
         repeat(false, 12), concat(repeat(true, 7), repeat(false, 5)), 1400},
        {"popup only during the settling looks does not hold Start",
         repeat(false, 10), repeat(true, 3), 600},
        // The check seen running again (at 400 ms) resets the count; the next look (600 ms) counts 1.
        {"check alive again after two quiet looks",
         concat(concat(repeat(false, 2), repeat(true, 1)), repeat(false, 10)), {}, 600 + 600},
    };
    for (auto& c : cases) EXPECT_EQ(enable_time(c.alive, c.popup), c.enabled_at) << c.name;
}

TEST(StartGate, RestartBeginsANewCount) {
    StartGate gate;
    for (int i = 0; i < 3; ++i) gate.look(false, false);
    EXPECT_EQ(gate.look(false, false), StartGate::Next::EnableStart);
    gate.restart();
    EXPECT_EQ(gate.buffer_count(), 0);
    EXPECT_EQ(gate.look(false, false), StartGate::Next::LookAgain);
}
