/*
 * Lists pictures as thumbnails that are decoded in the background. Each row stores its path and,
 * once known, its thumbnail; painting a row without one calls RequestThumbnail, which takes it
 * from the cache or starts a pool job. The job runs MakeThumbnail and posts the result to
 * Delivered on the list's own thread, where the row is filled or removed. Rows, pending_ and
 * generation_ belong to that thread; the cache is shared with the workers and guarded by a lock.
 */
#include "features/ImageListBox.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QRunnable>
#include <QStyledItemDelegate>

#include <QCoreApplication>

#include <atomic>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <stdexcept>

#include "storage/BitmapHelpers.h"
#include "storage/Thumbnail.h"
#include "storage/_GR32.h"

namespace features {

using gr::TBitmap32;

namespace {

constexpr int kPathRole = Qt::UserRole;
constexpr int kThumbRole = Qt::UserRole + 1;
// About 80 KB a thumbnail: some 40 MB at most.
constexpr std::size_t kCacheEntries = 500;

// The modification stamp is part of the key, so a changed file misses its old entry, which stays
// until it is the oldest and drops out.
struct TCacheKey {
  std::string path;
  int side;
  qint64 modified;
  auto operator<=>(const TCacheKey&) const = default;
};

// `order` holds each key of `entries` exactly once, and both change only under the lock. The
// counter is atomic and needs no lock.
struct TCacheState {
  mutable std::mutex lock;
  std::map<TCacheKey, TThumbnail> entries;
  std::list<TCacheKey> order;  // oldest first
  std::atomic<int> decodes{0};
};

TCacheState& Cache() {
  static TCacheState state;
  return state;
}

qint64 ModifiedOf(const std::string& path) {
  const QFileInfo info(QString::fromStdString(path));
  // Mixes the size into the time, so a rewrite within the same millisecond is still noticed if the
  // size differs modulo 1000: 5 ms and 2345 bytes give 5345. A missing file gives -1.
  return info.exists() ? info.lastModified().toMSecsSinceEpoch() * 1000 + info.size() % 1000 : -1;
}

QImage ToQImage(const TBitmap32& b) {
  // This QImage constructor only refers to the bitmap's memory; copy() gives it pixels of its own
  // that outlive the bitmap.
  return QImage(reinterpret_cast<const uchar*>(b.Bits()), b.Width(), b.Height(), b.Width() * 4,
                QImage::Format_ARGB32)
      .copy();
}

// Draws each row's composed thumbnail centred in it.
class TThumbnailDelegate : public QStyledItemDelegate {
 public:
  explicit TThumbnailDelegate(TImageListBox* list) : QStyledItemDelegate(list), list_(list) {}

  // Never decodes here: a row without a thumbnail shows just its background and asks for one.
  // Setting the item's data later brings the repaint.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QRect r = option.rect;
    const gr::TColor32 bg = list_->BGColor();
    painter->fillRect(r, QColor::fromRgba(bg));
    if (option.state & QStyle::State_Selected) painter->fillRect(r, option.palette.highlight());
    const TBitmap32 composed = list_->ComposedThumbnail(index.row());
    if (composed.Empty()) {
      list_->RequestThumbnail(index.row());
      return;
    }
    const int x = r.left() + (r.width() - composed.Width()) / 2;
    const int y = r.top() + (r.height() - composed.Height()) / 2;
    painter->drawImage(x, y, ToQImage(composed));
  }

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return QSize(TImageListBox::kItemHeight, TImageListBox::kItemHeight);
  }

 private:
  TImageListBox* list_;
};

TBitmap32 DefaultErrorImage() {
  QImage image(170, 170, QImage::Format_ARGB32);
  image.fill(Qt::white);
  {
    // The painter is destroyed at the end of this block, before the pixels are copied out.
    QPainter p(&image);
    p.setPen(Qt::black);
    // drawText takes the baseline, so adding the ascent puts the top of the text at 80.
    p.drawText(QPoint(0, 80 + p.fontMetrics().ascent()), QStringLiteral("ERROR LOAD IMAGE"));
  }
  TBitmap32 b(170, 170);
  for (int y = 0; y < 170; ++y)
    std::memcpy(b.ScanLine(y), image.constScanLine(y), 170 * 4);
  return b;
}

}  // namespace

// ---------------------------------------------------------------- cache

TThumbnailCache& TThumbnailCache::Instance() {
  static TThumbnailCache cache;
  return cache;
}

TThumbnail TThumbnailCache::Find(const std::string& path, int maxSide) const {
  // Built before locking, so that the file query does not hold up other threads.
  const TCacheKey key{path, maxSide, ModifiedOf(path)};
  std::lock_guard<std::mutex> guard(Cache().lock);
  auto it = Cache().entries.find(key);
  return it == Cache().entries.end() ? nullptr : it->second;
}

void TThumbnailCache::Store(const std::string& path, int maxSide, TThumbnail thumbnail) {
  TCacheKey key{path, maxSide, ModifiedOf(path)};
  TCacheState& c = Cache();
  std::lock_guard<std::mutex> guard(c.lock);
  // Only a new key is added to the order. Listing a replaced key twice would let its first copy
  // evict an entry that is still counted by the second.
  if (c.entries.insert_or_assign(key, std::move(thumbnail)).second) c.order.push_back(std::move(key));
  // Eviction goes by age of insertion; finding an entry does not renew it.
  while (c.order.size() > kCacheEntries) {
    c.entries.erase(c.order.front());
    c.order.pop_front();
  }
}

void TThumbnailCache::Clear() {
  std::lock_guard<std::mutex> guard(Cache().lock);
  Cache().entries.clear();
  Cache().order.clear();
}

int TThumbnailCache::Decodes() const { return Cache().decodes.load(); }
void TThumbnailCache::CountDecode() { ++Cache().decodes; }

// ---------------------------------------------------------------- list

TImageListBox::TImageListBox(QWidget* parent) : QListWidget(parent), FErrorImage(DefaultErrorImage()) {
  setUniformItemSizes(true);
  setItemDelegate(new TThumbnailDelegate(this));
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setSelectionMode(QAbstractItemView::SingleSelection);
  SetBGColor(FBGColor);
  pool_.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
}

TImageListBox::~TImageListBox() {
  // Jobs not yet started are dropped and running ones waited for, because they use this object.
  pool_.clear();
  pool_.waitForDone();
}

// Runs on pool threads, so it must not touch rows or other state of the list's thread. Null means
// unreadable; that result is not cached, so a later request tries the file again.
TThumbnail TImageListBox::MakeThumbnail(const std::string& path) const {
  if (TThumbnail cached = TThumbnailCache::Instance().Find(path, kThumbSide)) return cached;
  TThumbnailCache::Instance().CountDecode();
  try {
    std::unique_ptr<TBitmap32> thumb = storage::LoadThumbnail(path, kThumbSide);
    if (thumb->Empty()) {
      // A container that holds no picture shows the error picture.
      const double x = double(kThumbSide) / std::max(FErrorImage.Width(), FErrorImage.Height());
      *thumb = storage::ThumbnailOf(FErrorImage, int(FErrorImage.Width() * x), int(FErrorImage.Height() * x));
    }
    TThumbnail result(std::move(thumb));
    TThumbnailCache::Instance().Store(path, kThumbSide, result);
    return result;
  } catch (const std::exception&) {
    return nullptr;
  }
}

// Clearing the pool stops only jobs that have not begun. The new generation makes Delivered ignore
// results of those still running, and emptying pending_ lets the same paths be requested again at
// once.
void TImageListBox::ClearItems() {
  pool_.clear();
  pending_.clear();
  ++generation_;
  clear();
}

void TImageListBox::LoadList(const QString& path, bool inversed) {
  ClearItems();
  AppendList(path, inversed);
}

QListWidgetItem* TImageListBox::AddItem(const QString& path) {
  auto* item = new QListWidgetItem();
  item->setData(kPathRole, path);
  item->setToolTip(QFileInfo(path).completeBaseName());
  item->setSizeHint(QSize(kItemHeight, kItemHeight));
  addItem(item);
  return item;
}

void TImageListBox::AppendList(const QString& path, bool inversed) {
  const QDir dir(path);
  // Thrown before updates are switched off, so a missing folder does not leave the list frozen.
  if (!dir.exists()) throw std::runtime_error("Unable to open folder: " + path.toStdString());
  FFolderPath = path;
  std::vector<int> eager;
  setUpdatesEnabled(false);
  for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase)) {
    const storage::TImageFileType type = storage::ImageFileType(info.fileName().toStdString());
    if (type == storage::TImageFileType::itUnknown || type == storage::TImageFileType::itProject) continue;
    QListWidgetItem* item = AddItem(QDir::cleanPath(dir.absoluteFilePath(info.fileName())));
    if (row(item) < kEagerThumbnails) eager.push_back(row(item));
  }
  // The first rows are started at once, before the list is drawn; waiting for them here would
  // hold the window for as long as the slowest of them takes.
  for (int r : eager) RequestThumbnail(r);
  if (inversed) {
    std::vector<QListWidgetItem*> taken;
    while (count() > 0) taken.push_back(takeItem(0));
    // Inserting each at the top reverses the order: a, b, c becomes c, b, a. Rows from earlier
    // calls are reversed along with the new ones.
    for (QListWidgetItem* item : taken) insertItem(0, item);
  }
  setUpdatesEnabled(true);
}

void TImageListBox::AddImage(const TBitmap32& bitmap) {
  // The empty path marks a picture without a file, which RequestThumbnail skips.
  QListWidgetItem* item = AddItem(QString());
  SetItemThumbnail(item, std::make_shared<const TBitmap32>(bitmap));
}

QString TImageListBox::FileName(int index) const {
  const QListWidgetItem* it = item(index);
  return it ? it->data(kPathRole).toString() : QString();
}

QStringList TImageListBox::FileNames() const {
  QStringList names;
  for (int i = 0; i < count(); ++i) names << FileName(i);
  return names;
}

TThumbnail TImageListBox::Thumbnail(int index) const {
  const QListWidgetItem* it = item(index);
  return it ? it->data(kThumbRole).value<TThumbnail>() : nullptr;
}

void TImageListBox::SetItemThumbnail(QListWidgetItem* item, TThumbnail thumbnail) {
  item->setData(kThumbRole, QVariant::fromValue(std::move(thumbnail)));
}

void TImageListBox::SetBGImage(const TBitmap32& image) {
  if (image.Empty()) {
    FBGImage.Delete();
  } else {
    // Scaling by the shorter side makes the background cover the thumbnail area: a picture twice
    // as wide as high becomes 2 * kThumbSide wide, and the excess is cropped when composing.
    const double x = double(kThumbSide) / std::min(image.Width(), image.Height());
    FBGImage = storage::ThumbnailOf(image, int(image.Width() * x), int(image.Height() * x));
  }
  viewport()->update();
}

void TImageListBox::SetBGColor(gr::TColor32 c) {
  FBGColor = c;
  QPalette p = palette();
  // The palette gets an opaque version, while FBGColor keeps the alpha it was given.
  p.setColor(QPalette::Base, QColor::fromRgba(c | 0xFF000000u));
  setPalette(p);
}

TBitmap32 TImageListBox::ComposedThumbnail(int index) const {
  const TThumbnail thumb = Thumbnail(index);
  // An empty bitmap tells the delegate that the thumbnail has yet to be requested.
  if (!thumb || thumb->Empty()) return TBitmap32();
  TBitmap32 out(thumb->Width(), thumb->Height());
  out.Clear(FBGColor | 0xFF000000u);
  if (FBGImage.Empty()) {
    storage::FillCheckerboard(out, 5, 0xFFFFFFFFu, 0xFFF0F0F0u);
  } else {
    // Centres the crop: a background 300 wide behind a thumbnail 100 wide gives dx = 100, so
    // columns 100 to 199 are used.
    const int dx = (FBGImage.Width() - out.Width()) / 2, dy = (FBGImage.Height() - out.Height()) / 2;
    FBGImage.DrawTo(out, gr::TRect{0, 0, out.Width(), out.Height()},
                    gr::TRect{dx, dy, dx + out.Width(), dy + out.Height()});
  }
  // The thumbnail is shared with the cache and const, so the draw modes are set on a copy.
  TBitmap32 top = *thumb;
  top.SetDrawMode(gr::TDrawMode::dmBlend);
  top.SetCombineMode(gr::TCombineMode::cmMerge);
  top.DrawTo(out, 0, 0);
  return out;
}

void TImageListBox::RequestThumbnail(int index) {
  QListWidgetItem* it = item(index);
  if (!it || Thumbnail(index)) return;
  const QString path = it->data(kPathRole).toString();
  // Without the pending check, each repaint of a waiting row would start another job for the same
  // file.
  if (path.isEmpty() || pending_.contains(path)) return;
  if (TThumbnail cached = TThumbnailCache::Instance().Find(path.toStdString(), kThumbSide)) {
    SetItemThumbnail(it, cached);
    return;
  }
  pending_.insert(path, 1);
  const quint64 generation = generation_;
  // The newest request first: the rows the user scrolled to are the ones drawn now.
  pool_.start(QRunnable::create([this, path, generation] {
    TThumbnail thumb = MakeThumbnail(path.toStdString());
    // Posted rather than called, as items may be touched only on the list's thread. The path
    // travels instead of the row number, which may have changed by then.
    QMetaObject::invokeMethod(this, [this, path, generation, thumb] { Delivered(path, generation, thumb); },
                              Qt::QueuedConnection);
  }), ++priority_);
}

void TImageListBox::Delivered(const QString& path, quint64 generation, TThumbnail thumbnail) {
  // Leaves pending_ untouched, because the same path may already be pending again for the current
  // generation.
  if (generation != generation_) return;
  pending_.remove(path);
  for (int i = 0; i < count(); ++i) {
    QListWidgetItem* it = item(i);
    if (it->data(kPathRole).toString() != path) continue;
    if (thumbnail) SetItemThumbnail(it, thumbnail);
    else delete it;  // unreadable: the row leaves quietly
    // Deleting an item takes it out of the list, so the loop must not go on with the old index.
    // Another row with the same path is served from the cache when next painted.
    break;
  }
}

void TImageListBox::WaitForThumbnails() {
  while (!pending_.isEmpty()) {
    pool_.waitForDone();
    // Finished jobs have only posted their results; this runs Delivered, which empties pending_.
    // Call it on the list's thread.
    QCoreApplication::sendPostedEvents(this);
  }
}

}  // namespace features
