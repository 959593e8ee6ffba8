// Saving and opening run on a worker: the window keeps painting, the status bar tells what is
// being done, the document takes no edits meanwhile, and a save either writes the whole file
// or leaves the old one and says why.
#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QStatusBar>
#include <QtTest>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "qtest_filecmds_fake.h"
#include "app/window/PaintBox.h"
#include "tests/TestBitmaps.h"

using namespace app;
using dialogs::TNewProjectDialog;
using namespace gr;

namespace {

// Root passes over file modes: the file permission capabilities are dropped from the effective
// set for as long as this lives, so a read-only folder is read-only for the test too.
class TNoFileOverride {
 public:
  TNoFileOverride() {
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    ok_ = syscall(SYS_capget, &header_, saved_) == 0;
    if (!ok_) return;
    __user_cap_data_struct data[2] = {saved_[0], saved_[1]};
    data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
    ok_ = syscall(SYS_capset, &header_, data) == 0;
  }
  ~TNoFileOverride() {
    if (ok_) syscall(SYS_capset, &header_, saved_);
  }
  bool Ok() const { return ok_; }

 private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
  bool ok_ = false;
};

std::string Local(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace

class FileWorkTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TFileCommandsFixture> f_;
  TFileCommandsFixture& F() { return *f_; }
  TPaintBox& View() { return *F().Window->PaintBox(); }
  QString Status() { return F().Window->statusBar()->currentMessage(); }
  QProgressBar* Progress() { return F().Window->statusBar()->findChild<QProgressBar*>("FileProgress"); }
  void Press(QPoint p) {
    QWidget* v = View().viewport();
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(p), v->mapToGlobal(QPointF(p)), Qt::LeftButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(v, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(p), v->mapToGlobal(QPointF(p)), Qt::LeftButton,
                   Qt::NoButton, {});
    QApplication::sendEvent(v, &up);
  }
  // A noisy photo-sized picture (slow to compress) as the document, changed once.
  void OpenLargePicture() {
    F().Window->OpenImage(mwtest::OpaqueLayerNoise(3000, 2000, 7), 0);
    F().Window->Action("_DoFlipHorz")->trigger();
    QVERIFY(F().Doc().Modified());
  }

 private slots:
  void init() { f_ = std::make_unique<TFileCommandsFixture>(); }
  void cleanup() { f_.reset(); }

  // Until the worker's end is handled on the window's thread the save is under way, however
  // fast the encoder: everything below happens while the file is being written.
  void whileALargePngIsSavedTheViewPaintsAndEditsAreRefused() {
    OpenLargePicture();
    F().Window->Action("_GraphicBrush")->trigger();
    const QString path = F().Path("large.png");
    const std::unique_ptr<TBitmap32> flat = F().Doc().GetFlattenedImage();
    F().UI.SaveAnswers = {path};
    F().Window->Action("_FileSaveAs")->trigger();

    QVERIFY(F().Commands().Busy());
    QCOMPARE(Status(), QString("Saving large.png\u2026"));
    QVERIFY(Progress() && Progress()->isVisibleTo(F().Window.get()));
    QCOMPARE(View().viewport()->cursor().shape(), Qt::WaitCursor);
    QVERIFY(!QGuiApplication::overrideCursor());
    // The view still paints.
    const int painted = View().PaintCount();
    View().viewport()->repaint();
    QVERIFY(View().PaintCount() > painted);
    // Edits are refused: the commands are off, and the brush paints nothing.
    QVERIFY(!F().Window->Action("_DoFlipHorz")->isEnabled());
    QVERIFY(!F().Window->Action("_FileSave")->isEnabled());
    QVERIFY(F().Window->Action("_ViewZoomIn")->isEnabled());
    const TBitmap32 before(F().Doc().BackgroundLayer()->Bitmap());
    Press(QPoint(View().viewport()->width() / 2, View().viewport()->height() / 2));
    QVERIFY(mwtest::SameBytes(F().Doc().BackgroundLayer()->Bitmap(), before));
    QVERIFY(Status().contains("cannot be changed"));
    // Not saved until written.
    QVERIFY(F().Doc().Modified());
    QCOMPARE(F().Doc().FileName(), QString());

    F().Commands().WaitForFile();
    QVERIFY(!F().Commands().Busy());
    QVERIFY(!F().Doc().Modified());
    QCOMPARE(F().Doc().FileName(), path);
    QCOMPARE(Status(), QString());
    QVERIFY(!Progress()->isVisibleTo(F().Window.get()));
    QVERIFY(F().Window->Action("_DoFlipHorz")->isEnabled());
    QVERIFY(F().BoxTexts().isEmpty());
    // The whole picture is in the file.
    MW_VERIFY_EQUAL_BITMAPS(*storage::CreateFromImageFile(Local(path)), *flat);
  }

  void aSaveIntoAReadOnlyFolderShowsTheMessageAndLeavesTheOldFile() {
    const QString old = F().Picture("locked/photo.png", 40, 30, 0xFF336699u);
    const QByteArray oldBytes = ReadAll(old);
    F().Doc().OpenImage(old, 0);
    F().Window->Action("_DoFlipHorz")->trigger();
    F().Doc().BackgroundLayer()->Bitmap().Pixel(0, 0) = 0xFFFF0000u;
    const QString folder = QFileInfo(old).absolutePath();
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
    {
      TNoFileOverride noOverride;
      QVERIFY(noOverride.Ok());
      F().Window->Action("_FileSave")->trigger();
      F().Commands().WaitForFile();
    }
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    QCOMPARE(F().BoxTexts(), QStringList{"Unable to create file: " + old});
    QCOMPARE(ReadAll(old), oldBytes);
    QVERIFY(F().Doc().Modified());
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"photo.png"});
  }

  void closingWaitsForARunningSave() {
    OpenLargePicture();
    const QString path = F().Path("closing.qvp");
    F().UI.SaveAnswers = {path};
    F().Window->Action("_FileSaveAs")->trigger();
    QVERIFY(F().Commands().Busy());
    QVERIFY(F().Window->close());
    QVERIFY(!F().Commands().Busy());
    QVERIFY(F().BoxTexts().isEmpty());
    const storage::TProjectData project = storage::ReadProject(Local(path));
    QCOMPARE(project.width, 3000);
    QCOMPARE(project.layers.size(), std::size_t(1));
  }

  void theSaveChangesQuestionWaitsForTheSaveItStarts() {
    const QString photo = F().Picture("changed.png", 16, 9, 0xFF00FF00u);
    F().Doc().OpenImage(photo, 0);
    F().Window->Action("_DoFlipHorz")->trigger();
    F().Doc().BackgroundLayer()->Bitmap().Pixel(0, 0) = 0xFFFF0000u;
    F().Boxes.Answers = {IDYES};
    F().UI.FillNewProject = [](TNewProjectDialog& d) { d.cbxStandardSizeChange(0); };
    F().Window->Action("_FileNew")->trigger();
    QVERIFY(!F().Commands().Busy());
    QCOMPARE(storage::CreateFromImageFile(Local(photo))->Pixel(0, 0), TColor32(0xFFFF0000u));
    QCOMPARE(F().Doc().FileName(), QString());
  }

  void openingReadsOnTheWorkerAndThenReplacesTheDocument() {
    F().Window->NewImage(20, 10, 0xFFFFFFFFu);
    const QString path = F().Path("opened.png");
    storage::SaveToImageFile(mwtest::OpaqueLayerNoise(300, 200, 3), Local(path));
    F().UI.OpenAnswers = {path};
    F().Window->Action("_FileOpen")->trigger();
    QVERIFY(F().Commands().Busy());
    QCOMPARE(Status(), QString("Opening opened.png\u2026"));
    QCOMPARE(F().Doc().CanvasWidth(), 20);
    F().Commands().WaitForFile();
    QCOMPARE(F().Doc().CanvasWidth(), 300);
    QCOMPARE(F().Doc().FileName(), path);
    MW_VERIFY_EQUAL_BITMAPS(F().Doc().BackgroundLayer()->Bitmap(), mwtest::OpaqueLayerNoise(300, 200, 3));
  }
};

QTEST_MAIN(FileWorkTest)
#include "qtest_filework.moc"
