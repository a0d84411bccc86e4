// A stand-in for the game clients in the demo store: a window titled "Vellmar Online" that stays
// until it is closed, whatever arguments the launcher passes.
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Vellmar Online"));
  window.resize(960, 540);
  window.setStyleSheet(QStringLiteral("background: #120404; color: #f5e6e6;"));
  auto* layout = new QVBoxLayout(&window);
  auto* title = new QLabel(QStringLiteral("Vellmar Online"));
  title->setStyleSheet(QStringLiteral("font-size: 42px; font-weight: 800; color: #ff6d00;"));
  title->setAlignment(Qt::AlignCenter);
  auto* note = new QLabel(QStringLiteral("Demo client started by the launcher:\n") +
                          QApplication::arguments().mid(1).join(QLatin1Char(' ')));
  note->setAlignment(Qt::AlignCenter);
  layout->addWidget(title);
  layout->addWidget(note);
  window.show();
  return app.exec();
}
