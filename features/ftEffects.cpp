/*
 * Shows effect buttons grouped in collapsible categories and carries out the effect behind a
 * clicked button. An integer tag ties the parts together: it indexes the thumbnail table, names
 * the button and decides in EffectButtonClick whether a built-in preset, a window action or a
 * filter plug-in runs. The panel's constructor makes empty categories from the static specs, and
 * the first Activate fills them with buttons and thumbnails. Opening a category calls back into
 * the panel, which folds the others.
 */
#include "features/ftEffects.h"

#include <QAction>
#include <QFile>
#include <QGridLayout>
#include <QIcon>
#include <QImage>
#include <QLayoutItem>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/Commons.h"
#include "app/panels/PanelRegistry.h"
#include "app/window/frmMain.h"
#include "features/VantorEffects.h"
#include "layers/VantorGlobals.h"
#include "storage/_GR32.h"

namespace features {

namespace {

// The fixed description of one category. The folder has to end in a slash because the thumbnail
// path is made by plain concatenation, and the tags stand in the order the buttons are shown,
// which need not be numeric.
struct TCategorySpec {
  const char* name;
  const char* caption;
  const char* buttons;
  const char* folder;
  std::vector<int> tags;
};

// Activate matches these entries to categories_ by index, so both must keep the same order and
// length. The first entry is the category that starts open.
const std::vector<TCategorySpec>& CategorySpecs() {
  static const std::vector<TCategorySpec> specs = {
      {"ComicGroup1", "Modern Comic Effects", "ComicEffects1", "Effects/comic/", {8, 12, 2, 13, 14, 6, 7, 15}},
      {"ComicGroup2", "Retro Comic Effects", "ComicEffects2", "Effects/comic/", {0, 1, 3, 4, 5}},
      {"ArtGroup", "Artistic Effects", "ArtEffects", "Effects/art/", {9, 10}},
      {"FramesGroup", "Frames", "FrameEffects", "Effects/frames/", {20, 21, 24, 25, 26, 28, 29, 23}},
      {"EdgesGroup", "Edge Effects", "EdgeEffects", "Effects/frames/", {18, 17, 16, 27, 19, 22}},
      {"VariaGroup", "Miscellaneous", "VariaEffects", "Effects/varia/", {34, 30, 35, 36, 32, 31, 33, 37}},
  };
  return specs;
}

// The comic drawing presets of tags 6, 7 and 8: mask radius, black level, line width, posterize.
constexpr int kComicDraw[3][4] = {{29, 3, 2, 15}, {31, 3, 4, 15}, {26, 3, 2, 1}};

// The window's actions run by tags 9, 10 and 30 … 34.
const char* ActionOf(int tag) {
  // The result is the object name under which EffectButtonClick looks for a QAction in the window;
  // nullptr makes it go on to the plug-in names.
  switch (tag) {
    case 9: return "_EffectWarholC";
    case 10: return "_EffectWarholR";
    case 30: return "_EffectBW";
    case 31: return "_EffectEmboss";
    case 32: return "_EffectHalftone";
    case 33: return "_EffectInvert";
    case 34: return "_EffectSepia";
    default: return nullptr;
  }
}

// The inner QImage only wraps the bitmap's memory, so copy() is what lets the result outlive the
// bitmap. AddEffectButtons depends on this, as its loaded bitmap dies at the end of each loop
// pass. Rows are read as contiguous 4-byte pixels.
QImage ToImage(const gr::TBitmap32& b) {
  return QImage(reinterpret_cast<const uchar*>(b.ScanLine(0)), b.Width(), b.Height(), b.Width() * 4,
                QImage::Format_ARGB32)
      .copy();
}

}  // namespace

// ---------------------------------------------------------------- category

TEffectCategory::TEffectCategory(const QString& caption, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(2, 2, 2, 2);
  column->setSpacing(0);
  header_ = new QToolButton(this);
  header_->setText(caption);
  header_->setFixedHeight(kHeaderHeight);
  header_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  header_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  header_->setAutoRaise(true);
  header_->setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
  column->addWidget(header_);
  buttons_ = new QWidget(this);
  grid_ = new QGridLayout(buttons_);
  grid_->setContentsMargins(0, 0, 0, 0);
  grid_->setSpacing(0);
  grid_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  column->addWidget(buttons_);
  column->addStretch(1);
  // The header works as a toggle; only the opening branch notifies the panel.
  connect(header_, &QToolButton::clicked, this, [this] { collapsed_ ? Expand() : Collapse(); });
  UpdateHeight();
}

QString TEffectCategory::Caption() const { return header_->text(); }

// Takes a button made without a parent and hands it to the new cell, which then owns it. Cells
// fill row by row from count_: the fifth button, with count_ at 4, lands in row 2, column 0.
void TEffectCategory::AddButton(QToolButton* button) {
  // Each button keeps a 3-pixel margin all round: two of them side by side in a row.
  auto* cell = new QWidget(buttons_);
  auto* margin = new QVBoxLayout(cell);
  margin->setContentsMargins(kButtonMargin, kButtonMargin, kButtonMargin, kButtonMargin);
  button->setParent(cell);
  margin->addWidget(button);
  grid_->addWidget(cell, count_ / 2, count_ % 2);
  ++count_;
}

// The height covers header and buttons together. While collapsed it is only stored, and the next
// Expand applies it.
void TEffectCategory::SetExpandedHeight(int h) {
  expanded_height_ = h;
  if (!collapsed_) UpdateHeight();
}

// The category resizes itself before the callback runs, so the handler already sees it open.
void TEffectCategory::Expand() {
  collapsed_ = false;
  UpdateHeight();
  if (OnExpand) OnExpand(this);
}

// Makes no callback, which is why the panel can collapse categories from inside an OnExpand
// handler without recursion.
void TEffectCategory::Collapse() {
  collapsed_ = true;
  UpdateHeight();
}

// Brings arrow, button visibility and fixed height in line with collapsed_; it has to run after
// each change of that flag or of the expanded height.
void TEffectCategory::UpdateHeight() {
  header_->setArrowType(collapsed_ ? Qt::RightArrow : Qt::DownArrow);
  buttons_->setVisible(!collapsed_);
  // The extra 4 are the layout's top and bottom margins of 2 pixels each, so a collapsed category
  // is 18 + 4 = 22 pixels high.
  setFixedHeight((collapsed_ ? kHeaderHeight : expanded_height_) + 4);
}

// ---------------------------------------------------------------- panel

const std::vector<QString>& TEffects::EffectTable() {
  // The position in this list is the tag, so inserting an entry before the end would shift the
  // thumbnail and hint of each later tag. The folder is not part of the entry; it comes from the
  // category that shows the button.
  static const std::vector<QString> table = {
      "1.jpg|Comic Print #1",
      "2.jpg|Comic Print #2",
      "3.jpg|Comic Print #3",
      "4.jpg|Comic Print #4",
      "5.jpg|Comic Print #5",
      "6.jpg|Comic Print #6",
      "7.jpg|Comic Draw #1",
      "8.jpg|Comic Draw #2",
      "9.jpg|Comic Draw #3",
      "classic.jpg|Warhol (Classic)",
      "random.jpg|Warhol (Randomized)",
      "isketch.jpg|iSketch",
      "filter-comicgrain.jpg|Comic Grain",
      "filter-posterize.jpg|Posterize",
      "filter-coolcomic.jpg|Cool Comic",
      "filter-comicpaint.jpg|Comic Paint",
      "filters-edgeeffects-beveler_100x100.jpg|Beveler",
      "filters-edgeeffects-fade_100x100.jpg|Fade Edges",
      "filters-edgeeffects-softborder_100x100.jpg|Soft Edges",
      "filters-edgeeffects-sunrays_100x100.jpg|Sunrays",
      "filters-frames-3d_100x100.jpg|3D Frame",
      "filters-frames-aztec_100x100.jpg|Aztec Frame",
      "filters-frames-grainy_100x100.jpg|Grainy Edges",
      "filters-frames-groovy_100x100.jpg|Groovy Frame",
      "filters-frames-jungle_100x100.jpg|Jungle",
      "filters-frames-kaleidoscope_100x100.jpg|Kaleidoscope",
      "filters-frames-ocean_100x100.jpg|Ocean",
      "filters-frames-oval_100x100.jpg|Oval Edges",
      "filters-frames-rainforrest_100x100.jpg|Rain Forest",
      "filters-frames-transparent_100x100.jpg|Transparent Frame",
      "effects-blackandwhite.jpg|Half-Tone",
      "effects-emboss.jpg|Emboss",
      "effects-halftone.jpg|Black And White",
      "effects-invert.jpg|Invert",
      "effects-sepia.jpg|Sepia",
      "effects-filters-funeffects-badtv.jpg|Bad TV",
      "effects-filters-funeffects-pixelate.jpg|Pixelate",
      "filters-coloreffects-popart.jpg|Por-Art",
  };
  return table;
}

// Tags 12 to 29 index the name list after subtracting 12, so tag 20 gives names[8], "3D Frame...".
// The list must therefore keep exactly 18 entries in tag order.
QString TEffects::PluginName(int tag) {
  static const char* const names[] = {
      "Comic Grain...",   "Comic Posterize...", "Cool Comic...",  "Comic Paint...",     "Edge Beveler...",
      "Edge Fade...",     "Soft Border...",     "Sun Rays...",    "3D Frame...",        "Aztec Frame...",
      "Grainy Frame...",  "Groovy Frame...",    "Jungle Frame...", "Kaleidoscope Frame...", "Ocean Frame...",
      "Oval Matte...",    "Rain Forrest Frame...", "Transparent Frame..."};
  if (tag >= 12 && tag <= 29) return QString::fromLatin1(names[tag - 12]);
  switch (tag) {
    case 35: return QStringLiteral("Bad TV...");
    case 36: return QStringLiteral("Pixelate...");
    case 37: return QStringLiteral("Pop Art...");
    default: return QString();
  }
}

TEffects::TEffects(QWidget* owner) : TFeatureEx(owner) {
  setObjectName("TEffects");
  // The cast relies on the base class having laid the panel out in a QVBoxLayout, with its stretch
  // as item 0.
  auto* column = static_cast<QVBoxLayout*>(layout());
  // The gallery takes the room the base frame leaves to its stretch.
  delete column->takeAt(0);
  Palette = new QScrollArea(this);
  Palette->setObjectName("Palette");
  Palette->setFrameShape(QFrame::NoFrame);
  Palette->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Palette->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  Palette->setWidgetResizable(true);
  Palette->setBackgroundRole(QPalette::Base);
  column_ = new QWidget(Palette);
  auto* categories = new QVBoxLayout(column_);
  categories->setContentsMargins(0, 0, 0, 0);
  categories->setSpacing(0);
  for (const TCategorySpec& spec : CategorySpecs()) {
    auto* category = new TEffectCategory(QString::fromLatin1(spec.caption), column_);
    category->setObjectName(QString::fromLatin1(spec.name));
    category->Buttons()->setObjectName(QString::fromLatin1(spec.buttons));
    categories->addWidget(category);
    categories_.push_back(category);
  }
  categories->addStretch(1);
  Palette->setWidget(column_);
  column->insertWidget(0, Palette, 1);
  resize(260, 520);
}

// The gallery is filled on the first activation only; later ones go straight to the base class.
void TEffects::Activate(unsigned param) {
  if (!FInit) {
    FInit = true;
    // Folding everything first means the heights set while the buttons are added are stored
    // without resizing a visible category.
    for (TEffectCategory* c : categories_) c->Collapse();
    for (std::size_t i = 0; i < categories_.size(); ++i)
      AddEffectButtons(categories_[i], QString::fromLatin1(CategorySpecs()[i].folder), CategorySpecs()[i].tags);
    // Has to follow AddEffectButtons, which sets both OnExpand and the height used here.
    categories_.front()->Expand();
  }
  TFeatureEx::Activate(param);
}

// Fills one category, then sets its callback and its height from the final button count.
void TEffects::AddEffectButtons(TEffectCategory* category, const QString& folder, const std::vector<int>& tags) {
  for (int tag : tags) {
    auto* b = new QToolButton;
    b->setObjectName(QStringLiteral("Effect%1").arg(tag));
    b->setProperty("Tag", tag);
    b->setAutoRaise(true);
    b->setFixedSize(TEffectCategory::kButtonSide, TEffectCategory::kButtonSide);
    b->setIconSize(QSize(100, 100));
    const QString& entry = EffectTable()[std::size_t(tag)];
    // Without a bar the whole entry is the file name and the hint stays empty.
    const qsizetype bar = entry.indexOf(QLatin1Char('|'));
    const QString file = bar < 0 ? entry : entry.left(bar);
    QString hint = bar < 0 ? QString() : entry.mid(bar + 1);
    category->AddButton(b);
    const QString plugin = PluginName(tag);
    // Built-in effects have an empty plug-in name, so they stay enabled whether or not a filter
    // host is registered.
    if (!plugin.isEmpty() && !app::CommandRegistry().EffectPlugin) {
      // A program built without the filter host: these say what they wait for.
      b->setEnabled(false);
      hint += QStringLiteral(" (needs the filter plug-in \"%1\")").arg(plugin);
    }
    b->setToolTip(hint);
    const std::unique_ptr<gr::TBitmap32> glyph =
        storage::CreateFromImageFile(QFile::encodeName(app::ApplicationFolder() + folder + file).toStdString());
    b->setIcon(QIcon(QPixmap::fromImage(ToImage(*glyph))));
    connect(b, &QToolButton::clicked, this, [this, tag] { EffectButtonClick(tag); });
  }
  category->OnExpand = [this](TEffectCategory* c) { EffectsPanelExpand(c); };
  // Rounds up to whole rows: 5 buttons give (5 + 1) / 2 = 3 rows, and 18 + 3 * (108 + 6) = 360
  // pixels.
  const int rows = (category->ButtonCount() + 1) / 2;
  category->SetExpandedHeight(TEffectCategory::kHeaderHeight +
                              rows * (TEffectCategory::kButtonSide + 2 * TEffectCategory::kButtonMargin));
}

// Keeps at most one category open; the user may still fold that one too, leaving none.
void TEffects::EffectsPanelExpand(TEffectCategory* category) {
  for (TEffectCategory* c : categories_)
    if (c != category) c->Collapse();
}

// Finds the button by the object name AddEffectButtons gave it, so the result is nullptr until the
// first Activate.
QToolButton* TEffects::EffectButton(int tag) const {
  return findChild<QToolButton*>(QStringLiteral("Effect%1").arg(tag));
}

// Tries the presets, then the window's actions, then the plug-ins. A tag that fits none returns
// before the repaint at the end.
void TEffects::EffectButtonClick(int tag) {
  layers::IVantorController* c = Controller();
  if (!c) return;
  if (tag >= 0 && tag <= 8) {
    // The comic presets take the undo snapshot here; the window's actions take their own.
    c->ExecuteCommand(layers::cmdTakeUndoSnapshot, 0);
    if (tag <= 5) {
      Effect_Stamp(*c, tag);
    } else {
      // The row is the tag minus 6: tag 8 takes row 2, which is mask radius 26, black level 3,
      // line width 2, posterize 1.
      const int* a = kComicDraw[tag - 6];
      Effect_Comic(*c, a[0], a[1], a[2], a[3]);
    }
  } else if (const char* action = ActionOf(tag)) {
    // The action is looked up below the window holding this panel; if none is found, nothing is
    // triggered.
    if (auto* a = window()->findChild<QAction*>(QString::fromLatin1(action))) a->trigger();
  } else if (const QString plugin = PluginName(tag); !plugin.isEmpty()) {
    auto* vantor = dynamic_cast<app::TVantor*>(c);
    const auto& run = app::CommandRegistry().EffectPlugin;
    // Checked before the snapshot, so a click that cannot run a plug-in adds no undo step.
    if (!vantor || !run) return;
    // Undoable like the comic presets.
    if (c->CanEditActiveImage()) c->ExecuteCommand(layers::cmdTakeUndoSnapshot, 0);
    run(*vantor, plugin);
  } else {
    return;
  }
  // The active layer is asked for again here, after the effect has run, and its whole area is
  // reported as changed.
  if (layers::TLayer* layer = c->GetActiveLayer()) layer->PixelsChanged(layer->Bitmap().BoundsRect());
}

}  // namespace features
