/*
 * Turns one MeasurementItem into its label, base unit or value by a switch over the enum. The
 * values are picked out of a Measurements already filled in; nothing is computed or scaled here
 * and no state is kept, so the three can be asked in any order.
 */
#include "analysis/measurement_items.h"

namespace dq {

std::string_view itemLabel(MeasurementItem item) {
  switch (item) {
    case MeasurementItem::peakToPeak:
      return "Vpp";
    case MeasurementItem::min:
      return "Vmin";
    case MeasurementItem::max:
      return "Vmax";
    case MeasurementItem::mean:
      return "Vavg";
    case MeasurementItem::rms:
      return "Vrms";
    case MeasurementItem::acRms:
      return "Vac";
    case MeasurementItem::area:
      return "Area";
    case MeasurementItem::riseTime:
      return "Rise";
    case MeasurementItem::fallTime:
      return "Fall";
    case MeasurementItem::frequency:
      return "Freq";
    case MeasurementItem::period:
      return "Period";
  }
  // Reached only by a number outside the enumerators, since the cases above cover all eleven.
  return {};
}

std::string_view itemUnit(MeasurementItem item) {
  switch (item) {
    case MeasurementItem::area:
      return "Vs";
    case MeasurementItem::riseTime:
    case MeasurementItem::fallTime:
    case MeasurementItem::period:
      return "s";
    case MeasurementItem::frequency:
      return "Hz";
    // Covers the six levels, peakToPeak to acRms. A new item not in volts needs its own case, or
    // it is shown with V.
    default:
      return "V";
  }
}

std::optional<double> itemValue(const Measurements& m, MeasurementItem item) {
  switch (item) {
    case MeasurementItem::peakToPeak:
      return m.peakToPeak;
    case MeasurementItem::min:
      return m.min;
    case MeasurementItem::max:
      return m.max;
    case MeasurementItem::mean:
      return m.mean;
    case MeasurementItem::rms:
      return m.rms;
    case MeasurementItem::acRms:
      return m.acRms;
    case MeasurementItem::area:
      return m.area;
    case MeasurementItem::riseTime:
      // Already optional in Measurements, as are the next three, so an undefined time or frequency
      // passes through as nothing.
      return m.riseTime;
    case MeasurementItem::fallTime:
      return m.fallTime;
    case MeasurementItem::frequency:
      return m.frequency;
    case MeasurementItem::period:
      return m.period;
  }
  return std::nullopt;
}

}  // namespace dq
