/*
 * Builds a scrolling column of collapsible panels, one for each entry of the feature registry, and
 * normally keeps a single one open. A header click expands a panel, whose OnExpand callback
 * reaches TFeatureHost::PanelExpanded; that collapses the others, scrolls and activates the
 * feature. Code opens a panel through ActivatePanel, which joins the same path after activating
 * the feature with its own code. The shared active_feature_ pointer keeps a feature from being
 * activated twice on the way.
 */
#include "app/FeaturesUI.h"

#include <QPainter>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/FeaturePanels.h"

namespace app {

TCategoryPanel::TCategoryPanel(TCategoryPanelGroup* group) : QWidget(group) {
  auto* layout = new QVBoxLayout(this);
  // The bottom margin of one pixel is the row where paintEvent draws the separator; UpdateHeight
  // adds the same pixel.
  layout->setContentsMargins(0, 0, 0, 1);
  layout->setSpacing(0);
  header_ = new QToolButton(this);
  header_->setObjectName("CategoryHeader");
  header_->setFixedHeight(kHeaderHeight);
  header_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  header_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  header_->setAutoRaise(true);
  QFont f = header_->font();
  f.setBold(true);
  header_->setFont(f);
  layout->addWidget(header_);
  connect(header_, &QToolButton::clicked, this, [this] { collapsed_ ? Expand() : Collapse(); });
  UpdateHeight();
}

QString TCategoryPanel::Caption() const { return header_->text(); }
void TCategoryPanel::SetCaption(const QString& caption) { header_->setText(caption); }

// The feature must not be null. The panel becomes its parent and so deletes it.
void TCategoryPanel::SetFeature(TFeature* feature) {
  feature_ = feature;
  feature->setParent(this);
  static_cast<QVBoxLayout*>(layout())->addWidget(feature);
  // The height is read once, here: a feature 200 pixels high gives 200 + kHeaderHeight, and
  // resizing it later does not change the panel.
  expanded_height_ = feature->height() + kHeaderHeight;
  feature->setVisible(!collapsed_);
  UpdateHeight();
}

void TCategoryPanel::Expand() {
  const bool was = collapsed_;
  collapsed_ = false;
  if (feature_) feature_->setVisible(true);
  UpdateHeight();
  // Visibility and height are settled before the callback, because the host scrolls by them.
  // Expanding an open panel is silent, which is why ActivatePanel calls PanelExpanded itself in
  // that case.
  if (was && OnExpand) OnExpand(this);
}

// Sends no callback, so the host can collapse panels from inside PanelExpanded without re-entering
// it. The active feature stays as it was.
void TCategoryPanel::Collapse() {
  collapsed_ = true;
  if (feature_) feature_->setVisible(false);
  UpdateHeight();
}

void TCategoryPanel::UpdateHeight() { setFixedHeight(collapsed_ ? kHeaderHeight + 1 : expanded_height_ + 1); }

void TCategoryPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(QColor(0xA0, 0xA0, 0xA0));
  p.drawLine(0, height() - 1, width(), height() - 1);
}

TCategoryPanelGroup::TCategoryPanelGroup(QWidget* parent) : QScrollArea(parent) {
  setObjectName("FeaturesUI");
  setFixedWidth(kWidth);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  column_ = new QWidget(this);
  layout_ = new QVBoxLayout(column_);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  layout_->addStretch(1);
  setWidget(column_);
}

TCategoryPanel* TCategoryPanelGroup::AddPanel() {
  auto* panel = new TCategoryPanel(this);
  // The stretch added by the constructor must stay last to keep the panels packed at the top. With
  // three panels the layout counts four items, so the next panel goes in at index 3.
  layout_->insertWidget(layout_->count() - 1, panel);
  panels_.push_back(panel);
  return panel;
}

void TCategoryPanelGroup::CollapseAll() {
  for (TCategoryPanel* p : panels_) p->Collapse();
}

void TCategoryPanelGroup::ScrollIntoView(TCategoryPanel* panel, int dy) {
  verticalScrollBar()->setValue(verticalScrollBar()->value() + dy);
  // Panels may just have collapsed, so the column is resized before ensureWidgetVisible measures
  // where the panel lies.
  column_->adjustSize();
  ensureWidgetVisible(panel, 0, 0);
}

const std::vector<TFeatureRegistration>& FeatureRegistry() {
  // The order here is the order of the panels on screen and also their image index, from 0 for
  // Caricature to 9 for Text Tool. Inserting an entry shifts the index of those after it.
  static const std::vector<TFeatureRegistration> registry = {
      {&TCaricature::staticMetaObject, "Caricature", [](QWidget* o) { return new TCaricature(o); }},
      {&TSwap::staticMetaObject, "Face / Body Swap", [](QWidget* o) { return new TSwap(o); }},
      {&TComicFilter::staticMetaObject, "Comic", [](QWidget* o) { return new TComicFilter(o); }},
      {&TEffects::staticMetaObject, "Effects", [](QWidget* o) { return new TEffects(o); }},
      {&TChangeBackground::staticMetaObject, "Change Background", [](QWidget* o) { return new TChangeBackground(o); }},
      {&TOverlay::staticMetaObject, "Zandry Overlays", [](QWidget* o) { return new TOverlay(o); }},
      {&TCallouts::staticMetaObject, "Speech Bubbles", [](QWidget* o) { return new TCallouts(o); }},
      {&TBrushControl::staticMetaObject, "Brush", [](QWidget* o) { return new TBrushControl(o); }},
      {&TColorBalance::staticMetaObject, "Color Balance", [](QWidget* o) { return new TColorBalance(o); }},
      {&TTextTool::staticMetaObject, "Text Tool", [](QWidget* o) { return new TTextTool(o); }},
  };
  return registry;
}

TFeatureHost::TFeatureHost(TCategoryPanelGroup* group, layers::IVantorController* controller)
    : group_(group), controller_(controller) {}

void TFeatureHost::CreateRegisteredPanels() {
  int index = 0;
  for (const TFeatureRegistration& entry : FeatureRegistry()) CreateFeaturePanel(entry, index++);
  group_->CollapseAll();
}

TCategoryPanel* TFeatureHost::CreateFeaturePanel(const TFeatureRegistration& entry, int imageIndex) {
  TCategoryPanel* panel = group_->AddPanel();
  TFeature* feature = entry.create(panel);
  feature->SetCaption(entry.caption);
  panel->SetFeature(feature);
  panel->SetCaption(feature->Caption());
  panel->SetImageIndex(imageIndex);
  feature->SetController(controller_);
  // Set last, so no expansion can reach the host before the feature has its controller. The lambda
  // holds this, so the host must outlive any expansion of the panel.
  panel->OnExpand = [this](TCategoryPanel* p) { PanelExpanded(p); };
  return panel;
}

// Compares meta-object addresses, so only the exact class matches, not a class derived from it.
// The first match wins, and null means there is none.
TCategoryPanel* TFeatureHost::FindFeaturePanel(const QMetaObject& featureClass) const {
  for (TCategoryPanel* p : group_->Panels())
    if (p->Feature() && p->Feature()->metaObject() == &featureClass) return p;
  return nullptr;
}

TFeature* TFeatureHost::FeatureOfClass(const QMetaObject& featureClass) const {
  TCategoryPanel* p = FindFeaturePanel(featureClass);
  return p ? p->Feature() : nullptr;
}

bool TFeatureHost::IsPanelExpanded(const QMetaObject& featureClass) const {
  TCategoryPanel* p = FindFeaturePanel(featureClass);
  return p && !p->Collapsed();
}

void TFeatureHost::SelectPanel(const QMetaObject& featureClass, unsigned code) {
  // The move tool is selected first, even if no panel of that class turns up afterwards.
  if (OnSelectMoveTool) OnSelectMoveTool();
  ActivatePanel(featureClass, code);
}

void TFeatureHost::ActivatePanel(const QMetaObject& featureClass, unsigned code) {
  TCategoryPanel* p = FindFeaturePanel(featureClass);
  if (!p) return;
  if (OnForgetOverlay) OnForgetOverlay();
  p->Feature()->Activate(code);
  // Recorded before expanding, so PanelExpanded finds the feature already active and does not
  // activate it again with kActivateByUser, which would follow the caller's code.
  active_feature_ = p->Feature();
  if (p->Collapsed())
    p->Expand();
  else
    PanelExpanded(p);
}

// Reaches collapsed panels too, so a feature has the current state when it is opened later.
void TFeatureHost::BroadcastState(int state) {
  for (TCategoryPanel* p : group_->Panels())
    if (p->Feature()) p->Feature()->SetState(state);
}

void TFeatureHost::PanelExpanded(TCategoryPanel* panel) {
  // While expanding_ui_ is set, the other panels stay open.
  if (!expanding_ui_)
    for (TCategoryPanel* p : group_->Panels())
      if (p != panel) p->Collapse();
  group_->ScrollIntoView(panel, -10);
  TFeature* feature = panel->Feature();
  if (!feature) return;
  if (OnForgetOverlay) OnForgetOverlay();
  // Closing and reopening the same panel does not activate its feature again; opening another
  // panel, or calling ClearActiveFeature, makes the next expansion do so.
  if (feature != active_feature_) {
    active_feature_ = feature;
    feature->Activate(kActivateByUser);
  }
}

void TFeatureHost::ClearActiveFeature() {
  active_feature_ = nullptr;
  if (OnActiveFeatureCleared) OnActiveFeatureCleared();
}

}  // namespace app
