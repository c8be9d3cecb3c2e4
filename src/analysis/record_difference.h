#pragma once
// Two records compared point by point in volts, each with its own scale factors and zero
// level: the difference (the one minus the other) with the largest absolute value, with
// its sign and its point, and the RMS of the differences. Points are compared by index,
// so the two must have the same seconds per point.
#include "analysis/measurement.h"

namespace dq {

struct RecordDifference {
  bool sameTimeScale = false;  // false: not compared (other seconds per point)
  int index = 0;               // the first point of the largest absolute difference
  double largest = 0;          // the difference there, in volts, with its sign
  double rms = 0;              // volts
};

// The differences shown minus reference over the points first..last inclusive; needs
// 0 <= first <= last < the size of both records.
RecordDifference compareRecords(const MeasuredRecord& shown, const MeasuredRecord& reference,
                                int first, int last);

}  // namespace dq
