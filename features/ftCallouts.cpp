/*
 * Builds a grid of picture buttons from a fixed table and turns a click into a centred new layer.
 * One number, the tag, runs through everything: it picks the file name, the preview, the button's
 * name and its cell, and the click handler gets it back to find the same file again.
 */
#include "features/ftCallouts.h"

#include <QFile>
#include <QGridLayout>
#include <QIcon>
#include <QImage>
#include <QToolButton>

#include "app/Commons.h"
#include "layers/VantorGlobals.h"

namespace features {

namespace {

// Tags 1 … 11, in button order.
const char* const kBubbles[] = {"thought_bl.png", "textbox.png",    "talk_br.png",    "talk_bl.png",
                                "thought_tr.png", "talk_tr.png",    "oval.png",       "burst.png",
                                "thought_tl.png", "thought_br.png", "talk_tl.png"};
constexpr int kBubbleCount = int(std::size(kBubbles));
// One character per tag, so tag 10 names its button tbDialogA and tag 11 tbDialogB. A bubble added
// to the table needs a character here too.
const char kButtonNames[] = "123456789AB";

}  // namespace

QString TCallouts::BubbleFile(int tag) {
  if (tag < 1 || tag > kBubbleCount) return QString();
  return QString::fromLatin1(kBubbles[tag - 1]);
}

QString TCallouts::BubbleFolder() {
  return app::ApplicationFolder() + QStringLiteral("Graphics/Clipart/") + QStringLiteral("Speech/");
}

TCallouts::TCallouts(QWidget* owner) : TFeature(owner) {
  setObjectName("TCallouts");
  setProperty("helpKeyword", QStringLiteral("Speech Bubble Panel"));
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(4, 4, 4, 4);
  grid->setSpacing(2);
  for (int tag = 1; tag <= kBubbleCount; ++tag) {
    auto* b = new QToolButton(this);
    b->setObjectName(QStringLiteral("tbDialog") + QLatin1Char(kButtonNames[tag - 1]));
    b->setProperty("Tag", tag);
    b->setAutoRaise(true);
    b->setFixedSize(80, 64);
    b->setIconSize(QSize(74, 58));
    // The bubble itself is its own preview.
    const QImage picture(BubbleFolder() + BubbleFile(tag));
    // A picture that can't be read leaves its button blank but still in its cell.
    if (!picture.isNull())
      b->setIcon(QIcon(QPixmap::fromImage(picture.scaled(74, 58, Qt::KeepAspectRatio, Qt::SmoothTransformation))));
    // Three to a row: tag 5 lands in row 1, column 1.
    grid->addWidget(b, (tag - 1) / 3, (tag - 1) % 3);
    connect(b, &QToolButton::clicked, this, [this, tag] { ItemClick(tag); });
  }
  // The count is rounded up to whole rows, (11 + 2) / 3 = 4, which is the empty row below rows 0
  // to 3. It takes the spare height.
  grid->setRowStretch((kBubbleCount + 2) / 3, 1);
}

void TCallouts::ItemClick(int tag) {
  if (!Controller()) return;
  const QString path = BubbleFolder() + BubbleFile(tag);
  layers::TLayer* layer = Controller()->AddLayerFromFile(QFile::encodeName(path).toStdString(), 0);
  if (!layer) return;
  // In the middle of the canvas rather than its corner, where it is seen at once.
  if (gr::TBitmap32* canvas = Controller()->GetBackgroundImage()) {
    const float w = float(layer->Bitmap().Width()), h = float(layer->Bitmap().Height());
    // The integer halving keeps the layer on whole pixels: 800 - 301 = 499 gives 249. A bubble
    // wider than the canvas gets a negative left and sticks out on both sides.
    const float left = float((canvas->Width() - layer->Bitmap().Width()) / 2);
    const float top = float((canvas->Height() - layer->Bitmap().Height()) / 2);
    layer->SetLocation(gr::TFloatRect{left, top, left + w, top + h});
    Controller()->SetActiveLayer(layer);
  }
}

}  // namespace features
