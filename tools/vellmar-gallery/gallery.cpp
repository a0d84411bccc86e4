/*
 * Draws the launcher's icons, flags, gradients, panels and cover art onto one page and returns it
 * as an image. RenderGallery builds the page from top to bottom: Section adds a titled row, the
 * cell helpers make the samples, and the row's layout takes them over. The page is then laid out
 * without appearing on screen and painted into a QImage. A QApplication must exist beforehand,
 * since widgets and pixmaps depend on it.
 */
#include "gallery.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEnterEvent>
#include <QIcon>
#include <QPainter>

#include "ui/click_panel.h"
#include "ui/cover_image.h"
#include "ui/gradient_box.h"
#include "ui/style.h"
#include "ui/svg.h"

namespace vellmar {

namespace {

// The cast is unchecked, so the widget must already have a box layout; without one the result is
// null and callers would dereference it.
QBoxLayout* LayoutOf(QWidget* widget) { return static_cast<QBoxLayout*>(widget->layout()); }

// Returns the empty row for the caller to fill. The page owns it through its layout, so callers
// must not delete it.
QWidget* Section(QWidget* page, const QString& title, int spacing) {
  LayoutOf(page)->addWidget(Style::Label(title, 15, Style::Accent, 700));
  QWidget* row = Style::HBox(spacing);
  LayoutOf(row)->setAlignment(Qt::AlignLeft);
  LayoutOf(page)->addWidget(row);
  return row;
}

QWidget* IconCell(const QString& name) {
  QWidget* cell = Style::VBox(6);
  cell->setFixedWidth(62);
  LayoutOf(cell)->addWidget(Style::Icon(name.toStdString(), 28, Style::White), 0, Qt::AlignHCenter);
  LayoutOf(cell)->addWidget(Style::Icon(name.toStdString(), 18, Style::Accent), 0, Qt::AlignHCenter);
  LayoutOf(cell)->addWidget(Style::Label(name, 11, Style::Muted), 0, Qt::AlignHCenter);
  return cell;
}

QWidget* FlagCell(const QString& code) {
  BorderBox* pill = Style::Box(QColor(255, 255, 255, 18), 14);
  auto* layout = new QHBoxLayout(pill);
  layout->setContentsMargins(10, 6, 12, 6);
  layout->setSpacing(8);
  layout->addWidget(Style::Flag(code.toStdString()), 0, Qt::AlignVCenter);
  layout->addWidget(Style::Label(code, 13, Style::White, 600));
  return pill;
}

// The caption repeats the parameters, for example "90° d0.6 b0.8", so a sample can be matched to
// its call.
QWidget* GradientCell(double angle, double desaturate, double brightness) {
  QWidget* cell = Style::VBox(4);
  auto* box =
      new GradientBox(QColor(0xff, 0x3b, 0x2f), QColor(0xe7, 0x00, 0x00), QColor(0x5a, 0x00, 0x00), 0.5, angle, 12);
  box->SetFilter(desaturate, brightness);
  box->setFixedSize(128, 48);
  LayoutOf(cell)->addWidget(box);
  LayoutOf(cell)->addWidget(
      Style::Label(QString("%1° d%2 b%3").arg(angle).arg(desaturate).arg(brightness), 11, Style::Muted));
  return cell;
}

// The two boxes serve only as patterns for the panel and are deleted right after it is built, so
// ClickPanel must not hold on to them. The padding has to be set on the normal box before that
// point.
ClickPanel* Panel(const QString& text, bool hovered, bool disabled) {
  BorderBox* normal = Style::Box(QColor(255, 255, 255, 13), 10, QColor(255, 255, 255, 30), 1);
  BorderBox* hover = Style::Box(QColor(0xe7, 0x00, 0x00, 70), 10, QColor(0xff, 0x8a, 0x80), 1);
  normal->SetPadding(QMargins(14, 10, 16, 10));
  auto* panel = new ClickPanel(*normal, *hover);
  delete normal;
  delete hover;
  auto* layout = new QHBoxLayout(panel);
  layout->setSpacing(8);
  layout->addWidget(Style::Icon("play", 18, Style::White));
  layout->addWidget(Style::Label(text, 14, Style::White, 700));
  // Set before the enter event, so the third sample shows how a disabled panel reacts to the
  // pointer.
  panel->SetDisabled(disabled);
  if (hovered) {
    // Imitates the pointer, as no real one is over a page that is never shown. sendEvent delivers
    // at once and does not take ownership, so a local event is enough.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(panel, &enter);
  }
  return panel;
}

}  // namespace

QStringList GalleryIcons() {
  return {"home", "register", "ranking", "discord", "news",  "gamepad",
          "play", "settings", "caret",   "chevron", "event", "close"};
}

QStringList GalleryFlags() { return {"por", "eng", "spn", "pol", "tha"}; }

QImage RenderGallery() {
  // Lives on the stack and owns the widgets added below, so they all go when the function returns;
  // only the image survives.
  BorderBox page;
  page.SetBackground(Style::Background);
  auto* layout = new QVBoxLayout(&page);
  layout->setContentsMargins(24, 20, 24, 24);
  layout->setSpacing(12);
  layout->addWidget(Style::Label("Vellmar Online", 26, Style::White, 800));

  QWidget* icons = Section(&page, "Icons (28 white, 18 accent)", 4);
  for (const QString& name : GalleryIcons()) LayoutOf(icons)->addWidget(IconCell(name));

  QWidget* flags = Section(&page, "Flags (20 x 14)", 10);
  for (const QString& code : GalleryFlags()) LayoutOf(flags)->addWidget(FlagCell(code));

  QWidget* bigFlags = Section(&page, "Flags (60 x 40)", 14);
  for (const QString& code : GalleryFlags()) {
    auto* view = new VectorImageView(Svg::Image("flags/" + code.toStdString() + ".svg"), ImageStretch::Fill);
    view->setFixedSize(60, 40);
    LayoutOf(bigFlags)->addWidget(view);
  }

  QWidget* angles = Section(&page, "GradientBox angles", 12);
  for (double angle : {0.0, 45.0, 90.0, 180.0, 270.0}) LayoutOf(angles)->addWidget(GradientCell(angle, 0, 1));
  QWidget* filters = Section(&page, "GradientBox filters", 12);
  // The first element names std::pair because no type can be deduced from the bare braces that
  // follow.
  for (auto [d, b] : {std::pair{0.0, 1.0}, {1.0, 1.0}, {0.0, 0.5}, {0.6, 0.8}, {1.0, 0.5}}) {
    LayoutOf(filters)->addWidget(GradientCell(90, d, b));
  }
  QWidget* corners = Section(&page, "GradientBox 100 x 20, radius 30 (drawn as 10)", 12);
  // A radius cannot exceed half the shorter side: 20 / 2 = 10, so the requested 30 must be cut
  // down.
  auto* clamped =
      new GradientBox(QColor(0xff, 0xb3, 0x00), QColor(0xe7, 0x00, 0x00), QColor(0x5a, 0x00, 0x00), 0.6, 90, 30);
  clamped->setFixedSize(100, 20);
  LayoutOf(corners)->addWidget(clamped);

  QWidget* panels = Section(&page, "ClickPanel (normal, hover, disabled under the pointer)", 12);
  LayoutOf(panels)->addWidget(Panel("Jogar", false, false));
  LayoutOf(panels)->addWidget(Panel("Jogar", true, false));
  LayoutOf(panels)->addWidget(Panel("Jogar", true, true));

  QPixmap background = Style::Bitmap("background.jpg");
  QPixmap logo = Style::Bitmap("vellmar-logo.png");
  // Without the background the whole art section is left out; a missing logo costs only the logo.
  if (!background.isNull()) {
    QWidget* art = Section(&page, "CoverImage with the logo", 12);
    auto* cover = new CoverImage(background);
    cover->setFixedSize(480, 200);
    cover->SetTop(-20);
    if (!logo.isNull()) {
      auto* logoView = new QLabel(cover);
      logoView->setPixmap(logo.scaledToHeight(90, Qt::SmoothTransformation));
      // The label is in no layout, so it must take its size before the centring below reads it. A
      // label 90 high lands at (200 - 90) / 2 = 55.
      logoView->adjustSize();
      logoView->move((480 - logoView->width()) / 2, (200 - logoView->height()) / 2);
    }
    LayoutOf(art)->addWidget(cover);
    auto* icon = new QLabel;
    icon->setPixmap(QIcon(":/Assets/icon.ico").pixmap(64, 64));
    LayoutOf(art)->addWidget(icon, 0, Qt::AlignTop);
    auto* small = new QLabel;
    small->setPixmap(QIcon(":/Assets/icon.ico").pixmap(16, 16));
    LayoutOf(art)->addWidget(small, 0, Qt::AlignTop);
  }
  // Takes up spare height so that the sections are not pulled apart.
  layout->addStretch();

  // Must be set before show, which is still needed for the widgets to be styled and laid out.
  page.setAttribute(Qt::WA_DontShowOnScreen);
  // Fixing the width first lets adjustSize work out the height that belongs to it.
  page.setFixedWidth(880);
  page.show();
  page.adjustSize();
  QImage image(page.size(), QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, so it is filled before painting.
  image.fill(Style::Background);
  page.render(&image);
  return image;
}

}  // namespace vellmar
