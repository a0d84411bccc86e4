#include "ui/play_button.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

#include "ui/gradient_box.h"
#include "ui/style.h"
#include "ui/text_block.h"

namespace vellmar {

namespace {

constexpr double kLabelSize = 22;
// Below 16 units the label would no longer read as the button's headline over its 12-unit subtitle
// (and its extra-bold strokes start to blur on the gradient at zoom 1); a longer label wraps instead.
constexpr double kLabelMinSize = 16;
constexpr double kSubtitleSize = 12;
// One unit below its size: the subtitle stays legible in white on the bright end of the gradient;
// a longer one wraps.
constexpr double kSubtitleMinSize = 11;
constexpr int kMaxLines = 2;

}  // namespace

PlayButton::PlayButton(double zoom, QWidget* parent)
    : ClickPanel(*std::unique_ptr<BorderBox>(Style::Box(Style::Clear, 12 * zoom)),
                 *std::unique_ptr<BorderBox>(Style::Box(Style::Clear, 12 * zoom)), parent),
      m_zoom(zoom) {
  setObjectName("playButton");
  setFixedSize(D(300), D(72));
  m_fill =
      new GradientBox(Style::Hex("#8e0000"), Style::Hex("#e70000"), Style::Hex("#ff6d00"), 0.45, 135, 12 * zoom, this);
  m_fill->setGeometry(0, 0, D(300), D(72));
  auto* content = new QHBoxLayout(this);
  // The badge keeps 12 units above and below; the texts may use all but 6, for a label on two lines.
  content->setContentsMargins(D(12), D(6), D(12), D(6));
  content->setSpacing(D(8));
  auto* badge =
      new GradientBox(Style::Hex("#ffe082"), Style::Hex("#ffb300"), Style::Hex("#ff8f00"), 0.55, 135, 10 * zoom);
  badge->setFixedSize(D(48), D(48));
  auto* badgeLayout = new QHBoxLayout(badge);
  badgeLayout->setContentsMargins(0, 0, 0, 0);
  badgeLayout->addWidget(Style::Icon("gamepad", 28 * zoom, Style::Hex("#3e1a00")), 0, Qt::AlignCenter);
  content->addWidget(badge, 0, Qt::AlignVCenter);
  content->addWidget(Style::Icon("play", 22 * zoom, Style::White), 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setContentsMargins(0, 0, 0, 0);
  texts->setSpacing(0);
  m_label = Style::Label("", kLabelSize * zoom, Style::White, 800, TextTrim::Fit);
  m_label->SetFit(D(kLabelMinSize), kMaxLines);
  auto* shadow = new QGraphicsDropShadowEffect(m_label);
  shadow->setColor(QColor(0, 0, 0, 102));
  shadow->setOffset(0, zoom);
  shadow->setBlurRadius(2 * zoom);
  m_label->setGraphicsEffect(shadow);
  m_subtitle = Style::Label("", kSubtitleSize * zoom, QColor(255, 255, 255, 220), 400, TextTrim::Fit);
  m_subtitle->SetFit(D(kSubtitleMinSize), kMaxLines);
  m_label->setObjectName("playLabel");
  m_subtitle->setObjectName("playSubtitle");
  texts->addStretch(1);
  texts->addWidget(m_label);
  texts->addWidget(m_subtitle);
  texts->addStretch(1);
  content->addLayout(texts, 1);
  QObject::connect(this, &ClickPanel::HoverChanged, this, [this](bool) { ApplyFilter(); });
}

int PlayButton::D(double units) const { return static_cast<int>(std::lround(units * m_zoom)); }

void PlayButton::Show(const std::string& label, const std::string& subtitle, bool enabled) {
  QString labelText = QString::fromStdString(label);
  QString subtitleText = QString::fromStdString(subtitle);
  if (m_label->text() != labelText) m_label->setText(labelText);
  if (m_subtitle->text() != subtitleText) m_subtitle->setText(subtitleText);
  setToolTip(labelText + QStringLiteral(" · ") + subtitleText);
  if (Disabled() == enabled) SetDisabled(!enabled);
  ApplyFilter();
}

void PlayButton::ApplyFilter() {
  if (Disabled()) {
    m_fill->SetFilter(0.85, 0.7);
  } else {
    m_fill->SetFilter(0, Hovered() ? 1.12 : 1.0);
  }
}

}  // namespace vellmar
