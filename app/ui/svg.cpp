/*
 * Turns embedded SVG assets into lists of filled shapes and keeps the parsed result for the life
 * of the process. Image asks Load for the icon; on a cache miss Load opens the resource and has a
 * Reader walk its XML, passing path data on to SvgPathData::Parse. The cached icon is immutable
 * and shared, so tinting happens on the new drawing that Image builds for each call. Format
 * problems are raised as exceptions through Fail and leave the cache unchanged.
 */
#include "svg.h"

#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <mutex>

#include "base/error.h"
#include "ui/svg_path_data.h"

namespace vellmar {

namespace {

// Guards g_cache. Load holds it while parsing too, so two threads cannot parse the same path
// twice; it is not recursive, so nothing reached from there may call Load or IsCached.
std::mutex g_cacheLock;
std::map<std::string, std::shared_ptr<const SvgIcon>, std::less<>> g_cache;

[[noreturn]] void Fail(const std::string& message) { throw Error(ErrorKind::Format, message); }

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

/// An invariant-culture number with optional surrounding white space; none when unreadable.
std::optional<double> ReadNumber(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  // from_chars does not accept a leading plus, so "+5" is cut to "5". "+-5" keeps its plus and is
  // rejected below.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Comparing `end` with the end of the text rejects leftovers such as the "px" in "12px"; the
  // finite check is needed because from_chars also accepts "inf" and "nan".
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

/// Numbers separated by spaces and commas (empty parts dropped); any unreadable part fails.
std::vector<double> ReadNumberList(const QString& text, const char* attribute) {
  std::vector<double> numbers;
  for (const QString& part : text.split(QRegularExpression("[ ,]"), Qt::SkipEmptyParts)) {
    auto value = ReadNumber(part.toStdString());
    if (!value) Fail(std::string("Número inválido em \"") + attribute + "\": \"" + part.toStdString() + "\"");
    numbers.push_back(*value);
  }
  return numbers;
}

// Unlike the number lists, a missing or unreadable attribute counts as 0 here instead of failing,
// so width="12px" gives a width of 0.
double NumberAttribute(const QXmlStreamAttributes& attributes, const char* name) {
  return ReadNumber(attributes.value(name).toString().toStdString()).value_or(0);
}

// Walks one document and collects its shapes. Good for a single Read, which moves the icon out.
class Reader {
 public:
  explicit Reader(QIODevice& stream) : m_xml(&stream) {}

  SvgIcon Read() {
    while (!m_xml.atEnd()) {
      QXmlStreamReader::TokenType token = m_xml.readNext();
      if (token == QXmlStreamReader::StartElement) Start();
      if (token == QXmlStreamReader::EndElement && m_xml.name() == u"g" && m_fills.size() > 1) m_fills.pop_back();
    }
    // atEnd also turns true on an XML error, so the loop ends normally and the error has to be
    // checked here; shapes read before it are discarded by the throw.
    if (m_xml.hasError()) Fail("SVG malformado: " + m_xml.errorString().toStdString());
    return std::move(m_icon);
  }

 private:
  void Start() {
    QXmlStreamAttributes attributes = m_xml.attributes();
    // Resolved before the element name is looked at, so an invalid fill colour rejects the
    // document even on an element that draws nothing.
    QColor fill = Fill(attributes);
    QStringView name = m_xml.name();
    if (name == u"svg") {
      if (attributes.hasAttribute("viewBox")) ViewBox(attributes.value("viewBox").toString());
    } else if (name == u"g") {
      // QXmlStreamReader reports an end tag for "<g/>" too, so every g pushes and its end pops.
      m_fills.push_back(fill);
    } else if (name == u"path") {
      Add(SvgPathData::Parse(attributes.value("d").toString().toStdString()), fill);
    } else if (name == u"rect") {
      QPainterPath path;
      path.addRect(NumberAttribute(attributes, "x"), NumberAttribute(attributes, "y"),
                   NumberAttribute(attributes, "width"), NumberAttribute(attributes, "height"));
      Add(path, fill);
    } else if (name == u"circle") {
      double r = NumberAttribute(attributes, "r");
      QPainterPath path;
      // Converts centre and radius to a bounding box: cx 12, cy 12, r 10 gives a corner at (2, 2)
      // and sides of 20.
      path.addEllipse(NumberAttribute(attributes, "cx") - r, NumberAttribute(attributes, "cy") - r, 2 * r, 2 * r);
      Add(path, fill);
    } else if (name == u"polygon") {
      Add(Polygon(attributes.value("points").toString()), fill);
    }
  }

  QColor Fill(const QXmlStreamAttributes& attributes) const {
    QString text = attributes.value("fill").toString().trimmed();
    if (!attributes.hasAttribute("fill") || text == u"none") return m_fills.back();
    return Svg::ParseColor(text.toStdString());
  }

  void ViewBox(const QString& text) {
    std::vector<double> numbers = ReadNumberList(text, "viewBox");
    if (numbers.size() < 4) Fail("\"viewBox\" precisa de quatro números: \"" + text.toStdString() + "\"");
    m_icon.ViewBox = QRectF(numbers[0], numbers[1], numbers[2], numbers[3]);
  }

  static QPainterPath Polygon(const QString& text) {
    std::vector<double> numbers = ReadNumberList(text, "points");
    QPolygonF polygon;
    // The bound `i + 1` drops a trailing x without a y: "0,0 10,0 5" yields two points.
    for (std::size_t i = 0; i + 1 < numbers.size(); i += 2) polygon << QPointF(numbers[i], numbers[i + 1]);
    QPainterPath path;
    path.addPolygon(polygon);
    path.closeSubpath();
    return path;
  }

  void Add(QPainterPath path, const QColor& fill) {
    // QPainterPath defaults to the odd-even rule, whereas SVG defaults to nonzero winding.
    path.setFillRule(Qt::WindingFill);
    m_icon.Shapes.push_back({std::move(path), fill});
  }

  QXmlStreamReader m_xml;
  // The bottom entry is SVG's default black. It is never popped, so back() is valid outside any g.
  std::vector<QColor> m_fills{QColor(0, 0, 0, 255)};
  SvgIcon m_icon;
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

QColor Svg::ParseColor(std::string_view text) {
  std::string shown(text);
  if (text.starts_with('#')) {
    std::string_view hex = text.substr(1);
    std::vector<int> digits;
    for (char c : hex) digits.push_back(HexDigit(c));
    bool valid = std::ranges::none_of(digits, [](int d) { return d < 0; });
    // Multiplying by 17 doubles the hex digit: "8" becomes 136, which is 0x88, and "f" becomes
    // 255.
    if (valid && digits.size() == 3) return QColor(digits[0] * 17, digits[1] * 17, digits[2] * 17);
    auto byte = [&](std::size_t i) { return digits[i] * 16 + digits[i + 1]; };
    if (valid && digits.size() == 6) return QColor(byte(0), byte(2), byte(4));
    // Alpha comes first in the text but last in QColor's arguments: "#80ff0000" is red 255 with
    // alpha 128.
    if (valid && digits.size() == 8) return QColor(byte(2), byte(4), byte(6), byte(0));
    Fail("Cor inválida: \"" + shown + "\"");
  }
  QString name = QString::fromStdString(shown);
  if (name.isEmpty() || !QColor::isValidColorName(name)) Fail("Cor inválida: \"" + shown + "\"");
  return QColor::fromString(name);
}

SvgIcon Svg::Parse(QIODevice& stream) { return Reader(stream).Read(); }

std::shared_ptr<const SvgIcon> Svg::Load(const std::string& path) {
  std::lock_guard lock(g_cacheLock);
  if (auto found = g_cache.find(path); found != g_cache.end()) return found->second;
  QFile file(":/Assets/" + QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) throw Error(ErrorKind::NotFound, "Recurso não encontrado: /Assets/" + path);
  auto icon = std::make_shared<const SvgIcon>(Parse(file));
  g_cache.emplace(path, icon);
  return icon;
}

bool Svg::IsCached(const std::string& path) {
  std::lock_guard lock(g_cacheLock);
  return g_cache.contains(path);
}

VectorImage Svg::Image(const std::string& path, std::optional<QColor> tint) {
  std::shared_ptr<const SvgIcon> icon = Load(path);
  VectorImage image{icon->ViewBox, {}};
  QPainterPath box;
  box.addRect(icon->ViewBox);
  // Added with its own clear colour rather than through the tint below, which would otherwise fill
  // the whole view box.
  image.Shapes.push_back({box, QColor(0, 0, 0, 0)});
  for (const FilledShape& shape : icon->Shapes) image.Shapes.push_back({shape.Geometry, tint.value_or(shape.Fill)});
  return image;
}

}  // namespace vellmar
