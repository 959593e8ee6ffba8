#include "layers/ProjectLayers.h"

#include <algorithm>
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

// The rendered block of a text record: the widest line and one "." wide, the lines and at least
// 4 pixels high. Text is drawn at four times this size in each direction first, so a block of
// 2^26 pixels already takes more than a gigabyte to render.
constexpr std::uint64_t kMaxTextPixels = std::uint64_t(1) << 26;
constexpr int kMaxFontPixels = 1 << 14;

bool TextBlockFits(const TProjectLayer& r) {
  const QFont font = ToQFont(FontFromRecord(r.font));
  if (font.pixelSize() > kMaxFontPixels) return false;
  const QFontMetrics fm(font);
  QString text = QString::fromStdU16String(r.text);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  std::uint64_t widest = 0, lines = 0;
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    widest = std::max<std::uint64_t>(widest, std::uint64_t(std::max(0, fm.horizontalAdvance(line))));
    ++lines;
  }
  const std::uint64_t w = widest + std::uint64_t(std::max(0, fm.horizontalAdvance(QStringLiteral(".")))) + 1;
  const std::uint64_t h = lines * std::uint64_t(std::max(1, fm.height())) + std::uint64_t(std::max(4, fm.height() / 10));
  return w * h <= kMaxTextPixels;
}

gr::TRect RoundedRect(const gr::TFloatRect& r) {
  return gr::TRect{gr::RoundHalfEven(r.Left), gr::RoundHalfEven(r.Top), gr::RoundHalfEven(r.Right),
                   gr::RoundHalfEven(r.Bottom)};
}

void DrawLayer(const TLayer& l, gr::TBitmap32& canvas) {
  const gr::TBitmap32& b = l.DrawBitmap();
  if (b.Empty()) return;
  b.DrawTo(canvas, RoundedRect(l.Location()));
}

}  // namespace

std::vector<TLayer*> AddProjectLayers(gr::TLayerCollection& collection, const TProjectData& project,
                                      IVantorController* controller) {
  // A text that would render into gigabytes is damage, refused before any layer exists.
  for (const TProjectLayer& r : project.layers)
    if (r.kind == TProjectLayerKind::Text && !TextBlockFits(r)) throw std::runtime_error("Invalid file format");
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
                               const gr::TCustomLayer* activeLayer) {
  TProjectData p;
  p.width = width;
  p.height = height;
  for (int i = 0; i < collection.Count(); ++i) {
    const auto* l = dynamic_cast<const TLayer*>(collection.Items(i));
    if (!l) continue;
    if (l == activeLayer) p.active = std::int32_t(p.layers.size());
    TProjectLayer r;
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
  return p;
}

TProjectData ProjectFromPicture(const gr::TBitmap32& picture) {
  gr::TLayerCollection collection;
  TLayer* l = collection.Add<TLayer>();
  l->SetBitmap(picture);
  l->Init(false);
  l->Position(gr::TFloatRect{0, 0, float(picture.Width()), float(picture.Height())}, 0);
  return ProjectFromLayers(collection, picture.Width(), picture.Height(), l);
}

std::unique_ptr<gr::TBitmap32> FlattenLayersUpTo(gr::TLayerCollection& collection, int width, int height, int upTo) {
  auto canvas = std::make_unique<gr::TBitmap32>(width, height);
  for (int i = 0; i <= std::min(upTo, collection.Count() - 1); ++i)
    if (auto* l = dynamic_cast<TLayer*>(collection.Items(i))) {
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
