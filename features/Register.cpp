/*
 * Fills the registry with the feature panels' entries and with functions that build the panels.
 * RegisterPanels builds none itself: it stores a function per entry, and a panel comes into being
 * when that function is called with a context. The feature headers are included so that each class
 * is complete where it is created.
 */
#include "features/Register.h"

#include "features/ftAnimate.h"
#include "features/ftBrush.h"
#include "features/ftCallouts.h"
#include "features/ftCaricature.h"
#include "features/ftChangeBackground.h"
#include "features/ftColorBalance.h"
#include "features/ftComicFilter.h"
#include "features/ftEffects.h"
#include "features/ftOverlay.h"
#include "features/ftSwap.h"
#include "features/ftText.h"

namespace features {

namespace {

// T needs a constructor that takes context.Owner and must derive from app::TFeature, since the new
// object is returned as a pointer to that base. A class that breaks either rule does not compile.
template <class T>
std::function<app::TFeature*(const app::TPanelContext&)> Make() {
  return [](const app::TPanelContext& context) { return new T(context.Owner); };
}

}  // namespace

void RegisterPanels(app::TPanelRegistry& registry) {
  using R = app::TPanelRole;
  registry.Add({R::Caricature, "Caricature", 0, Make<TCaricature>(),
                {{"_CaricatureWizard", 202},
                 {"_CaricaturePutty", 192},
                 {"_CaricatureWarp", 193},
                 {"_CaricatureTwirl", 194},
                 {"_ApplyCaricature", 0}}});
  registry.Add({R::Swap, "Face / Body Swap", 1, Make<TSwap>(),
                {{"_CaricatureFS", 250}, {"_CaricatureHOB", 251}, {"_ApplySwap", 0}}});
  registry.Add({R::Comic, "Comic", 2, Make<TComicFilter>(), {{"_CaricatureComicFilter", 0}}});
  registry.Add({R::Effects, "Effects", 3, Make<TEffects>(), {}});
  registry.Add({R::Background, "Change Background", 4, Make<TChangeBackground>(), {{"_ApplyBackground", 0}}});
  registry.Add({R::Overlay, "Zandry Overlays", 5, Make<TOverlay>(), {{"_ApplyOverlays", 0}}});
  registry.Add({R::Callouts, "Speech Bubbles", 6, Make<TCallouts>(), {{"_InsertSpeechBubbles", 0}}});
  registry.Add({R::Brush, "Brush", 7, Make<TBrushControl>(), {}});
  registry.Add({R::ColorBalance, "Color Balance", 8, Make<TColorBalance>(), {{"_ApplyColorBalance", 0}}});
  registry.Add({R::TextTool, "Text Tool", 9, Make<TTextTool>(), {}});
  // Unlike the column's panels, this one also gets the controller in its constructor. It is a
  // single slot, so the assignment replaces a function set earlier.
  registry.CreateBottomPanel = [](const app::TPanelContext& context) -> QWidget* {
    return new TAnimatePanel(context.Controller, context.Owner);
  };
}

}  // namespace features
