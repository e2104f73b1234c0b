// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/PacingGrid.h"

#include <algorithm>
#include <cstdio>

namespace {
std::string ms(TestClock::duration duration) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.2f ms", PacingGrid::milliseconds(duration));
    return text;
}
} // namespace

PacingGrid::PacingGrid(const std::vector<TestClock::time_point>& arrivals, TestClock::duration period,
                       TestClock::duration firstDue)
    : m_arrivals(arrivals), m_period(period), m_firstDue(firstDue), m_start() {
    m_start = lowStart(startsOf(0U, m_arrivals.size()));
}

TestClock::time_point PacingGrid::due(size_t k) const {
    return m_start + m_firstDue + m_period * static_cast<TestClock::rep>(k);
}

TestClock::duration PacingGrid::drift(TestClock::duration early) const {
    const size_t third = std::max<size_t>(1U, m_arrivals.size() / 3U);
    if (m_arrivals.size() < 2U)
        return TestClock::duration::zero();
    const TestClock::time_point earliest = m_start - early;
    const auto onTime = [earliest](std::vector<TestClock::time_point> starts) {
        starts.erase(std::remove_if(starts.begin(), starts.end(),
                                    [earliest](TestClock::time_point start) { return start < earliest; }),
                     starts.end());
        return starts;
    };
    const std::vector<TestClock::time_point> first = onTime(startsOf(0U, third));
    const std::vector<TestClock::time_point> last =
        onTime(startsOf(m_arrivals.size() - third, m_arrivals.size()));
    if (first.empty() || last.empty())
        return TestClock::duration::zero();
    return lowStart(last) - lowStart(first);
}

std::vector<std::string> PacingGrid::faults(const Tolerance& tolerance) const {
    if (m_arrivals.empty())
        return {"no datagram arrived"};
    const std::string grid = " its place on the " + ms(m_period) + " grid";
    std::vector<std::string> found;
    for (size_t k = 0U; k < m_arrivals.size(); k++) {
        const TestClock::duration late = lateness(k);
        if (late < -tolerance.early)
            found.push_back("datagram " + std::to_string(k) + " arrived " + ms(-late) + " before" + grid +
                            " (at most " + ms(tolerance.early) + ")");
        if (late > tolerance.late)
            found.push_back("datagram " + std::to_string(k) + " arrived " + ms(late) + " after" + grid +
                            " (at most " + ms(tolerance.late) + ")");
    }
    const TestClock::duration moved = drift(tolerance.early);
    if (moved > tolerance.drift || moved < -tolerance.drift)
        found.push_back("the last third of the datagrams puts the grid " + ms(moved) +
                        " later than the first third (at most " + ms(tolerance.drift) + " either way)");
    return found;
}

std::string PacingGrid::text() const {
    std::string text = "lateness in ms of each datagram against the grid:";
    for (size_t k = 0U; k < m_arrivals.size(); k++) {
        char value[32];
        std::snprintf(value, sizeof(value), " %+.2f", milliseconds(lateness(k)));
        text += value;
    }
    return text;
}

double PacingGrid::milliseconds(TestClock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

std::vector<TestClock::time_point> PacingGrid::startsOf(size_t begin, size_t end) const {
    std::vector<TestClock::time_point> starts;
    for (size_t k = begin; k < end; k++)
        starts.push_back(m_arrivals[k] - m_firstDue - m_period * static_cast<TestClock::rep>(k));
    std::sort(starts.begin(), starts.end());
    return starts;
}

TestClock::time_point PacingGrid::lowStart(const std::vector<TestClock::time_point>& starts) {
    if (starts.empty())
        return TestClock::time_point();
    const size_t rank = std::max<size_t>(1U, starts.size() / ANCHOR_FRACTION);
    return starts[std::min(rank, starts.size() - 1U)];
}
