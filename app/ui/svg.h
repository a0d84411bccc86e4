#pragma once

#include <QColor>
#include <QRectF>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/vector_image.h"

class QIODevice;

namespace vellmar {

/// A parsed icon: filled shapes in document order and the view box.
struct SvgIcon {
  std::vector<FilledShape> Shapes;
  QRectF ViewBox{0, 0, 24, 24};
};

/// The embedded icons and flags: a strict SVG subset (svg with viewBox, g with an inherited fill,
/// path, rect, circle, polygon; fills only) read into shapes and cached per asset path.
class Svg {
 public:
  /// The icon of the embedded asset ":/Assets/" + `path`, parsed once per process and cached. Thread
  /// safe. Throws a not-found `Error` for a missing asset and a format `Error` for a malformed one;
  /// a failed path is not cached.
  static std::shared_ptr<const SvgIcon> Load(const std::string& path);

  /// True when `path` has been loaded successfully.
  static bool IsCached(const std::string& path);

  /// Parses one SVG document. Throws a format `Error` for malformed XML, colours or path data and for
  /// unreadable numbers in "viewBox" or "points".
  static SvgIcon Parse(QIODevice& stream);

  /// The drawing of `path`: a transparent rectangle covering the view box (so the extent is exactly
  /// the view box), then every shape filled with `tint` when given, else with its own colour.
  static VectorImage Image(const std::string& path, std::optional<QColor> tint = std::nullopt);

  /// Reads a colour: "#rgb", "#rrggbb", "#aarrggbb" or a colour name. Throws a format `Error`.
  static QColor ParseColor(std::string_view text);
};

}  // namespace vellmar
