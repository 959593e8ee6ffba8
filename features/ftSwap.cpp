/*
 * Cuts a selected face or head out of the active layer and turns it into a layer with blended
 * edges. Choosing a mode, 250 or 251, loads that mode's blending value and starts its command; the
 * message that the selection is done then leads to MakeCut. MakeCut keeps the untouched picture,
 * the hard-edged crop and its rectangle, so that releasing the slider can blend the edge afresh
 * from them.
 */
#include "features/ftSwap.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QLabel>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/panels/CutOutSelection.h"
#include "app/Options.h"
#include "layers/VantorGlobals.h"
#include "storage/BitmapHelpers.h"
#include "storage/grFloodFill.h"

namespace features {

using gr::TBitmap32;
using gr::TPoint;
using gr::TRect;

namespace {

// Alpha 1, so that no ordinary opaque picture holds it.
constexpr gr::TColor32 kMarker = 0x01DFDEDDu;

// Orders the corners, so a selection dragged up or to the left still gives a proper rectangle.
TRect Spanned(TPoint a, TPoint b) {
  return TRect{std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)};
}

QToolButton* ModeButton(QWidget* parent, const char* name, const QString& hint, const QString& text) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setToolTip(hint);
  b->setText(text);
  b->setCheckable(true);
  b->setAutoRaise(true);
  b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  b->setMinimumSize(110, 48);
  return b;
}

}  // namespace

TSwap::TSwap(QWidget* owner) : TFeature(owner) {
  setObjectName("TSwap");
  setProperty("helpKeyword", QStringLiteral("face and body swap panel"));
  setStyleSheet("#TSwap { background: white; }");
  resize(260, 130);
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(6, 6, 6, 6);
  tbFS_ = ModeButton(this, "tbFS", QStringLiteral("Transparent Crop"), QStringLiteral("Face Swap"));
  tbHOB_ = ModeButton(this, "tbHOB", QStringLiteral("Head On Body"), QStringLiteral("Head on Body"));
  auto* group = new QButtonGroup(this);
  group->addButton(tbFS_, 1);
  group->addButton(tbHOB_, 2);
  group->setExclusive(true);
  auto* Label4 = new QLabel(QStringLiteral("Edge Blending"), this);
  Label4->setObjectName("Label4");
  Label1_ = new QLabel(this);
  Label1_->setObjectName("Label1");
  GaugeBar1_ = new QSlider(Qt::Horizontal, this);
  GaugeBar1_->setObjectName("GaugeBar1");
  GaugeBar1_->setRange(0, 100);
  GaugeBar1_->setSingleStep(2);
  GaugeBar1_->setPageStep(2);
  GaugeBar1_->setValue(8);
  grid->addWidget(tbFS_, 0, 0);
  grid->addWidget(tbHOB_, 0, 1);
  grid->addWidget(Label4, 1, 0);
  grid->addWidget(Label1_, 1, 1, Qt::AlignRight);
  grid->addWidget(GaugeBar1_, 2, 0, 1, 2);
  grid->setRowStretch(3, 1);
  // The slider got its value before its signals were connected, so the label is filled by hand
  // with "8%".
  GaugeBar1Change();
  connect(tbFS_, &QToolButton::clicked, this, [this] { tbFSClick(); });
  connect(tbHOB_, &QToolButton::clicked, this, [this] { tbHOBClick(); });
  connect(GaugeBar1_, &QSlider::valueChanged, this, [this] { GaugeBar1Change(); });
  // Qt emits actionTriggered for user actions but not for setValue, which separates the user's
  // moves from the panel's own.
  connect(GaugeBar1_, &QSlider::actionTriggered, this, [this] { GaugeBar1UserChange(); });
  connect(GaugeBar1_, &QSlider::sliderReleased, this, [this] { GaugeBar1MouseUp(); });
}

void TSwap::Activate(unsigned param) {
  if (param == 250) {
    // setChecked does not emit clicked, so the handler has to be called directly.
    tbFS_->setChecked(true);
    tbFSClick();
  } else if (param == 251) {
    tbHOB_->setChecked(true);
    tbHOBClick();
  }
}

void TSwap::ChooseMode(int mode) {
  // Forgets the earlier face first, so the slider no longer acts on a cut made in the previous
  // mode.
  FFaceLayer = nullptr;
  FEntry = mode;
  GaugeBar1_->setValue(mode == 250 ? app::AppOptions.AlphaFace : app::AppOptions.AlphaBody);
  if (Controller()) Controller()->ExecuteCommand(mode, 0);
}

void TSwap::GaugeBar1Change() { Label1_->setText(QString::asprintf("%d%%", GaugeBar1_->value())); }

// Stores the position for the current mode, where ChooseMode picks it up next time, and re-blends
// the face if the value changed.
void TSwap::GaugeBar1MouseUp() {
  const int position = GaugeBar1_->value();
  if (FEntry == 250) app::AppOptions.AlphaFace = position;
  else if (FEntry == 251) app::AppOptions.AlphaBody = position;
  if (FChanged && FFaceLayer) {
    // A turned face keeps its edge: its bitmap no longer lines up with the master.
    if (FFaceLayer->Angle() == 0) {
      TBitmap32& face = FFaceLayer->Bitmap();
      // Starts again from the hard-edged crop; feathering the already feathered bitmap would add
      // up with each release.
      storage::CopyTo(FCropImage, face, false);
      storage::FeatherEdges(face, position / 2, FMasterImage, FCropRect);
    }
    FFaceLayer->PixelsChanged(FFaceLayer->Bitmap().BoundsRect());
  }
  FChanged = false;
}

void TSwap::Notify(int message) {
  if (message == app::msgSelectionDone) MakeCut();
}

void TSwap::MakeCut() {
  layers::IVantorController* c = Controller();
  auto* selection = dynamic_cast<app::ICutOutSelection*>(c);
  layers::TLayer* layer = c ? c->GetActiveLayer() : nullptr;
  if (!selection || !layer || (FEntry != 250 && FEntry != 251)) return;
  TBitmap32& image = layer->Bitmap();
  // A full copy, needed because the layer's own pixels are replaced further down while the
  // blending still reads the original.
  FMasterImage = image;

  TRect area;
  std::vector<TPoint> outline = selection->SelectionOutline();
  // Mode 250 takes the rectangle between two control points and converts it to layer coordinates.
  // Mode 251 uses the bounding box of the outline, whose points are taken as layer coordinates
  // already.
  if (FEntry == 250) {
    c->ControlToLayerRect(layer, Spanned(selection->SelectionStart(), selection->SelectionEnd()), area);
  } else {
    if (outline.empty()) return;
    area = TRect{outline[0].X, outline[0].Y, outline[0].X, outline[0].Y};
    for (const TPoint& p : outline)
      area = TRect{std::min(area.Left, p.X), std::min(area.Top, p.Y), std::max(area.Right, p.X),
                   std::max(area.Bottom, p.Y)};
  }
  // The margin leaves room around the selection for the outside fill, clipped to the picture. With
  // area.Left at 100 the crop starts at 50 and relative.Left is 50; with area.Left at 30 the crop
  // starts at 0 and relative.Left is 30.
  FCropRect = gr::IntersectRect(TRect{area.Left - 50, area.Top - 50, area.Right + 50, area.Bottom + 50},
                                FMasterImage.BoundsRect());
  const TRect relative{area.Left - FCropRect.Left, area.Top - FCropRect.Top, area.Right - FCropRect.Left,
                       area.Bottom - FCropRect.Top};
  // Moves the outline into the crop's coordinates, in which the mask is drawn.
  for (TPoint& p : outline) p = TPoint{p.X - FCropRect.Left, p.Y - FCropRect.Top};

  storage::CopyRectTo(FMasterImage, FCropRect, FCropImage);
  // Everything the boundary fill reaches from the crop's corner lies outside the selection.
  TBitmap32 mask = FCropImage;
  if (FEntry == 250) {
    if (relative.Width() > 0 && relative.Height() > 0) storage::DrawEllipseOutline(mask, relative, kMarker);
  } else {
    // Only neighbouring points are joined, so the outline has to end where it began; through a gap
    // the fill would reach the inside.
    for (std::size_t i = 1; i < outline.size(); ++i)
      storage::DrawLine(mask, outline[i - 1].X, outline[i - 1].Y, outline[i].X, outline[i].Y, kMarker);
  }
  storage::BoundaryFill(mask, 1, 1, kMarker);
  for (int y = 0; y < FCropImage.Height(); ++y) {
    const gr::TColor32* m = mask.ScanLine(y);
    gr::TColor32* p = FCropImage.ScanLine(y);
    // Outline and filled outside both carry the marker, so both turn transparent. Only the alpha
    // goes and the colour stays: 0xFF336699 becomes 0x00336699.
    for (int x = 0; x < FCropImage.Width(); ++x)
      if (m[x] == kMarker) p[x] &= 0x00FFFFFFu;
  }

  // Feathering works on a copy, as FCropImage must stay hard-edged for GaugeBar1MouseUp.
  TBitmap32 face = FCropImage;
  storage::FeatherEdges(face, GaugeBar1_->value(), FMasterImage, FCropRect);
  face.SetDrawMode(gr::TDrawMode::dmBlend);
  // The face is drawn as its layer was: the same opacity, and the crop at the layer's scale so
  // that it lies exactly over the pixels it was cut from.
  face.SetMasterAlpha(FMasterImage.MasterAlpha());
  const gr::TFloatRect at = layer->Location();
  // Layer units per picture pixel. A picture 1000 pixels wide shown from 20 to 520 gives sx = 0.5,
  // so a crop from 100 to 300 is placed from 70 to 170. An empty picture falls back to 1.
  const double sx = FMasterImage.Width() > 0 ? (at.Right - at.Left) / FMasterImage.Width() : 1.0;
  const double sy = FMasterImage.Height() > 0 ? (at.Bottom - at.Top) / FMasterImage.Height() : 1.0;
  // A cut from the background becomes a new layer and leaves a checkerboard behind; a cut from
  // another layer replaces that layer's bitmap, so no layer is added.
  if (&image == c->GetBackgroundImage()) {
    FFaceLayer = c->AddLayerFromBitmap(face, 0);
    storage::FillCheckerboard(image, 13, 0xFF202020u, 0xFF000000u);
    layer->PixelsChanged(image.BoundsRect());
  } else {
    FFaceLayer = layer;
    layer->ReplaceBitmap(face);
  }
  FFaceLayer->SetLocation(gr::TFloatRect{float(at.Left + FCropRect.Left * sx), float(at.Top + FCropRect.Top * sy),
                                         float(at.Left + FCropRect.Right * sx), float(at.Top + FCropRect.Bottom * sy)});
  c->SetActiveLayer(FFaceLayer);
  c->ExecuteCommand(layers::cmdShowChangeBackground, FEntry | layers::cmfKeepPanelsOpen);
}

}  // namespace features
