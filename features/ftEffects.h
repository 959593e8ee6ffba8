#pragma once
// The effects gallery: thumbnail buttons in six collapsible categories; a click applies its
// effect to the active picture at once, and Reset puts back the picture the panel started from.
#include <QString>
#include <QWidget>

#include <vector>

#include "app/panels/VantorFeature.h"

class QGridLayout;
class QScrollArea;
class QToolButton;

namespace features {

// One category: an 18-pixel header over a panel of buttons, two to a row.
class TEffectCategory : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeaderHeight = 18;
  static constexpr int kButtonSide = 108, kButtonMargin = 3;

  TEffectCategory(const QString& caption, QWidget* parent = nullptr);

  QString Caption() const;
  QWidget* Buttons() const { return buttons_; }
  int ButtonCount() const { return count_; }
  void AddButton(QToolButton* button);
  int ExpandedHeight() const { return expanded_height_; }
  void SetExpandedHeight(int h);
  bool Collapsed() const { return collapsed_; }
  // Expanding runs OnExpand.
  void Expand();
  void Collapse();

  std::function<void(TEffectCategory*)> OnExpand;

 private:
  void UpdateHeight();

  QToolButton* header_;
  QWidget* buttons_;
  QGridLayout* grid_;
  int count_ = 0;
  int expanded_height_ = kHeaderHeight;
  bool collapsed_ = false;
};

class TEffects : public app::TFeatureEx {
  Q_OBJECT
 public:
  // The effect table: thumbnail file "|" hint, by tag (0 … 37).
  static const std::vector<QString>& EffectTable();
  // The filter plug-in a tag runs, or an empty text for a built-in effect.
  static QString PluginName(int tag);

  explicit TEffects(QWidget* owner = nullptr);

  void Activate(unsigned param) override;
  void EffectsPanelExpand(TEffectCategory* category);
  void AddEffectButtons(TEffectCategory* category, const QString& folder, const std::vector<int>& tags);
  void EffectButtonClick(int tag);
  void cbxEffectChange() {}

  const std::vector<TEffectCategory*>& Categories() const { return categories_; }
  // The button of that tag, or nullptr.
  QToolButton* EffectButton(int tag) const;

 private:
  bool FInit = false;
  QScrollArea* Palette;
  QWidget* column_;
  std::vector<TEffectCategory*> categories_;
};

}  // namespace features
