#pragma once
// The column of collapsible feature panels at the right of the main window, and the host
// steps the main window runs for them.
#include <QScrollArea>
#include <QString>
#include <functional>
#include <vector>

#include "app/panels/PanelRegistry.h"
#include "app/panels/VantorFeature.h"

class QToolButton;
class QVBoxLayout;

namespace app {

class TCategoryPanelGroup;

// One collapsible panel: a 22-pixel bold header over the feature; collapsed, it is the header
// and a 1-pixel grey line.
class TCategoryPanel : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeaderHeight = 22;

  explicit TCategoryPanel(TCategoryPanelGroup* group);

  QString Caption() const;
  void SetCaption(const QString& caption);
  int ImageIndex() const { return image_index_; }
  void SetImageIndex(int i) { image_index_ = i; }
  // The feature placed in the panel, or nullptr.
  TFeature* Feature() const { return feature_; }
  void SetFeature(TFeature* feature);

  bool Collapsed() const { return collapsed_; }
  // Expanding runs OnExpand; collapsing is silent.
  void Expand();
  void Collapse();
  void SetCollapsed(bool c) { c ? Collapse() : Expand(); }

  std::function<void(TCategoryPanel*)> OnExpand;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  void UpdateHeight();

  QToolButton* header_;
  TFeature* feature_ = nullptr;
  int image_index_ = -1;
  int expanded_height_ = kHeaderHeight;
  bool collapsed_ = false;
};

class TCategoryPanelGroup : public QScrollArea {
  Q_OBJECT
 public:
  static constexpr int kWidth = 264;

  explicit TCategoryPanelGroup(QWidget* parent = nullptr);

  TCategoryPanel* AddPanel();
  const std::vector<TCategoryPanel*>& Panels() const { return panels_; }
  void CollapseAll();
  // Scrolls the column by dy pixels and then the panel into view.
  void ScrollIntoView(TCategoryPanel* panel, int dy);

 private:
  QWidget* column_;
  QVBoxLayout* layout_;
  std::vector<TCategoryPanel*> panels_;
};

// What the main window does as host of the panels.
class TFeatureHost {
 public:
  TFeatureHost(TCategoryPanelGroup* group, layers::IVantorController* controller);

  // Creates the panels of the registry in order, then collapses them all.
  void CreateRegisteredPanels(const TPanelRegistry& registry);
  TCategoryPanel* CreateFeaturePanel(const TPanelRegistration& entry);

  // The category panel of that role, or nullptr when none was registered.
  TCategoryPanel* FindFeaturePanel(TPanelRole role) const;
  TFeature* FeatureOf(TPanelRole role) const;
  // The feature of that role as one of its interfaces, or nullptr.
  template <class T>
  T* FeatureAs(TPanelRole role) const { return dynamic_cast<T*>(FeatureOf(role)); }
  bool IsPanelExpanded(TPanelRole role) const;

  // SelectPanel switches to the move tool first; ActivatePanel does not.
  void SelectPanel(TPanelRole role, unsigned code);
  void ActivatePanel(TPanelRole role, unsigned code);
  void BroadcastState(int state);
  // The expand handler of every category panel.
  void PanelExpanded(TCategoryPanel* panel);

  TFeature* ActiveFeature() const { return active_feature_; }
  void SetActiveFeature(TFeature* f) { active_feature_ = f; }
  // Forgets the active feature (a canvas tool was chosen, or the comic panel command ran).
  void ClearActiveFeature();
  bool ExpandingUI() const { return expanding_ui_; }
  void SetExpandingUI(bool v) { expanding_ui_ = v; }

  // The window's parts of the host steps.
  std::function<void()> OnSelectMoveTool;        // SetActiveTool(0)
  std::function<void()> OnForgetOverlay;         // FOverlay := nil
  std::function<void()> OnActiveFeatureCleared;  // brush outline picture and help panel

 private:
  TCategoryPanelGroup* group_;
  layers::IVantorController* controller_;
  std::vector<std::pair<TPanelRole, TCategoryPanel*>> roles_;
  TFeature* active_feature_ = nullptr;
  bool expanding_ui_ = false;
};

}  // namespace app
