/*
 * Keeps the behaviour common to document layers and adds a text layer that is typed into on the
 * canvas. The text layer holds its content as a list of lines and renders its whole bitmap again
 * from them after a change. The caret is painted into those same pixels, with what it covers saved
 * aside. A keystroke that changes the text therefore ends editing, which puts the saved pixels
 * back, then changes the lines, renders, and starts editing again. The blink timer reaches the
 * edited layer through a global pointer, which SetEditing sets and clears.
 */
#include "layers/VantorGlobals.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <cmath>

#include "gr/Blend.h"
#include "gr/Out.h"
#include "layers/LayerSystem.h"

using namespace gr;

namespace layers {

TTextLayer* EditingTextLayer = nullptr;

// ---------------------------------------------------------------- TLayer

TLayer::TLayer() = default;

void TLayer::Init(bool selectableTransparency) {
  SetDrawMode(TDrawMode::dmBlend);
  SetCombineMode(TCombineMode::cmMerge);
  SetResamplerClassName(kLinearResampler);
  SetScaled(true);
  SetAlphaHit(!selectableTransparency);
  SetCropped(false);
  DoSetBitmap();
}

// The new rectangle is complete before SetLocation is called, so l need not stay valid while the
// location changes.
void TLayer::MoveTo(int x, int y) {
  const TFloatRect& l = Location();
  SetLocation(TFloatRect{float(x), float(y), x + (l.Right - l.Left), y + (l.Bottom - l.Top)});
}

void TLayer::ReplaceBitmap(const TBitmap32& image) {
  // The layer keeps its way of drawing: a project file stores none, so every layer read back
  // draws the way Init set it, and one that drew otherwise would look different when reopened.
  const std::string resampler = Bitmap().ResamplerClassName();
  const TDrawMode mode = Bitmap().DrawMode();
  const TCombineMode combine = Bitmap().CombineMode();
  Bitmap().Assign(image);
  Bitmap().SetResamplerClassName(resampler);
  SetDrawMode(mode);
  SetCombineMode(combine);
  // The cache is rendered with the kept resampler.
  PixelsChanged(Bitmap().BoundsRect());
}

int TLayer::Opacity() const { return RoundHalfEven(Bitmap().MasterAlpha() / 255.0 * 100); }

// Values outside 0 to 100 are cut to that range. 50 percent gives 127.5, stored as 128, and
// Opacity reads that back as 50.2, so 50. A step of master alpha is finer than one percent, so a
// whole percentage survives the round trip.
void TLayer::SetOpacity(int percent) {
  percent = std::clamp(percent, 0, 100);
  const unsigned master = unsigned(RoundHalfEven(percent / 100.0 * 255));
  Bitmap().SetMasterAlpha(master);
  // A cache holds its pixels at full strength and is drawn with the source's opacity.
  if (Cached()) DrawBitmap().SetMasterAlpha(master);
  Changed();
}

bool TLayer::DoHitTest(int x, int y) {
  const bool saved = AlphaHit();
  const TLayerSystem& sys = LayerSystem();
  // Alt inverts the flag for this one test. The flag is put back below, otherwise the choice would
  // flip for good with the first click made with Alt held.
  if (sys.AltKeyDown && sys.AltKeyDown()) SetAlphaHit(!saved);
  const bool hit = TRotatableBitmapLayer::DoHitTest(x, y);
  SetAlphaHit(saved);
  return hit;
}

void TLayer::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  const TLayerSystem& sys = LayerSystem();
  const std::uint32_t t = sys.TickCount();
  // The unsigned difference stays right when the tick counter wraps: a last click at 0xFFFFFFF0
  // and one at 0x10 are 32 ticks apart. FLastClick is renewed by a double click too, so a quick
  // third click counts as another one.
  if (sys.DoubleClickTime() >= std::uint32_t(t - FLastClick)) DoubleClick(button, shift, x, y);
  FLastClick = t;
  TRotatableBitmapLayer::MouseDown(button, shift, x, y);
}

void TLayer::DoubleClick(TMouseButton, TShiftState, int, int) {}

void TLayer::SetFocus(bool) {}

// ---------------------------------------------------------------- fonts and text

QFont ToQFont(const TFontSpec& spec, int scale) {
  QFont f(QString::fromStdString(spec.Name));
  // Points at 96 pixels per inch, whatever the screen says, so that sizes are stable.
  // Any stored size gives a size that still multiplies by the anti-aliasing scale.
  const int pixels = std::clamp(RoundHalfEven(spec.Size * 96.0 / 72.0), 1, 1 << 20);
  // The size is rounded to whole pixels before it is scaled, so the enlarged font is an exact
  // multiple of the normal one: 10 points is 13.33, so 13 pixels, and 52 at scale 4.
  f.setPixelSize(pixels * scale);
  f.setBold(spec.Style & fsBold);
  f.setItalic(spec.Style & fsItalic);
  f.setUnderline(spec.Style & fsUnderline);
  f.setStrikeOut(spec.Style & fsStrikeOut);
  // Hinting fits glyphs to the pixel grid differently at each size. With it off, text drawn at
  // four times the size stays close to the widths that TextWidth measures at normal size.
  f.setHintingPreference(QFont::PreferNoHinting);
  f.setKerning(false);
  return f;
}

namespace {

constexpr int kAA = 4;  // anti-aliasing level 2: four times the size in each direction

// Draws the lines at kAA times the size without smoothing and scales the coverage down; each
// pixel becomes the colour (opaque) with the coverage as alpha, merged over the bitmap.
void RenderLines(TBitmap32& b, const QStringList& lines, int lineHeight, const TFontSpec& spec) {
  if (b.Empty()) return;
  QImage img(b.Width() * kAA, b.Height() * kAA, QImage::Format_Alpha8);
  img.fill(0);
  {
    QPainter p(&img);
    QFont f = ToQFont(spec, kAA);
    // Samples are either on or off here; the smoothing comes from averaging each block of 4 by 4
    // samples below.
    f.setStyleStrategy(QFont::NoAntialias);
    p.setFont(f);
    p.setPen(Qt::black);
    // drawText takes the baseline, so the ascent of the enlarged font is added. The line step is
    // the normal height times kAA, which puts each line exactly where CaretRectAt expects it after
    // the reduction.
    const int ascent = QFontMetrics(f).ascent();
    for (int i = 0; i < lines.size(); ++i)
      if (!lines[i].isEmpty()) p.drawText(QPoint(0, i * lineHeight * kAA + ascent), lines[i]);
  }
  const TColor32 color = SetAlpha(spec.Color, 255);
  for (int y = 0; y < b.Height(); ++y) {
    TColor32* row = b.ScanLine(y);
    for (int x = 0; x < b.Width(); ++x) {
      unsigned sum = 0;
      for (int j = 0; j < kAA; ++j) {
        const uchar* s = img.constScanLine(y * kAA + j) + x * kAA;
        for (int i = 0; i < kAA; ++i) sum += s[i];
      }
      // Adding half the divisor rounds to nearest: 8 of 16 samples set give 2040, plus 8 is 2048,
      // so a coverage of 128. All 16 give 255, never more.
      const unsigned coverage = (sum + kAA * kAA / 2) / (kAA * kAA);
      if (coverage) row[x] = MergeReg(SetAlpha(color, coverage), row[x]);
    }
  }
  b.Changed();
}

}  // namespace

// ---------------------------------------------------------------- TTextLayer

TTextLayer::TTextLayer() : FCaretCache(std::make_unique<TBitmap32>()) { FLines << QString(); }

// Editing ends while the bitmap and the caret cache still exist, since removing the caret uses
// both. SetEditing returns at once when the layer is not editing, so the global is checked
// separately; the blink timer must not find a destroyed layer there.
TTextLayer::~TTextLayer() {
  SetEditing(false);
  if (EditingTextLayer == this) EditingTextLayer = nullptr;
}

QString TTextLayer::Text() const { return FLines.join(QStringLiteral("\r\n")); }

void TTextLayer::SetText(const QString& s) {
  TraceEnter("set text");
  TraceFmt("old:  \"%s\"", Text().toStdString().c_str());
  TraceFmt("new:  \"%s\"", s.toStdString().c_str());
  QString t = s;
  // CR LF has to go first. Replacing single CRs before it would turn each CR LF into two line
  // breaks.
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  FLines = t.split(QLatin1Char('\n'));
  // A final line break ends the last line rather than starting an empty one.
  if (FLines.size() > 1 && FLines.back().isEmpty()) FLines.removeLast();
  if (FLines.isEmpty()) FLines << QString();
  // PlaceCaret cuts both numbers down to the last line and its end.
  PlaceCaret(INT_MAX, INT_MAX, Editing());
  UpdateText();
  TraceLeave("set text");
}

void TTextLayer::SetFont(const TFontSpec& f) {
  FFont = f;
  UpdateText();
}

int TTextLayer::TextWidth(const QString& s) const {
  if (s.isEmpty()) return 0;
  return QFontMetrics(ToQFont(FFont)).horizontalAdvance(s);
}

// Measures at normal size: cx is the widest line, cy the height of one line. The padding is a full
// stop's width to the right and a tenth of the height below, but at least 4: a height of 17 gives
// 4, one of 60 gives 6.
void TTextLayer::UpdateMetrics() {
  int cx = 0;
  for (const QString& l : FLines) cx = std::max(cx, TextWidth(l));
  FMetrics.cx = cx;
  QFontMetrics fm(ToQFont(FFont));
  const int ew = fm.horizontalAdvance(QLatin1Char('.')), eh = fm.height();
  TraceFmt("text-extent: %dx%d", ew, eh);
  FPadding.cx = ew;
  FPadding.cy = eh / 10 > 4 ? eh / 10 : 4;
  FMetrics.cy = eh;
}

void TTextLayer::UpdateText() {
  TBitmap32& b = Bitmap();
  // The unrotated rectangle: a turned layer keeps its anchor, scale and angle when its text or
  // font changes (its bounding box would make it drift and grow at every change).
  const TFloatRect l = HomeLocation();
  // The scale has to be read before SetSize changes the bitmap. A bitmap 100 wide shown 200 wide
  // has a scale of 2, so text that grows to 130 is shown 260 wide. A bitmap without a size counts
  // as unscaled.
  const float sx = b.Width() != 0 ? (l.Right - l.Left) / b.Width() : 1;
  const float sy = b.Height() != 0 ? (l.Bottom - l.Top) / b.Height() : 1;
  UpdateMetrics();
  b.BeginUpdate();
  b.SetSize(FMetrics.cx + FPadding.cx, int(FLines.size()) * FMetrics.cy + FPadding.cy);
  b.Clear(0x00FFFFFFu);
  b.EndUpdate();
  RenderLines(b, FLines, FMetrics.cy, FFont);
  const TFloatRect r{l.Left, l.Top, l.Left + b.Width() * sx, l.Top + b.Height() * sy};
  // Position has rendered the cache already; rendering it again would re-derive the scale
  // from the rounded cache size and let a turned layer creep at every keystroke.
  Position(r, Angle());
  TraceFmt("UT size is %dx%d", Bitmap().Width(), Bitmap().Height());
}

TRect TTextLayer::CaretRectAt(TPoint pos) const {
  TRect r{};
  if (!FLines.isEmpty()) {
    // Line and column are cut to the text, so an outdated position still gives a valid rectangle.
    // The left edge is the width of the text before the caret.
    const int line = std::clamp(pos.Y, 0, int(FLines.size()) - 1);
    const QString& s = FLines[line];
    r.Left = TextWidth(s.left(std::clamp(pos.X, 0, int(s.size()))));
    r.Top = line * FMetrics.cy;
  }
  r.Right = r.Left + 3;
  r.Bottom = r.Top + FMetrics.cy;
  return r;
}

// Showing saves the pixels under the caret and fills the rectangle; hiding with restore copies
// them back. Showing twice in a row at one place would save the caret's own pixels as background,
// so callers alternate the two.
void TTextLayer::PaintCaret(bool show, bool restore) {
  const TCosmeticChange cosmetic;
  FCaretShown = show;
  TBitmap32& b = Bitmap();
  if (show) {
    FCaretRect = CaretRectAt(FCaretPos);
    // Only the part on the bitmap is saved and drawn.
    const TRect r = IntersectRect(FCaretRect, b.BoundsRect());
    FCaretRect = r;
    FCaretCache->SetSize(r.Width(), r.Height());
    for (int y = r.Top; y < r.Bottom; ++y)
      std::copy(b.ScanLine(y) + r.Left, b.ScanLine(y) + r.Right, FCaretCache->ScanLine(y - r.Top));
    b.FillRectS(r, 0xFF202020u);
    b.Changed(r);
  } else if (restore) {
    const TRect& r = FCaretRect;
    // The pixels go back only if the cache still matches the rectangle and the rectangle lies
    // wholly on the bitmap. Without this test, a bitmap that has shrunk since would be written
    // outside its bounds.
    if (FCaretCache->Width() == r.Width() && FCaretCache->Height() == r.Height() &&
        IntersectRect(r, b.BoundsRect()) == r && !r.IsEmpty()) {
      for (int y = r.Top; y < r.Bottom; ++y)
        std::copy(FCaretCache->ScanLine(y - r.Top), FCaretCache->ScanLine(y - r.Top) + r.Width(), b.ScanLine(y) + r.Left);
      b.Changed(r);
    }
  }
}

void CaretTimerProc() {
  if (EditingTextLayer) EditingTextLayer->PaintCaret(!EditingTextLayer->FCaretShown, true);
}

// The timer's existence is the editing state, so asking for the current state does nothing. A
// turned layer refuses to start. Starting paints the caret at once rather than at the first tick;
// stopping removes it.
void TTextLayer::SetEditing(bool v) {
  if (v == Editing()) return;
  if (v && Angle() != 0) {
    if (LayerSystem().ShowWarning) LayerSystem().ShowWarning("Cannot edit rotated text layers.");
    return;
  }
  if (v) {
    // The other layer has to stop first: its own call clears the global, which is then set to this
    // layer.
    if (EditingTextLayer && EditingTextLayer != this) EditingTextLayer->SetEditing(false);
    EditingTextLayer = this;
    FTimer = std::make_unique<QTimer>();
    FTimer->setInterval(int(LayerSystem().CaretBlinkTime()));
    QObject::connect(FTimer.get(), &QTimer::timeout, [] { CaretTimerProc(); });
    FTimer->start();
  } else {
    FTimer.reset();
    if (EditingTextLayer == this) EditingTextLayer = nullptr;
  }
  PaintCaret(v, !v);
}

void TTextLayer::PlaceCaret(int x, int y, bool editing) {
  // Editing is switched off even if it is to continue, because SetEditing does nothing when the
  // state is unchanged. Off removes the old caret, and on paints it at the new position.
  SetEditing(false);
  // The line is limited first, as the limit for the column depends on which line it is.
  y = std::clamp(y, 0, std::max(0, int(FLines.size()) - 1));
  x = FLines.isEmpty() ? 0 : std::clamp(x, 0, int(FLines[y].size()));
  FCaretPos = TPoint{x, y};
  SetEditing(editing);
}

void TTextLayer::MoveCaret(int dx, int dy) {
  // Limits first, so that a move past the end cannot overflow.
  const long long x = std::clamp<long long>(0LL + FCaretPos.X + dx, INT_MIN, INT_MAX);
  const long long y = std::clamp<long long>(0LL + FCaretPos.Y + dy, INT_MIN, INT_MAX);
  PlaceCaret(int(x), int(y), Editing());
}

void TTextLayer::EditAt(int x, int y) {
  const int line = FMetrics.cy != 0 ? int(std::floor(double(y) / FMetrics.cy)) : 0;
  // This also limits the line, so FCaretPos.Y is a valid index below, and takes the caret out of
  // the picture.
  PlaceCaret(0, line, false);
  const QString& s = FLines[FCaretPos.Y];
  int prev = 0, c = 1;
  bool stopped = false;
  // Looks for the first prefix at least x wide, then takes the nearer of its two edges. With edges
  // at 7 and 14, x = 9 gives 7 + 14 - 18 = 3, so the left edge; x = 11 gives -1, so the right one.
  while (c < s.size()) {
    const int w = TextWidth(s.left(c));
    if (w >= x) {
      if (prev + w - 2 * x > 0) --c;  // nearer to the left edge of character c
      stopped = true;
      break;
    }
    prev = w;
    ++c;
  }
  if (!stopped) c = int(s.size());
  PlaceCaret(c, FCaretPos.Y, true);
}

void TTextLayer::InsertText(const QString& s) {
  SetEditing(false);
  // The destructor starts editing again on every way out, after UpdateText, so the caret is
  // painted over the new rendering and saves fresh pixels.
  struct Reedit {
    TTextLayer* l;
    ~Reedit() { l->SetEditing(true); }
  } reedit{this};
  QString& line = FLines[FCaretPos.Y];
  // Only a string that is exactly CR LF splits the line. Other text goes into the current line as
  // it is, with any break inside it.
  if (s != QStringLiteral("\r\n")) {
    line.insert(FCaretPos.X, s);
    FCaretPos.X += int(s.size());
  } else {
    // The tail is copied before the cut, and line is not used after FLines.insert, which may move
    // the elements. Splitting "abcd" at 2 leaves "ab" and "cd", with the caret before the c.
    const QString rest = line.mid(FCaretPos.X);
    line.truncate(FCaretPos.X);
    FLines.insert(FCaretPos.Y + 1, rest);
    FCaretPos.Y += 1;
    FCaretPos.X = 0;
  }
  UpdateText();
}

void TTextLayer::DeleteBackward() {
  if (FLines.isEmpty()) return;
  SetEditing(false);
  if (FCaretPos.X > 0) {
    FLines[FCaretPos.Y].remove(FCaretPos.X - 1, 1);
    --FCaretPos.X;
  } else if (FCaretPos.Y > 0) {
    // The caret goes to the join, so the previous line's length is read before the text is
    // appended: "ab" and "cd" become "abcd" with the caret at 2.
    FCaretPos.X = int(FLines[FCaretPos.Y - 1].size());
    --FCaretPos.Y;
    FLines[FCaretPos.Y] += FLines[FCaretPos.Y + 1];
    FLines.removeAt(FCaretPos.Y + 1);
  }
  UpdateText();
  SetEditing(true);
}

// The caret stays where it is: the next character is removed, or at the end of a line the
// following line is pulled up. At the end of the text nothing is removed.
void TTextLayer::DeleteForward() {
  if (FLines.isEmpty()) return;
  SetEditing(false);
  QString& line = FLines[FCaretPos.Y];
  if (FCaretPos.X < line.size()) {
    line.remove(FCaretPos.X, 1);
  } else if (FCaretPos.Y < FLines.size() - 1) {
    line += FLines[FCaretPos.Y + 1];
    FLines.removeAt(FCaretPos.Y + 1);
  }
  UpdateText();
  SetEditing(true);
}

bool TTextLayer::ProcessKey(const TKeyMessage& message) {
  // The answer is settled before the key acts, so a key still counts as taken if its action ends
  // editing. Messages other than a key press are claimed without doing anything.
  const bool result = Editing() && !(message.Key >= VK_F1 && message.Key <= VK_F12);
  if (!result || message.Msg != CN_KEYDOWN) return result;
  switch (message.Key) {
    case VK_BACK: DeleteBackward(); break;
    case VK_RETURN: InsertText(QStringLiteral("\r\n")); break;
    case VK_ESCAPE:
      if (Controller()) Controller()->SetActiveTool(0);
      break;
    case VK_END: PlaceCaret(INT_MAX, FCaretPos.Y, true); break;
    case VK_HOME: PlaceCaret(0, FCaretPos.Y, true); break;
    // PlaceCaret limits the target, so Left at column 0 stays there instead of going to the line
    // above, and Up from column 9 to a line of 4 characters lands at 4.
    case VK_LEFT: PlaceCaret(FCaretPos.X - 1, FCaretPos.Y, true); break;
    case VK_UP: PlaceCaret(FCaretPos.X, FCaretPos.Y - 1, true); break;
    case VK_RIGHT: PlaceCaret(FCaretPos.X + 1, FCaretPos.Y, true); break;
    case VK_DOWN: PlaceCaret(FCaretPos.X, FCaretPos.Y + 1, true); break;
    case VK_DELETE: DeleteForward(); break;
    default: return result;
  }
  if (Controller()) Controller()->SetActiveLayer(this);
  return result;
}

void TTextLayer::ProcessChar(QChar ch) {
  TraceLine("process char");
  // Codes below 32 are control characters. Return and Backspace are handled in ProcessKey and must
  // not also be inserted as text.
  if (Editing() && ch.unicode() >= 32) {
    InsertText(QString(ch));
    if (Controller()) Controller()->SetActiveLayer(this);
  }
}

// Gaining and losing the focus both end editing; only an explicit call starts it again.
void TTextLayer::SetFocus(bool) { SetEditing(false); }

bool TTextLayer::DoHitTest(int x, int y) {
  const bool saved = AlphaHit();
  // With the text tool, a click between the letters has to hit as well, so transparent pixels
  // count for this test. TLayer's test may still swap that for Alt.
  if (saved && Controller() && Controller()->IsActiveTool({tcText})) SetAlphaHit(false);
  const bool hit = TLayer::DoHitTest(x, y);
  SetAlphaHit(saved);
  return hit;
}

}  // namespace layers
