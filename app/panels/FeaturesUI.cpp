/*
 * Builds the column of collapsible panels from the registry and keeps track of which feature is
 * active. A header click toggles its panel, and opening a collapsed one runs OnExpand, which the
 * host points at PanelExpanded: siblings close, the column scrolls and the feature is activated.
 * Commands enter through ActivatePanel instead, which activates the feature with its own code and
 * then ends in the same handler. active_feature_ joins the two routes, so that one opening does
 * not activate a feature twice.
 */
#include "app/panels/FeaturesUI.h"

#include <QPainter>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>


namespace app {

TCategoryPanel::TCategoryPanel(TCategoryPanelGroup* group) : QWidget(group) {
  auto* layout = new QVBoxLayout(this);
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

void TCategoryPanel::SetFeature(TFeature* feature) {
  feature_ = feature;
  feature->setParent(this);
  static_cast<QVBoxLayout*>(layout())->addWidget(feature);
  // The height is read once, here; a feature that resizes itself later is not followed. One left
  // at the 400 pixels of TFeature's constructor gives 422, and UpdateHeight then fixes the panel
  // at 423.
  expanded_height_ = feature->height() + kHeaderHeight;
  feature->setVisible(!collapsed_);
  UpdateHeight();
}

void TCategoryPanel::Expand() {
  const bool was = collapsed_;
  collapsed_ = false;
  if (feature_) feature_->setVisible(true);
  UpdateHeight();
  // Only a real change from collapsed to open is reported; expanding an open panel stays silent.
  if (was && OnExpand) OnExpand(this);
}

void TCategoryPanel::Collapse() {
  collapsed_ = true;
  if (feature_) feature_->setVisible(false);
  UpdateHeight();
}

// The extra pixel is the bottom margin of the layout, where paintEvent draws the grey line.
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
  // The last item is the stretch that packs the panels at the top, so a new panel goes just before
  // it.
  layout_->insertWidget(layout_->count() - 1, panel);
  panels_.push_back(panel);
  return panel;
}

void TCategoryPanelGroup::CollapseAll() {
  for (TCategoryPanel* p : panels_) p->Collapse();
}

void TCategoryPanelGroup::ScrollIntoView(TCategoryPanel* panel, int dy) {
  verticalScrollBar()->setValue(verticalScrollBar()->value() + dy);
  // Panels may just have changed height; the column takes its new size before the panel's position
  // is used.
  column_->adjustSize();
  ensureWidgetVisible(panel, 0, 0);
}

TPanelRegistry& PanelRegistry() {
  static TPanelRegistry registry;
  return registry;
}

TCommandRegistry& CommandRegistry() {
  static TCommandRegistry registry;
  return registry;
}

TCaricatureWizardRun& CaricatureWizardRunner() {
  static TCaricatureWizardRun run;
  return run;
}

TToolHelp& ToolHelp() {
  static TToolHelp help;
  return help;
}

TFeatureHost::TFeatureHost(TCategoryPanelGroup* group, layers::IVantorController* controller)
    : group_(group), controller_(controller) {}

void TFeatureHost::CreateRegisteredPanels(const TPanelRegistry& registry) {
  for (const TPanelRegistration& entry : registry.Entries()) CreateFeaturePanel(entry);
  // Panels start open. Collapsing runs no OnExpand, so no feature is activated during start-up.
  group_->CollapseAll();
}

TCategoryPanel* TFeatureHost::CreateFeaturePanel(const TPanelRegistration& entry) {
  TCategoryPanel* panel = group_->AddPanel();
  TFeature* feature = entry.Create(TPanelContext{panel, controller_});
  feature->SetCaption(entry.Caption);
  panel->SetFeature(feature);
  panel->SetCaption(feature->Caption());
  panel->SetImageIndex(entry.ImageIndex);
  // Until here the feature's Controller() is null unless Create set it; its constructor has to use
  // the context.
  feature->SetController(controller_);
  panel->OnExpand = [this](TCategoryPanel* p) { PanelExpanded(p); };
  roles_.emplace_back(entry.Role, panel);
  return panel;
}

TCategoryPanel* TFeatureHost::FindFeaturePanel(TPanelRole role) const {
  // The first panel registered for a role wins; a later duplicate stands in the column but is not
  // found here.
  for (const auto& [r, panel] : roles_)
    if (r == role) return panel;
  return nullptr;
}

TFeature* TFeatureHost::FeatureOf(TPanelRole role) const {
  TCategoryPanel* p = FindFeaturePanel(role);
  return p ? p->Feature() : nullptr;
}

bool TFeatureHost::IsPanelExpanded(TPanelRole role) const {
  TCategoryPanel* p = FindFeaturePanel(role);
  return p && !p->Collapsed();
}

void TFeatureHost::SelectPanel(TPanelRole role, unsigned code) {
  if (OnSelectMoveTool) OnSelectMoveTool();
  ActivatePanel(role, code);
}

void TFeatureHost::ActivatePanel(TPanelRole role, unsigned code) {
  TCategoryPanel* p = FindFeaturePanel(role);
  if (!p) return;
  if (OnForgetOverlay) OnForgetOverlay();
  p->Feature()->Activate(code);
  // Set before the panel opens, so PanelExpanded sees the feature as already active and does not
  // call Activate again with kActivateByUser.
  active_feature_ = p->Feature();
  if (p->Collapsed())
    p->Expand();
  else
    PanelExpanded(p);
}

void TFeatureHost::BroadcastState(int state) {
  for (TCategoryPanel* p : group_->Panels())
    if (p->Feature()) p->Feature()->SetState(state);
}

void TFeatureHost::PanelExpanded(TCategoryPanel* panel) {
  // Siblings close before the scrolling below, which depends on their heights. While expanding_ui_
  // is set they stay open.
  if (!expanding_ui_)
    for (TCategoryPanel* p : group_->Panels())
      if (p != panel) p->Collapse();
  group_->ScrollIntoView(panel, -10);
  TFeature* feature = panel->Feature();
  if (!feature) return;
  if (OnForgetOverlay) OnForgetOverlay();
  if (feature != active_feature_) {
    active_feature_ = feature;
    feature->Activate(kActivateByUser);
  }
}

void TFeatureHost::ClearActiveFeature() {
  // With no active feature, the next panel opened is activated even if it was the last one used.
  active_feature_ = nullptr;
  if (OnActiveFeatureCleared) OnActiveFeatureCleared();
}

}  // namespace app
