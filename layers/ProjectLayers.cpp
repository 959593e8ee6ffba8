/*
 * Converts between stored project records and live layers, and flattens layers into one picture.
 * Loading first weighs what the whole project would render, then adds one text or picture layer
 * per record in stored order. Saving walks the collection from the bottom and, if the background
 * is not simply the bottom layer lying over the canvas, merges it with what lies below. Saving and
 * flattening both draw through DrawLayer, so they place layers by the same rounding.
 */
#include "layers/ProjectLayers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include <QFontMetrics>
#include <QString>

#include "gr/Out.h"

namespace layers {

using storage::TProjectData;
using storage::TProjectLayer;
using storage::TProjectLayerKind;

namespace {

TFontSpec FontFromRecord(const storage::TProjectFont& f) {
  TFontSpec s;
  s.Name = QString::fromStdU16String(f.name).toStdString();
  s.Size = f.size;
  s.Color = gr::WinColorToColor32(f.color);
  s.Style = f.style;
  return s;
}

storage::TProjectFont RecordFromFont(const TFontSpec& s) {
  storage::TProjectFont f;
  f.name = QString::fromStdString(s.Name).toStdU16String();
  f.size = s.Size;
  f.color = gr::Color32ToWinColor(s.Color);
  f.style = std::uint8_t(s.Style);
  return f;
}

TLayer* AddTextLayer(gr::TLayerCollection& collection, const TProjectLayer& r, IVantorController* controller) {
  gr::TraceEnter("LOADING TEXT LAYER");
  TTextLayer* t = collection.Add<TTextLayer>();
  t->SetController(controller);
  t->SetFont(FontFromRecord(r.font));
  gr::TraceFmt("font: %dpt, %s", t->Font().Size, t->Font().Name.c_str());
  const QString text = QString::fromStdU16String(r.text);
  t->SetText(text);
  gr::TraceFmt("text      = \"%s\"", text.toStdString().c_str());
  t->Init(false);
  gr::TraceFmt("angle     = %.2f", double(r.angle));
  gr::TraceFmt("location  = %s", gr::RectToStr(r.home).c_str());
  // Placed last, so that the stored home and angle stand whatever the earlier calls made of the
  // layer's place.
  t->Position(r.home, r.angle);
  gr::TraceFmt("location:   %s", gr::RectToStr(t->Location()).c_str());
  gr::TraceLeave("LOADED TEXT LAYER");
  return t;
}

TLayer* AddPictureLayer(gr::TLayerCollection& collection, const TProjectLayer& r, IVantorController* controller) {
  TLayer* l = collection.Add<TLayer>();
  l->SetController(controller);
  l->SetBitmap(r.bitmap);
  l->Init(false);
  l->Position(r.home, r.angle);
  return l;
}

// Everything a project's layers render when they are made, counted in pixels against one
// budget per file, the largest picture a file may hold: text is drawn at four times its block's
// size in each direction and scaled down, and a turned layer renders its turned copy. The font
// may be at most 4096 pixels high.
constexpr std::uint64_t kRenderBudget = std::uint64_t(1) << 28;
constexpr int kMaxFontPixels = 4096;
constexpr std::uint64_t kTextSupersampling = 16;

// The bounds of a w x h picture turned by angle, with a pixel for rounding on each side.
std::uint64_t TurnedPixels(std::uint64_t w, std::uint64_t h, float angle) {
  // An unturned layer needs no turned copy, so it costs nothing here. A 100 x 50 picture given a
  // quarter turn counts as about 52 x 102.
  if (angle == 0) return 0;
  const double c = std::fabs(std::cos(double(angle))), s = std::fabs(std::sin(double(angle)));
  const double tw = double(w) * c + double(h) * s + 2, th = double(w) * s + double(h) * c + 2;
  // Capped while still a double, because a product too large for 64 bits could not be converted;
  // one above the budget is enough to be refused.
  return std::uint64_t(std::min(tw * th, double(kRenderBudget) + 1));
}

// What making the layer renders, or more than the budget when it is too much.
std::uint64_t RenderedPixels(const TProjectLayer& r) {
  if (r.kind != TProjectLayerKind::Text)
    return TurnedPixels(std::uint64_t(r.bitmap.Width()), std::uint64_t(r.bitmap.Height()), r.angle);
  // Points to pixels at 96 per inch, multiplied out to stay in integers: size 3072 is exactly 4096
  // pixels and passes, 3073 does not. The size is widened before abs, so the lowest int can be
  // negated. The test runs before Qt is asked to measure such a font.
  if (std::abs(std::int64_t(r.font.size)) * 96 > std::int64_t(kMaxFontPixels) * 72) return kRenderBudget + 1;
  const QFontMetrics fm(ToQFont(FontFromRecord(r.font)));
  QString text = QString::fromStdU16String(r.text);
  // The pair must go first; otherwise \r\n would turn into two line breaks and count an extra
  // line.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  std::uint64_t widest = 0, lines = 0;
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    widest = std::max<std::uint64_t>(widest, std::uint64_t(std::max(0, fm.horizontalAdvance(line))));
    ++lines;
  }
  const std::uint64_t w = widest + std::uint64_t(std::max(0, fm.horizontalAdvance(QStringLiteral(".")))) + 1;
  const std::uint64_t h = lines * std::uint64_t(std::max(1, fm.height())) + std::uint64_t(std::max(4, fm.height() / 10));
  // With both sides at most 2^28, the product below stays within 2^60 and cannot overflow 64 bits.
  // For example, three lines of height 20, the widest 100 and a full stop of 4, give 105 x 64, or
  // 107520 pixels at 16 times the area.
  if (w > kRenderBudget || h > kRenderBudget) return kRenderBudget + 1;
  return kTextSupersampling * w * h + TurnedPixels(w, h, r.angle);
}

bool RenderingFits(const TProjectData& project) {
  std::uint64_t total = 0;
  for (const TProjectLayer& r : project.layers) {
    total += RenderedPixels(r);
    // Tested after each layer, so the sum cannot wrap around however many layers follow.
    if (total > kRenderBudget) return false;
  }
  return true;
}

void DrawLayer(const TLayer& l, gr::TBitmap32& canvas) {
  const gr::TBitmap32& b = l.DrawBitmap();
  if (b.Empty()) return;
  b.DrawTo(canvas, gr::RoundRect(l.Location()));
}

}  // namespace

std::vector<TLayer*> AddProjectLayers(gr::TLayerCollection& collection, const TProjectData& project,
                                      IVantorController* controller) {
  // Layers that would render into gigabytes are damage, refused before any layer exists.
  if (!RenderingFits(project)) throw std::runtime_error("Invalid file format");
  // Entry i belongs to project.layers[i], so a record's index also finds its layer here.
  std::vector<TLayer*> added;
  added.reserve(project.layers.size());
  for (const TProjectLayer& r : project.layers) {
    TLayer* l = r.kind == TProjectLayerKind::Text ? AddTextLayer(collection, r, controller)
                                                  : AddPictureLayer(collection, r, controller);
    l->SetOpacity(r.opacity);
    added.push_back(l);
  }
  return added;
}

TProjectData ProjectFromLayers(const gr::TLayerCollection& collection, int width, int height,
                               const gr::TCustomLayer* activeLayer, const TLayer* background) {
  TProjectData p;
  p.width = width;
  p.height = height;
  // Runs parallel to p.layers: index i is the live layer behind record i, which the merging below
  // relies on. Items that are not TLayers enter neither list.
  std::vector<const TLayer*> stored;
  for (int i = 0; i < collection.Count(); ++i) {
    const auto* l = dynamic_cast<const TLayer*>(collection.Items(i));
    if (!l) continue;
    stored.push_back(l);
    // The size before the push is the index this record is about to get. If activeLayer is not
    // among the TLayers, p.active keeps its initial value.
    if (l == activeLayer) p.active = std::int32_t(p.layers.size());
    TProjectLayer r;
    // Home and angle are stored as the pair that Position takes when the project is loaded.
    r.home = l->HomeLocation();
    r.angle = l->Angle();
    r.opacity = l->Opacity();
    if (const auto* t = dynamic_cast<const TTextLayer*>(l)) {
      r.kind = TProjectLayerKind::Text;
      r.font = RecordFromFont(t->Font());
      r.text = t->Text().toStdU16String();
    } else {
      r.bitmap = l->Bitmap();  // the unrotated source
    }
    p.layers.push_back(std::move(r));
  }
  const auto b = std::size_t(std::find(stored.begin(), stored.end(), background) - stored.begin());
  // A background that is null or not in the collection is not found, and the records stay as
  // collected.
  if (b == stored.size()) return p;
  const gr::TFloatRect canvas{0, 0, float(width), float(height)};
  // A bottom layer lying unturned and exactly over the canvas keeps its own source pixels and
  // opacity.
  if (b == 0 && background->Location() == canvas && background->Angle() == 0) return p;
  TProjectLayer& first = p.layers.front();
  first = TProjectLayer{};  // a picture at full opacity, unturned
  first.home = canvas;
  first.bitmap.SetSize(width, height);
  first.bitmap.Clear(0);
  // Drawn from the live layers, so overwriting the first record above loses nothing. The
  // background and whatever lies under it end up in one picture.
  for (std::size_t i = 0; i <= b; ++i) DrawLayer(*stored[i], first.bitmap);
  p.layers.erase(p.layers.begin() + 1, p.layers.begin() + std::ptrdiff_t(b) + 1);
  // With the background at index 2 of five layers, records 1 and 2 go: an active index of 4
  // becomes 2, and 0 to 2 become 0, the merged picture.
  p.active = p.active <= std::int32_t(b) ? 0 : p.active - std::int32_t(b);
  return p;
}

TProjectData ProjectFromPicture(const gr::TBitmap32& picture) {
  gr::TLayerCollection collection;
  TLayer* l = collection.Add<TLayer>();
  l->SetBitmap(picture);
  l->Init(false);
  // Covers the canvas exactly and unturned, so the record keeps the picture's own pixels. The
  // collection lives just for this call.
  l->Position(gr::TFloatRect{0, 0, float(picture.Width()), float(picture.Height())}, 0);
  return ProjectFromLayers(collection, picture.Width(), picture.Height(), l);
}

std::unique_ptr<gr::TBitmap32> FlattenLayersUpTo(gr::TLayerCollection& collection, int width, int height, int upTo) {
  auto canvas = std::make_unique<gr::TBitmap32>(width, height);
  // upTo is a collection index, so items that are not TLayers count too. A negative one draws
  // nothing; one past the end, as FlattenLayers passes, is cut to the last item.
  for (int i = 0; i <= std::min(upTo, collection.Count() - 1); ++i)
    if (auto* l = dynamic_cast<TLayer*>(collection.Items(i))) {
      // Changes the layer itself and lasts beyond the call, hence the non-const collection;
      // FlattenLayersExcept draws layers in the mode they already have.
      l->SetDrawMode(gr::TDrawMode::dmBlend);
      DrawLayer(*l, *canvas);
    }
  return canvas;
}

std::unique_ptr<gr::TBitmap32> FlattenLayers(gr::TLayerCollection& collection, int width, int height) {
  return FlattenLayersUpTo(collection, width, height, std::numeric_limits<int>::max());
}

std::unique_ptr<gr::TBitmap32> FlattenLayersExcept(const gr::TLayerCollection& collection, int width, int height,
                                                   const std::vector<const TLayer*>& exclude) {
  auto canvas = std::make_unique<gr::TBitmap32>(width, height);
  for (int i = 0; i < collection.Count(); ++i)
    if (const auto* l = dynamic_cast<const TLayer*>(collection.Items(i)))
      if (std::find(exclude.begin(), exclude.end(), l) == exclude.end()) DrawLayer(*l, *canvas);
  return canvas;
}

}  // namespace layers
