/*
 * Passes the image view's pointer, wheel and modifier key events to the current tool and holds
 * what the tools share: brush radii, the distortion stroke with its timer, the outline and the
 * view cursor. Tool objects are made once from ToolTable and looked up by code. The current code
 * is not stored here but read from the decorations, so SetActiveTool changes it there before it
 * starts the new tool. The transform frame's handlers are wired here too, and the destructor
 * detaches them with the other hooks.
 */
#include "app/tools/CanvasTools.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>

#include <cmath>

#include "app/window/PaintBox.h"
#include "app/window/ViewDecorations.h"
#include "app/window/frmMain.h"
#include "app/tools/Cursors.h"
#include "app/tools/ToolTable.h"
#include "layers/Document.h"
#include "storage/BitmapHelpers.h"

using namespace gr;
using layers::TLayer;

namespace app {

namespace {

// The shift state's modifier keys and buttons only.
constexpr TShiftState kKeysAndButtons = ssShift | ssAlt | ssCtrl | ssLeft | ssRight | ssMiddle;

// Angle of a view-space vector, positive counter-clockwise on screen.
double ScreenAngle(double dx, double dy) { return -std::atan2(dy, dx); }

// The tools that need a word of instruction: the distortion brushes, the wizard's face
// rectangle and the two face selections.
bool HasToolHelp(int code) {
  switch (code) {
    case layers::tcPutty: case layers::tcWarp: case layers::tcTwirl: case layers::tcFaceRectangle:
    case layers::tcFaceSwap: case layers::tcHeadOnBody: return true;
    default: return false;
  }
}

}  // namespace

// The view, document and decorations are reached through the window, so they must exist before
// this runs and still exist when the destructor runs.
TCanvasTools::TCanvasTools(TVantor& window) : FWindow(window) {
  for (const TToolEntry& entry : ToolTable()) FTools[entry.Code] = entry.Create(*this);

  ToolTimer.setInterval(effects::TDistortionStroke::TimerInterval);
  connect(&ToolTimer, &QTimer::timeout, this, &TCanvasTools::ToolTimerTimer);
  View().installEventFilter(this);
  View().OnDblClick = [this] {
    if (TCanvasTool* tool = Tool(ActiveTool())) tool->DoubleClick();
  };
  WireFrame();

  // The view maps the standard shapes; the frame's rotate shape is ours.
  TLayerCollection& layers = Document().Layers();
  // The previous handler is kept for the other shapes, and the destructor puts it back.
  FStandardCursors = std::move(layers.OnCursorChange);
  layers.OnCursorChange = [this](int shape) {
    if (shape == crRotate) View().viewport()->setCursor(ToolCursor(crRotate));
    else if (FStandardCursors) FStandardCursors(shape);
  };
}

// The callbacks and the event filter refer to this object while the view, the layer collection and
// the frame live on without it, so each one is taken off here.
TCanvasTools::~TCanvasTools() {
  ToolTimer.stop();
  View().removeEventFilter(this);
  View().OnDblClick = nullptr;
  Document().Layers().OnCursorChange = std::move(FStandardCursors);
  layers::TRubberbandLayerEx* frame = Decorations().FrameLayer();
  frame->OnHitTest = nullptr;
  frame->OnStartDrag = frame->OnEndDrag = frame->OnStartRotate = frame->OnEndRotate = nullptr;
  frame->OnRotate = nullptr;
}

layers::TDocument& TCanvasTools::Document() const { return FWindow.Document(); }
TViewDecorations& TCanvasTools::Decorations() const { return FWindow.Decorations(); }
TPaintBox& TCanvasTools::View() const { return *FWindow.PaintBox(); }
layers::IVantorController& TCanvasTools::Controller() const { return FWindow; }
int TCanvasTools::ActiveTool() const { return Decorations().ActiveTool(); }

bool TCanvasTools::HasOutline(int code) {
  const TToolEntry* entry = FindTool(code);
  return entry && entry->Outline;
}

// A code without a table entry gives nullptr, and the callers then skip the event.
TCanvasTool* TCanvasTools::Tool(int code) const {
  auto it = FTools.find(code);
  return it == FTools.end() ? nullptr : it->second.get();
}

bool TCanvasTools::SetActiveTool(int code) {
  // The outline picture is dropped even when no document is open, although the tool then stays as
  // it was.
  Decorations().BrushLayer()->SetImage(nullptr);
  if (!Document().HasDocument()) return true;
  // Outline and shade, the frame's place, the undo snapshot, the tool code, whether layers
  // take the pointer, the end of text editing.
  Decorations().SelectTool(code);
  // State and timer belong to the tool being left; a stroke broken off by the switch must not go
  // on ticking under the new one.
  ActiveToolState = 0;
  ToolTimer.stop();
  if (HasToolHelp(code)) FWindow.HelpFormShow(code);
  if (TCanvasTool* tool = Tool(code)) tool->Selected();
  else SetViewCursor(crDefault);
  if (const TToolEntry* entry = FindTool(code); entry && entry->BrushPanel) {
    // BrushSize depends on the active tool, so this has to follow SelectTool: the clone tool
    // brings its own radius, the others share one. The panel has the size before it is activated.
    SetPanelBrushSize(BrushSize());
    if (ActivatePanel) ActivatePanel(TPanelRole::Brush, 0);
  }
  return true;
}

// ---------------------------------------------------------------- brush sizes

int TCanvasTools::BrushSize() const { return ActiveTool() == layers::tcClone ? FStampRadius : FBrushRadius; }

void TCanvasTools::SetBrushSize(int size) {
  if (ActiveTool() == layers::tcClone) FStampRadius = size;
  else FBrushRadius = size;
  // The radius is kept in bitmap pixels but the outline is drawn in view pixels: size 20 at scale
  // 0.5 gives an outline radius of 10.
  Decorations().BrushLayer()->SetRadius(RoundHalfEven(size * View().Scale()));
}

int TCanvasTools::PanelBrushSize() const {
  IBrushPanel* panel = BrushPanel ? BrushPanel() : nullptr;
  // Without a panel the window's own radius is used, so the painting tools work with no brush
  // panel registered.
  return panel ? panel->BrushSize() : BrushSize();
}

void TCanvasTools::SetPanelBrushSize(int size) {
  // The panel passes the size on to the window only for the painting tools.
  if (IBrushPanel* panel = BrushPanel ? BrushPanel() : nullptr) panel->SetBrushSize(size);
  else SetBrushSize(size);
}

int TCanvasTools::DistortionSize() const {
  ICaricaturePanel* panel = CaricaturePanel ? CaricaturePanel() : nullptr;
  // Without a caricature panel both size and effect are 0.
  return panel ? panel->BrushSize() : 0;
}

void TCanvasTools::SetDistortionSize(int size) {
  if (ICaricaturePanel* panel = CaricaturePanel ? CaricaturePanel() : nullptr) panel->SetBrushSize(size);
}

int TCanvasTools::DistortionEffect() const {
  ICaricaturePanel* panel = CaricaturePanel ? CaricaturePanel() : nullptr;
  return panel ? panel->BrushPinch() : 0;
}

// ---------------------------------------------------------------- distortion brushes

bool TCanvasTools::SetBrushMode(TShiftState shift) {
  return FStroke.SetBrushMode((shift & ssLeft) != 0, (shift & ssRight) != 0);
}

void TCanvasTools::UpdateDistortionBrush() {
  layers::TBrushLayer* outline = Decorations().BrushLayer();
  if (!FStroke.UpdateBrush(ActiveTool(), DistortionSize(), DistortionEffect(), outline != nullptr)) return;
  // Reached only when UpdateBrush returns true. The outline depends on the view scale as well as
  // on the panel's size, so both go into the radius.
  outline->SetRadius(effects::TDistortionStroke::OutlineRadius(DistortionSize(), View().Scale()));
  outline->SetScale(float(View().Scale()));
}

void TCanvasTools::PrepareStroke(TLayer* layer) {
  if (layer) FStroke.Prepare(layer->Bitmap());
}

void TCanvasTools::ToolTimerTimer() {
  TLayer* layer = Document().ActiveLayer();
  // Layer and tool are looked up again at each tick, because either may have changed since the
  // timer was started.
  if (!layer || !Decorations().IsActiveTool({layers::tcPutty, layers::tcWarp, layers::tcTwirl})) return;
  const TRect r = FStroke.TimerTick(layer->Bitmap());
  // Only the rectangle the tick returned is redrawn; an empty one means there is nothing to show.
  if (!r.IsEmpty()) layer->PixelsChanged(r);
}

// ---------------------------------------------------------------- outline and cursor

TPoint TCanvasTools::PointerPos() const {
  // Asks for the pointer's position directly, for callers that have no mouse event to take it
  // from, such as a key press or the choice of a tool. The result is in viewport pixels.
  const QPoint p = View().viewport()->mapFromGlobal(QCursor::pos());
  return TPoint{p.x(), p.y()};
}

void TCanvasTools::ShowBrushOutline(TColor32 color0, TColor32 color1) {
  layers::TBrushLayer* outline = Decorations().BrushLayer();
  // The outline stands in for the cursor, so the system cursor is hidden.
  SetViewCursor(crNone);
  outline->SetCenter(PointerPos());
  // A tool chosen while the pointer is elsewhere keeps its outline hidden until PaintBoxMouseEnter
  // shows it.
  outline->SetVisible(FMouseIsIn);
  outline->BringToFront();
  outline->SetColors(color0, color1);
}

void TCanvasTools::MoveBrushOutline(int x, int y) { Decorations().BrushLayer()->SetCenter(TPoint{x, y}); }

void TCanvasTools::SetViewCursor(int shape) {
  FViewCursor = shape;
  QWidget* v = View().viewport();
  switch (shape) {
    case crCross: v->setCursor(Qt::CrossCursor); break;
    case crNone: v->setCursor(Qt::BlankCursor); break;
    case crEyedropper:
    case crRotate:
    case crText: v->setCursor(ToolCursor(shape)); break;
    // Without a cursor of its own the viewport shows the one it inherits from its parent widget.
    default: v->unsetCursor(); break;
  }
}

// ---------------------------------------------------------------- painting

void TCanvasTools::PaintDisc(TLayer& layer, TPoint center, int r, TColor32 c) {
  storage::FillCircle(layer.Bitmap(), center.X, center.Y, r, c);
  // FBrushPos is left at the last centre painted, here and in PaintSegment.
  FBrushPos = center;
  layer.PixelsChanged(TRect{center.X - r, center.Y - r, center.X + r, center.Y + r});
}

void TCanvasTools::PaintSegment(TLayer& layer, TPoint from, TPoint to, int r, TColor32 c) {
  // The coordinates become doubles before the subtraction, so a long distance cannot overflow an
  // int.
  const double dx = double(to.X) - from.X, dy = double(to.Y) - from.Y;
  // Discs lie at most a quarter radius apart, but never closer than asked for by a spacing of one
  // pixel. With r = 8 the spacing is 2, so a segment from x = 0 to x = 10 takes 5 steps, with
  // discs at 2, 4, 6, 8 and 10.
  const double spacing = std::max(1.0, r / 4.0);
  const int steps = std::max(1, int(std::ceil(std::hypot(dx, dy) / spacing)));
  // Starting at 1 leaves out the disc at from; the last step lands exactly on to. A segment of no
  // length still paints one disc.
  for (int i = 1; i <= steps; ++i) {
    const double t = double(i) / steps;
    storage::FillCircle(layer.Bitmap(), RoundHalfEven(from.X + dx * t), RoundHalfEven(from.Y + dy * t), r, c);
  }
  FBrushPos = to;
  // One change is reported for the whole segment: the box around both ends, widened by the radius.
  layer.PixelsChanged(TRect{std::min(from.X, to.X) - r, std::min(from.Y, to.Y) - r, std::max(from.X, to.X) + r,
                            std::max(from.Y, to.Y) + r});
}

// ---------------------------------------------------------------- view events

void TCanvasTools::PaintBoxMouseDown(TMouseButton button, TShiftState shift, int x, int y, TCustomLayer* layer) {
  if (TCanvasTool* tool = Tool(ActiveTool())) tool->MouseDown(button, shift, x, y, layer);
}

void TCanvasTools::PaintBoxMouseMove(TShiftState shift, int x, int y, TCustomLayer* layer) {
  TCanvasTool* tool = Tool(ActiveTool());
  if (!tool) return;
  // The outline follows the pointer here for every tool that has one, so a tool's MouseMove need
  // not move it.
  if (HasOutline(ActiveTool())) MoveBrushOutline(x, y);
  tool->MouseMove(shift, x, y, layer);
}

void TCanvasTools::PaintBoxMouseUp(TMouseButton button, TShiftState shift, int x, int y, TCustomLayer* layer) {
  if (TCanvasTool* tool = Tool(ActiveTool())) tool->MouseUp(button, shift, x, y, layer);
}

void TCanvasTools::PaintBoxMouseWheel(int step, TShiftState shift) {
  // The masked state is compared for equality, so Ctrl with Shift, or a wheel turn while a button
  // is held, does nothing.
  const TShiftState s = shift & kKeysAndButtons;
  if (s == ssCtrl) {
    if (TCanvasTool* tool = Tool(ActiveTool())) tool->ResizeBrush(step);
  } else if (s == ssShift) {
    if (QAction* a = FWindow.Action(step > 0 ? "_LayerScaleUp" : "_LayerScaleDown")) a->trigger();
  } else if (s == 0) {
    if (QAction* a = FWindow.Action(step > 0 ? "_ViewZoomIn" : "_ViewZoomOut")) a->trigger();
  }
}

void TCanvasTools::PaintBoxMouseEnter() {
  FMouseIsIn = true;
  TCanvasTool* tool = Tool(ActiveTool());
  const bool outline = tool && HasOutline(ActiveTool()) && Document().HasDocument();
  // The outline is moved before it is shown; otherwise it could appear for a moment where the
  // pointer last left the view.
  if (outline) MoveBrushOutline(PointerPos().X, PointerPos().Y);
  Decorations().BrushLayer()->SetVisible(outline);
}

void TCanvasTools::PaintBoxMouseLeave() {
  FMouseIsIn = false;
  Decorations().BrushLayer()->SetVisible(false);
}

void TCanvasTools::PaintBoxKeyDown(TShiftState shift) {
  layers::TDocument& d = Document();
  if (ActiveTool() != 0 || !d.IsDocumentLayer(d.ActiveLayer())) return;
  // Only Ctrl alone counts, and nothing is done once the rotate cursor is up, which also covers
  // the repeats of a held key.
  if ((shift & kKeysAndButtons) != ssCtrl || d.Layers().ScreenCursor() == crRotate) return;
  const TPoint p = PointerPos();
  // A move to the same place lets the move tool react to Ctrl while the pointer stands still.
  PaintBoxMouseMove(shift, p.X, p.Y, nullptr);
}

void TCanvasTools::PaintBoxKeyUp(TShiftState shift) {
  layers::TDocument& d = Document();
  if (ActiveTool() != 0 || !d.IsDocumentLayer(d.ActiveLayer())) return;
  // Letting go of Shift while Ctrl stays down leaves the rotate cursor alone. Once the state is no
  // longer Ctrl alone, the frame is updated at the pointer's place with the new keys.
  if ((shift & kKeysAndButtons) == ssCtrl || d.Layers().ScreenCursor() != crRotate) return;
  const TPoint p = PointerPos();
  Decorations().FrameLayer()->UpdateDisplay(shift, p.X, p.Y);
}

bool TCanvasTools::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &View() && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool down = event->type() == QEvent::KeyPress;
    // Platforms differ in whether a modifier key's own event carries it: count it as held
    // while pressed and released once let go.
    Qt::KeyboardModifiers keys = key->modifiers();
    Qt::KeyboardModifier own = Qt::NoModifier;
    if (key->key() == Qt::Key_Control) own = Qt::ControlModifier;
    else if (key->key() == Qt::Key_Shift) own = Qt::ShiftModifier;
    else if (key->key() == Qt::Key_Alt) own = Qt::AltModifier;
    // For a key that is no modifier, own has no bits, so this leaves keys unchanged.
    keys.setFlag(own, down);
    const TShiftState shift = ShiftStateOf(keys, QGuiApplication::mouseButtons());
    if (down) PaintBoxKeyDown(shift);
    else PaintBoxKeyUp(shift);
  }
  // The base filter returns false, so the view still handles the key itself.
  return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------- transform frame

void TCanvasTools::SetResamplers(const char* className) {
  // Drawing faster while dragging changes nothing a file keeps.
  const layers::TCosmeticChange cosmetic;
  // The object above is held for its lifetime, which spans both steps up to the end of the method.
  for (TLayer* l : Document().DocumentLayers()) l->SetResamplerClassName(className);
  Decorations().CoverLayer()->SetResamplerClassName(className);
}

void TCanvasTools::FrameHitTest(int x, int y, bool& passed) {
  layers::TRubberbandLayerEx* frame = Decorations().FrameLayer();
  // The handles come first: they can be grabbed even where a higher layer covers them.
  if (frame->HandleHitTest(x, y)) {
    passed = true;
    return;
  }
  TCustomLayer* bound = frame->ChildLayer();
  // With no bound layer, passed keeps the value the caller gave it.
  if (!bound) return;
  // A document layer above the bound one takes the click through the frame.
  const std::vector<TLayer*> layers = Document().DocumentLayers();
  // Walks back from the end of the list and stops at the bound layer. With layers A, B, C and B
  // bound, only C is tested; if the bound layer is not in the list, all are.
  for (auto it = layers.rbegin(); it != layers.rend() && *it != bound; ++it) {
    if (Document().IsDocumentLayer(*it) && (*it)->HitTest(x, y)) {
      passed = false;
      return;
    }
  }
  // Inside the frame but off the handles, the bound layer's own hit test decides.
  passed = bound->HitTest(x, y);
}

void TCanvasTools::WireFrame() {
  layers::TRubberbandLayerEx* frame = Decorations().FrameLayer();
  frame->OnHitTest = [this](TCustomLayer*, int x, int y, bool& passed) { FrameHitTest(x, y, passed); };
  // Dragging and rotating draw with the nearest resampler; each end handler must put the linear
  // one back, or the layers would stay coarse.
  frame->OnStartDrag = [this](TCustomLayer*) { SetResamplers(kNearestResampler); };
  frame->OnEndDrag = [this](TCustomLayer*) { SetResamplers(kLinearResampler); };
  frame->OnStartRotate = [this, frame](TCustomLayer*) {
    SetResamplers(kNearestResampler);
    frame->SetRotating(true);
  };
  frame->OnRotate = [this, frame](TCustomLayer*, TShiftState, TFloatPoint center, TFloatPoint source,
                                  TFloatPoint cursor, float sourceAngle) {
    // The centre arrives in layer coordinates and is brought into the view space of source and
    // cursor before angles are taken.
    const TFloatPoint c = Document().Layers().LocalToViewport(center, frame->Scaled());
    // Adds the angle swept since the press to the angle at the press, so the frame does not jump
    // to the pointer when grabbed. With the centre at (100, 100), a press at (150, 100) and the
    // cursor at (100, 50), the sweep is a quarter turn counter-clockwise, pi / 2.
    const double angle = sourceAngle + ScreenAngle(cursor.X - c.X, cursor.Y - c.Y) -
                         ScreenAngle(source.X - c.X, source.Y - c.Y);
    frame->SetAngle(float(angle));
  };
  frame->OnEndRotate = [this, frame](TCustomLayer*) {
    // The bound layer renders its final cache while the layers still draw with the fast
    // resampler.
    if (auto* child = dynamic_cast<layers::TRotatableBitmapLayer*>(frame->ChildLayer())) child->SetRotating(false);
    frame->SetRotating(false);
    SetResamplers(kLinearResampler);
  };
}

}  // namespace app
