#pragma once
// The thumbnail list of the background and overlay panels: every picture of a folder as one
// row, its thumbnail drawn over a light checkerboard or over the centre of a background picture.
// Thumbnails are decoded on worker threads and kept in a cache shared by every list, keyed by
// path, size and modification time, so a folder seen before fills at once.
#include <QListWidget>
#include <QMetaType>
#include <QThreadPool>

#include <memory>
#include <string>

#include "gr/Bitmap32.h"

namespace features {

using TThumbnail = std::shared_ptr<const gr::TBitmap32>;

// The thumbnails made so far, for every list (any thread).
class TThumbnailCache {
 public:
  static TThumbnailCache& Instance();
  // The thumbnail of the file as it is now (its modification time), or nullptr.
  TThumbnail Find(const std::string& path, int maxSide) const;
  void Store(const std::string& path, int maxSide, TThumbnail thumbnail);
  void Clear();
  // Decoded pictures so far (every miss that reached a reader).
  int Decodes() const;
  void CountDecode();
};

class TImageListBox : public QListWidget {
  Q_OBJECT
 public:
  static constexpr int kItemHeight = 170;
  static constexpr int kThumbSide = kItemHeight - 6;
  // Thumbnails started while a folder is listed; the others when their row is first drawn.
  static constexpr int kEagerThumbnails = 5;

  explicit TImageListBox(QWidget* parent = nullptr);
  ~TImageListBox() override;

  // Clears the items, then AppendList.
  void LoadList(const QString& path, bool inversed = false);
  // Adds every picture of the folder (by extension, in name order) as a full path. Files that
  // turn out unreadable leave the list quietly when their thumbnail fails. A folder that does
  // not exist raises an error.
  void AppendList(const QString& path, bool inversed = false);
  // An item without a file whose thumbnail is a copy of bitmap.
  void AddImage(const gr::TBitmap32& bitmap);
  void ClearItems();

  QString FileName(int index) const;
  QStringList FileNames() const;
  // The thumbnail of the row, or nullptr while it is still being made.
  TThumbnail Thumbnail(int index) const;
  // Rows whose thumbnail is being made on a worker.
  int PendingThumbnails() const { return int(pending_.size()); }

  const QString& FolderPath() const { return FFolderPath; }
  const gr::TBitmap32& BGImage() const { return FBGImage; }
  // Stored stretched so that its shorter side is kThumbSide (sizes rounded down).
  void SetBGImage(const gr::TBitmap32& image);
  gr::TColor32 BGColor() const { return FBGColor; }
  void SetBGColor(gr::TColor32 c);
  const gr::TBitmap32& ErrorImage() const { return FErrorImage; }
  void SetErrorImage(const gr::TBitmap32& image) { FErrorImage = image; }

  // The row as drawn: the thumbnail over the checkerboard or the background's centre, or an
  // empty bitmap while there is no thumbnail.
  gr::TBitmap32 ComposedThumbnail(int index) const;
  // Starts the thumbnail of a row that has none (what drawing the row does).
  void RequestThumbnail(int index);
  // Waits until no thumbnail is being made, delivering the finished ones (for tests and tools).
  void WaitForThumbnails();

  // The thumbnail of a file made the way the list makes it, or nullptr when it cannot be read.
  TThumbnail MakeThumbnail(const std::string& path) const;

 private:
  void Delivered(const QString& path, quint64 generation, TThumbnail thumbnail);
  void SetItemThumbnail(QListWidgetItem* item, TThumbnail thumbnail);
  QListWidgetItem* AddItem(const QString& path);

  gr::TBitmap32 FErrorImage;
  gr::TBitmap32 FBGImage;
  gr::TColor32 FBGColor = 0xFFFFFFFFu;
  QString FFolderPath;
  QThreadPool pool_;
  // Paths whose thumbnail is being made, for the items of this generation of the list.
  QHash<QString, int> pending_;
  quint64 generation_ = 0;
  int priority_ = 0;
};

}  // namespace features

Q_DECLARE_METATYPE(features::TThumbnail)
