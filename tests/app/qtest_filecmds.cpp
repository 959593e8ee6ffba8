// The file commands on the real window: save routing, save as PDF, the recent-files menu,
// dropped files, paste, e-mail, clip art, camera captures, template import and the new-image
// dialog.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QTimer>
#include <QLineEdit>
#include <QMimeData>
#include <QRadioButton>
#include <QRegularExpression>
#include <QtTest>

#include "qtest_filecmds_fake.h"

#include "layers/VantorGlobals.h"
#include "storage/KXMImg.h"
#include "tests/Fixtures.h"

using namespace app;
using dialogs::TNewProjectDialog;
using namespace gr;

namespace {

// Reads the pixel back from the file, so a check sees what was written and not the document in
// memory.
TColor32 PixelOf(const QString& path, int x, int y) {
  return storage::CreateFromImageFile(QFile::encodeName(path).toStdString())->Pixel(x, y);
}

// Sends a drop of the files with the given keys, as the window system does.
void Drop(QWidget& window, const QStringList& files, Qt::KeyboardModifiers keys) {
  // The events keep a pointer to this data, so it has to outlive both of them.
  QMimeData data;
  QList<QUrl> urls;
  for (const QString& f : files) urls << QUrl::fromLocalFile(f);
  data.setUrls(urls);
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, keys);
  QCoreApplication::sendEvent(&window, &enter);
  // A window gets a drop after it has accepted the drag, so a refusal ends the helper here. The
  // calling test then goes on with its own checks.
  QVERIFY(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, keys);
  QCoreApplication::sendEvent(&window, &drop);
  // A dropped file that is opened is read on a worker.
  if (auto* main = qobject_cast<app::TVantor*>(window.window())) main->FileCommands().WaitForFile();
}

}  // namespace

// The fixture's UI object takes the place of the dialogs: it gives out the answers put in its
// lists and records what it was asked, while Boxes records the message boxes. Files are opened and
// saved on a worker, so a test calls WaitForFile() after such a command and before it looks at the
// document or the disk.
class FileCommandsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TFileCommandsFixture> f_;
  TFileCommandsFixture& F() { return *f_; }

 private slots:
  void init() { f_ = std::make_unique<TFileCommandsFixture>(); }
  void cleanup() { f_.reset(); }

  void filtersKeepTheirNamesAndSplitThePatterns() {
    // The program's filters alternate names and patterns between bars. Qt wants the patterns in
    // brackets after the name, parted by blanks, and ";;" between filters, so "*.a;*.b" becomes
    // "(*.a *.b)".
    QCOMPARE(QtFileFilter("All (*.a;*.b)|*.a;*.b|Bitmaps (*.bmp)|*.bmp"),
             QString("All (*.a;*.b) (*.a *.b);;Bitmaps (*.bmp) (*.bmp)"));
    // What Qt's dialog makes of it: the given names shown, every pattern applied.
    QFileDialog dialog;
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilter(QtFileFilter(kSaveDialogFilter));
    QCOMPARE(dialog.nameFilters().size(), 7);
    QCOMPARE(dialog.nameFilters().at(3), QString("Portable Document Format (*.pdf) (*.pdf)"));
    // Positions count from 0, so this is the last of the seven filters, and both of its patterns
    // must arrive.
    QCOMPARE(dialog.nameFilters().at(6), QString("TIFF Image (*.tif;*.tiff) (*.tif *.tiff)"));
  }

  // Runs the real dialog. OpenFileName() does not return while it is open, so a timer set
  // beforehand plays the user from inside the dialog's event loop.
  void qtsOwnDialogStartsWhereAskedAndReturnsTheChoice() {
    const QString art = F().Picture("program/Graphics/Clipart/star.png", 40, 20, 0xFFFFFF00u);
    TQtFileCommandUI ui(F().Window.get());
    QStringList filters;
    QString previewed, directory;
    QTimer::singleShot(0, this, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      // If some other modal widget is on top, it is closed so that the waiting call returns; the
      // comparisons at the end then fail, and the test does not hang.
      if (!dialog) {
        QApplication::activeModalWidget()->close();
        return;
      }
      filters = dialog->nameFilters();
      directory = dialog->directory().absolutePath();
      dialog->selectFile(art);
      // Sent by hand so that the preview follows the file without a mouse click.
      emit dialog->currentChanged(art);
      if (auto* preview = dialog->findChild<QLabel*>("Preview")) previewed = QString::number(preview->pixmap().width());
      // accept() is protected in QFileDialog, so it is called by name through the meta-object.
      QMetaObject::invokeMethod(dialog, "accept");
    });
    const QString chosen =
        ui.OpenFileName({kOpenClipartDialogFilter, QFileInfo(art).absolutePath() + "/", QString(), QString(), true});
    QCOMPARE(chosen, art);
    QCOMPARE(directory, QFileInfo(art).absolutePath());
    QCOMPARE(filters.size(), 7);
    QCOMPARE(filters.first(), QString("All (*.gif;*.jpg;*.bmp;*.png;*.kxm) (*.gif *.jpg *.bmp *.png *.kxm)"));
    // The picture is 40 × 20, small enough to be shown at its own size.
    QCOMPARE(previewed, QString("40"));
  }

  void theFolderBrowserHasNoButtonForMakingAFolder() {
    QDir().mkpath(F().Path("import/Funny"));
    TQtFileCommandUI ui(F().Window.get());
    QString caption;
    // Both start at values that fail the checks, in case the timer does not find the dialog.
    bool makeButtonFound = false, makeButtonShown = true;
    QTimer::singleShot(0, this, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog) {
        QApplication::activeModalWidget()->close();
        return;
      }
      caption = dialog->windowTitle();
      auto* make = dialog->findChild<QWidget*>("newFolderButton");
      // Noted apart from the visibility, because a button that does not exist would also count as
      // not shown. If Qt renamed it, this check would tell.
      makeButtonFound = make != nullptr;
      makeButtonShown = make && make->isVisibleTo(dialog);
      dialog->setDirectory(F().Path("import"));
      dialog->selectFile(F().Path("import/Funny"));
      QMetaObject::invokeMethod(dialog, "accept");
    });
    const QString chosen = ui.FolderName("Please select folder with templates to be imported");
    QCOMPARE(caption, QString("Please select folder with templates to be imported"));
    QVERIFY(makeButtonFound);
    QVERIFY(!makeButtonShown);
    QCOMPARE(chosen, F().Path("import/Funny"));
  }

  void saveAsksForANameWhenTheFileCannotBeWritten_data() {
    QTest::addColumn<QString>("opened");  // extension of the file opened, "" for a new image
    QTest::newRow("graphics container") << "kxm";
    QTest::newRow("container, upper case") << "KXM";
    QTest::newRow("bitmap container") << "kxb";
    QTest::newRow("new image") << "";
    QTest::newRow("unknown type") << "xyz";
  }
  // Save has no writer for containers or unknown types, and a new image has no name, so these rows
  // must all end in one Save As dialog. What follows is the same for them: the PNG is written, and
  // the name, the title and the recent files change to it.
  void saveAsksForANameWhenTheFileCannotBeWritten() {
    QFETCH(QString, opened);
    if (opened.isEmpty() || opened == "xyz") {
      F().Doc().NewImage(30, 20, 0xFF102030u);
      // A file of unknown type leaves its name behind when its reading fails.
      if (!opened.isEmpty()) F().Doc().SetFileName(F().Path("photo.xyz"));
    } else {
      // A real container: the scrambled bytes of a picture file.
      const std::string ext = storage::ContainerPayloadExtension(QString(".%1").arg(opened.toLower()).toStdString());
      const QString payload = F().Picture("payload" + QString::fromStdString(ext), 30, 20, 0xFF102030u);
      QByteArray bytes = ReadAll(payload);
      // The unscrambler is run over plain bytes to scramble them. This works because the step is
      // its own inverse, as the opening below confirms.
      storage::UnscrambleContainer(reinterpret_cast<std::uint8_t*>(bytes.data()), std::size_t(bytes.size()));
      // The file keeps the case of the row, so "KXM" gives photo.KXM; lower case was used just to
      // look up the payload's extension.
      WriteAll(F().Path("photo." + opened), bytes);
      F().Doc().OpenImage(F().Path("photo." + opened), 0);
      // Makes sure the container was really read, since otherwise the row would test an empty
      // document.
      QCOMPARE(F().Doc().CanvasWidth(), 30);
    }
    const QString chosen = F().Path("saved.png");
    F().UI.SaveAnswers = {chosen};
    F().Window->Action("_FileSave")->trigger();
    F().Commands().WaitForFile();
    QCOMPARE(int(F().UI.SaveAsked.size()), 1);
    QCOMPARE(F().UI.SaveAsked[0].Filter, kSaveDialogFilter);
    QCOMPARE(F().UI.SaveAsked[0].DefaultSuffix, QString("qvp"));
    // photo.x need not exist; the name just serves to get the test folder as an absolute path. A
    // new image has no folder to suggest.
    QCOMPARE(F().UI.SaveAsked[0].Directory, opened.isEmpty() ? QString() : QFileInfo(F().Path("photo.x")).absolutePath());
    QCOMPARE(F().UI.SaveAsked[0].FileName, QString());
    // (29, 19) is the last pixel of a 30 × 20 picture, so the file has the full size.
    QCOMPARE(PixelOf(chosen, 29, 19), 0xFF102030u);
    QCOMPARE(F().Doc().FileName(), chosen);
    QCOMPARE(F().Window->windowTitle(), QString("Mugwright 6  \"saved.png\""));
    QCOMPARE(AppOptions.RecentFiles.first(), chosen);
    QVERIFY(F().Boxes.Records.empty());
  }

  void saveOverwritesAJpegWithoutAsking() {
    const QString jpeg = F().Path("photo.jpg");
    // Works on a copy, because Save overwrites the file.
    QVERIFY(QFile::copy(QString::fromStdString(mwtest::Fixture("rocket.jpg")), jpeg));
    F().Doc().OpenImage(jpeg, 0);
    TBitmap32 red(10, 10);
    red.Clear(0xFFFF0000u);
    F().Doc().SetActiveLayer(F().Doc().AddLayerFromBitmap(red, 0));
    F().Window->Action("_FileSave")->trigger();
    F().Commands().WaitForFile();
    QVERIFY(F().UI.SaveAsked.empty());
    // The shifts by 16 and 8 take red and green out of the ARGB value. JPEG loses detail, so the
    // colour is checked within bounds and not for equality.
    const TColor32 p = PixelOf(jpeg, 5, 5);
    // Flattened with the red layer on top, then JPEG-coded.
    QVERIFY2(((p >> 16) & 255) > 240 && ((p >> 8) & 255) < 16 && (p & 255) < 16, qPrintable(QString::number(p, 16)));
  }

  void saveAsANameWithoutWriterIsRefused_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("unknown extension") << "photo.final";
    QTest::newRow("container") << "photo.kxm";
  }
  // A refused name must leave no trace: no file, and the document's name, the title and the recent
  // files still belong to the picture that was opened.
  void saveAsANameWithoutWriterIsRefused() {
    QFETCH(QString, name);
    const QString kept = F().Picture("kept.png", 6, 6, 0xFF000000u);
    F().Doc().OpenImage(kept, 0);
    F().UI.SaveAnswers = {F().Path(name)};
    F().Window->Action("_FileSaveAs")->trigger();
    F().Commands().WaitForFile();
    QCOMPARE(F().BoxTexts(), QStringList{"Unknown file type"});
    QCOMPARE(F().Boxes.Records[0].Flags, MB_ICONERROR);
    QVERIFY(!QFileInfo::exists(F().Path(name)));
    QCOMPARE(F().Doc().FileName(), kept);
    QCOMPARE(F().Window->windowTitle(), QString("Mugwright 6  \"kept.png\""));
    QCOMPARE(AppOptions.RecentFiles, QStringList{kept});
  }

  void cancellingSaveAsWritesNothing() {
    F().Doc().NewImage(8, 8, 0xFF000000u);
    const QString before = F().Window->windowTitle();
    // An empty string is what the dialog gives on Cancel.
    F().UI.SaveAnswers = {QString()};
    F().Window->Action("_FileSaveAs")->trigger();
    F().Commands().WaitForFile();
    QCOMPARE(F().Doc().FileName(), QString());
    QCOMPARE(F().Window->windowTitle(), before);
    QVERIFY(AppOptions.RecentFiles.isEmpty());
  }

  void saveAsWithoutExtensionWritesAProject() {
    F().Doc().NewImage(8, 6, 0xFF00FF00u);
    F().UI.SaveAnswers = {F().Path("plain")};
    F().Window->Action("_FileSaveAs")->trigger();
    F().Commands().WaitForFile();
    QCOMPARE(F().Doc().FileName(), F().Path("plain.qvp"));
    // Another picture takes the document's place first, so the size of 8 read below has to come
    // from the file.
    F().Doc().NewImage(2, 2, 0xFF000000u);
    F().Doc().OpenImage(F().Path("plain.qvp"), 0);
    QCOMPARE(F().Doc().CanvasWidth(), 8);
    // (7, 5) is the last pixel of 8 × 6.
    QCOMPARE(F().Doc().BackgroundImage()->Pixel(7, 5), 0xFF00FF00u);
  }

  void saveAsPdfWritesOnePageOfTheFlattenedPicture() {
    F().Doc().NewImage(200, 100, 0xFF0000FFu);
    const QString pdf = F().Path("out/picture.pdf");
    QDir().mkpath(F().Path("out"));
    F().UI.SaveAnswers = {pdf};
    F().Window->Action("_FileSaveAs")->trigger();
    F().Commands().WaitForFile();
    const QByteArray bytes = ReadAll(pdf);
    QVERIFY(bytes.startsWith("%PDF-1."));
    QVERIFY(bytes.trimmed().endsWith("%%EOF"));
    // Latin-1 turns one byte into one character, so the binary parts of the file do not disturb
    // the search.
    const QString text = QString::fromLatin1(bytes);
    // The ending (?!s) leaves out "/Type /Pages", the node of the page tree, so just the page
    // objects are counted.
    QCOMPARE(int(text.count(QRegularExpression("/Type\\s*/Page\\b(?!s)"))), 1);
    QVERIFY2(text.contains(QRegularExpression("/Count\\s+1\\b")), "one page in the page tree");
    // 200 × 100 pixels at 96 per inch: 150 × 75 points.
    QVERIFY2(text.contains(QRegularExpression("/MediaBox\\s*\\[\\s*0\\s+0\\s+150(\\.0+)?\\s+75(\\.0+)?\\s*\\]")),
             qPrintable(text.left(2000)));
    // The picture inside keeps its 200 × 100 pixels; the page alone is measured in points.
    QVERIFY(text.contains(QRegularExpression("/Width\\s+200\\b")));
    QVERIFY(text.contains(QRegularExpression("/Height\\s+100\\b")));
    QCOMPARE(F().Doc().FileName(), pdf);
    // Nothing can open a PDF again: it stays out of the recent files.
    QVERIFY(!AppOptions.RecentFiles.contains(pdf));
    // Save writes it again.
    QFile::remove(pdf);
    // The file was deleted just before, so finding it again proves that Save wrote it, under the
    // name it already had.
    F().Window->Action("_FileSave")->trigger();
    F().Commands().WaitForFile();
    QVERIFY(ReadAll(pdf).startsWith("%PDF-"));
  }

  void pdfToAnUnwritableFolderIsReported() {
    F().Doc().NewImage(4, 4, 0xFF000000u);
    // The folder is not made beforehand, and saving must not create it.
    const QString pdf = F().Path("missing/folder/x.pdf");
    F().UI.SaveAnswers = {pdf};
    F().Window->Action("_FileSaveAs")->trigger();
    F().Commands().WaitForFile();
    QCOMPARE(F().BoxTexts(), QStringList{"Failed to write file: " + pdf});
    QCOMPARE(F().Boxes.Records[0].Flags, MB_ICONERROR);
    QVERIFY(!QFile::exists(pdf));
  }

  void aRecentItemWithLeadingBlanksOpensThePathWithout() {
    const QString pic = F().Picture("blanks.png", 12, 7, 0xFF445566u);
    AppOptions.RecentFiles = {"   " + pic};
    F().Commands().RebuildRecentMenu();
    // The caption is the number, a blank and the stored entry. With the three blanks of the entry
    // that makes four after the 1.
    QCOMPARE(F().RecentCaptions(), QStringList{"1    " + pic});
    F().Commands().RecentItems().first()->trigger();
    F().Commands().WaitForFile();
    QCOMPARE(F().Doc().FileName(), pic);
    QCOMPARE(F().Doc().CanvasWidth(), 12);
    QCOMPARE(F().Doc().CanvasHeight(), 7);
    // Opening it put the trimmed path on top.
    QCOMPARE(F().RecentCaptions().first(), "1 " + pic);
  }

  // A recent entry whose file is gone does nothing when chosen: no document and no message box.
  void aRecentItemOfAMissingFileIsIgnored() {
    AppOptions.RecentFiles = {F().Path("gone.png")};
    F().Commands().RebuildRecentMenu();
    F().Commands().RecentItems().first()->trigger();
    F().Commands().WaitForFile();
    QVERIFY(!F().Doc().HasDocument());
    QVERIFY(F().Boxes.Records.empty());
  }

  void theNinthFilePushesOutTheOldest() {
    QStringList files;
    // The names hold an '&' on purpose. In a menu text it marks the access key, so the caption has
    // to double it.
    for (int i = 1; i <= 9; ++i) files << F().Picture(QString("f%1 & co.png").arg(i), 4, 4, 0xFF000000u);
    for (const QString& file : files) {
      F().UI.OpenAnswers = {file};
      F().Window->Action("_FileOpen")->trigger();
      F().Commands().WaitForFile();
    }
    QStringList expected;
    // The newest file comes first: i = 0 gives number 1 with files[8], and i = 7 gives number 8
    // with files[1]. files[0] has dropped out.
    for (int i = 0; i < 8; ++i) expected << QString("%1 %2").arg(i + 1).arg(QString(files[8 - i]).replace("&", "&&"));
    QCOMPARE(F().RecentCaptions(), expected);
    QVERIFY(!AppOptions.RecentFiles.contains(files[0]));
    // The list survives in the settings.
    AppOptions = TOptions{};
    // The options were just reset, so the eight entries have to come from the settings file, where
    // opening the files stored them.
    LoadOptions();
    QCOMPARE(AppOptions.RecentFiles.size(), 8);
    QCOMPARE(AppOptions.RecentFiles.first(), files[8]);
    // An '&' in a path comes back from the caption as it was.
    F().Commands().RecentItems().at(3)->trigger();
    F().Commands().WaitForFile();
    // Items count from 0, so the item at 3 is files[8 - 3].
    QCOMPARE(F().Doc().FileName(), files[5]);
  }

  void theSlotSeparatorShowsOnlyWithRecentFiles() {
    QMenu* file = F().Window->findChild<QMenu*>("mnuFile");
    QAction* start = nullptr;
    for (QAction* a : file->actions())
      if (a->objectName() == "mniMRUListStart") start = a;
    QVERIFY(start);
    // With an empty list a visible separator would stand next to nothing; opening one file is
    // enough to show it.
    QVERIFY(!start->isVisible());
    F().Doc().OpenImage(F().Picture("a.png", 3, 3, 0xFF000000u), 0);
    QVERIFY(start->isVisible());
  }

  void dropsOpenOrInsert_data() {
    QTest::addColumn<bool>("document");  // a document is open before the drop
    QTest::addColumn<bool>("alt");
    QTest::addColumn<bool>("opensFirst");
    QTest::newRow("empty window") << false << false << true;
    QTest::newRow("empty window, Alt") << false << true << true;
    QTest::newRow("document, Alt") << true << true << true;
    QTest::newRow("document") << true << false << false;
  }
  // Three files are dropped together. In an empty window, or with Alt held, the first that can be
  // opened becomes the document. With a document open and no Alt they are inserted as layers.
  void dropsOpenOrInsert() {
    QFETCH(bool, document);
    QFETCH(bool, alt);
    QFETCH(bool, opensFirst);
    if (document) F().Doc().NewImage(50, 40, 0xFFFFFFFFu);
    const QStringList files = {F().Picture("one.png", 11, 12, 0xFF111111u), F().Picture("two.bmp", 21, 22, 0xFF222222u),
                               F().Picture("three.gif", 31, 32, 0xFF333333u)};
    Drop(*F().Window, files, alt ? Qt::AltModifier : Qt::NoModifier);
    layers::TDocument& d = F().Doc();
    if (opensFirst) {
      // One layer shows that the second and third file were left alone.
      QCOMPARE(d.DocumentLayers().size(), size_t(1));
      QCOMPARE(d.FileName(), files[0]);
      QCOMPARE(d.CanvasWidth(), 11);
      QCOMPARE(d.BackgroundImage()->Pixel(0, 0), 0xFF111111u);
    } else {
      // The white background and the three pictures. The last one dropped, 31 pixels wide, ends up
      // active.
      QCOMPARE(d.DocumentLayers().size(), size_t(4));
      QCOMPARE(d.CanvasWidth(), 50);
      QCOMPARE(d.ActiveImage()->Width(), 31);
      QCOMPARE(d.ActiveImage()->Pixel(0, 0), 0xFF333333u);
      // The document began as a new image, and inserting files does not give it a name.
      QCOMPARE(d.FileName(), QString());
    }
  }

  // A line edit accepts dropped text on its own and could take in the file's address. The
  // unchanged text shows that the drop went to the window's handling.
  void filesDroppedOnAnEditBoxOpenToo() {
    auto* edit = new QLineEdit(F().Window->centralWidget());
    edit->setText("kept");
    const QString pic = F().Picture("pic.png", 9, 8, 0xFF0A0B0Cu);
    Drop(*edit, {pic}, Qt::NoModifier);
    QCOMPARE(F().Doc().FileName(), pic);
    QCOMPARE(edit->text(), QString("kept"));
  }

  void aDroppedTextFileIsSkipped() {
    WriteAll(F().Path("notes.txt"), "not a picture");
    const QString pic = F().Picture("pic.png", 9, 8, 0xFF0A0B0Cu);
    // The text file stands first, so skipping it must not use up the one file that is opened.
    Drop(*F().Window, {F().Path("notes.txt"), pic}, Qt::NoModifier);
    QCOMPARE(F().Doc().FileName(), pic);
    QCOMPARE(F().Doc().CanvasWidth(), 9);
    QVERIFY(F().Boxes.Records.empty());
  }

  void aProjectDroppedAsLayerFailsInThePictureReader() {
    F().Doc().NewImage(5, 5, 0xFF000000u);
    F().Doc().SaveDocument(F().Path("p.qvp"));
    // A document is open and Alt is not held, so the file goes to the picture reader, which does
    // not know the project format.
    Drop(*F().Window, {F().Path("p.qvp")}, Qt::NoModifier);
    QCOMPARE(F().BoxTexts(), QStringList{"Unknown file type"});
    QCOMPARE(F().Doc().DocumentLayers().size(), size_t(1));
  }

  void pasteMakesANewImageOrALayer() {
    QImage image(6, 4, QImage::Format_ARGB32);
    image.fill(QColor(10, 20, 30, 128));
    QGuiApplication::clipboard()->setImage(image);
    // There is no document yet, so this passes true and the picture becomes a new image. The later
    // call passes false and adds a layer.
    F().Commands().PasteImage(!F().Doc().HasDocument());
    QCOMPARE(F().Window->windowTitle(), QString("Mugwright 6  \"<New Image>\""));
    QCOMPARE(F().Doc().CanvasWidth(), 6);
    // 0x80 is the alpha of 128, and 0A, 14 and 1E are 10, 20 and 30: the half-transparent colour
    // arrives unchanged.
    QCOMPARE(F().Doc().BackgroundImage()->Pixel(5, 3), 0x800A141Eu);
    F().Commands().PasteImage(false);
    QCOMPARE(F().Doc().DocumentLayers().size(), size_t(2));
    QVERIFY(F().Doc().ActiveLayer() != F().Doc().BackgroundLayer());
    QCOMPARE(F().Doc().ActiveImage()->Pixel(0, 0), 0x800A141Eu);
  }

  void pasteAsNewImageHasNoFile() {
    const QString first = F().Picture("first.png", 3, 3, 0xFF000000u);
    const QString second = F().Picture("second.png", 3, 3, 0xFF000000u);
    F().Doc().OpenImage(first, 0);
    F().Doc().OpenImage(second, 0);
    // Changes the name without opening the file, so the name and the top of the recent files
    // differ. Pasting must clear the name and leave the list in its order.
    F().Doc().SetFileName(first);
    QImage image(7, 5, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QGuiApplication::clipboard()->setImage(image);
    F().Window->Action("_DoPasteNew")->trigger();
    QCOMPARE(F().Doc().CanvasWidth(), 7);
    QCOMPARE(F().Doc().DocumentLayers().size(), size_t(1));
    QCOMPARE(F().Window->windowTitle(), QString("Mugwright 6  \"<New Image>\""));
    QCOMPARE(F().Doc().FileName(), QString());
    QCOMPARE(AppOptions.RecentFiles, (QStringList{second, first}));
  }

  void emailShowsTheMessageThenSaveAsThenTheForm_data() {
    QTest::addColumn<bool>("proceed");
    QTest::addColumn<QString>("saveName");  // "" cancels Save As
    QTest::newRow("save cancelled") << true << "";
    QTest::newRow("saved") << true << "mail.jpg";
    QTest::newRow("message cancelled") << false << "";
  }
  // Stopping at the message ends the command with no dialog and no page. Cancelling Save As is
  // different: no file is written, but the form still opens.
  void emailShowsTheMessageThenSaveAsThenTheForm() {
    QFETCH(bool, proceed);
    QFETCH(QString, saveName);
    F().Doc().NewImage(8, 8, 0xFF808080u);
    F().UI.EmailContinue = proceed;
    F().UI.SaveAnswers = {saveName.isEmpty() ? QString() : F().Path(saveName)};
    F().Window->Action("_FileEmail")->trigger();
    F().Commands().WaitForFile();
    QCOMPARE(F().UI.EmailAsked, 1);
    QCOMPARE(int(F().UI.SaveAsked.size()), proceed ? 1 : 0);
    QCOMPARE(int(F().UI.Urls.size()), proceed ? 1 : 0);
    if (proceed) QCOMPARE(F().UI.Urls[0], QUrl(AppOptions.WebEmailForm));
    QCOMPARE(QFile::exists(F().Path("mail.jpg")), !saveName.isEmpty());
    QVERIFY(F().Boxes.Records.empty());
  }

  void theEmailFormAddressIsASetting() {
    // The settings object is a temporary, so it writes the value to the file when this statement
    // ends, before LoadOptions() reads it.
    QSettings(SettingsFilePath(), QSettings::IniFormat).setValue("Web.EmailForm", "https://example.org/form");
    LoadOptions();
    F().Doc().NewImage(8, 8, 0xFF808080u);
    F().Window->Action("_FileEmail")->trigger();
    F().Commands().WaitForFile();
    QCOMPARE(F().UI.Urls.at(0), QUrl("https://example.org/form"));
  }

  void clipartStartsInTheClipartFolder() {
    F().Doc().NewImage(40, 40, 0xFFFFFFFFu);
    const QString art = F().Picture("program/Graphics/Clipart/star.png", 5, 5, 0xFFFFFF00u);
    // The second answer names a file that does not exist and serves the second trigger, which must
    // end in a message box.
    F().UI.OpenAnswers = {art, F().Path("program/Graphics/Clipart/gone.png")};
    F().Window->Action("_InsertClipart")->trigger();
    const TFileDialogSpec asked = F().UI.OpenAsked.at(0);
    QCOMPARE(asked.Directory, F().Path("program/Graphics/Clipart/"));
    QCOMPARE(asked.FileName, QString());
    QCOMPARE(asked.Filter, kOpenClipartDialogFilter);
    QVERIFY(asked.Preview);
    // (4, 4) is the last pixel of the 5 × 5 picture.
    QCOMPARE(F().Doc().ActiveImage()->Pixel(4, 4), 0xFFFFFF00u);
    F().Window->Action("_InsertClipart")->trigger();
    QCOMPARE(F().BoxTexts(), QStringList{"File not found"});
  }

  void previewsFitTheirSquare() {
    // The longer side sets the scale: 400 shrinks to 160, a factor of 0.4, so 100 becomes 40.
    const QImage wide = PicturePreview(F().Picture("wide.png", 400, 100, 0xFF336699u), 160);
    QCOMPARE(wide.size(), QSize(160, 40));
    QCOMPARE(wide.pixel(80, 20), 0xFF336699u);
    // Small pictures keep their size.
    QCOMPARE(PicturePreview(F().Picture("small.bmp", 30, 50, 0xFF000000u), 160).size(), QSize(30, 50));
    WriteAll(F().Path("broken.png"), "no png");
    // A file with wrong contents, a missing file and an empty name give a null image, so the
    // preview stays empty without an error.
    QVERIFY(PicturePreview(F().Path("broken.png"), 160).isNull());
    QVERIFY(PicturePreview(F().Path("notes.txt"), 160).isNull());
    QVERIFY(PicturePreview(F().Path(""), 160).isNull());
  }

  void cameraCapturesStartInTheCaptureFolderAndOpenKeepsIt() {
    // Both dialogs are cancelled, since just the questions matter. Open comes second and must
    // still start in the capture folder.
    F().UI.OpenAnswers = {QString(), QString()};
    F().Window->Action("_CaptureBrowse")->trigger();
    F().Commands().WaitForFile();
    F().Window->Action("_FileOpen")->trigger();
    F().Commands().WaitForFile();
    QCOMPARE(int(F().UI.OpenAsked.size()), 2);
    for (const TFileDialogSpec& s : F().UI.OpenAsked) {
      QCOMPARE(s.Directory, DocumentsFolder() + "Capture");
      QCOMPARE(s.Filter, kOpenDialogFilter);
      QVERIFY(!s.Preview);
    }
  }

  void templatesAreCopiedIntoTheCollection_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("destination");
    // The answer picks the place: Yes adds a second Overlays folder to the path, No does not. The
    // name of the imported folder, Funny, is kept in both.
    QTest::newRow("overlays") << IDYES << "program/Graphics/Overlays/Overlays/Funny/";
    QTest::newRow("other templates") << IDNO << "program/Graphics/Overlays/Funny/";
  }
  void templatesAreCopiedIntoTheCollection() {
    QFETCH(int, answer);
    QFETCH(QString, destination);
    WriteAll(F().Path("import/Funny/a.png"), "A");
    WriteAll(F().Path("import/Funny/sub/b.png"), "BB");
    // The name ends in a slash here, and the last folder must still be recognised as Funny.
    F().UI.FolderAnswers = {F().Path("import/Funny/")};
    F().Boxes.Answers = {answer};
    F().Window->Action("_TemplatesImport")->trigger();
    QCOMPARE(F().UI.FolderAsked, std::vector<QString>{"Please select folder with templates to be imported"});
    QCOMPARE(F().BoxTexts(), (QStringList{"Are you importing overlay templates?", "Import completed"}));
    QCOMPARE(F().Boxes.Records[0].Flags, MB_YESNO | MB_ICONQUESTION);
    QCOMPARE(F().Boxes.Records[1].Flags, MB_OK);
    QCOMPARE(ReadAll(F().Path(destination + "a.png")), QByteArray("A"));
    // The subfolder is copied with its place in the tree.
    QCOMPARE(ReadAll(F().Path(destination + "sub/b.png")), QByteArray("BB"));
  }

  void templateImportEndsQuietly_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("boxes");
    QTest::newRow("cancelled") << "" << QStringList{};
    QTest::newRow("missing folder") << "import/none" << QStringList{"Are you importing overlay templates?"};
    // The collection lies in program/Graphics/Overlays, inside the folder chosen here, so copying
    // would put the folder into itself. The question is asked, but no copy and no "Import
    // completed" follow.
    QTest::newRow("into itself") << "program/Graphics" << QStringList{"Are you importing overlay templates?"};
  }
  void templateImportEndsQuietly() {
    QFETCH(QString, folder);
    QFETCH(QStringList, boxes);
    QDir().mkpath(F().Path("program/Graphics/Overlays"));
    F().UI.FolderAnswers = {folder.isEmpty() ? QString() : F().Path(folder)};
    F().Window->Action("_TemplatesImport")->trigger();
    QCOMPARE(F().BoxTexts(), boxes);
    QVERIFY(!QFileInfo::exists(F().Path("program/Graphics/Overlays/Graphics")));
  }

  void newImageFromAStandardSize() {
    // The same dialog object serves every New in this test, which is why the second one finds the
    // values of the first.
    auto& dialog = dynamic_cast<TNewProjectDialog&>(F().Commands().NewProjectDialog());
    F().UI.FillNewProject = [](TNewProjectDialog& d) {
      auto* sizes = d.findChild<QComboBox*>("cbxStandardSize");
      QCOMPARE(sizes->count(), 6);
      QCOMPARE(sizes->itemText(3), QString::fromUtf8("8R  8\" \u00D7 10\",  Landscape (4\u00D75)"));
      sizes->setCurrentIndex(3);
      // Qt sends activated() for a choice made by the user but not for setCurrentIndex(), so the
      // handler is called directly.
      d.cbxStandardSizeChange(3);
    };
    F().Window->Action("_FileNew")->trigger();
    // Landscape puts the 10 inches across: at 200 pixels per inch that is 2000, and the 8 inches
    // give 1600.
    QCOMPARE(dialog.findChild<QLineEdit*>("edtWidth")->text(), QString("2000"));
    QCOMPARE(dialog.findChild<QLineEdit*>("edtHeight")->text(), QString("1600"));
    QCOMPARE(F().Doc().CanvasWidth(), 2000);
    QCOMPARE(F().Doc().CanvasHeight(), 1600);
    // White with alpha 0: without a picked colour the background is transparent.
    QCOMPARE(F().Doc().BackgroundImage()->Pixel(1999, 1599), 0x00FFFFFFu);
    QCOMPARE(F().Window->windowTitle(), QString("Mugwright 6  \"<New Image>\""));

    // A second New shows what the first left, and a picked colour checks "Custom".
    F().UI.FillNewProject = [](TNewProjectDialog& d) {
      QCOMPARE(d.findChild<QLineEdit*>("edtWidth")->text(), QString("2000"));
      QCOMPARE(d.findChild<QComboBox*>("cbxStandardSize")->currentIndex(), 3);
      d.findChild<QLineEdit*>("edtWidth")->setText("30");
      d.findChild<QLineEdit*>("edtHeight")->setText("20");
      // Takes the place of the colour chooser. A colour means it was accepted; an empty optional,
      // used further down, means Cancel.
      d.ChooseColor = [](const QColor&) { return std::optional<QColor>(QColor(255, 0, 0)); };
      d.btnColorClick();
    };
    F().Window->Action("_FileNew")->trigger();
    QVERIFY(dialog.findChild<QRadioButton*>("rbColor")->isChecked());
    QCOMPARE(F().Doc().CanvasWidth(), 30);
    QCOMPARE(F().Doc().BackgroundImage()->Pixel(29, 19), 0xFFFF0000u);

    // Cancelling the colour chooser keeps the swatch; Cancel on the dialog changes nothing.
    F().UI.FillNewProject = [](TNewProjectDialog& d) {
      d.ChooseColor = [](const QColor&) { return std::optional<QColor>(); };
      d.btnColorClick();
      QCOMPARE(d.SwatchColor(), QColor(255, 0, 0));
    };
    F().UI.NewProjectOK = false;
    F().Window->Action("_FileNew")->trigger();
    // The width is still that of the second image.
    QCOMPARE(F().Doc().CanvasWidth(), 30);
  }

  // The width is valid and the height is not. The message quotes the bad text, and no document is
  // made.
  void newImageWithASizeThatIsNoNumberIsReported() {
    F().UI.FillNewProject = [](TNewProjectDialog& d) {
      d.findChild<QLineEdit*>("edtWidth")->setText("12");
      d.findChild<QLineEdit*>("edtHeight")->setText("abc");
    };
    F().Window->Action("_FileNew")->trigger();
    QCOMPARE(F().BoxTexts(), QStringList{"'abc' is not a valid integer value"});
    QVERIFY(!F().Doc().HasDocument());
  }

  // The limits are tested from both sides: 1 and 16000 are accepted, 0 and 16001 are refused.
  void newImageDialogRefusesSizesOutOfRange_data() {
    QTest::addColumn<QString>("width");
    QTest::addColumn<bool>("closes");
    QTest::newRow("zero") << "0" << false;
    QTest::newRow("negative") << "-5" << false;
    QTest::newRow("too large") << "16001" << false;
    QTest::newRow("largest") << "16000" << true;
    QTest::newRow("one") << "1" << true;
  }
  void newImageDialogRefusesSizesOutOfRange() {
    QFETCH(QString, width);
    QFETCH(bool, closes);
    auto& d = dynamic_cast<TNewProjectDialog&>(F().Commands().NewProjectDialog());
    d.findChild<QLineEdit*>("edtWidth")->setText(width);
    d.findChild<QLineEdit*>("edtHeight")->setText("1");
    // open() shows the dialog without waiting for it, so the test can call accept() itself.
    d.open();
    d.accept();
    QCOMPARE(d.isVisible(), !closes);
    // open() sets the result to Rejected, and a refused accept() leaves it so while the dialog
    // stays up.
    QCOMPARE(d.result(), closes ? int(QDialog::Accepted) : int(QDialog::Rejected));
    QCOMPARE(F().BoxTexts(), closes ? QStringList{} : QStringList{"Width and height must be from 1 to 16000 pixels."});
    // Closes the dialog on the rows where it was refused and is still open.
    d.reject();
  }

  void exitClosesTheWindow() {
    // Without this, a window that was not shown at all would pass the last check.
    QVERIFY(F().Window->isVisible());
    F().Window->Action("_Exit")->trigger();
    QVERIFY(!F().Window->isVisible());
  }
};

QTEST_MAIN(FileCommandsTest)
#include "qtest_filecmds.moc"
