/*
 * Converts the text of an SVG path's "d" attribute into a QPainterPath. PathBuilder drives the
 * work: it asks Scanner for the next command or number, runs one command per Step and hands arcs
 * to ArcTo, which turns them into cubic curves. Between steps it carries the current point, the
 * start of the subpath and the last control point, since relative, closing and smooth commands
 * depend on them. Malformed input ends in a format error that gives the byte position.
 */
#include "svg_path_data.h"

#include <charconv>
#include <cmath>
#include <numbers>
#include <string>

#include "base/error.h"

namespace vellmar {

namespace {

[[noreturn]] void Fail(std::string_view data, std::size_t at) {
  throw Error(ErrorKind::Format, "Dados de caminho SVG inválidos na posição " + std::to_string(at) + ": \"" +
                                     std::string(data.substr(0, 80)) + "\"");
}

bool IsCommand(char c) { return std::string_view("MmLlHhVvCcSsQqTtAaZz").find(c) != std::string_view::npos; }

/// Splits path data into commands and numbers. Numbers end where the next one visibly starts: a
/// sign, or a second decimal point, which is what makes ".55.45" two numbers.
class Scanner {
 public:
  // Keeps only a view of the text, which must outlive the scanner.
  explicit Scanner(std::string_view data) : m_data(data) {}

  void SkipSeparators() {
    while (m_at < m_data.size() && (IsSpace(m_data[m_at]) || m_data[m_at] == ',')) ++m_at;
  }
  // Moves past separators as a side effect, so the position afterwards is at the next token or the
  // end.
  bool AtEnd() {
    SkipSeparators();
    return m_at >= m_data.size();
  }
  bool AtCommand() { return !AtEnd() && IsCommand(m_data[m_at]); }
  // Neither skips separators nor checks bounds, so call it only right after AtCommand has returned
  // true.
  char TakeCommand() { return m_data[m_at++]; }
  std::size_t Position() const { return m_at; }

  double Number() {
    SkipSeparators();
    std::size_t start = m_at;
    if (m_at < m_data.size() && (m_data[m_at] == '+' || m_data[m_at] == '-')) ++m_at;
    bool digits = SkipDigits();
    if (m_at < m_data.size() && m_data[m_at] == '.') {
      ++m_at;
      // SkipDigits stands first so that it runs even when there were digits before the point; the
      // other way round, "12.5" would stop after the point.
      digits = SkipDigits() || digits;
    }
    if (!digits) Fail(m_data, start);
    if (m_at < m_data.size() && (m_data[m_at] == 'e' || m_data[m_at] == 'E')) {
      std::size_t mark = m_at++;
      if (m_at < m_data.size() && (m_data[m_at] == '+' || m_data[m_at] == '-')) ++m_at;
      // An "e" without digits after it is not an exponent: in "2e-" the number is 2 and scanning
      // resumes at the "e".
      if (!SkipDigits()) m_at = mark;
    }
    // from_chars does not accept a leading plus, so it is left out of the range.
    std::size_t from = start + (m_data[start] == '+' ? 1 : 0);
    double value = 0;
    auto [end, error] = std::from_chars(m_data.data() + from, m_data.data() + m_at, value);
    if (error != std::errc() || end != m_data.data() + m_at || !std::isfinite(value)) Fail(m_data, start);
    return value;
  }

  /// An arc flag is a single "0" or "1", which may touch the next number ("a1 1 0 104 4").
  bool Flag() {
    SkipSeparators();
    // Takes exactly one character: in "104" the two flags read 1 and 0, and 4 is left as the next
    // coordinate.
    if (m_at >= m_data.size() || (m_data[m_at] != '0' && m_data[m_at] != '1')) Fail(m_data, m_at);
    return m_data[m_at++] == '1';
  }

 private:
  static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
  bool SkipDigits() {
    std::size_t start = m_at;
    while (m_at < m_data.size() && m_data[m_at] >= '0' && m_data[m_at] <= '9') ++m_at;
    return m_at > start;
  }

  std::string_view m_data;
  std::size_t m_at = 0;
};

/// Appends an elliptical arc from the current point to `to` as cubic curves of at most 90 degrees,
/// following the endpoint-to-centre conversion of SVG (radii scaled up when too small).
void ArcTo(QPainterPath& path, double rx, double ry, double rotation, bool largeArc, bool sweep, QPointF to) {
  QPointF from = path.currentPosition();
  // Coinciding endpoints define no ellipse, and `den` would be 0 further down.
  if (from == to) return;
  rx = std::abs(rx);
  ry = std::abs(ry);
  if (rx == 0 || ry == 0) {
    path.lineTo(to);
    return;
  }
  double phi = rotation * std::numbers::pi / 180.0;
  double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
  // Half the chord, then turned into the ellipse's own axes, with the chord's midpoint as origin.
  double dx = (from.x() - to.x()) / 2, dy = (from.y() - to.y()) / 2;
  double x1 = cosPhi * dx + sinPhi * dy, y1 = -sinPhi * dx + cosPhi * dy;
  double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
  // Above 1 the ellipse cannot reach both ends. For radii 1 and a chord from (0, 0) to (4, 0)
  // lambda is 4, so the radii double to 2, exactly half the chord.
  if (lambda > 1) {
    rx *= std::sqrt(lambda);
    ry *= std::sqrt(lambda);
  }
  double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
  double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
  // Two ellipses fit the endpoints, and the sign picks the centre that matches the flags. After
  // scaling, `num` should be 0 but may round below it, hence the max before the root.
  double factor = std::sqrt(std::max(0.0, num / den)) * (largeArc == sweep ? -1 : 1);
  double cx1 = factor * rx * y1 / ry, cy1 = -factor * ry * x1 / rx;
  double cx = cosPhi * cx1 - sinPhi * cy1 + (from.x() + to.x()) / 2;
  double cy = sinPhi * cx1 + cosPhi * cy1 + (from.y() + to.y()) / 2;
  auto angle = [](double ux, double uy, double vx, double vy) {
    return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  };
  double theta = angle(1, 0, (x1 - cx1) / rx, (y1 - cy1) / ry);
  double delta = angle((x1 - cx1) / rx, (y1 - cy1) / ry, (-x1 - cx1) / rx, (-y1 - cy1) / ry);
  // atan2 gives the turn within half a circle; the sweep flag fixes its direction. A turn of 90
  // degrees with sweep off becomes -270.
  if (!sweep && delta > 0) delta -= 2 * std::numbers::pi;
  if (sweep && delta < 0) delta += 2 * std::numbers::pi;

  // The small subtraction keeps rounding noise from adding a curve: a half circle stays at two
  // segments rather than three.
  int segments = static_cast<int>(std::ceil(std::abs(delta) / (std::numbers::pi / 2) - 1e-9));
  double step = delta / segments;
  // Control-arm length for a unit circle, about 0.5523 for 90 degrees. It takes the sign of
  // `step`, so the same formulas serve both directions.
  double k = 4.0 / 3.0 * std::tan(step / 4);
  auto point = [&](double ex, double ey) {
    return QPointF(cx + rx * ex * cosPhi - ry * ey * sinPhi, cy + rx * ex * sinPhi + ry * ey * cosPhi);
  };
  for (int i = 0; i < segments; ++i) {
    double a0 = theta + i * step, a1 = a0 + step;
    QPointF c1 = point(std::cos(a0) - k * std::sin(a0), std::sin(a0) + k * std::cos(a0));
    QPointF c2 = point(std::cos(a1) + k * std::sin(a1), std::sin(a1) - k * std::cos(a1));
    // The last curve ends on `to` itself, so the path's position does not drift from the builder's
    // m_current through rounding.
    QPointF end = i + 1 == segments ? to : point(std::cos(a1), std::sin(a1));
    path.cubicTo(c1, c2, end);
  }
}

/// The state of one walk through the path data.
class PathBuilder {
 public:
  explicit PathBuilder(std::string_view data) : m_data(data), m_scan(data) {}

  QPainterPath Build() {
    if (m_scan.AtEnd()) return m_path;
    if (!m_scan.AtCommand()) Fail(m_data, m_scan.Position());
    char command = 0;
    while (!m_scan.AtEnd()) {
      if (m_scan.AtCommand()) {
        command = m_scan.TakeCommand();
      } else if (command == 'Z' || command == 'z') {
        // Z takes no arguments and so cannot repeat implicitly. Without this check a number after
        // it would make Step run forever, as Z consumes nothing.
        Fail(m_data, m_scan.Position());
      }
      command = Step(command);
    }
    m_path.setFillRule(Qt::WindingFill);
    return m_path;
  }

 private:
  QPointF Point(bool relative) {
    // Read in separate statements because the evaluation order of constructor arguments is not
    // fixed, and x must come first.
    double x = m_scan.Number();
    double y = m_scan.Number();
    return relative ? m_current + QPointF(x, y) : QPointF(x, y);
  }

  /// Runs one command with its arguments; returns the command that repeats implicitly after it
  /// (a move is followed by lines).
  char Step(char command) {
    bool relative = command >= 'a';
    char upper = static_cast<char>(relative ? command - 32 : command);
    char repeat = command;
    switch (upper) {
      case 'M':
        m_current = Point(relative);
        m_path.moveTo(m_current);
        m_start = m_current;
        // "m5 5 10 0" therefore moves to (5, 5) and draws a relative line to (15, 5).
        repeat = relative ? 'l' : 'L';
        break;
      case 'L':
        m_current = Point(relative);
        m_path.lineTo(m_current);
        break;
      case 'H': {
        double x = m_scan.Number();
        m_current.setX(relative ? m_current.x() + x : x);
        m_path.lineTo(m_current);
        break;
      }
      case 'V': {
        double y = m_scan.Number();
        m_current.setY(relative ? m_current.y() + y : y);
        m_path.lineTo(m_current);
        break;
      }
      case 'C': {
        // m_current changes only inside Cubic, so all three relative points are measured from the
        // curve's start.
        QPointF c1 = Point(relative), c2 = Point(relative), end = Point(relative);
        Cubic(c1, c2, end);
        break;
      }
      case 'S': {
        // Mirrors the previous control point through the current point: (8, 3) around (10, 0)
        // gives (12, -3). After a command that is not cubic, the current point itself is used.
        QPointF c1 = m_lastCubic ? 2 * m_current - m_control : m_current;
        QPointF c2 = Point(relative), end = Point(relative);
        Cubic(c1, c2, end);
        break;
      }
      case 'Q': {
        QPointF c = Point(relative), end = Point(relative);
        Quad(c, end);
        break;
      }
      case 'T': {
        QPointF c = m_lastQuad ? 2 * m_current - m_control : m_current;
        // Quad stores the mirrored point as m_control, so a chain of T commands keeps mirroring
        // from one curve to the next.
        Quad(c, Point(relative));
        break;
      }
      case 'A': {
        double rx = m_scan.Number(), ry = m_scan.Number(), rotation = m_scan.Number();
        bool largeArc = m_scan.Flag(), sweep = m_scan.Flag();
        QPointF end = Point(relative);
        ArcTo(m_path, rx, ry, rotation, largeArc, sweep, end);
        m_current = end;
        break;
      }
      case 'Z':
        m_path.closeSubpath();
        // A relative command after Z is measured from the start of the closed subpath.
        m_current = m_start;
        break;
    }
    // Set after the switch, because S and T need to see what the previous command was.
    m_lastCubic = upper == 'C' || upper == 'S';
    m_lastQuad = upper == 'Q' || upper == 'T';
    return repeat;
  }

  void Cubic(QPointF c1, QPointF c2, QPointF end) {
    m_path.cubicTo(c1, c2, end);
    m_control = c2;
    m_current = end;
  }
  void Quad(QPointF c, QPointF end) {
    m_path.quadTo(c, end);
    m_control = c;
    m_current = end;
  }

  std::string_view m_data;
  Scanner m_scan;
  QPainterPath m_path;
  // m_control has meaning only while one of the two flags below is set.
  QPointF m_current, m_start, m_control;
  bool m_lastCubic = false, m_lastQuad = false;
};

}  // namespace

QPainterPath SvgPathData::Parse(std::string_view data) { return PathBuilder(data).Build(); }

}  // namespace vellmar
