#pragma once
// The measurements by name, as the graph's strips and the commands show them: each item's
// label ("Vpp"), unit ("V", "Vs", "s", "Hz") and value, and the order of the two strips.
#include <array>
#include <optional>
#include <string_view>

#include "analysis/measurement.h"

namespace dq {

enum class MeasurementItem {
  peakToPeak,
  min,
  max,
  mean,
  rms,
  acRms,
  area,
  riseTime,
  fallTime,
  frequency,
  period,
};

// The graph's first strip (levels) and second strip (shape), in their order. The text of
// the measure command lists the same ten items in the same order, then the period.
inline constexpr std::array<MeasurementItem, 5> kLevelItems = {
    MeasurementItem::peakToPeak, MeasurementItem::min, MeasurementItem::max, MeasurementItem::mean,
    MeasurementItem::rms};
inline constexpr std::array<MeasurementItem, 5> kShapeItems = {
    MeasurementItem::acRms, MeasurementItem::area, MeasurementItem::riseTime,
    MeasurementItem::fallTime, MeasurementItem::frequency};

// "Vpp", "Vmin", "Vmax", "Vavg", "Vrms", "Vac", "Area", "Rise", "Fall", "Freq", "Period".
std::string_view itemLabel(MeasurementItem item);
// The unit without a prefix: "V", "Vs", "s" or "Hz".
std::string_view itemUnit(MeasurementItem item);
// The item's value; nothing where it is not defined.
std::optional<double> itemValue(const Measurements& m, MeasurementItem item);

}  // namespace dq
