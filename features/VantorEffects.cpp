/*
 * Runs the comic drawing and the print engine on the controller's active image. The two functions
 * with explicit settings look up a catalog entry, start from its defaults, overwrite the named
 * settings and hand both to RunOnActiveImage. That function checks whether the image may be edited
 * and holds _Mutex and the busy cursor while the effect works on the bitmap itself.
 */
#include "features/VantorEffects.h"

#include "effects/EffectCatalog.h"

namespace features {

namespace {

// The window's guard against running an effect from inside another.
bool _Mutex = false;

// Busy cursor and guard for as long as the effect runs, given back also after an error.
class TEffectRun {
 public:
  explicit TEffectRun(layers::IVantorController& c) : c_(c) {
    // The flag is set only after this command returns: if it threw, the destructor would not run
    // and a flag already set would stay true, blocking later effects.
    c_.ExecuteCommand(layers::cmdBusyCursor, 0);
    _Mutex = true;
  }
  ~TEffectRun() {
    _Mutex = false;
    c_.ExecuteCommand(layers::cmdRestoreCursor, 0);
  }
  TEffectRun(const TEffectRun&) = delete;
  TEffectRun& operator=(const TEffectRun&) = delete;

 private:
  layers::IVantorController& c_;
};

void RunOnActiveImage(layers::IVantorController& controller, const fx::TEffectEntry& effect,
                      const fx::TEffectArgs& args) {
  // An effect started while another runs finds _Mutex set and returns silently, leaving the cursor
  // alone.
  if (!controller.CanEditActiveImage() || _Mutex) return;
  gr::TBitmap32* image = controller.GetActiveImage();
  if (!image) return;
  TEffectRun run(controller);
  effect.Run(*image, args);
}

}  // namespace

void Effect_Comic(layers::IVantorController& controller, int MaskRadius, int BlackLevel, int LineWidth,
                  int Posterize) {
  const fx::TEffectEntry& comic = *fx::FindEffect("comic");
  fx::TEffectArgs args = comic.Defaults();
  args.Set("mask-radius", MaskRadius);
  args.Set("black-level", BlackLevel);
  args.Set("line-width", LineWidth);
  args.Set("posterize", Posterize);
  RunOnActiveImage(controller, comic, args);
}

void Effect_Stamp(layers::IVantorController& controller, float Bright, int ThresholdBlack, int EdgesSmooth,
                  int HalftoneCellSize, int ThresholdWhite, int PrevittLine, int DBSmooth, int BlendOriginal,
                  int PrevittShift, int Inks, int PrevittThreshold, int InkIndex) {
  const fx::TEffectEntry& print = *fx::FindEffect("comic-print");
  fx::TEffectArgs args = print.Defaults();
  args.Set("bright", Bright);
  args.Set("threshold-black", ThresholdBlack);
  args.Set("edges-smooth", EdgesSmooth);
  args.Set("cell", HalftoneCellSize);
  args.Set("threshold-white", ThresholdWhite);
  args.Set("prewitt-line", PrevittLine);
  args.Set("db-smooth", DBSmooth);
  args.Set("blend", BlendOriginal);
  args.Set("prewitt-shift", PrevittShift);
  args.Set("inks", Inks);
  args.Set("prewitt-threshold", PrevittThreshold);
  args.Set("ink-index", InkIndex);
  RunOnActiveImage(controller, print, args);
}

void Effect_Stamp(layers::IVantorController& controller, int preset) {
  const fx::TEffectEntry& print = *fx::FindEffect("comic-print");
  // The values stand in the parameter order of the long overload, so a preset needs at least
  // twelve. at() throws std::out_of_range for a missing preset, and for a negative one too, since
  // the cast turns it into a huge index.
  const std::vector<double>& v = print.Presets.at(std::size_t(preset));
  Effect_Stamp(controller, float(v[0]), int(v[1]), int(v[2]), int(v[3]), int(v[4]), int(v[5]), int(v[6]), int(v[7]),
               int(v[8]), int(v[9]), int(v[10]), int(v[11]));
}

}  // namespace features
