/*
 * Compares two records over a range of points in one pass, converting both to volts first so that
 * records with different scale factors can be subtracted.
 */
#include "analysis/record_difference.h"

#include <cmath>
#include <cstddef>

namespace dq {
namespace {

// Count 30 with zero level 10 and 0.5 volts per count gives 10 V.
double pointVolts(const MeasuredRecord& record, int i) {
  return (record.counts[static_cast<std::size_t>(i)] - record.zeroLevel) * record.voltsPerCount;
}

}  // namespace

RecordDifference compareRecords(const MeasuredRecord& shown, const MeasuredRecord& reference,
                                int first, int last) {
  RecordDifference difference;
  difference.sameTimeScale = shown.secondsPerPoint == reference.secondsPerPoint;
  if (!difference.sameTimeScale) return difference;
  difference.index = first;
  double sumOfSquares = 0;
  for (int i = first; i <= last; ++i) {
    const double d = pointVolts(shown, i) - pointVolts(reference, i);
    sumOfSquares += d * d;
    // Strictly greater, so a tie keeps the earlier point: -0.3 then 0.3 leaves -0.3. Identical
    // records keep index first and largest 0.
    if (std::fabs(d) > std::fabs(difference.largest)) {
      difference.largest = d;
      difference.index = i;
    }
  }
  difference.rms = std::sqrt(sumOfSquares / (last - first + 1));
  return difference;
}

}  // namespace dq
