/*
 * Gives feature panels their shared behaviour: enabling by document state, and a master copy of
 * the image to start over from. TFeatureEx takes the copy in Activate and writes it back in Reset;
 * TFeatureFx adds Apply and a flag that tells whether it was pressed since the document was
 * enabled or the layer changed.
 */
#include "app/panels/VantorFeature.h"

#include <QPushButton>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace app {

TFeature::TFeature(QWidget* owner) : QFrame(owner) {
  resize(260, 400);
  // Stays disabled until SetState receives stateEnabled.
  setEnabled(false);
}

void TFeature::Activate(unsigned) {}

void TFeature::SetState(int state) { setEnabled(state == stateEnabled); }

void TFeature::Notify(int) {}

TFeatureEx::TFeatureEx(QWidget* owner) : TFeature(owner) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addStretch(1);
  // The bottom bar: Apply (in TFeatureFx) at the left, Reset at the right, under a bevel.
  auto* bar = new QFrame(this);
  bar->setObjectName("ApplyControls");
  bar->setFixedHeight(36);
  bar->setStyleSheet("#ApplyControls { border-top: 1px solid palette(mid); }");
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(3, 8, 0, 3);
  row->addStretch(1);
  btn_reset_ = new QPushButton("Reset", bar);
  btn_reset_->setObjectName("btnReset");
  btn_reset_->setFixedSize(75, 25);
  row->addWidget(btn_reset_);
  apply_controls_ = bar;
  layout->addWidget(bar);
  connect(btn_reset_, &QPushButton::clicked, this, [this] { Reset(); });
}

void TFeatureEx::Activate(unsigned) {
  if (Controller())
    if (gr::TBitmap32* image = Controller()->GetActiveImage()) master_ = *image;
  ResetTool();
}

void TFeatureEx::Notify(int message) {
  // The call is virtual, so a derived panel's own Activate also runs when the layer changes.
  if (message == msgLayerChanged) Activate(0);
}

void TFeatureEx::Reset() {
  if (Controller())
    if (gr::TBitmap32* image = Controller()->GetActiveImage()) image->Assign(master_);
  ResetTool();
}

TFeatureFx::TFeatureFx(QWidget* owner) : TFeatureEx(owner) {
  btn_apply_ = new QPushButton("Apply", ApplyControls());
  btn_apply_->setObjectName("btnApply");
  btn_apply_->setFixedSize(75, 25);
  // Index 0 is before the stretch, which keeps Apply left and Reset right.
  static_cast<QHBoxLayout*>(ApplyControls()->layout())->insertWidget(0, btn_apply_);
  connect(btn_apply_, &QPushButton::clicked, this, [this] { Apply(); });
}

void TFeatureFx::SetState(int state) {
  TFeatureEx::SetState(state);
  if (state == stateEnabled) applied_ = false;
}

void TFeatureFx::Notify(int message) {
  TFeatureEx::Notify(message);
  if (message == msgLayerChanged) applied_ = false;
}

}  // namespace app
