#pragma once

#include <QObject>
#include <string>

namespace vellmar {

class BorderBox;
class ClickPanel;
class TextBlock;
class VectorImageView;

/// The two pills over the window's content: the language pill with its drop-down at the top left
/// and the settings pill at the top right, both just below the navigation bar. The widgets are
/// children of `parent`; sizes are built in design units at one zoom.
class TogglePills : public QObject {
  Q_OBJECT

 public:
  TogglePills(double zoom, QWidget* parent);
  ~TogglePills() override;

  /// The pills' texts and the drop-down's rows in `language`.
  void Render(const std::string& language);
  /// Places the pills below a navigation bar `navHeight` pixels high in a parent `width` wide.
  void Place(int navHeight, int width);
  void HideDropDown();
  /// Presses the settings pill as a player would (unless it is disabled).
  void PressSettings();

 signals:
  void LanguagePicked(const std::string& code);
  void SettingsPressed();

 private:
  ClickPanel* Pill(double left, double right, QWidget* parent);
  void RenderDropDown(const std::string& language);
  int D(double units) const;

  double m_zoom;
  ClickPanel* m_languagePill = nullptr;
  VectorImageView* m_languageFlag = nullptr;
  TextBlock* m_languageName = nullptr;
  ClickPanel* m_settingsPill = nullptr;
  TextBlock* m_settingsLabel = nullptr;
  BorderBox* m_dropDown = nullptr;
};

}  // namespace vellmar
