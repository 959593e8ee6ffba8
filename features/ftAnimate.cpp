/*
 * Collects pictures of the document as animation frames and saves them to a file. Frame i is held
 * as a bitmap in frames_, as a display copy in shown_ and as row i of the list, so adding,
 * deleting and clearing must change all three. The rows carry no picture; the delegate fetches it
 * from the panel by row number when it paints. Saving passes frames_, in list order, and the
 * current options to the storage code.
 */
#include "features/ftAnimate.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <QToolButton>

#include <algorithm>
#include <stdexcept>

#include "features/ftBrush.h"
#include "layers/VantorController.h"

namespace features {

namespace {

// The thumbnail sits inside the item, 2 pixels in at the sides, 14 below its top, 1 above its
// bottom.
QRect ThumbnailRect(const QRect& item) { return item.adjusted(2, 14, -2, -1); }

// Paints a row from panel_.Shown(row), never from the item's text. A 68 × 73 item leaves a
// thumbnail of 64 × 58 pixels, and the picture is stretched to that area without regard to its
// proportions.
class FrameDelegate : public QStyledItemDelegate {
 public:
  FrameDelegate(const TAnimatePanel& panel, const TAnimateListBox& list) : panel_(panel), list_(list) {}

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return {list_.ItemWidth(), TAnimateListBox::kItemHeight};
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QRect thumb = ThumbnailRect(option.rect);
    const bool selected = option.state & QStyle::State_Selected;
    painter->save();
    // Keyed pixels are transparent, so this fill shows through them: the highlight colour in the
    // selected frame, white in the others.
    if (selected)
      painter->fillRect(option.rect, option.palette.highlight());
    else
      painter->fillRect(thumb, Qt::white);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(thumb, panel_.Shown(index.row()));
    if (selected) {
      QPen pen(option.palette.highlightedText().color(), 1, Qt::DotLine);
      painter->setPen(pen);
      // drawRect covers one pixel more than the rectangle's width and height, so a 64 × 58
      // thumbnail gets a dotted frame of 66 × 60 pixels lying just outside it.
      painter->drawRect(thumb.adjusted(-1, -1, 0, 0));
    }
    painter->restore();
  }

 private:
  const TAnimatePanel& panel_;
  const TAnimateListBox& list_;
};

// Empty frame slots, tiled behind the list.
QPixmap EmptySlotsTile() {
  QPixmap tile(TAnimateListBox::kColumnWidth, TAnimateListBox::kItemHeight);
  tile.fill(QColor(236, 238, 242));
  QPainter p(&tile);
  p.setPen(QPen(QColor(196, 200, 210), 1, Qt::DashLine));
  p.drawRect(ThumbnailRect(tile.rect()).adjusted(0, 0, -1, -1));
  return tile;
}

// Turns each pixel that equals the key colour exactly into 0, which is fully transparent in
// ARGB32. The bitmap kept for saving is not touched.
QImage ShownFrame(const gr::TBitmap32& frame) {
  QImage image(frame.Width(), frame.Height(), QImage::Format_ARGB32);
  for (int y = 0; y < frame.Height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    const gr::TColor32* src = frame.ScanLine(y);
    for (int x = 0; x < frame.Width(); ++x) row[x] = src[x] == storage::clAnimationKey32 ? 0u : src[x];
  }
  return image;
}

QPushButton* Button(const QString& name, const QString& caption, QWidget* parent) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(name);
  b->setAutoDefault(false);
  return b;
}

}  // namespace

TAnimateListBox::TAnimateListBox(QWidget* parent) : QListWidget(parent) {
  setObjectName(QStringLiteral("AnimateListBox"));
  setViewMode(QListView::ListMode);
  // Items run down and then wrap into the next column. The 103-pixel panel leaves the list at most
  // 99 pixels of height, room for one 73-pixel item, so a lower index lies further left.
  setFlow(QListView::TopToBottom);
  setWrapping(true);
  setResizeMode(QListView::Adjust);
  setUniformItemSizes(true);
  setSpacing(0);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setDragEnabled(false);
}

// Rounding down keeps the columns within the viewport: 199 pixels in 2 columns give items 99 wide.
int TAnimateListBox::ItemWidth() const { return std::max(1, viewport()->width() / columns_); }

// Below 68 pixels the division gives 0, so at least one column is kept, which also spares
// ItemWidth a division by zero. The new layout is needed because the delegate's size hint depends
// on columns_.
void TAnimateListBox::UpdateColumns() {
  columns_ = std::max(1, width() / kColumnWidth);
  doItemsLayout();
}

void TAnimateListBox::resizeEvent(QResizeEvent* event) {
  QListWidget::resizeEvent(event);
  UpdateColumns();
}

TAnimatePanel::TAnimatePanel(layers::IVantorController* controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
  setObjectName(QStringLiteral("AnimatePanel"));
  setFixedHeight(kHeight);
  AskFileName = [this] { return RunSaveDialog(); };

  list_ = new TAnimateListBox(this);
  list_->setItemDelegate(new FrameDelegate(*this, *list_));
  bg_image_ = new QLabel(this);
  bg_image_->setObjectName(QStringLiteral("BGImage"));
  bg_image_->setPixmap(EmptySlotsTile());
  bg_image_->hide();
  QPalette palette = list_->viewport()->palette();
  // As the texture of the Base brush, the tile repeats wherever no item is painted over it.
  palette.setBrush(QPalette::Base, QBrush(bg_image_->pixmap()));
  list_->viewport()->setPalette(palette);
  list_->viewport()->setAutoFillBackground(true);
  setFocusProxy(list_);

  auto* add = Button("btnAnimationAdd", "Add", this);
  auto* del = Button("btnAnimationDelete", "Delete", this);
  auto* clear = Button("btnAnimationClear", "Delete All", this);
  auto* left = new QToolButton(this);
  left->setObjectName(QStringLiteral("btnAnimationMoveLeft"));
  left->setArrowType(Qt::LeftArrow);
  auto* right = new QToolButton(this);
  right->setObjectName(QStringLiteral("btnAnimationMoveRight"));
  right->setArrowType(Qt::RightArrow);
  auto* save = Button("btnSaveAnimation", "Save", this);
  spin_edit_ = new QLineEdit(QStringLiteral("1"), this);
  spin_edit_->setObjectName(QStringLiteral("AnimateSpinEdit"));
  spin_edit_->setFixedWidth(36);
  up_down_ = new TUpDown(1, 30, 1, 1, this);
  up_down_->setObjectName(QStringLiteral("UpDown1"));
  up_down_->OnClick = [this] { spin_edit_->setText(QString::number(up_down_->Position())); };
  // textEdited reports typing only, so the setText above does not come back here. Typing 45 moves
  // the up-down to its limit of 30 while the field keeps 45.
  connect(spin_edit_, &QLineEdit::textEdited, this, [this](const QString& text) {
    bool ok = false;
    const int v = text.toInt(&ok);
    if (ok) up_down_->SetPosition(v);
  });
  loop_ = new QCheckBox(QStringLiteral("Loop Animation"), this);
  loop_->setObjectName(QStringLiteral("chLoopAnimation"));

  auto* controls = new QGridLayout;
  controls->setContentsMargins(0, 0, 0, 0);
  controls->setSpacing(3);
  controls->addWidget(add, 0, 0);
  controls->addWidget(del, 0, 1);
  controls->addWidget(clear, 0, 2);
  auto* arrows = new QHBoxLayout;
  arrows->addWidget(left);
  arrows->addWidget(right);
  controls->addLayout(arrows, 1, 0);
  controls->addWidget(save, 1, 1, 1, 2);
  auto* rate = new QHBoxLayout;
  rate->setSpacing(2);
  rate->addWidget(new QLabel(QStringLiteral("Frames Per Second"), this));
  rate->addWidget(spin_edit_);
  rate->addWidget(up_down_);
  rate->addStretch();
  controls->addLayout(rate, 2, 0, 1, 3);
  controls->addWidget(loop_, 3, 0, 1, 3);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(3, 2, 3, 2);
  row->addWidget(list_, 1);
  row->addLayout(controls);

  connect(add, &QPushButton::clicked, this, &TAnimatePanel::btnAnimationAddClick);
  connect(del, &QPushButton::clicked, this, &TAnimatePanel::btnAnimationDeleteClick);
  connect(clear, &QPushButton::clicked, this, &TAnimatePanel::btnAnimationClearClick);
  connect(left, &QToolButton::clicked, this, &TAnimatePanel::btnAnimationMoveLeftClick);
  connect(right, &QToolButton::clicked, this, &TAnimatePanel::btnAnimationMoveRightClick);
  connect(save, &QPushButton::clicked, this, &TAnimatePanel::btnSaveAnimationClick);
}

// An empty field is rejected like other text that is no integer, so callers must expect the
// exception. A typed 60 is returned as 30 and 0 as 1, but the field keeps what was typed.
storage::TAnimationOptions TAnimatePanel::Options() const {
  bool ok = false;
  const int fps = spin_edit_->text().trimmed().toInt(&ok);
  if (!ok) throw std::runtime_error("'" + spin_edit_->text().toStdString() + "' is not a valid integer value");
  // The up-down keeps only the arrows in range; a typed rate is held to it here.
  return {std::clamp(fps, up_down_->Min(), up_down_->Max()), loop_->isChecked()};
}

void TAnimatePanel::Select(int index) { list_->setCurrentRow(index); }

void TAnimatePanel::btnAnimationAddClick() {
  std::unique_ptr<gr::TBitmap32> picture = controller_->GetFlattenedImage();
  if (!picture || picture->Width() <= 0 || picture->Height() <= 0) return;
  // Keying comes before ShownFrame, which looks for the key colour, and the display copy before
  // the move, which gives the bitmap's contents away. The row comes last, so its picture exists
  // when it is painted.
  storage::KeyAnimationFrame(*picture);
  shown_.push_back(ShownFrame(*picture));
  frames_.push_back(std::move(*picture));
  list_->addItem(QStringLiteral("name"));
  Select(list_->count() - 1);
}

void TAnimatePanel::btnAnimationDeleteClick() {
  const int index = list_->currentRow();
  if (index < 0) return;
  frames_.erase(frames_.begin() + index);
  shown_.erase(shown_.begin() + index);
  // takeItem hands the item over to the caller, so it must be deleted here.
  delete list_->takeItem(index);
  // Selects the frame that moved into the gap, or the new last one: deleting row 4 of rows 0 to 4
  // selects row 3.
  if (list_->count() > 0) Select(std::min(index, list_->count() - 1));
}

void TAnimatePanel::btnAnimationClearClick() {
  frames_.clear();
  shown_.clear();
  list_->clear();
}

// Exchanges the pictures, not the list items, and selects b so that the moved frame stays the
// current one. The items do not change, so the view has to be told to repaint. Both indices must
// be valid; the two callers check them.
void TAnimatePanel::Swap(int a, int b) {
  std::swap(frames_[std::size_t(a)], frames_[std::size_t(b)]);
  std::swap(shown_[std::size_t(a)], shown_[std::size_t(b)]);
  Select(b);
  list_->viewport()->update();
}

void TAnimatePanel::btnAnimationMoveLeftClick() {
  const int index = list_->currentRow();
  if (index > 0) Swap(index, index - 1);
}

void TAnimatePanel::btnAnimationMoveRightClick() {
  const int index = list_->currentRow();
  if (index >= 0 && index < list_->count() - 1) Swap(index, index + 1);
}

void TAnimatePanel::btnSaveAnimationClick() {
  if (frames_.empty()) return;
  controller_->ExecuteCommand(layers::cmdBusyCursor, 0);
  // Gives the cursor back on each way out: a cancelled dialog, a rate that Options rejects, or an
  // error while saving.
  struct Restore {
    layers::IVantorController* c;
    ~Restore() { c->ExecuteCommand(layers::cmdRestoreCursor, 0); }
  } restore{controller_};
  const QString name = AskFileName();
  if (name.isEmpty()) return;
  storage::SaveAnimation(frames_, Options(), QFile::encodeName(name).toStdString());
}

QString TAnimatePanel::RunSaveDialog() {
  QFileDialog dialog(window(), QStringLiteral("Save Animation"));
  dialog.setObjectName(QStringLiteral("SaveAnimationDialog"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilters({QStringLiteral("CompuServe GIF Image (*.gif)"), QStringLiteral("Shockwave Flash (*.swf)"),
                         QStringLiteral("Animated WebP (*.webp)")});
  dialog.setDefaultSuffix(QStringLiteral("gif"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().first();
}

}  // namespace features
