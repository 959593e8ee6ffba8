/*
 * Recolours the active image whenever one of five sliders moves. Each pass reads the untouched
 * master image and writes into the active one, so moves don't add up and a slider returned to zero
 * takes its effect back.
 */
#include "features/ftColorBalance.h"

#include <QGridLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include "effects/xColorBalance.h"

namespace features {

TColorBalance::TColorBalance(QWidget* owner) : TFeatureEx(owner) {
  setObjectName("TColorBalance");
  setProperty("helpKeyword", QStringLiteral("Color Balance Panel"));
  resize(260, 230);
  auto* rows = new QWidget(this);
  auto* grid = new QGridLayout(rows);
  grid->setContentsMargins(4, 4, 4, 4);
  // The value is set before the signal is connected. AdjustColorBalance reads all five sliders, so
  // none may fire until every member below has been assigned.
  auto makeBar = [&](int row, const char* name, const QString& label, int min, int max) {
    auto* caption = new QLabel(label, rows);
    auto* bar = new QSlider(Qt::Horizontal, rows);
    bar->setObjectName(name);
    bar->setRange(min, max);
    bar->setValue(0);
    auto* value = new QLabel("0", rows);
    value->setFixedWidth(30);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(caption, row, 0);
    grid->addWidget(bar, row, 1);
    grid->addWidget(value, row, 2);
    connect(bar, &QSlider::valueChanged, this, [this, value](int v) {
      value->setNum(v);
      AdjustColorBalance();
    });
    return bar;
  };
  barR_ = makeBar(0, "barR", "Red:", -255, 255);
  barG_ = makeBar(1, "barG", "Green:", -255, 255);
  barB_ = makeBar(2, "barB", "Blue:", -255, 255);
  barBrightness_ = makeBar(3, "barBrightness", "Brightness:", -100, 100);
  barContrast_ = makeBar(4, "barContrast", "Contrast:", -255, 255);
  static_cast<QVBoxLayout*>(layout())->insertWidget(0, rows);
}

void TColorBalance::AdjustColorBalance() {
  const long double gamma = fx::GammaFromBrightness(barBrightness_->value());
  layers::IVantorController* c = Controller();
  if (!c || !c->CanEditActiveImage()) return;
  gr::TBitmap32* image = c->GetActiveImage();
  if (!image || MasterImage().Empty()) return;
  // Contrast goes first and brightness last, as gamma, unlike the order on the panel.
  fx::AdjustColorsFrom(MasterImage(), *image, barContrast_->value(), barR_->value(), barG_->value(),
                       barB_->value(), gamma);
}

void TColorBalance::ResetTool() {
  // Each slider that wasn't at zero triggers its own pass: with three moved, the image is redrawn
  // three times, the last time with all at zero. If all are already at zero, nothing is redrawn.
  for (QSlider* bar : {barR_, barG_, barB_, barBrightness_, barContrast_}) bar->setValue(0);
}

}  // namespace features
