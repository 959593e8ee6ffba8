/*
 * Turns the active image into a comic drawing, always starting from the master image so that
 * repeated runs don't pile up. While a slider is dragged, a quick preview is drawn from a reduced
 * copy and blown up in blocks; on release the full drawing replaces it. FChanged remembers that a
 * full drawing is due, FSetting silences the sliders while code moves them, and _Mutex keeps a run
 * from starting inside another. Each full run also stores the settings.
 */
#include "features/ftComicFilter.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>

#include "app/Options.h"
#include "effects/EffectCatalog.h"
#include "gr/ThreadPool.h"
#include "layers/VantorGlobals.h"

using gr::TBitmap32;
using gr::TColor32;

namespace features {

namespace {

constexpr int kDefaultMaskRadius = 44, kDefaultBlackLevel = 3, kDefaultLineWidth = 2, kDefaultPosterize = 21;

// The comic drawing of source into target (target takes source's size and pixels first).
void DrawComic(TBitmap32& target, const TBitmap32& source, int maskRadius, int blackLevel, int lineWidth,
               int posterize) {
  // The result is used without a test, so the catalog must contain an effect named comic.
  const fx::TEffectEntry& comic = *fx::FindEffect("comic");
  // Starting from the defaults leaves any parameter not set below at its catalog value.
  fx::TEffectArgs args = comic.Defaults();
  args.Set("mask-radius", maskRadius);
  args.Set("black-level", blackLevel);
  args.Set("line-width", lineWidth);
  args.Set("posterize", posterize);
  target.Assign(source);
  comic.Run(target, args, &source);
}

// The pixel at the middle of every k × k block of source (clipped at the right and bottom):
// reading only the pixels kept makes the reduced copy cheap enough to make on the first step.
void Reduce(const TBitmap32& source, int k, TBitmap32& out) {
  const int w = source.Width(), h = source.Height();
  // Rounded up so that a partial block at the edge still gets a pixel: width 9 with k = 4 gives 3.
  const int rw = (w + k - 1) / k, rh = (h + k - 1) / k;
  out.SetSize(rw, rh);
  gr::ParallelFor(rh, [&](int r0, int r1) {
    for (int j = r0; j < r1; ++j) {
      const TColor32* row = source.ScanLine(std::min(h - 1, j * k + k / 2));
      TColor32* o = out.ScanLine(j);
      // In that example the third block's middle would be column 10, so it is held at the last
      // column, 8.
      for (int i = 0; i < rw; ++i) o[i] = row[std::min(w - 1, i * k + k / 2)];
    }
  }, 16);
}

// Every pixel of target takes the pixel of small over its k × k block.
void Enlarge(const TBitmap32& small, int k, TBitmap32& target) {
  const int w = target.Width();
  gr::ParallelFor(target.Height(), [&](int r0, int r1) {
    for (int y = r0; y < r1; ++y) {
      TColor32* o = target.ScanLine(y);
      // Lines of one block are equal, so the line above is copied. The first line of a strip is
      // worked out from small instead, because the line above it belongs to another strip that may
      // not be finished.
      if (y > r0 && y % k != 0) {
        std::copy_n(target.ScanLine(y - 1), w, o);
        continue;
      }
      const TColor32* s = small.ScanLine(y / k);
      // With k = 3, columns 0 to 2 take pixel 0 and columns 3 to 5 take pixel 1. small must have
      // been reduced from target's size with the same k, or this reads past its end.
      for (int x = 0; x < w; ++x) o[x] = s[x / k];
    }
  }, 16);
}

}  // namespace

TComicFilter::TComicFilter(QWidget* owner) : TFeatureFx(owner) {
  setObjectName("TComicFilter");
  setProperty("helpKeyword", QStringLiteral("comic panel"));
  auto* column = static_cast<QVBoxLayout*>(layout());
  int at = 0;
  // The growing index places the controls in order above whatever the base class put in the
  // layout.
  auto add = [&](QWidget* w) { column->insertWidget(at++, w); };
  auto slider = [&](const char* labelName, const char* caption, const char* name, int min, int max, int position) {
    auto* label = new QLabel(QString::fromLatin1(caption), this);
    label->setObjectName(QString::fromLatin1(labelName));
    add(label);
    auto* bar = new QSlider(Qt::Horizontal, this);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setRange(min, max);
    bar->setValue(position);
    add(bar);
    connect(bar, &QSlider::valueChanged, this, [this] {
      if (!FSetting) ParametersChange();
    });
    connect(bar, &QSlider::sliderReleased, this, [this] { GaugeMouseUp(); });
    return bar;
  };
  gbMaskRadius = slider("Label4", "Radius of a mask", "gbMaskRadius", 1, 49, kDefaultMaskRadius);
  gbBlackLevel = slider("Label2", "Percent black", "gbBlackLevel", 1, 20, kDefaultBlackLevel);
  gbLineWidth = slider("Label1", "Line width", "gbLineWidth", 1, 4, kDefaultLineWidth);
  gbPosterize = slider("Label3", "Posterize", "gbPosterize", 1, 150, kDefaultPosterize);
  CheckBox1 = new QCheckBox(QStringLiteral("Remember my settings"), this);
  CheckBox1->setObjectName("CheckBox1");
  CheckBox1->setChecked(true);
  add(CheckBox1);
  connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });
  Button1 = new QPushButton(QStringLiteral("Default Settings"), this);
  Button1->setObjectName("Button1");
  add(Button1);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  auto* progress = new QProgressBar(this);
  progress->setObjectName("ProgressBar");
  progress->hide();
  add(progress);

  // Slider moves come faster than pictures can follow: one preview per turn of the event loop.
  FPreviewTimer = new QTimer(this);
  FPreviewTimer->setSingleShot(true);
  FPreviewTimer->setInterval(0);
  connect(FPreviewTimer, &QTimer::timeout, this, [this] { PreviewComicFilter(); });
}

void TComicFilter::Activate(unsigned param) {
  // Zero marks the reduced copy as out of date, since the panel may now face another picture. The
  // next preview builds a new one.
  FPreviewFactor = 0;
  TFeatureFx::Activate(param);
}

void TComicFilter::Apply() {
  TFeatureFx::Apply();
  RunComicFilter();
}

void TComicFilter::Button1Click() {
  // The sliders are moved silently, so the drawing has to be started by hand.
  SetDefaultSettings();
  RunComicFilter();
}

void TComicFilter::CheckBox1Click() { SaveSettings(); }

void TComicFilter::ParametersChange() {
  FChanged = true;
  // A dragged slider previews until it is released; a step of the keyboard or the groove is
  // its own release.
  if (gbMaskRadius->isSliderDown() || gbBlackLevel->isSliderDown() || gbLineWidth->isSliderDown() ||
      gbPosterize->isSliderDown())
    FPreviewTimer->start();
  else
    QTimer::singleShot(0, this, [this] { GaugeMouseUp(); });
}

void TComicFilter::GaugeMouseUp() {
  // A preview still waiting would otherwise paint its coarse blocks over the full drawing.
  FPreviewTimer->stop();
  // A release without a move draws nothing, and when several calls are queued for one change only
  // the first one draws.
  if (FChanged) RunComicFilter();
  FChanged = false;
}

bool TComicFilter::CanRun() {
  return Active() && Controller() && Controller()->CanEditActiveImage() && !_Mutex &&
         Controller()->GetActiveImage() && !MasterImage().Empty();
}

void TComicFilter::RunComicFilter() {
  if (!CanRun()) return;
  layers::IVantorController& c = *Controller();
  c.ExecuteCommand(layers::cmdBusyCursor, 0);
  // Saved before the drawing, so the settings are kept even if it throws.
  SaveSettings();
  _Mutex = true;
  try {
    // The scale is reversed: position 44 gives a radius of 6. Position 3 of the black level gives
    // 0.3. The call below takes the raw slider positions, not these two fields.
    Radius = 50 - gbMaskRadius->value();
    Percent = gbBlackLevel->value() / 10.0;
    // The black factor Percent × 20 is twice the slider's position, as the catalog doubles it.
    DrawComic(*c.GetActiveImage(), MasterImage(), gbMaskRadius->value(), gbBlackLevel->value(),
              gbLineWidth->value(), gbPosterize->value());
    ImageChanged();
  } catch (...) {
    // Both must be undone before the exception moves on; with the flag left set, CanRun would
    // refuse every later run.
    _Mutex = false;
    c.ExecuteCommand(layers::cmdRestoreCursor, 0);
    throw;
  }
  _Mutex = false;
  c.ExecuteCommand(layers::cmdRestoreCursor, 0);
}

void TComicFilter::BuildPreviewSource() {
  const TBitmap32& master = MasterImage();
  // Counted in 64 bits: 50000 × 50000 pixels would overflow a 32-bit int.
  const std::int64_t pixels = std::int64_t(master.Width()) * master.Height();
  // Finds the smallest block side that brings the copy down to the limit. A picture with eight
  // times the allowed pixels fails at 1 and at 2, where twice the limit remains, and settles on 3.
  int k = 1;
  while (pixels / (std::int64_t(k) * k) > kPreviewPixels) ++k;
  FPreviewFactor = k;
  if (k > 1) Reduce(master, k, FPreviewSource);
}

void TComicFilter::PreviewComicFilter() {
  if (!CanRun()) return;
  if (FPreviewFactor == 0) BuildPreviewSource();
  // The picture is small enough to be drawn in full on each step, so no reduced copy was made.
  if (FPreviewFactor == 1) {
    RunComicFilter();
    return;
  }
  TBitmap32& image = *Controller()->GetActiveImage();
  // Enlarge fills the target at the size it has, so that size must match the one the copy was
  // reduced from.
  if (image.Width() != MasterImage().Width() || image.Height() != MasterImage().Height())
    image.SetSize(MasterImage().Width(), MasterImage().Height());
  TBitmap32 small;
  DrawComic(small, FPreviewSource, gbMaskRadius->value(), gbBlackLevel->value(), gbLineWidth->value(),
            gbPosterize->value());
  Enlarge(small, FPreviewFactor, image);
  ImageChanged();
}

void TComicFilter::ImageChanged() {
  // The pixels were written directly into the bitmap, so the change has to be announced: through
  // the active layer if there is one, otherwise by the image itself.
  if (auto* layer = Controller()->GetActiveLayer()) layer->PixelsChanged(layer->Bitmap().BoundsRect());
  else Controller()->GetActiveImage()->Changed();
}

void TComicFilter::SetPositions(int maskRadius, int blackLevel, int lineWidth, int posterize) {
  // Without this each of the four moves would ask for a drawing of its own. Callers that want the
  // new positions drawn must start the run themselves.
  FSetting = true;
  gbMaskRadius->setValue(maskRadius);
  gbBlackLevel->setValue(blackLevel);
  gbLineWidth->setValue(lineWidth);
  gbPosterize->setValue(posterize);
  FSetting = false;
}

void TComicFilter::SetDefaultSettings() {
  SetPositions(kDefaultMaskRadius, kDefaultBlackLevel, kDefaultLineWidth, kDefaultPosterize);
}

void TComicFilter::LoadSettings() {
  // The defaults go in first, so every early return below leaves a complete set of values.
  SetDefaultSettings();
  std::unique_ptr<QSettings> settings = app::OpenSettings(false);
  if (!settings) return;
  const app::TIniSettingsKey key(*settings);
  const std::optional<int> remember = key.ReadInteger(QStringLiteral("Remember1"));
  if (!remember) return;
  // setChecked doesn't emit clicked, so loading doesn't write the settings back.
  CheckBox1->setChecked(*remember != 0);
  if (!CheckBox1->isChecked()) return;
  // Values are read in this order; the first one missing leaves the rest at their defaults.
  FSetting = true;
  for (auto [name, bar] : {std::pair{"Radiusofamask", gbMaskRadius}, std::pair{"Percentblack", gbBlackLevel},
                           std::pair{"Linewidth", gbLineWidth}, std::pair{"Posterize", gbPosterize}}) {
    const std::optional<int> v = key.ReadInteger(QString::fromLatin1(name));
    if (!v) break;
    // The slider limits what it is given: a stored mask radius of 99 becomes 49. If Linewidth is
    // missing, the first two values are restored and the last two stay at 2 and 21.
    bar->setValue(*v);
  }
  FSetting = false;
}

void TComicFilter::SaveSettings() {
  std::unique_ptr<QSettings> settings = app::OpenSettings(true);
  if (!settings) return;
  app::TIniSettingsKey key(*settings);
  key.WriteInteger(QStringLiteral("Remember1"), CheckBox1->isChecked() ? 1 : 0);
  // With the box unticked only the 0 is written; values stored earlier stay in place, and
  // LoadSettings stops before reading them.
  if (!CheckBox1->isChecked()) return;
  key.WriteInteger(QStringLiteral("Radiusofamask"), gbMaskRadius->value());
  key.WriteInteger(QStringLiteral("Percentblack"), gbBlackLevel->value());
  key.WriteInteger(QStringLiteral("Linewidth"), gbLineWidth->value());
  key.WriteInteger(QStringLiteral("Posterize"), gbPosterize->value());
}

}  // namespace features
