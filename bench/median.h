// The median of a benchmark's repeated timings: the middle value, or the mean of the two middle
// values of an even count. Robust against the one slow run a busy machine adds.
#pragma once

#include <algorithm>
#include <vector>

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}
