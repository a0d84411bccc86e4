#pragma once

#include <QPainterPath>
#include <string_view>

namespace vellmar {

/// Reader of SVG path data ("d" attributes): every command, absolute and relative, with implicit
/// repetition, compact numbers ("4.83 12l-1.42 1.41", ".55.45") and elliptical arcs.
class SvgPathData {
 public:
  /// The geometry described by `data`, filled with the non-zero rule. Throws a format `Error` on
  /// anything that is not path data.
  static QPainterPath Parse(std::string_view data);
};

}  // namespace vellmar
