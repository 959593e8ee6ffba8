// The thumbnail list: which files of a folder become rows, which thumbnails are made when, the
// shared cache, and how a row is drawn over the checkerboard or a background picture.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "app/Commons.h"
#include "features/ImageListBox.h"
#include "storage/KXMImg.h"
#include "storage/_GR32.h"
#include "tests/Fixtures.h"
#include "tests/TestBitmaps.h"

using features::TImageListBox;
using features::TThumbnailCache;
using gr::TBitmap32;

namespace {

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty vector instead of
// an error.
std::vector<std::uint8_t> Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Writes the bytes as they are, whatever the extension says, which allows damaged or wrongly named
// pictures. The stream closes on return, so the file is complete for the next reader.
void Write(const QString& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path.toStdString(), std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A picture with transparent corners: opaque red inside a clear frame 10 pixels wide.
TBitmap32 Framed(int w, int h) {
  TBitmap32 b(w, h);
  b.Clear(0x00000000u);
  b.FillRect(10, 10, w - 10, h - 10, 0xFFFF0000u);
  return b;
}

// The folder is deleted with this object, so it has to outlive the list that reads from it.
struct Folder {
  QTemporaryDir dir;
  // The path is cleaned so that it can be compared as text with the names the list reports.
  QString Path(const QString& name) const { return QDir::cleanPath(dir.filePath(name)); }
  QString Picture(const QString& name, const TBitmap32& b) const {
    storage::SaveToImageFile(b, Path(name).toStdString());
    return Path(name);
  }
};

}  // namespace

class ImageListBoxTest : public QObject {
  Q_OBJECT

  app::TRecordingMessageBoxes boxes_;
  // Holds the handler that was installed before the test, so that cleanup can put it back even
  // when a check fails.
  app::IMessageBoxes* previous_ = nullptr;

 private slots:
  void init() {
    TThumbnailCache::Instance().Clear();
    previous_ = app::SetMessageBoxes(&boxes_);
    boxes_.Records.clear();
  }
  void cleanup() { app::SetMessageBoxes(previous_); }

  void goodPicturesStayAndTheRestLeaveQuietly() {
    // The letters in front of the names fix the sorted order, so the expected rows can be written
    // down as one list.
    Folder f;
    Write(f.Path("a_coffee.png"), Bytes(mwtest::Fixture("coffee.png")));
    auto container = Bytes(mwtest::Fixture("rocket.jpg"));
    // Running the unscrambling on plain JPEG bytes makes the container; this relies on the step
    // being its own inverse.
    storage::UnscrambleContainer(container.data(), container.size());
    Write(f.Path("b_rocket.kxj"), container);
    Write(f.Path("c_damaged.jpg"), Bytes(mwtest::Fixture("truncated.jpg")));
    Write(f.Path("d_empty.png"), {});
    Write(f.Path("e_notes.txt"), {'h', 'i'});
    Write(f.Path("f_rocket.jpg"), Bytes(mwtest::Fixture("rocket.jpg")));
    Write(f.Path("g_damaged.png"), Bytes(mwtest::Fixture("png-crashers/badcrc.png")));
    Write(f.Path("h_coffee.qvp"), {1, 2, 3});
    // A folder with a picture's extension must not become a row.
    QDir(f.dir.path()).mkdir("i_folder.png");
    f.Picture("j_framed.png", Framed(40, 40));

    TImageListBox list;
    list.LoadList(f.dir.path());
    list.WaitForThumbnails();
    // Loading starts only the first few thumbnails, so the others are asked for here. A damaged
    // file is found out when it is decoded, and its row leaves only then, hence the second wait
    // before the names are compared.
    for (int i = 0; i < list.count(); ++i) list.RequestThumbnail(i);
    list.WaitForThumbnails();
    QCOMPARE(list.FileNames(), QStringList({f.Path("a_coffee.png"), f.Path("b_rocket.kxj"), f.Path("f_rocket.jpg"),
                                            f.Path("j_framed.png")}));
    QVERIFY(boxes_.Records.empty());
    // The longer side is 164 pixels, the other in proportion, rounded down.
    const std::pair<int, int> sizes[] = {{164, 109}, {164, 109}, {164, 109}, {164, 164}};
    for (int i = 0; i < 4; ++i) {
      QVERIFY(list.Thumbnail(i));
      // The small picture of 40 x 40 comes out at 164 x 164, so thumbnails are enlarged as well as
      // reduced.
      QCOMPARE(list.Thumbnail(i)->Width(), sizes[i].first);
      QCOMPARE(list.Thumbnail(i)->Height(), sizes[i].second);
    }
  }

  void theFirstFiveAreMadeAtOnceTheOthersWhenDrawn() {
    Folder f;
    for (int i = 0; i < 8; ++i) f.Picture(QString("p%1.png").arg(i), mwtest::Noisy(30 + i, 20));
    // The counter belongs to the shared cache and covers earlier tests too, so only the difference
    // is compared.
    const int before = TThumbnailCache::Instance().Decodes();
    TImageListBox list;
    list.LoadList(f.dir.path());
    // Eight files are listed but five are queued, which keeps opening a large folder quick.
    QCOMPARE(list.PendingThumbnails(), 5);
    list.WaitForThumbnails();
    for (int i = 0; i < 8; ++i) QCOMPARE(bool(list.Thumbnail(i)), i < 5);
    QCOMPARE(TThumbnailCache::Instance().Decodes(), before + 5);

    // Drawing the list makes the rows it shows.
    list.resize(200, 3 * TImageListBox::kItemHeight);
    list.show();
    list.scrollToBottom();
    // Thumbnails are requested while painting, so the event loop has to run before there is
    // anything to wait for.
    QTest::qWait(1);
    QCoreApplication::processEvents();
    list.WaitForThumbnails();
    QVERIFY(list.Thumbnail(7));
  }

  void aFolderSeenBeforeFillsFromTheCacheUntilAFileChanges() {
    Folder f;
    for (int i = 0; i < 3; ++i) f.Picture(QString("p%1.png").arg(i), mwtest::Noisy(25, 25, i + 1));
    {
      // The first list is gone before the second is made, so only the shared cache can carry the
      // thumbnails over.
      TImageListBox list;
      list.LoadList(f.dir.path());
      list.WaitForThumbnails();
    }
    const int decodes = TThumbnailCache::Instance().Decodes();
    TImageListBox again;
    again.LoadList(f.dir.path());
    // Nothing is pending straight after loading: cached rows are filled at once and need no wait.
    QCOMPARE(again.PendingThumbnails(), 0);
    for (int i = 0; i < 3; ++i) QVERIFY(again.Thumbnail(i));
    QCOMPARE(TThumbnailCache::Instance().Decodes(), decodes);

    // A rewritten file is decoded again.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    f.Picture("p1.png", mwtest::Noisy(50, 25, 9));
    TImageListBox changed;
    changed.LoadList(f.dir.path());
    changed.WaitForThumbnails();
    // One more decode and not three: the two unchanged files still come from the cache.
    QCOMPARE(TThumbnailCache::Instance().Decodes(), decodes + 1);
    QCOMPARE(changed.Thumbnail(1)->Width(), 164);
    // The new picture is 50 x 25, so the height is 164 * 25 / 50 = 82. The old square one would
    // have given 164.
    QCOMPARE(changed.Thumbnail(1)->Height(), 82);
  }

  void transparentPartsShowTheCheckerboardOrTheBackgroundsCentre() {
    TImageListBox list;
    // The picture already has the thumbnail's size, so nothing is scaled and the clear frame stays
    // exactly 10 pixels wide. The probes at 0 and 5 fall into it, and (80, 80) falls on the red.
    list.AddImage(Framed(164, 164));
    TBitmap32 row = list.ComposedThumbnail(0);
    QCOMPARE(row.Pixel(0, 0), 0xFFFFFFFFu);   // square (0, 0): even
    QCOMPARE(row.Pixel(5, 0), 0xFFF0F0F0u);   // square (5, 0): odd
    QCOMPARE(row.Pixel(5, 5), 0xFFFFFFFFu);   // 5 xor 5 = 0: even
    QCOMPARE(row.Pixel(80, 80), 0xFFFF0000u);

    // A background of 400 x 200 is kept at 328 x 164; the row shows its middle part.
    TBitmap32 bg(400, 200);
    bg.Clear(0xFF0000FFu);
    // The scale is 164 / 200 = 0.82, so the green band ends near 49, while the middle part starts
    // at (328 - 164) / 2 = 82. Green at (0, 0) would mean that the left edge was shown instead of
    // the centre.
    bg.FillRect(0, 0, 60, 200, 0xFF00FF00u);  // outside the middle
    list.SetBGImage(bg);
    QCOMPARE(list.BGImage().Width(), 328);
    QCOMPARE(list.BGImage().Height(), 164);
    row = list.ComposedThumbnail(0);
    QCOMPARE(row.Pixel(0, 0), 0xFF0000FFu);
    QCOMPARE(row.Pixel(80, 80), 0xFFFF0000u);
  }

  void aMissingFolderIsAnError() {
    TImageListBox list;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, list.LoadList("/nonexistent/folder/of/pictures"));
    // The list stays empty and usable after the exception.
    QCOMPARE(list.count(), 0);
  }
};

QTEST_MAIN(ImageListBoxTest)
#include "qtest_imagelistbox.moc"
