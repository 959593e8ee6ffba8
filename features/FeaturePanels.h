#pragma once
// The feature panels whose own controls are still to come: each is its caption over an empty
// frame until its feature replaces it.
#include "app/VantorFeature.h"

namespace features {

using app::TFeature;
using app::TFeatureEx;
using app::TFeatureFx;

class TCaricature : public TFeature {
  Q_OBJECT
 public:
  explicit TCaricature(QWidget* owner = nullptr) : TFeature(owner) { setObjectName("TCaricature"); }
};

class TComicFilter : public TFeatureFx {
  Q_OBJECT
 public:
  explicit TComicFilter(QWidget* owner = nullptr) : TFeatureFx(owner) { setObjectName("TComicFilter"); }
};

class TEffects : public TFeatureEx {
  Q_OBJECT
 public:
  explicit TEffects(QWidget* owner = nullptr) : TFeatureEx(owner) { setObjectName("TEffects"); }
};

class TCallouts : public TFeature {
  Q_OBJECT
 public:
  explicit TCallouts(QWidget* owner = nullptr) : TFeature(owner) { setObjectName("TCallouts"); }
};

class TTextTool : public TFeature {
  Q_OBJECT
 public:
  explicit TTextTool(QWidget* owner = nullptr) : TFeature(owner) { setObjectName("TTextTool"); }
};

}  // namespace features
