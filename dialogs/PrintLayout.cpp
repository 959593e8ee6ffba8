/*
 * Works out where a picture lands on a printed page and in the on-screen preview of that page, and
 * loads and saves the remembered print options. PrintRect gives its answer in page dots and
 * PreviewLayout in preview pixels. Both go through FitRect and CenterRect, so a change to either
 * helper moves the print and the preview together. The zoom edit's two functions convert between
 * the edit's number and the percentage PreviewLayout takes.
 */
#include "dialogs/PrintLayout.h"

#include <algorithm>
#include <cmath>

#include "app/Options.h"
#include "gr/Layers.h"

namespace dialogs {

const QStringList& StandardResolutions() {
  static const QStringList items = [] {
    QStringList l;
    for (int i = 0; i <= 21; ++i) l << QString::number(150 + 50 * i);
    return l;
  }();
  return items;
}

// Fields that are not reached keep the values they had before the call, so loading into a fresh
// struct leaves the defaults there.
void TPrintOptions::Load(const app::ISettingsKey& key) {
  const std::optional<int> remember = key.ReadInteger(QStringLiteral("Remember"));
  if (!remember) return;
  Remember = *remember != 0;
  if (!Remember) return;
  const std::optional<int> layout = key.ReadInteger(QStringLiteral("LayoutIndex"));
  if (!layout) return;
  // An index outside the three layouts is skipped, but unlike a missing value it does not end the
  // reading.
  if (*layout >= 0 && *layout <= 2) LayoutIndex = *layout;
  const std::optional<int> standard = key.ReadInteger(QStringLiteral("UseStandardResolution"));
  if (!standard) return;
  UseStandardResolution = *standard != 0;
  const std::optional<QString> resolution = key.ReadString(QStringLiteral("StandardResolution"));
  if (!resolution) return;
  if (StandardResolutions().contains(*resolution)) StandardResolution = *resolution;
  const std::optional<QString> custom = key.ReadString(QStringLiteral("CustomResolution"));
  if (!custom) return;
  bool ok = false;
  const int v = custom->toInt(&ok);
  // "2000" becomes "1500" and "0" becomes "1"; text that is no integer keeps the earlier
  // resolution and the reading goes on.
  if (ok) CustomResolution = QString::number(std::clamp(v, 1, 1500));
  const std::optional<int> frame = key.ReadInteger(QStringLiteral("PrintFrame"));
  if (!frame) return;
  PrintFrame = *frame != 0;
}

void TPrintOptions::Save(app::ISettingsKey& key) const {
  key.WriteInteger(QStringLiteral("Remember"), Remember ? 1 : 0);
  if (!Remember) return;
  key.WriteInteger(QStringLiteral("LayoutIndex"), LayoutIndex);
  key.WriteInteger(QStringLiteral("UseStandardResolution"), UseStandardResolution ? 1 : 0);
  key.WriteString(QStringLiteral("StandardResolution"), StandardResolution);
  key.WriteString(QStringLiteral("CustomResolution"), CustomResolution);
  key.WriteInteger(QStringLiteral("PrintFrame"), PrintFrame ? 1 : 0);
}

// An empty picture or page gives a rectangle of no size at q's top left corner, which also keeps
// zeros out of the divisions below.
gr::TRect CenterRect(int w, int h, const gr::TRect& q) {
  const int qw = q.Right - q.Left, qh = q.Bottom - q.Top;
  if (w <= 0 || h <= 0 || qw <= 0 || qh <= 0) return gr::TRect{q.Left, q.Top, q.Left, q.Top};
  int rw = w, rh = h;
  // A 400 × 200 picture in a 300 × 300 page has the larger ratio (2 against 1), so the width
  // limits it: 300 × 150, placed 75 from the top.
  if (double(qw) / qh >= double(w) / h) {
    if (qh < h) {
      rh = qh;
      rw = gr::RoundHalfEven(double(w) * qh / h);
    }
  } else if (qw < w) {
    rw = qw;
    rh = gr::RoundHalfEven(double(h) * qw / w);
  }
  const int left = q.Left + (qw - rw) / 2, top = q.Top + (qh - rh) / 2;
  return gr::TRect{left, top, left + rw, top + rh};
}

namespace {

// The picture scaled by the smaller of the two page ratios, centred.
gr::TRect FitRect(int w, int h, int pageW, int pageH, double zoom) {
  // Unlike CenterRect this also enlarges: 600 × 400 on a page of 1500 × 2100 gets f = 2.5, so 1500
  // × 1000 with 550 above it.
  const double f = std::min(double(pageW) / w, double(pageH) / h);
  const int rw = gr::RoundHalfEven(w * f * zoom), rh = gr::RoundHalfEven(h * f * zoom);
  // The page is rounded just as PreviewLayout rounds it, so the picture is centred in the very
  // size the preview has.
  const int pw = gr::RoundHalfEven(pageW * zoom), ph = gr::RoundHalfEven(pageH * zoom);
  const int left = (pw - rw) / 2, top = (ph - rh) / 2;
  return gr::TRect{left, top, left + rw, top + rh};
}

}  // namespace

gr::TRect PrintRect(TPrintLayout layout, int w, int h, int pageW, int pageH) {
  if (w <= 0 || h <= 0) return gr::TRect{};
  switch (layout) {
    case plFitToPage: return FitRect(w, h, pageW, pageH, 1);
    case plCenter: return CenterRect(w, h, gr::TRect{0, 0, pageW, pageH});
    case plFitToMedia: break;
  }
  // Fit to media fills the whole page and does not keep the picture's proportions.
  return gr::TRect{0, 0, pageW, pageH};
}

TPreview PreviewLayout(TPrintLayout layout, int w, int h, int pageW, int pageH, int zoom, int resolution) {
  const double s = zoom / 100.0;
  TPreview p;
  p.Width = gr::RoundHalfEven(pageW * s);
  p.Height = gr::RoundHalfEven(pageH * s);
  if (w <= 0 || h <= 0) return p;
  switch (layout) {
    case plFitToPage: p.Picture = FitRect(w, h, pageW, pageH, s); break;
    case plCenter:
      // At zoom 50 and resolution 150 a width of 600 becomes 600 × 0.5 × 150 / 300 = 150 preview
      // pixels.
      p.Picture = CenterRect(gr::RoundHalfEven(w * s * resolution / 300), gr::RoundHalfEven(h * s * resolution / 300),
                             gr::TRect{0, 0, p.Width, p.Height});
      break;
    case plFitToMedia: p.Picture = gr::TRect{0, 0, p.Width, p.Height}; break;
  }
  return p;
}

int ZoomFromEdit(int editValue) { return gr::RoundHalfEven(editValue / 3.0); }

int InitialZoomEdit(int boxW, int boxH, int pageW, int pageH) {
  if (pageW <= 0 || pageH <= 0) return 30;
  // Truncating keeps the page inside the box: 300 × 400 for a page of 1500 × 2100 gives 19.04
  // percent, cut to 19, so the edit shows 57 and ZoomFromEdit returns 19.
  return int(std::trunc(std::min(double(boxW) / pageW, double(boxH) / pageH) * 100)) * 3;
}

}  // namespace dialogs
