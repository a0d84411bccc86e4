// Start-up cost of the vector icons: parsing every embedded SVG and drawing one icon.
#include <benchmark/benchmark.h>

#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "ui/svg.h"

namespace {

QStringList EmbeddedSvgs() {
  QStringList files;
  QDirIterator it(":/Assets", {"*.svg"}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) files << it.next();
  return files;
}

// The file list is built before the loop, so the timing covers opening, reading and parsing but
// not the directory walk.
void ParseEveryEmbeddedSvg(benchmark::State& state) {
  QStringList files = EmbeddedSvgs();
  for (auto _ : state) {
    for (const QString& name : files) {
      QFile file(name);
      file.open(QIODevice::ReadOnly);
      benchmark::DoNotOptimize(vellmar::Svg::Parse(file));
    }
  }
  // Reported beside the time, which is for the whole set: divide by this count for the cost per
  // icon.
  state.counters["files"] = files.size();
}
BENCHMARK(ParseEveryEmbeddedSvg);

void DrawTintedIcon(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  vellmar::VectorImage image = vellmar::Svg::Image("icons/settings.svg", QColor(0xe5, 0x39, 0x35));
  QImage pixels(size, size, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    // Clearing keeps antialiased edges from blending onto the previous iteration's drawing; its
    // cost is part of the measured time, while parsing the icon above is not.
    pixels.fill(Qt::transparent);
    QPainter painter(&pixels);
    image.Draw(painter, QRectF(0, 0, size, size), vellmar::ImageStretch::Uniform);
  }
}
BENCHMARK(DrawTintedIcon)->Arg(18)->Arg(28)->Arg(256);

}  // namespace

int main(int argc, char** argv) {
  // Must run before QGuiApplication is constructed, which picks the platform plugin; offscreen
  // needs no display, and a value already set is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
