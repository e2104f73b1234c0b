// SPDX-License-Identifier: GPL-2.0-or-later
// Judges the arrival times of datagrams that a sender paces on a fixed period against the
// grid that fits them: datagram k has its place `firstDue + k * period` after the grid's
// start, and each datagram puts the start at its arrival less its place. A pacer never sends
// before a due time, but it wakes for each a little after it, by a spread that grows on a
// loaded machine (in steps of the scheduler's tick once the processors are all busy), and its
// first send is often the slowest of all (under an emulator the send path is translated
// then, by milliseconds). So the start is taken near the least delayed datagrams: among the
// twentieth of them that put it earliest, never at the single earliest one. One late datagram,
// the first above all, moves it by nothing, so that a sender on time is never judged early
// because of it; a datagram sent before its place, a few of them, and a schedule that drifts
// or moves still stand out against the rest. Arrival times are the kernel's receive stamps
// (LoopbackSocket), so that the receiving thread's own delays never count. Pure.
#ifndef VESPERON_TESTS_SUPPORT_PACINGGRID_H
#define VESPERON_TESTS_SUPPORT_PACINGGRID_H

#include "support/LoopbackSocket.h"

#include <chrono>
#include <string>
#include <vector>

class PacingGrid {
public:
    // Ordered by where they put it, the datagram number size / ANCHOR_FRACTION (from 0) puts
    // the start, and never number 0, so that one early datagram always shows.
    static constexpr unsigned int ANCHOR_FRACTION = 20U;

    struct Tolerance {
        // How far before its place a datagram may arrive: the spread of the sender's least
        // delayed wake-ups.
        TestClock::duration early;
        // How far after: a sender that was held up catches up later than its place.
        TestClock::duration late;
        // How far the start as the last third of the datagrams puts it may lie from the start
        // as the first third puts it: a pacer that drifts, or whose schedule moved.
        TestClock::duration drift;
    };

    PacingGrid(const std::vector<TestClock::time_point>& arrivals, TestClock::duration period,
               TestClock::duration firstDue = TestClock::duration::zero());

    size_t size() const { return m_arrivals.size(); }
    // The grid's start; the epoch's when nothing arrived.
    TestClock::time_point start() const { return m_start; }
    // When datagram k has its place on the grid.
    TestClock::time_point due(size_t k) const;
    // How late datagram k arrived against its place; negative when early.
    TestClock::duration lateness(size_t k) const { return m_arrivals[k] - due(k); }
    // How much later the last third of the datagrams puts the start than the first third,
    // each third's taken as the whole grid's is, of its datagrams that arrived no more than
    // `early` before their place (each of those is a fault of its own).
    TestClock::duration drift(TestClock::duration early) const;

    // Every way in which the arrivals break `tolerance`, a line each with the times in
    // milliseconds and the datagram's number; none when they keep it.
    std::vector<std::string> faults(const Tolerance& tolerance) const;
    // Every datagram's lateness in milliseconds, for a failure message: "+2.10 -0.05 ...".
    std::string text() const;

    static double milliseconds(TestClock::duration duration);

private:
    std::vector<TestClock::time_point> m_arrivals;
    TestClock::duration m_period;
    TestClock::duration m_firstDue;
    TestClock::time_point m_start;

    // Where each of datagrams [begin, end) puts the start, earliest first.
    std::vector<TestClock::time_point> startsOf(size_t begin, size_t end) const;
    // The start as datagrams that put it at `starts` (in order) put it.
    static TestClock::time_point lowStart(const std::vector<TestClock::time_point>& starts);
};

#endif
