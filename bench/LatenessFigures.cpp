// SPDX-License-Identifier: GPL-2.0-or-later
#include "bench/LatenessFigures.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

void CLatenessFigures::add(double latenessMs) {
    m_values.push_back(latenessMs);
    if (latenessMs < 0.0)
        m_early++;
}

void CLatenessFigures::add(const CLatenessFigures& other) {
    m_values.insert(m_values.end(), other.m_values.begin(), other.m_values.end());
    m_early += other.m_early;
}

double CLatenessFigures::mean() const {
    if (m_values.empty())
        return 0.0;
    return std::accumulate(m_values.begin(), m_values.end(), 0.0) / static_cast<double>(m_values.size());
}

double CLatenessFigures::percentile(double p) const {
    if (m_values.empty())
        return 0.0;
    std::vector<double> sorted(m_values);
    std::sort(sorted.begin(), sorted.end());
    const size_t rank = static_cast<size_t>(p * static_cast<double>(sorted.size() - 1U) + 0.5);
    return sorted[std::min(rank, sorted.size() - 1U)];
}

double CLatenessFigures::maximum() const {
    return m_values.empty() ? 0.0 : *std::max_element(m_values.begin(), m_values.end());
}

double CLatenessFigures::minimum() const {
    return m_values.empty() ? 0.0 : *std::min_element(m_values.begin(), m_values.end());
}

std::string CLatenessFigures::text() const {
    char line[160];
    std::snprintf(line, sizeof(line), "n %5zu  mean %7.3f p99 %7.3f max %7.3f ms  early %u (min %.3f ms)",
                  count(), mean(), percentile(0.99), maximum(), m_early, minimum());
    return line;
}
