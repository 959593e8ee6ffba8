// The Comic, Effects, Text Tool and Speech Bubbles panels in the real window.
#include <QCheckBox>
#include <QComboBox>
#include <QProcess>
#include <QSettings>
#include <QSlider>
#include <QToolButton>
#include <QtTest>

#include <utility>

#include "qtest_filecmds_fake.h"

#include "app/panels/FeaturesUI.h"
#include "app/panels/PanelRegistry.h"
#include "features/VantorEffects.h"
#include "features/ftCallouts.h"
#include "features/ftComicFilter.h"
#include "features/ftEffects.h"
#include "features/ftText.h"
#include "filters/FilterCommands.h"
#include "filters/frmFilterParameters.h"
#include "layers/VantorGlobals.h"
#include "storage/_GR32.h"
#include "tests/TestBitmaps.h"

using namespace app;
using layers::TDocument;
using namespace gr;
using mwtest::SameBytes;

namespace {

// Turns a Qt path into the byte string that the storage functions take, in the encoding Qt uses
// for file names on this system.
std::string Local(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace

// Drives the panels through the same actions, buttons and sliders a user has, then reads the
// result from the document. Where an effect is involved, the background layer must match, byte for
// byte, what the command line tool makes of the same picture, so the panel and the tool cannot
// drift apart. Each test starts with a window of its own from init().
class PanelsWindowTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TFileCommandsFixture> f_;
  // Valid only between init() and cleanup(), as are the references that D() and Panel() return.
  TFileCommandsFixture& F() { return *f_; }
  TDocument& D() { return F().Doc(); }

  template <class T>
  T& Panel(TPanelRole role) {
    // The cast gives null both when the role has no panel and when its panel is of another type.
    // The throw then ends the test with a message instead of a null dereference.
    T* panel = dynamic_cast<T*>(F().Window->Features().FeatureOf(role));
    if (!panel) throw std::logic_error("panel missing");
    return *panel;
  }

  // A noise photo as the document; its picture is returned as it was opened.
  TBitmap32 Open(int w, int h) {
    TBitmap32 picture = mwtest::OpaqueLayerNoise(w, h, 5);
    // Smooth areas as well as noise, so that outlines and flat posterizing both show.
    for (int y = 0; y < h; ++y)
      for (int x = w / 2; x < w; ++x) picture.Pixel(x, y) = Color32(x * 255 / w, y * 255 / h, 128);
    // The window is given the finished picture, and tool 0 is then chosen so that no drawing tool
    // is active when a test starts.
    F().Window->OpenImage(picture, 0);
    F().Window->SetActiveTool(0);
    // Read back from the document and returned by value, so it stays as the reference while the
    // effects change the layer.
    return D().BackgroundLayer()->Bitmap();
  }

  // What `mugwright-cli effect NAME` (or another command) with these options makes of picture.
  TBitmap32 Cli(const TBitmap32& picture, const QStringList& effectAndOptions, const QString& command = "effect") {
    // The two names are the same on every call, so a later call overwrites the earlier files. That
    // works because each call waits for the tool and loads its result before returning.
    const QString in = F().Path("cli_in.png"), out = F().Path("cli_out.png");
    storage::SaveToImageFile(picture, Local(in));
    // The first list element is the effect or filter name and must be there; the rest goes after
    // the two file names. {"comic-print", "--preset", "0"} becomes: effect comic-print IN OUT
    // --preset 0.
    QStringList args = {command, effectAndOptions.front(), in, out};
    args += effectAndOptions.mid(1);
    QProcess cli;
    cli.start(MW_CLI, args);
    // The wait is also false when the program could not be started or is still running after 60
    // seconds, so these cases end in the exception too.
    if (!cli.waitForFinished(60000) || cli.exitCode() != 0)
      throw std::runtime_error("mugwright-cli failed: " + cli.readAllStandardError().toStdString());
    TBitmap32 result;
    storage::LoadFromImageFile(result, Local(out));
    return result;
  }

 private slots:
  // Qt Test calls this before every test function and again for every data row, so no row sees the
  // document or undo steps of another.
  void init() { f_ = std::make_unique<TFileCommandsFixture>(); }
  void cleanup() {
    f_.reset();
    // Exec is static and outlives the fixture. The plug-in test points it at a lambda that refers
    // to its own local list, so the real dialog has to be put back before another test can call
    // it.
    filters::TFilterParametersForm::Exec = [](filters::TFilterParametersForm& form) { return form.exec(); };
  }


  // ---------------------------------------------------------------- Comic

  void comicApplyAndSliderReleaseGiveTheCliPicturesAndResetTheMaster() {
    // Over a million pixels: a dragged slider previews on a reduced copy first.
    const TBitmap32 master = Open(1300, 900);
    auto& comic = Panel<features::TComicFilter>(TPanelRole::Comic);
    F().Window->Action("_CaricatureComicFilter")->trigger();
    QVERIFY(comic.isEnabled());
    // Before Apply the sliders change nothing.
    comic.gbPosterize->setValue(40);
    // Lets anything the slider change may have queued run first; otherwise the check could pass
    // merely because nothing had happened yet.
    QCoreApplication::processEvents();
    QVERIFY(SameBytes(D().BackgroundLayer()->Bitmap(), master));
    comic.Apply();
    // Only the posterize value was moved, to 40. The 44, 3 and 2 are the values the panel starts
    // with.
    QVERIFY(SameBytes(D().BackgroundLayer()->Bitmap(),
                      Cli(master, {"comic", "--mask-radius", "44", "--black-level", "3", "--line-width", "2",
                                   "--posterize", "40"})));

    // With the slider marked as held down, the value change counts as part of a drag, which is
    // what brings up the quick preview.
    comic.gbMaskRadius->setSliderDown(true);
    comic.gbMaskRadius->setValue(30);
    QCoreApplication::processEvents();
    const TBitmap32 preview = D().BackgroundLayer()->Bitmap();
    QVERIFY(!SameBytes(preview, master));
    comic.gbMaskRadius->setSliderDown(false);  // released
    // Computed from the opened picture, not from the result of Apply: a changed setting replaces
    // the earlier comic effect and is not laid on top of it.
    const TBitmap32 expected = Cli(master, {"comic", "--mask-radius", "30", "--black-level", "3", "--line-width",
                                            "2", "--posterize", "40"});
    QVERIFY(SameBytes(D().BackgroundLayer()->Bitmap(), expected));
    // Shows that the drag really took the reduced path. If the preview already equalled the final
    // picture, the release would have proved nothing.
    QVERIFY(!SameBytes(preview, expected));

    comic.Reset();
    QVERIFY(SameBytes(D().BackgroundLayer()->Bitmap(), master));
  }

  void comicSettingsAreRememberedOnlyWhileTheBoxIsTicked() {
    Open(40, 30);
    auto& comic = Panel<features::TComicFilter>(TPanelRole::Comic);
    F().Window->Action("_CaricatureComicFilter")->trigger();
    comic.Apply();
    comic.gbLineWidth->setValue(4);
    comic.gbBlackLevel->setValue(7);
    QCoreApplication::processEvents();
    {
      // Read from the file rather than from the panel. 7 and 4 were just set, while 44 and 21 were
      // never touched, so all the settings are stored and not only the changed ones.
      QSettings ini(SettingsFilePath(), QSettings::IniFormat);
      QCOMPARE(ini.value("Remember1").toInt(), 1);
      QCOMPARE(ini.value("Radiusofamask").toInt(), 44);
      QCOMPARE(ini.value("Percentblack").toInt(), 7);
      QCOMPARE(ini.value("Linewidth").toInt(), 4);
      QCOMPARE(ini.value("Posterize").toInt(), 21);
    }
    comic.Button1Click();  // defaults
    QCOMPARE(comic.gbLineWidth->value(), 2);
    // 3 is neither the default 2 nor the 4 saved before, so after Activate it can only have come
    // from the latest save.
    comic.gbLineWidth->setValue(3);
    QCoreApplication::processEvents();
    comic.Activate(0);
    QCOMPARE(comic.gbLineWidth->value(), 3);

    // click() acts as a user's click and sends the clicked signal, which setChecked() would not.
    comic.CheckBox1->click();  // unticked: saved as such, the values no more
    comic.gbLineWidth->setValue(1);
    QCoreApplication::processEvents();
    comic.Activate(0);
    QVERIFY(!comic.CheckBox1->isChecked());
    // The 1 set while the box was unticked is forgotten, and the 3 still in the file is not used
    // either: the panel falls back to its default.
    QCOMPARE(comic.gbLineWidth->value(), 2);
    QSettings ini(SettingsFilePath(), QSettings::IniFormat);
    QCOMPARE(ini.value("Remember1").toInt(), 0);
    // Still the value from before the box was unticked, so unticking stops the saving but does not
    // erase what was saved.
    QCOMPARE(ini.value("Linewidth").toInt(), 3);
  }

  // ---------------------------------------------------------------- Effects gallery

  void galleryButtonsGiveTheCliPictures_data() {
    QTest::addColumn<int>("tag");
    QTest::addColumn<QStringList>("cli");
    // Tags 0 to 5 are also the preset numbers, while the row names count from 1: "Comic Print #5"
    // is tag 4 and preset 4.
    for (int n = 0; n < 6; ++n)
      QTest::addRow("Comic Print #%d", n + 1) << n << QStringList{"comic-print", "--preset", QString::number(n)};
    // Each row holds mask radius, black level, line width and posterize for tags 6 to 8. Tag 7,
    // for example, takes the second row: 31, 3, 4, 15.
    const int draw[3][4] = {{29, 3, 2, 15}, {31, 3, 4, 15}, {26, 3, 2, 1}};
    for (int n = 0; n < 3; ++n)
      QTest::addRow("Comic Draw #%d", n + 1)
          << 6 + n
          << QStringList{"comic", "--mask-radius", QString::number(draw[n][0]), "--black-level",
                         QString::number(draw[n][1]), "--line-width", QString::number(draw[n][2]), "--posterize",
                         QString::number(draw[n][3])};
    QTest::newRow("Warhol (Classic)") << 9 << QStringList{"warhol-classic"};
    // Tags 30 and 32 run each other's effect as far as their hints go: the button with the hint
    // "Half-Tone" gives black and white, and the one with "Black And White" gives the halftone.
    // These rows hold that pairing in place.
    QTest::newRow("Half-Tone runs Black and White") << 30 << QStringList{"bw"};
    QTest::newRow("Emboss") << 31 << QStringList{"emboss"};
    QTest::newRow("Black And White runs Halftone") << 32 << QStringList{"halftone"};
    QTest::newRow("Invert") << 33 << QStringList{"invert"};
    QTest::newRow("Sepia") << 34 << QStringList{"sepia"};
  }

  void galleryButtonsGiveTheCliPictures() {
    QFETCH(int, tag);
    QFETCH(QStringList, cli);
    const TBitmap32 master = Open(64, 48);
    auto& gallery = Panel<features::TEffects>(TPanelRole::Effects);
    // The panel has to be selected before a button is asked for, because the categories are empty
    // until the first activation.
    F().Window->Features().SelectPanel(TPanelRole::Effects, 0);
    QToolButton* button = gallery.EffectButton(tag);
    QVERIFY(button && button->isEnabled());
    button->click();
    QVERIFY(SameBytes(D().BackgroundLayer()->Bitmap(), Cli(master, cli)));
    // Every click can be undone.
    F().Window->Action("_DoUndo")->trigger();
    QVERIFY(SameBytes(D().BackgroundLayer()->Bitmap(), master));
  }

  void galleryCategoriesHintsAndPlugInButtons() {
    Open(20, 20);
    auto& gallery = Panel<features::TEffects>(TPanelRole::Effects);
    QVERIFY(gallery.Categories().front()->ButtonCount() == 0);  // built on the first activation
    F().Window->Features().SelectPanel(TPanelRole::Effects, 0);
    QStringList captions;
    for (auto* c : gallery.Categories()) captions << c->Caption();
    QCOMPARE(captions, (QStringList{"Modern Comic Effects", "Retro Comic Effects", "Artistic Effects", "Frames",
                                    "Edge Effects", "Miscellaneous"}));
    auto* modern = gallery.Categories()[0];
    // 474 for the eight buttons listed at the end of this test, against 132 for the third
    // category.
    QCOMPARE(modern->ExpandedHeight(), 18 + 4 * 114);
    QCOMPARE(gallery.Categories()[2]->ExpandedHeight(), 18 + 114);
    QVERIFY(!modern->Collapsed());
    // Only one of the two is open at a time: expanding either one collapses the other, in both
    // directions.
    gallery.Categories()[3]->Expand();
    QVERIFY(modern->Collapsed());
    modern->Expand();
    QVERIFY(gallery.Categories()[3]->Collapsed());

    QCOMPARE(gallery.EffectButton(32)->toolTip(), QString("Black And White"));
    QCOMPARE(gallery.EffectButton(30)->toolTip(), QString("Half-Tone"));
    // A tag without a button gives null, which is why the other tests check the pointer before
    // they click.
    QVERIFY(!gallery.EffectButton(11));
    QToolButton* pixelate = gallery.EffectButton(36);
    QVERIFY(pixelate->isEnabled());
    QCOMPARE(pixelate->toolTip(), QString("Pixelate"));
    // Buttons stand in table order within their categories.
    QList<int> modernTags;
    for (auto* b : modern->Buttons()->findChildren<QToolButton*>()) modernTags << b->property("Tag").toInt();
    QCOMPARE(modernTags, (QList<int>{8, 12, 2, 13, 14, 6, 7, 15}));
  }

  void galleryPlugInButtonsRunThePlugInLikeTheCli_data() {
    QTest::addColumn<int>("tag");
    QTest::addColumn<QString>("plugin");
    QTest::newRow("Pixelate") << 36 << "Pixelate...";
    QTest::newRow("Oval Edges") << 27 << "Oval Matte...";
    QTest::newRow("Posterize") << 13 << "Comic Posterize...";
  }

  void galleryPlugInButtonsRunThePlugInLikeTheCli() {
    QFETCH(int, tag);
    QFETCH(QString, plugin);
    // Keeps the event loop running until the plug-ins are listed, since the list may still be
    // empty when the window has just been created.
    QTRY_VERIFY(filters::TFilterCommands::Of(*F().Window).PluginList().Count() > 0);
    const TBitmap32 master = Open(64, 48);
    auto& gallery = Panel<features::TEffects>(TPanelRole::Effects);
    F().Window->Features().SelectPanel(TPanelRole::Effects, 0);
    // Invert first, so that Undo has a picture to go back to other than the one opened.
    gallery.EffectButton(33)->click();
    const TBitmap32 inverted = D().BackgroundLayer()->Bitmap();
    QToolButton* button = gallery.EffectButton(tag);
    QVERIFY(button && button->isEnabled());
    // A gallery button asks for the parameters like the Filters menu; OK keeps the defaults.
    QStringList asked;
    // Stands in for the modal dialog, which would wait for a user. It notes the title and accepts
    // without touching a parameter, so the tool run without options is the right comparison.
    filters::TFilterParametersForm::Exec = [&](filters::TFilterParametersForm& form) {
      asked << form.windowTitle();
      return int(QDialog::Accepted);
    };
    button->click();
    // The title is the plug-in's name without its three dots: "Pixelate..." asks as "Pixelate".
    // Comparing the whole list also proves that it asked exactly once.
    QCOMPARE(asked, QStringList{plugin.chopped(3)});
    // The input is the inverted picture: a plug-in works on what the document shows now, not on
    // the picture first opened.
    const TBitmap32 expected = Cli(inverted, {plugin}, "filter");
    // A plug-in that changed nothing would make the next comparison pass even if the button did
    // nothing.
    QVERIFY(!SameBytes(expected, inverted));
    QVERIFY(SameBytes(D().BackgroundLayer()->Bitmap(), expected));
    QVERIFY(F().Boxes.Records.empty());
    F().Window->Action("_DoUndo")->trigger();
    QVERIFY(SameBytes(D().BackgroundLayer()->Bitmap(), inverted));
    // Reset gives back the picture the panel started from.
    button->click();
    QCOMPARE(asked.size(), 2);
    // Goes back past the inversion as well, whereas the Undo above went back one step only.
    gallery.Reset();
    QVERIFY(SameBytes(D().BackgroundLayer()->Bitmap(), master));
  }

  void aGalleryPlugInThatIsNotLoadedWarnsAndChangesNothing() {
    // Waits for the list to be filled before emptying it, so that loading cannot fill it again
    // afterwards.
    QTRY_VERIFY(filters::TFilterCommands::Of(*F().Window).PluginList().Count() > 0);
    filters::TFilterCommands::Of(*F().Window).PluginList() = filters::TPSPluginList{};
    const TBitmap32 master = Open(30, 20);
    auto& gallery = Panel<features::TEffects>(TPanelRole::Effects);
    F().Window->Features().SelectPanel(TPanelRole::Effects, 0);
    gallery.EffectButton(36)->click();
    QVERIFY(SameBytes(D().BackgroundLayer()->Bitmap(), master));
    QCOMPARE(F().Boxes.Records.size(), std::size_t(1));
    QCOMPARE(F().Boxes.Records.back().Text, QStringLiteral("Plugin \"Pixelate...\" not found."));
  }

  void withoutAFilterHostThePlugInButtonsWaitForIt() {
    Open(20, 20);
    // The hook is taken away only while the panel is activated for the first time, when the
    // buttons are built.
    auto hook = std::exchange(CommandRegistry().EffectPlugin, nullptr);
    auto& gallery = Panel<features::TEffects>(TPanelRole::Effects);
    F().Window->Features().SelectPanel(TPanelRole::Effects, 0);
    // Put back before the first check, because a failing QVERIFY leaves the function at once and
    // later tests would then run without the hook.
    CommandRegistry().EffectPlugin = std::move(hook);
    QToolButton* pixelate = gallery.EffectButton(36);
    QVERIFY(!pixelate->isEnabled());
    QCOMPARE(pixelate->toolTip(), QString("Pixelate (needs the filter plug-in \"Pixelate...\")"));
    QVERIFY(gallery.EffectButton(33)->isEnabled());
  }

  void galleryResetGivesBackThePictureAfterThreeEffects() {
    const TBitmap32 master = Open(50, 40);
    auto& gallery = Panel<features::TEffects>(TPanelRole::Effects);
    F().Window->Features().SelectPanel(TPanelRole::Effects, 0);
    // A comic print, sepia and a comic drawing, each applied to the result of the one before.
    // Reset has to undo all three at once.
    for (int tag : {0, 34, 7}) gallery.EffectButton(tag)->click();
    QVERIFY(!SameBytes(D().BackgroundLayer()->Bitmap(), master));
    gallery.Reset();
    QVERIFY(SameBytes(D().BackgroundLayer()->Bitmap(), master));
  }

  void effectStampPresetZeroIsTheCliComicPrint() {
    const TBitmap32 master = Open(70, 50);
    // Called on the window directly, without opening the gallery, and must still give the same
    // picture as preset 0.
    features::Effect_Stamp(*F().Window, 0);
    QVERIFY(SameBytes(D().BackgroundLayer()->Bitmap(), Cli(master, {"comic-print", "--preset", "0"})));
  }

  // ---------------------------------------------------------------- Text Tool

  void theTextPanelsFontGoesToNewTextLayersAndChangesTheActiveOne() {
    Open(300, 200);
    auto& panel = Panel<features::TTextTool>(TPanelRole::TextTool);
    auto* size = panel.findChild<QComboBox*>("cbxFontSize");
    auto* bold = panel.findChild<QCheckBox*>("chkBold");
    auto* names = panel.findChild<QComboBox*>("cbxFontName");
    QVERIFY(names->findText("DejaVu Sans") >= 0);
    QCOMPARE(size->currentText(), QString("24"));
    // Set while there is no text layer yet, so the values must wait in the panel until the click
    // below creates one.
    size->setCurrentText("30");
    bold->setChecked(true);
    F().Window->Action("_GraphicText")->trigger();
    F().Window->PaintBoxMouseDown(TMouseButton::mbLeft, 0, 120, 120, nullptr);
    auto* text = dynamic_cast<layers::TTextLayer*>(D().ActiveLayer());
    QVERIFY(text);
    QCOMPARE(text->Font().Size, 30);
    QCOMPARE(text->Font().Style, layers::fsBold);
    QCOMPARE(text->Font().Name, std::string("DejaVu Sans"));
    text->SetText("Houston!");
    const int height30 = text->Bitmap().Height();

    size->setCurrentText("60");
    QCOMPARE(text->Font().Size, 60);
    QVERIFY(text->Bitmap().Height() > height30);
    QCOMPARE(D().ActiveLayer(), text);

    // Choosing another text layer shows its font without touching it.
    layers::TFontSpec other{"DejaVu Sans", 12, Color32(200, 0, 0), layers::fsItalic};
    // With no layer active, the new layer is prepared without the panel following it, and the
    // first text layer is no longer the one being edited.
    F().Window->SetActiveLayer(nullptr);
    auto* second = D().Layers().Add<layers::TTextLayer>();
    second->SetFont(other);
    second->SetText("second");
    const TBitmap32 rendered = second->Bitmap();
    F().Window->SetActiveLayer(second);
    QCOMPARE(size->currentText(), QString("12"));
    QVERIFY(panel.findChild<QCheckBox*>("chkItalic")->isChecked());
    QVERIFY(!bold->isChecked());
    // Filling the controls from the layer sets off their change signals. The font and the rendered
    // pixels must stay the same, so those signals may not be written back to the layer.
    QVERIFY(second->Font() == other);
    QVERIFY(SameBytes(second->Bitmap(), rendered));

    // A cancelled colour dialog changes nothing.
    panel.ChooseColor = [](const QColor&) { return std::optional<QColor>(); };
    // An empty optional from ChooseColor stands for a cancelled dialog; the second call returns a
    // colour and so counts as accepted.
    panel.Button2Click();
    QVERIFY(second->Font() == other);
    panel.ChooseColor = [](const QColor&) { return std::optional<QColor>(QColor(0, 0, 255)); };
    panel.Button2Click();
    QCOMPARE(second->Font().Color, Color32(0, 0, 255));
  }

  void aSizeThatIsNoNumberIsReportedAndKeepsTheFont() {
    Open(100, 100);
    auto& panel = Panel<features::TTextTool>(TPanelRole::TextTool);
    auto* text = D().Layers().Add<layers::TTextLayer>();
    text->SetText("x");
    F().Window->SetActiveLayer(text);
    const layers::TFontSpec before = text->Font();
    // The text is refused as a whole: the layer keeps its size, and the message names the text
    // that was entered.
    panel.findChild<QComboBox*>("cbxFontSize")->setCurrentText("big");
    QCOMPARE(text->Font().Size, before.Size);
    QVERIFY(F().BoxTexts().contains("'big' is not a valid integer value"));
  }

  // ---------------------------------------------------------------- Speech Bubbles

  void aBubbleClickAddsItsPictureWithItsAlphaInTheMiddle() {
    Open(400, 300);
    auto& bubbles = Panel<features::TCallouts>(TPanelRole::Callouts);
    F().Window->Action("_InsertSpeechBubbles")->trigger();
    const int before = D().Layers().Count();
    bubbles.findChild<QToolButton*>("tbDialog7")->click();
    QCOMPARE(D().Layers().Count(), before + 1);
    layers::TLayer* layer = D().ActiveLayer();
    QVERIFY(layer && layer != D().BackgroundLayer());
    TBitmap32 oval;
    storage::LoadFromImageFile(oval, Local(features::TCallouts::BubbleFolder() + "oval.png"));
    // The comparison covers the alpha bytes too. The next two checks make sure the picture really
    // has both a transparent corner and an opaque white centre.
    QVERIFY(SameBytes(layer->Bitmap(), oval));
    QCOMPARE(AlphaComponent(layer->Bitmap().Pixel(0, 0)), 0u);
    QCOMPARE(layer->Bitmap().Pixel(oval.Width() / 2, oval.Height() / 2), 0xFFFFFFFFu);
    // The division is done in whole numbers before the conversion, so the bubble lands on a full
    // pixel. A picture 201 wide would start at (400 - 201) / 2 = 99, not 99.5.
    QCOMPARE(layer->Location().Left, float((400 - oval.Width()) / 2));
    QCOMPARE(layer->Location().Top, float((300 - oval.Height()) / 2));
  }
};

// The class is declared in a source file, so the generated moc code has to be included after it,
// as the last line does.
QTEST_MAIN(PanelsWindowTest)
#include "window_panels.moc"
