// SPDX-License-Identifier: GPL-2.0-or-later
// The lateness of a run of datagrams against their due times, in milliseconds: how many, the
// mean, the 99th percentile, the largest and the smallest, and how many came before their
// time. Figures of several transmissions are merged so that one line sums up a whole case.
#ifndef VESPERON_BENCH_LATENESSFIGURES_H
#define VESPERON_BENCH_LATENESSFIGURES_H

#include <cstddef>
#include <string>
#include <vector>

class CLatenessFigures {
public:
    void add(double latenessMs);
    void add(const CLatenessFigures& other);

    size_t count() const { return m_values.size(); }
    unsigned int early() const { return m_early; }
    double mean() const;
    // The value below which a fraction `p` (0 to 1) of them lie, the nearest rank; 0 when empty.
    double percentile(double p) const;
    double maximum() const;
    double minimum() const;

    // "n 1234  mean 0.123 p99 0.456 max 7.890 ms  early 0 (min 0.012 ms)".
    std::string text() const;

private:
    std::vector<double> m_values;
    unsigned int m_early = 0U;
};

#endif
