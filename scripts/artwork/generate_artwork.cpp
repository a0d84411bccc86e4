// Draws the launcher's own artwork: the backdrop, the logo and the program icon.
// Usage: generate_artwork <fonts dir> <assets dir>. Deterministic: the same output on every run.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <cmath>
#include <cstdio>

namespace {

// Set by main before Logo runs, since TextPath builds its font from it.
QString g_family;

// Paints from back to front, so the order of the blocks is the depth of the picture. Fog and
// embers draw from one generator: one more number taken in the fog loop would move all the embers.
QImage Backdrop() {
  const int w = 2560, h = 1440;
  QImage image(w, h, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, h);
  sky.setColorAt(0, QColor(0x14, 0x02, 0x03));
  sky.setColorAt(0.55, QColor(0x2a, 0x04, 0x05));
  sky.setColorAt(1, QColor(0x08, 0x00, 0x00));
  // The sky is opaque and covers the whole image, which matters because a new QImage starts with
  // undefined pixels.
  p.fillRect(image.rect(), sky);

  // A low red glow behind the horizon.
  QRadialGradient glow(QPointF(w * 0.62, h * 0.72), w * 0.55);
  glow.setColorAt(0, QColor(0xb0, 0x10, 0x0a, 150));
  glow.setColorAt(0.45, QColor(0x60, 0x05, 0x05, 70));
  glow.setColorAt(1, QColor(0, 0, 0, 0));
  p.fillRect(image.rect(), glow);

  // Drifting fog: many large, faint, soft blobs.
  QRandomGenerator random(0x5e11a7);
  for (int i = 0; i < 140; ++i) {
    QPointF centre(random.bounded(w), h * 0.25 + random.bounded(h * 0.7));
    double radius = 120 + random.bounded(380.0);
    QRadialGradient blob(centre, radius);
    int red = 60 + random.bounded(80);
    // Alpha stays between 14 and 27 of 255, so a single blob is barely visible and the fog comes
    // from their overlap.
    blob.setColorAt(0, QColor(red, red / 8, red / 10, 14 + random.bounded(14)));
    blob.setColorAt(1, QColor(0, 0, 0, 0));
    // The embers further down rely on this too: they set a new brush but no pen, so a pen set in
    // between would outline them.
    p.setPen(Qt::NoPen);
    p.setBrush(blob);
    p.drawEllipse(centre, radius, radius * 0.45);
  }

  // Two ridges of dark mountains, the far one lit a little by the glow.
  auto ridge = [&](double base, double height, double roughness, QColor colour, quint32 seed) {
    // A generator of its own per ridge: changing one outline leaves the fog, the embers and the
    // other ridge as they are.
    QRandomGenerator r(seed);
    QPainterPath path(QPointF(0, h));
    double y = base;
    for (int x = 0; x <= w; x += 40) {
      // A random walk: with roughness 90 each 40 px step moves the line by at most 45 px up or
      // down.
      y += (r.generateDouble() - 0.5) * roughness;
      // Y grows downwards, so base - height is the highest peak. For the far ridge (base 1008,
      // height 230.4) the line stays between 777.6 and 1077.1.
      y = std::clamp(y, base - height, base + height * 0.3);
      path.lineTo(x, y);
    }
    path.lineTo(w, h);
    path.closeSubpath();
    p.fillPath(path, colour);
  };
  ridge(h * 0.70, h * 0.16, 90, QColor(0x1c, 0x03, 0x04), 11);
  // A keep with two towers on the far ridge.
  QPainterPath keep;
  const double kx = w * 0.70, ky = h * 0.66;
  // The wall and both towers end at ky + 100, so they share one foot line; change an offset and
  // its height together.
  keep.addRect(kx, ky - 120, 140, 220);
  keep.addRect(kx - 40, ky - 200, 46, 300);
  keep.addRect(kx + 130, ky - 170, 40, 270);
  QPainterPath spire;
  spire.moveTo(kx - 48, ky - 200);
  spire.lineTo(kx - 17, ky - 290);
  spire.lineTo(kx + 14, ky - 200);
  spire.closeSubpath();
  keep.addPath(spire);
  p.fillPath(keep.simplified(), QColor(0x14, 0x02, 0x03));
  ridge(h * 0.84, h * 0.10, 70, QColor(0x0a, 0x00, 0x00), 23);

  // Embers rising from the valley.
  for (int i = 0; i < 260; ++i) {
    QPointF at(random.bounded(w), h * 0.35 + random.bounded(h * 0.6));
    double size = 0.8 + random.bounded(2.6);
    // The halo is four times the ember's size, so the stop at 0.25 falls exactly at `size`: a
    // bright core of 0.8 to 3.4 px with a fading rim.
    QRadialGradient ember(at, size * 4);
    ember.setColorAt(0, QColor(0xff, 0x90 + random.bounded(80), 0x40, 200));
    ember.setColorAt(0.25, QColor(0xff, 0x40, 0x10, 90));
    ember.setColorAt(1, QColor(0xff, 0x20, 0x00, 0));
    p.setBrush(ember);
    p.drawEllipse(at, size * 4, size * 4);
  }

  // Vignette: the corners fall to black so text and panels stay readable.
  QRadialGradient vignette(QPointF(w / 2.0, h * 0.45), w * 0.75);
  // The radius is 1920 px, so the inner 864 px stay untouched. A lower corner, about 1505 px from
  // the centre, gets an alpha near 134. Painted last, it darkens every layer.
  vignette.setColorAt(0.45, QColor(0, 0, 0, 0));
  vignette.setColorAt(1, QColor(0, 0, 0, 220));
  p.fillRect(image.rect(), vignette);
  return image;
}

// The baseline starts at (0, 0), so the letters lie mostly at negative y; callers must move the
// path by its bounding rectangle before drawing it.
QPainterPath TextPath(const QString& text, int pixelSize, int weight, double spacing) {
  QFont font(g_family);
  font.setPixelSize(pixelSize);
  font.setWeight(static_cast<QFont::Weight>(weight));
  font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
  QPainterPath path;
  path.addText(0, 0, font, text);
  return path;
}

QImage Logo() {
  QPainterPath title = TextPath("VELLMAR", 200, 800, 10);
  QPainterPath subtitle = TextPath("ONLINE", 64, 700, 34);
  // Measured before the paths are moved: later code may use the widths and heights, but left and
  // top hold only for the two translate calls.
  QRectF tb = title.boundingRect(), sb = subtitle.boundingRect();
  const double pad = 40, gap = 26;
  const double w = std::ceil(tb.width() + 2 * pad);
  // From top to bottom: pad, title, 26 + 30 px for the blade, subtitle, pad. The extra 30 must
  // match the one in the subtitle's translate, or the subtitle runs into the lower margin.
  const double h = std::ceil(tb.height() + gap + sb.height() + 2 * pad + 30);
  title.translate(pad - tb.left(), pad - tb.top());
  subtitle.translate((w - sb.width()) / 2 - sb.left(), pad + tb.height() + gap + 30 - sb.top());

  QImage image(int(w), int(h), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);

  // Soft dark halo so the logo reads on any backdrop.
  for (int i = 10; i >= 1; --i) {
    p.setPen(QPen(QColor(0, 0, 0, 14), i * 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(title);
  }
  QLinearGradient metal(0, pad, 0, pad + tb.height());
  metal.setColorAt(0, QColor(0xff, 0xf1, 0xd0));
  metal.setColorAt(0.45, QColor(0xff, 0xc2, 0x5a));
  metal.setColorAt(0.55, QColor(0xe0, 0x7a, 0x18));
  metal.setColorAt(1, QColor(0x9a, 0x2a, 0x06));
  p.setPen(QPen(QColor(0x3a, 0x05, 0x05), 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // The 8 px stroke is centred on the outline; filling afterwards covers its inner half and leaves
  // a 4 px rim outside the letters.
  p.drawPath(title);
  p.fillPath(title, metal);

  // A red blade under the name, with the subtitle on it.
  const double lineY = pad + tb.height() + 14;
  QLinearGradient blade(pad, 0, w - pad, 0);
  blade.setColorAt(0, QColor(0xe7, 0, 0, 0));
  blade.setColorAt(0.5, QColor(0xe7, 0, 0, 255));
  blade.setColorAt(1, QColor(0xe7, 0, 0, 0));
  QPainterPath bladePath;
  bladePath.moveTo(pad, lineY);
  bladePath.lineTo(w / 2, lineY - 5);
  bladePath.lineTo(w - pad, lineY);
  bladePath.lineTo(w / 2, lineY + 5);
  bladePath.closeSubpath();
  p.fillPath(bladePath, blade);
  p.setPen(QPen(QColor(0, 0, 0, 160), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(subtitle);
  p.fillPath(subtitle, QColor(0xf2, 0xe6, 0xe0));
  return image;
}

QImage Emblem(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // Everything below is laid out on a 256-unit grid, mirrored about x = 128, and scaled to the
  // size asked for. At 16 px the factor is 0.0625, so the 10-unit outline shrinks to 0.625 px.
  p.scale(size / 256.0, size / 256.0);
  QPainterPath shield;
  shield.moveTo(128, 8);
  shield.lineTo(236, 44);
  shield.cubicTo(236, 150, 190, 214, 128, 248);
  shield.cubicTo(66, 214, 20, 150, 20, 44);
  shield.closeSubpath();
  QLinearGradient red(0, 8, 0, 248);
  red.setColorAt(0, QColor(0xff, 0x3b, 0x2f));
  red.setColorAt(1, QColor(0x6a, 0x00, 0x00));
  p.fillPath(shield, red);
  p.setPen(QPen(QColor(0x2a, 0x00, 0x00), 10));
  p.drawPath(shield);
  QPainterPath v;
  v.moveTo(62, 62);
  v.lineTo(104, 62);
  v.lineTo(128, 150);
  v.lineTo(152, 62);
  v.lineTo(194, 62);
  v.lineTo(142, 206);
  v.lineTo(114, 206);
  v.closeSubpath();
  p.setPen(Qt::NoPen);
  p.fillPath(v, QColor(0xff, 0xe6, 0xb0));
  return image;
}

/// An .ico file holding one PNG-compressed image per size.
QByteArray Ico(const QList<int>& sizes) {
  // The images are encoded first because the directory, written ahead of them, needs each one's
  // byte length.
  QList<QByteArray> pngs;
  for (int size : sizes) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    Emblem(size).save(&buffer, "PNG");
    pngs.append(png);
  }
  QByteArray out;
  // The format stores numbers with the low byte first; u32 is built from two u16 in the same
  // order.
  auto u16 = [&](int v) { out.append(char(v & 0xff)).append(char((v >> 8) & 0xff)); };
  auto u32 = [&](qint64 v) { u16(int(v & 0xffff)), u16(int((v >> 16) & 0xffff)); };
  // Header: a reserved zero, type 1 for icons, and the number of images.
  u16(0), u16(1), u16(int(sizes.size()));
  // Image data starts after the 6-byte header and one 16-byte entry per image: 6 + 16 * 6 = 102
  // for the six sizes main passes.
  qint64 offset = 6 + 16 * sizes.size();
  for (int i = 0; i < sizes.size(); ++i) {
    // Width and height have one byte each, and the format writes 256 as 0.
    out.append(char(sizes[i] >= 256 ? 0 : sizes[i])).append(char(sizes[i] >= 256 ? 0 : sizes[i]));
    out.append(char(0)).append(char(0));
    u16(1), u16(32), u32(pngs[i].size()), u32(offset);
    offset += pngs[i].size();
  }
  // Must keep the order of the entries, since their offsets were summed in that order.
  for (const QByteArray& png : pngs) out.append(png);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: generate_artwork <fonts dir> <assets dir>\n");
    return 2;
  }
  // Has to be set before the application object exists, which picks its platform on construction;
  // with it the tool runs without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QDir fonts(QString::fromLocal8Bit(argv[1]));
  for (const QString& file : fonts.entryList({"Georama-*.ttf"})) {
    int id = QFontDatabase::addApplicationFont(fonts.filePath(file));
    // A font that fails to load gives -1 and is skipped; among several that load, the last one
    // names the family.
    if (id >= 0) g_family = QFontDatabase::applicationFontFamilies(id).value(0);
  }
  if (g_family.isEmpty()) {
    std::fprintf(stderr, "no Georama font in %s\n", argv[1]);
    return 1;
  }
  QDir assets(QString::fromLocal8Bit(argv[2]));
  bool ok = Backdrop().save(assets.filePath("background.jpg"), "JPG", 88);
  // `ok` stands on the right so that the logo and the icon are still written after an earlier
  // failure, while the exit code keeps it.
  ok = Logo().save(assets.filePath("vellmar-logo.png"), "PNG") && ok;
  QFile ico(assets.filePath("icon.ico"));
  ok = ico.open(QIODevice::WriteOnly) && ico.write(Ico({16, 24, 32, 48, 64, 256})) > 0 && ok;
  return ok ? 0 : 1;
}
