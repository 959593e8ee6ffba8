#pragma once
// Document layers: TLayer (every layer of the document, the background included) and the
// text layer the user types into on the canvas.
#include <QFont>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <string>

#include "gr/Bitmap32.h"
#include "layers/VantorController.h"
#include "layers/VantorCore.h"

class QTimer;

namespace layers {

class TLayer : public TRotatableBitmapLayer {
 public:
  TLayer();

  IVantorController* Controller() const { return FController; }
  void SetController(IVantorController* c) { FController = c; }

  // Blend and merge drawing, linear resampling, scaled, not cropped; transparent pixels are
  // hit only when selectableTransparency is on. Called once the bitmap holds its pixels.
  void Init(bool selectableTransparency);
  // Same size, top-left corner at (x, y).
  void MoveTo(int x, int y);
  // Copies image into the source and keeps the source's resampler, draw mode and combine mode.
  void ReplaceBitmap(const gr::TBitmap32& image);

  // Percent of the source's master alpha, both ways rounded half to even.
  int Opacity() const;
  void SetOpacity(int percent);

  // Double-click detection on the desktop's double-click time.
  void MouseDown(gr::TMouseButton button, gr::TShiftState shift, int x, int y) override;
  virtual void DoubleClick(gr::TMouseButton button, gr::TShiftState shift, int x, int y);
  // The main window tells the previously active layer that it lost the focus.
  virtual void SetFocus(bool focused);

 protected:
  // Alt (held now) swaps whether transparent pixels are hit.
  bool DoHitTest(int x, int y) override;

 private:
  std::uint32_t FLastClick = 0;
  IVantorController* FController = nullptr;
};

// Font of a text layer as the project file and the text panel hold it. Style bits: 1 bold,
// 2 italic, 4 underline, 8 strike-out. Size in points at 96 pixels per inch.
struct TFontSpec {
  std::string Name = "DejaVu Sans";
  int Size = 10;
  gr::TColor32 Color = 0xFF000000u;
  unsigned Style = 0;
  friend bool operator==(const TFontSpec&, const TFontSpec&) = default;
};
constexpr unsigned fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8;
// The Qt font of a spec, scale times its pixel size.
QFont ToQFont(const TFontSpec& spec, int scale = 1);

// A key message offered to the text layer: Msg is CN_KEYDOWN for a key press, Key a Windows
// virtual key code (the main window translates).
struct TKeyMessage {
  unsigned Msg = 0;
  int Key = 0;
};
constexpr unsigned CN_KEYDOWN = 0xBD00;
enum TVirtualKey : int {
  VK_BACK = 8, VK_RETURN = 13, VK_ESCAPE = 27, VK_END = 35, VK_HOME = 36,
  VK_LEFT = 37, VK_UP = 38, VK_RIGHT = 39, VK_DOWN = 40, VK_DELETE = 46, VK_F1 = 112, VK_F12 = 123,
};

struct TSize {
  int cx = 0, cy = 0;
  friend bool operator==(TSize, TSize) = default;
};

class TTextLayer : public TLayer {
 public:
  TTextLayer();
  ~TTextLayer() override;

  bool Editing() const { return FTimer != nullptr; }
  void SetEditing(bool v);
  const TFontSpec& Font() const { return FFont; }
  void SetFont(const TFontSpec& f);
  gr::TColor32 CaretColor() const { return FCaretColor; }
  void SetCaretColor(gr::TColor32 c) { FCaretColor = c; }
  // Lines joined with CR LF, no break after the last.
  QString Text() const;
  // Split at CR LF, CR or LF; the caret goes to the end; re-renders.
  void SetText(const QString& s);
  const QStringList& Lines() const { return FLines; }
  const gr::TPoint& CaretPos() const { return FCaretPos; }
  const gr::TRect& CaretRect() const { return FCaretRect; }
  bool CaretShown() const { return FCaretShown; }
  const TSize& Padding() const { return FPadding; }
  const TSize& Metrics() const { return FMetrics; }

  // Starts editing with the caret nearest to the layer-bitmap pixel (x, y).
  void EditAt(int x, int y);
  void MoveCaret(int dx, int dy);
  // True when the key belongs to the editor (editing and not F1 … F12).
  bool ProcessKey(const TKeyMessage& message);
  void ProcessChar(QChar ch);
  void SetFocus(bool focused) override;
  // Re-renders the bitmap from the lines, keeping the top-left corner and the scale.
  void UpdateText();

  // The rectangle of the caret at a position, in the layer's bitmap pixels.
  gr::TRect CaretRectAt(gr::TPoint pos) const;

 protected:
  bool DoHitTest(int x, int y) override;

 private:
  friend void CaretTimerProc();
  void UpdateMetrics();
  int TextWidth(const QString& s) const;
  void PaintCaret(bool show, bool restore);
  void PlaceCaret(int x, int y, bool editing);
  void InsertText(const QString& s);
  void DeleteBackward();
  void DeleteForward();

  std::unique_ptr<gr::TBitmap32> FCaretCache;
  gr::TColor32 FCaretColor = 0xFFFF0000u;
  gr::TRect FCaretRect{};
  gr::TPoint FCaretPos{};
  bool FCaretShown = false;
  QStringList FLines;
  std::unique_ptr<QTimer> FTimer;
  TSize FPadding{};
  TSize FMetrics{};
  TFontSpec FFont;
};

// The text layer being edited, or nullptr: at most one edits at a time.
extern TTextLayer* EditingTextLayer;
// One blink: draws or removes the editing layer's caret.
void CaretTimerProc();

// While one is alive, layer changes alter nothing a file would keep (the caret, the fast
// resampler of a drag, a tool switch): the document does not count them as edits. UI thread only.
class TCosmeticChange {
 public:
  TCosmeticChange() { ++depth_; }
  ~TCosmeticChange() { --depth_; }
  TCosmeticChange(const TCosmeticChange&) = delete;
  TCosmeticChange& operator=(const TCosmeticChange&) = delete;
  static bool Active() { return depth_ > 0; }

 private:
  static inline int depth_ = 0;
};

}  // namespace layers
