#pragma once
// The text tool panel: font family, size, style and colour of the active text layer, applied
// at once, and the font every new text layer takes.
#include <QColor>
#include <QFrame>

#include <functional>
#include <optional>

#include "app/panels/TextSettings.h"
#include "app/panels/VantorFeature.h"
#include "layers/VantorGlobals.h"

class QCheckBox;
class QComboBox;
class QPushButton;

namespace features {

// A colour field; a double click runs OnDoubleClick.
class TColorSwatch : public QFrame {
  Q_OBJECT
 public:
  explicit TColorSwatch(QWidget* parent = nullptr);
  QColor Color() const { return color_; }
  void SetColor(const QColor& c);
  std::function<void()> OnDoubleClick;

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  QColor color_;
};

class TTextTool : public app::TFeature, public app::ITextFontPanel {
  Q_OBJECT
 public:
  explicit TTextTool(QWidget* owner = nullptr);

  void Activate(unsigned param) override;
  void Notify(int message) override;
  layers::TFontSpec UpdateFont() override;
  const layers::TFontSpec& Font() const { return FFont; }
  void UpdateText();
  void Button2Click();

  // The colour dialog: the colour chosen, or nothing when cancelled.
  std::function<std::optional<QColor>(const QColor& initial)> ChooseColor;

 private:
  void FillFontNames();
  void SelectFontName(const QString& name);
  void ShowFont(const layers::TFontSpec& font);
  // A change of a control: UpdateText, its error shown rather than thrown into Qt.
  void Changed();

  bool FLocked = false;
  layers::TFontSpec FFont;
  QComboBox* cbxFontName;
  QComboBox* cbxFontSize;
  QCheckBox* chkItalic;
  QCheckBox* chkBold;
  QCheckBox* chkUnderline;
  QCheckBox* chkStrikeout;
  TColorSwatch* Panel1;
  QPushButton* Button2;
};

}  // namespace features
