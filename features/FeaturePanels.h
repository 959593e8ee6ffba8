#pragma once
// The feature panels whose own controls are still to come: each is its caption over an empty
// frame until its feature replaces it.
#include "app/VantorFeature.h"

namespace features {

using app::TFeature;
using app::TFeatureEx;
using app::TFeatureFx;

class TSwap : public TFeature {
  Q_OBJECT
 public:
  explicit TSwap(QWidget* owner = nullptr) : TFeature(owner) { setObjectName("TSwap"); }
};

class TChangeBackground : public TFeatureEx {
  Q_OBJECT
 public:
  explicit TChangeBackground(QWidget* owner = nullptr) : TFeatureEx(owner) { setObjectName("TChangeBackground"); }
};

class TOverlay : public TFeatureFx {
  Q_OBJECT
 public:
  explicit TOverlay(QWidget* owner = nullptr) : TFeatureFx(owner) { setObjectName("TOverlay"); }
};

class TColorBalance : public TFeatureEx {
  Q_OBJECT
 public:
  explicit TColorBalance(QWidget* owner = nullptr) : TFeatureEx(owner) { setObjectName("TColorBalance"); }
};

}  // namespace features
