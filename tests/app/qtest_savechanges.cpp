// The user's work is never lost: a save writes only the file the document came from, a failed
// open changes nothing, and every command that replaces the document or closes the window asks
// about unsaved changes.
#include <QAction>
#include <QCoreApplication>
#include <QtTest>

#include <functional>
#include <map>

#include "qtest_filecmds_fake.h"

using namespace app;
using dialogs::TNewProjectDialog;
using namespace gr;

namespace {

constexpr TColor32 kRed = 0xFFFF0000u;
constexpr TColor32 kInverted = 0xFF00FFFFu;

}  // namespace

class SaveChangesTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TFileCommandsFixture> f_;
  TFileCommandsFixture& F() { return *f_; }
  // Files are read and written on a worker: the command is done once its file is.
  void Trigger(const char* name) {
    F().Window->Action(name)->trigger();
    F().Commands().WaitForFile();
  }
  TColor32 PixelOf(const QString& path) {
    return storage::CreateFromImageFile(QFile::encodeName(path).toStdString())->Pixel(0, 0);
  }

 private slots:
  void init() {
    f_ = std::make_unique<TFileCommandsFixture>();
    // New takes the first standard size, as a user choosing one would.
    F().UI.FillNewProject = [](TNewProjectDialog& d) { d.cbxStandardSizeChange(0); };
  }
  void cleanup() { f_.reset(); }

  void newThenSaveAsksForANameAndLeavesTheOpenedFile() {
    const QString photo = F().Picture("rocket.png", 16, 9, kRed);
    const QByteArray before = ReadAll(photo);
    F().Doc().OpenImage(photo, 0);
    Trigger("_FileNew");
    QCOMPARE(F().Window->windowTitle(), QString("Mugwright 6  \"<New Image>\""));
    Trigger("_FileSave");  // the dialog is cancelled
    QCOMPARE(F().UI.SaveAsked.size(), std::size_t(1));
    QCOMPARE(ReadAll(photo), before);
  }

  void failedOpenChangesNothingAndSaveCannotOverwriteTheBadFile_data() {
    QTest::addColumn<bool>("startWithNewImage");
    QTest::newRow("after a new image") << true;
    QTest::newRow("after an opened photo") << false;
  }
  void failedOpenChangesNothingAndSaveCannotOverwriteTheBadFile() {
    QFETCH(bool, startWithNewImage);
    const QString photo = F().Picture("good.png", 16, 9, kRed);
    const QString bad = F().Path("bad.png");
    WriteAll(bad, "this is not a picture");
    if (startWithNewImage) Trigger("_FileNew");
    else F().Doc().OpenImage(photo, 0);
    const QString caption = F().Window->windowTitle();
    const QString name = F().Doc().FileName();
    const int width = F().Doc().CanvasWidth();

    F().UI.OpenAnswers = {bad};
    Trigger("_FileOpen");
    QCOMPARE(F().BoxTexts(), QStringList{"Invalid PNG signature"});
    QCOMPARE(F().Window->windowTitle(), caption);
    QCOMPARE(F().Doc().FileName(), name);
    QCOMPARE(F().Doc().CanvasWidth(), width);
    QVERIFY(!AppOptions.RecentFiles.contains(bad));

    Trigger("_FileSave");
    QCOMPARE(ReadAll(bad), QByteArray("this is not a picture"));
    QVERIFY(!AppOptions.RecentFiles.contains(bad));
    // Only a document without a file asks for a name; the photo's own file is written back.
    QCOMPARE(F().UI.SaveAsked.size(), std::size_t(startWithNewImage ? 1 : 0));
  }

  // Each command that replaces the document or closes the window, after an edit, with each answer.
  void replacingTheDocumentAsksAboutChanges_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("answer");  // 0: no edit, so no question
    const char* commands[] = {"exit", "new", "open", "recent", "drop", "restore"};
    for (const char* c : commands) {
      QTest::addRow("%s, unchanged", c) << QString(c) << 0;
      QTest::addRow("%s, cancel", c) << QString(c) << IDCANCEL;
      QTest::addRow("%s, discard", c) << QString(c) << IDNO;
      QTest::addRow("%s, save", c) << QString(c) << IDYES;
    }
  }
  void replacingTheDocumentAsksAboutChanges() {
    QFETCH(QString, command);
    QFETCH(int, answer);
    const QString photo = F().Picture("photo.png", 16, 9, kRed);
    const QString other = F().Picture("other.png", 7, 5, 0xFF0000FFu);
    F().Doc().OpenImage(other, 0);
    F().Doc().OpenImage(photo, 0);  // other.png is now the second recent file
    if (answer != 0) {
      Trigger("_EffectInvert");
      QVERIFY(F().Doc().Modified());
      QCOMPARE(F().Window->windowTitle(), QString("Mugwright 6  \"photo.png\" *"));
      F().Boxes.Answers = {answer};
    }
    F().UI.NewProjectOK = true;
    F().UI.OpenAnswers = {other};

    const std::map<QString, std::function<void()>> run = {
        {"exit", [&] { Trigger("_Exit"); }},
        {"new", [&] { Trigger("_FileNew"); }},
        {"open", [&] { Trigger("_FileOpen"); }},
        {"recent", [&] { F().Commands().RecentItems().at(1)->trigger(); }},
        {"drop", [&] { F().Commands().DropFiles({other}, true); }},
        {"restore", [&] { Trigger("_DoReload"); }},
    };
    run.at(command)();
    F().Commands().WaitForFile();
    QCoreApplication::processEvents();

    if (answer == 0) {
      QVERIFY(F().Boxes.Records.empty());
    } else {
      QCOMPARE(F().BoxTexts(), QStringList{"Save changes to \"photo.png\"?"});
      QCOMPARE(F().Boxes.Records[0].Flags, MB_SAVEDISCARDCANCEL | MB_ICONQUESTION);
    }
    // Saving writes the edit into the photo's file; otherwise the file is as it was.
    QCOMPARE(PixelOf(photo), answer == IDYES ? kInverted : kRed);

    const bool proceeded = answer != IDCANCEL;
    if (command == "exit") {
      QCOMPARE(F().Window->isVisible(), !proceeded);
    } else if (!proceeded) {
      QCOMPARE(F().Doc().BackgroundImage()->Pixel(0, 0), kInverted);
      QVERIFY(F().Doc().Modified());
    } else {
      const int expected = command == "new" ? F().Commands().NewProjectDialog().CanvasWidth()
                           : command == "restore" ? 16
                                                  : 7;
      QCOMPARE(F().Doc().CanvasWidth(), expected);
      QVERIFY(!F().Doc().Modified());
    }
  }

  void savingClearsTheMarkAndAnEditSetsIt() {
    const QString photo = F().Picture("photo.png", 16, 9, kRed);
    F().Doc().OpenImage(photo, 0);
    QVERIFY(!F().Doc().Modified());
    Trigger("_EffectSepia");
    QCOMPARE(F().Window->windowTitle(), QString("Mugwright 6  \"photo.png\" *"));
    Trigger("_FileSave");
    QCOMPARE(F().Window->windowTitle(), QString("Mugwright 6  \"photo.png\""));
    QVERIFY(!F().Doc().Modified());
    // Undo brings back the picture before the effect: a change again.
    Trigger("_DoUndo");
    QVERIFY(F().Doc().Modified());
  }

  // Choosing tools and layers, zooming and selecting change nothing a file keeps.
  void lookingWithoutEditingAsksNothing() {
    const QString photo = F().Picture("photo.png", 300, 200, kRed);
    F().Doc().OpenImage(photo, 0);
    const QString pasted = F().Picture("layer.png", 40, 30, 0xFF00FF00u);
    F().Doc().AddLayerFromFile(pasted, 0);
    F().Doc().SetModified(false);
    for (const char* tool : {"_GraphicBrush", "_GraphicEraser", "_GraphicClone", "_GraphicText", "_GraphicCrop",
                             "_GraphicEyedropper", "_GraphicMove"})
      Trigger(tool);
    Trigger("_ViewZoomIn");
    Trigger("_ViewOriginalSize");
    Trigger("_ViewFitToWindow");
    F().Doc().SetActiveLayer(nullptr);
    F().Doc().SetActiveLayer(F().Doc().DocumentLayers().back());
    QVERIFY(!F().Doc().Modified());
    Trigger("_Exit");
    QVERIFY(F().Boxes.Records.empty());
    QVERIFY(!F().Window->isVisible());
  }

  void cancellingTheSaveAsOfTheQuestionKeepsTheWindow() {
    Trigger("_FileNew");
    Trigger("_EffectInvert");
    F().Boxes.Answers = {IDYES};
    F().UI.SaveAnswers = {QString()};  // the Save As dialog is cancelled
    Trigger("_Exit");
    QCOMPARE(F().BoxTexts(), QStringList{"Save changes to \"<New Image>\"?"});
    QCOMPARE(F().UI.SaveAsked.size(), std::size_t(1));
    QVERIFY(F().Window->isVisible());
  }

  void aMissingFileOnTheCommandLineIsReported() {
    const QString missing = F().Path("missing.png");
    TVantor window(missing);
    window.resize(640, 480);
    window.show();
    QTRY_VERIFY(!F().Boxes.Records.empty());
    QCOMPARE(F().BoxTexts(), QStringList{"Unable to open file: " + missing});
    QCOMPARE(F().Boxes.Records[0].Flags, MB_ICONERROR);
    QVERIFY(!window.Document().HasDocument());
  }

  void anUnreadableFileOnTheCommandLineIsReported() {
    const QString bad = F().Path("bad.png");
    WriteAll(bad, "nope");
    TVantor window(bad);
    window.resize(640, 480);
    window.show();
    QTRY_VERIFY(!F().Boxes.Records.empty());
    QCOMPARE(F().BoxTexts(), QStringList{"Invalid PNG signature"});
    QCOMPARE(window.Document().FileName(), QString());
  }

  // The window may grow after the first fit; until the user zooms, the view fits again.
  void theViewFitsAgainWhenResizedUntilTheUserZooms() {
    F().Window->resize(800, 600);
    QCoreApplication::processEvents();
    const QString photo = F().Picture("photo.png", 1000, 1000, kRed);
    F().Doc().OpenImage(photo, 0);
    const double first = F().Window->Zoom();
    F().Window->resize(1200, 1000);
    QTRY_VERIFY(F().Window->Zoom() > first);
    Trigger("_ViewOriginalSize");
    F().Window->resize(700, 500);
    QCoreApplication::processEvents();
    QCOMPARE(F().Window->Zoom(), 1.0);
  }
};

QTEST_MAIN(SaveChangesTest)
#include "qtest_savechanges.moc"
