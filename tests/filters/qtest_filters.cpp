// The Filters menu and the plug-in commands on the real window.
#include <QtTest>

#include <QColorDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>

#include "tests/app/qtest_filecmds_fake.h"

#include "app/panels/PanelRegistry.h"
#include "filters/FilterCommands.h"
#include "filters/frmFilterParameters.h"
#include "filters/frmLoadPlugin.h"
#include "layers/VantorGlobals.h"

using namespace app;
using filters::TFilterCommands;

// Each test drives a fresh main window, mostly through its menu actions, and then compares layer
// pixels and recorded message boxes. The static Exec hooks of the two forms replace their modal
// loops, so a test answers a dialog in code instead of blocking on it. init installs the parameter
// form's hook, LoadTestPlugins the loader's, and cleanup restores both.
class FiltersTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TFileCommandsFixture> f_;
  TFileCommandsFixture& F() { return *f_; }
  QMenu* Menu() { return F().Window->findChild<QMenu*>("mnuFilters"); }
  TFilterCommands& Commands() { return TFilterCommands::Of(*F().Window); }

  // The captions of the Filters menu after its separator: "Category/Name" for every plug-in.
  QStringList MenuEntries() {
    QStringList out;
    bool after = false;
    for (QAction* a : Menu()->actions()) {
      // Submenus before this action are left out; from here on each submenu counts as a category.
      if (a->objectName() == "mniLastFilter") after = true;
      if (!after || !a->menu()) continue;
      for (QAction* item : a->menu()->actions()) out << a->menu()->title() + "/" + item->text();
    }
    return out;
  }
  // Gives the first exact match, dots included, across all submenus, and null if there is none.
  // Callers trigger the result directly, so the plug-in must already be loaded.
  QAction* MenuItem(const QString& name) {
    for (QAction* a : Menu()->actions())
      if (a->menu())
        for (QAction* item : a->menu()->actions())
          if (item->text() == name) return item;
    return nullptr;
  }
  // A 120 × 90 gradient as the document.
  layers::TLayer* Open() {
    gr::TBitmap32 picture(120, 90);
    // Red is 2x and green 2y, so (60, 45) is (120, 90, 90), and the largest value, 238, fits a
    // byte.
    for (int y = 0; y < 90; ++y)
      for (int x = 0; x < 120; ++x) picture.ScanLine(y)[x] = gr::Color32(x * 2, y * 2, 90);
    F().Window->OpenImage(picture, 0);
    return F().Doc().ActiveLayer();
  }
  // The parameter dialogs asked, answered by `Answer` (OK unchanged unless a test says otherwise).
  struct TAsked {
    QString Title;
    QWidget* Parent;
  };
  std::vector<TAsked> Asked;
  std::function<int(filters::TFilterParametersForm&)> Answer;
  // Whether the layer is flat cells of exactly n × n pixels (the gradient differs column by column).
  static bool Cells(const gr::TBitmap32& b, int n) {
    // Compares each pixel with its cell's top left one: with n = 30, column 47 is held against
    // column 30.
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x)
        if (b.ScanLine(y)[x] != b.ScanLine(y / n * n)[x / n * n]) return false;
    // Cells of 2n would pass the loop too; a colour change between columns n - 1 and n rules them
    // out. n must be smaller than the width, or the read leaves the row.
    return b.ScanLine(0)[n] != b.ScanLine(0)[n - 1];
  }
  void LoadTestPlugins() {
    // This answer stays in place for later triggers of the action until a test or cleanup replaces
    // it.
    filters::TLoadPluginForm::Exec = [](filters::TLoadPluginForm& form) {
      form.SetFolder(MW_TEST_PLUGIN_DIR);
      return int(QDialog::Accepted);
    };
    F().Window->Action("_LoadPlugins")->trigger();
  }

 private slots:
  void init() {
    Asked.clear();
    Answer = [](filters::TFilterParametersForm&) { return int(QDialog::Accepted); };
    filters::TFilterParametersForm::Exec = [this](filters::TFilterParametersForm& form) {
      Asked.push_back({form.windowTitle(), form.parentWidget()});
      return Answer(form);
    };
    f_ = std::make_unique<TFileCommandsFixture>();
    // The menu may fill only after the window is built, so this keeps the event loop running until
    // the first entry shows.
    QTRY_VERIFY(!MenuEntries().isEmpty());
  }
  void cleanup() {
    f_.reset();
    filters::TLoadPluginForm::Exec = [](filters::TLoadPluginForm& form) { return form.exec(); };
    filters::TFilterParametersForm::Exec = [](filters::TFilterParametersForm& form) { return form.exec(); };
  }

  void listsOurPluginsByCategoryAtStartup() {
    const QStringList entries = MenuEntries();
    QCOMPARE(entries.size(), 21);
    QCOMPARE(entries.first(), QStringLiteral("Color Effects/Pop Art..."));
    QVERIFY(entries.contains("Frames/Oval Matte..."));
    QCOMPARE(entries.last(), QStringLiteral("Fun Effects/Pixelate..."));
    QStringList categories;
    for (QAction* a : Menu()->actions())
      if (a->menu()) categories << a->menu()->title();
    QCOMPARE(categories, (QStringList{"Color Effects", "Comic Effects", "Edge Effects", "Frames", "Fun Effects"}));
    QVERIFY(!F().Window->Action("_FiltersLastFilter")->isVisible());
  }

  void runsAPluginThenExecuteLastFilterRunsItAgain() {
    layers::TLayer* layer = Open();
    MenuItem("Oval Matte...")->trigger();
    QCOMPARE(layer->Bitmap().ScanLine(0)[0], gr::clWhite32);
    // The corner has turned white while the middle keeps its gradient colour, so the matte reached
    // the edge but not the centre.
    QCOMPARE(layer->Bitmap().ScanLine(45)[60], gr::Color32(120, 90, 90));
    QAction* last = F().Window->Action("_FiltersLastFilter");
    QVERIFY(last->isVisible() && last->isEnabled());
    QCOMPARE(Commands().LastFilterIndex(), Commands().PluginList().IndexOfName("Oval Matte..."));
    // Again, on a picture whose middle is now something else.
    layer->Bitmap().ScanLine(45)[60] = gr::Color32(1, 2, 3);
    MenuItem("Pixelate...")->trigger();
    // Pixelate's default cell is 12, so (50, 40) lies in the cell of columns 48 to 59 and rows 36
    // to 47, and (59, 47) below is its last pixel. Pixelate is now the last filter, and running it
    // on flat cells must leave them as they are.
    const gr::TColor32 cell = layer->Bitmap().ScanLine(40)[50];
    last->trigger();
    QCOMPARE(layer->Bitmap().ScanLine(40)[50], cell);
    QCOMPARE(layer->Bitmap().ScanLine(47)[59], cell);
    QVERIFY(F().Boxes.Records.empty());
    // The two runs from the menu asked for their parameters, the last filter did not.
    QCOMPARE(Asked.size(), std::size_t(2));
    QCOMPARE(Asked[0].Title, QStringLiteral("Oval Matte"));
  }

  void aFailingPluginLeavesTheLayerAndNamesItself() {
    LoadTestPlugins();
    Commands().SetTimeoutMs(300);
    // An empty title and a count of 1000 controls with none behind it.
    qputenv("MW_TEST_DIALOG_BYTES", "0000e8030000");
    const struct {
      const char* plugin;
      const char* message;
    } cases[] = {
        {"Crash...", "The filter plug-in \"Crash...\" crashed (Segmentation fault)."},
        {"Scribble...", "The filter plug-in \"Scribble...\" crashed (Segmentation fault)."},
        {"Outside...", "The filter plug-in \"Outside...\" failed: The plug-in received an erroneous parameter block."},
        {"Forge...", "The filter plug-in \"Forge...\" sent a parameter dialog the editor cannot show."},
        {"Hang...", "The filter plug-in \"Hang...\" stopped responding and was ended."},
    };
    // The order matters: the hang comes last because the check after the loop counts the boxes of
    // the final round, its question and then its failure message.
    for (const auto& c : cases) {
      layers::TLayer* layer = Open();
      const gr::TBitmap32 before = layer->Bitmap();
      // Cleared each round so that the last record is this plug-in's message.
      F().Boxes.Records.clear();
      MenuItem(c.plugin)->trigger();
      QVERIFY2(std::equal(before.Bits(), before.Bits() + 120 * 90, layer->Bitmap().Bits()), c.plugin);
      QVERIFY(!F().Boxes.Records.empty());
      QCOMPARE(F().Boxes.Records.back().Text, QString::fromUtf8(c.message));
      QVERIFY(F().Window->isVisible());
    }
    qunsetenv("MW_TEST_DIALOG_BYTES");
    // The hang asked whether to keep waiting first.
    QCOMPARE(F().Boxes.Records.size(), std::size_t(2));
    // The forged dialog was refused before any form was run for it.
    QVERIFY(Asked.empty());
  }

  void theDialogSetsTheValuesAndExecuteLastFilterRepeatsThem() {
    layers::TLayer* layer = Open();
    QString shown;
    Answer = [&](filters::TFilterParametersForm& form) {
      QSpinBox* spin = form.SpinBox(0);
      auto* slider = form.findChild<QSlider*>("sldValue0");
      // QVERIFY cannot be used in a lambda that returns int, so a missing control rejects the
      // dialog and the comparisons after the run fail.
      if (!spin || !slider) return int(QDialog::Rejected);
      shown = QStringLiteral("%1 %2..%3").arg(spin->value()).arg(spin->minimum()).arg(spin->maximum());
      spin->setValue(30);
      // Read after the spin box was set, to show that the slider follows it.
      shown += QStringLiteral(", slider %1").arg(slider->value());
      return int(QDialog::Accepted);
    };
    MenuItem("Pixelate...")->trigger();
    QCOMPARE(Asked.size(), std::size_t(1));
    QCOMPARE(Asked[0].Title, QStringLiteral("Pixelate"));
    QCOMPARE(Asked[0].Parent, static_cast<QWidget*>(F().Window.get()));
    QCOMPARE(shown, QStringLiteral("12 2..200, slider 30"));
    QVERIFY(Cells(layer->Bitmap(), 30));
    // On a fresh picture the last filter asks nothing and uses 30 again.
    layer = Open();
    F().Window->Action("_FiltersLastFilter")->trigger();
    QCOMPARE(Asked.size(), std::size_t(1));
    QVERIFY(Cells(layer->Bitmap(), 30));
    // The dialog opens again with the value chosen last; Cancel leaves the layer as it was.
    int reopened = 0;
    Answer = [&](filters::TFilterParametersForm& form) {
      // -1 marks a missing spin box, so it cannot pass for a real value.
      reopened = form.SpinBox(0) ? form.SpinBox(0)->value() : -1;
      return int(QDialog::Rejected);
    };
    layer = Open();
    const gr::TBitmap32 before = layer->Bitmap();
    MenuItem("Pixelate...")->trigger();
    QCOMPARE(Asked.size(), std::size_t(2));
    QCOMPARE(reopened, 30);
    QVERIFY(std::equal(before.Bits(), before.Bits() + 120 * 90, layer->Bitmap().Bits()));
    QVERIFY(F().Boxes.Records.empty());
    // Another plug-in's dialog starts from its own defaults.
    MenuItem("Edge Fade...")->trigger();
    QCOMPARE(Asked.size(), std::size_t(3));
    // The handler still cancels, so only the opening value is seen: 14, not the 30 kept for
    // Pixelate.
    QCOMPARE(reopened, 14);
  }

  void theFormShowsEachControlAndReadsItBack() {
    using filters::TParameterDialog;
    const TParameterDialog asked{"3D Frame",
                                 {{filters::kControlInteger, "Frame width (%)", 1, 30, 7},
                                  {filters::kControlColor, "Frame colour", 0, 0xFFFFFF, 0x967850}}};
    filters::TFilterParametersForm form(asked, F().Window.get());
    QCOMPARE(form.windowTitle(), QStringLiteral("3D Frame"));
    QStringList labels;
    for (QLabel* l : form.findChildren<QLabel*>()) labels << l->text();
    QCOMPARE(labels, (QStringList{"Frame width (%)", "Frame colour"}));
    // Each accessor gives null for a control of the other kind, and both share one index over the
    // list.
    QVERIFY(form.SpinBox(0) && !form.ColorButton(0) && form.ColorButton(1) && !form.SpinBox(1));
    auto* slider = form.findChild<QSlider*>("sldValue0");
    QCOMPARE(slider->minimum(), 1);
    QCOMPARE(slider->maximum(), 30);
    QCOMPARE(slider->value(), 7);
    slider->setValue(25);
    QCOMPARE(form.SpinBox(0)->value(), 25);
    QCOMPARE(form.ColorButton(1)->toolTip(), QStringLiteral("#967850"));
    // The colour dialog, answered with pure blue.
    QString caption;
    // click() below does not return until the colour dialog closes, so the answer must come from a
    // timer that fires inside the dialog's own event loop. Ticks before the dialog is up find no
    // modal widget and do nothing.
    QTimer answer;
    connect(&answer, &QTimer::timeout, this, [&] {
      if (auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget())) {
        caption = dialog->windowTitle();
        dialog->setCurrentColor(QColor(0, 0, 255));
        dialog->accept();
        answer.stop();
      }
    });
    answer.start(20);
    form.ColorButton(1)->click();
    QCOMPARE(caption, QStringLiteral("Frame colour"));
    QCOMPARE(form.ColorButton(1)->toolTip(), QStringLiteral("#0000ff"));
    // Colours travel as 0xRRGGBB, so pure blue is 0x0000FF.
    TParameterDialog expected = asked;
    expected.Controls[0].Value = 25;
    expected.Controls[1].Value = 0x0000FF;
    QCOMPARE(form.Values(), expected);
    // The form is never run here, so the clicks act on its result alone.
    form.findChild<QPushButton*>("btnCancel")->click();
    QCOMPARE(form.result(), int(QDialog::Rejected));
    form.findChild<QPushButton*>("btnOK")->click();
    QCOMPARE(form.result(), int(QDialog::Accepted));
  }

  void everyErrorCodeIsShownWithItsMessage() {
    LoadTestPlugins();
    // -5 stands for codes without a text of their own. MW_TEST_FILTER_SELECTOR is not set here, so
    // the plug-in fails at the start selector, before it writes a pixel.
    for (const auto& [code, text] : std::vector<std::pair<int, const char*>>{
             {-30101, "The plug-in does not support the current color mode."}, {-34, "Disk full"}, {-5, "Unknown plug-in error."}}) {
      qputenv("MW_TEST_FILTER_ERROR", QByteArray::number(code));
      layers::TLayer* layer = Open();
      const gr::TBitmap32 before = layer->Bitmap();
      MenuItem("Error...")->trigger();
      QVERIFY(std::equal(before.Bits(), before.Bits() + 120 * 90, layer->Bitmap().Bits()));
      QCOMPARE(F().Boxes.Records.back().Text, QStringLiteral("The filter plug-in \"Error...\" failed: ") + text);
    }
    qunsetenv("MW_TEST_FILTER_ERROR");
  }

  void aSecondLoadAppendsTheWholeListAgain() {
    LoadTestPlugins();
    // 21 of ours, then all 28 again with the test plug-ins among them.
    QCOMPARE(MenuEntries().size(), 21 + 28);
    // The plug-in list holds just the 28 found by the second load, while the menu keeps its old
    // entries and gains 28, making 49.
    QCOMPARE(int(Commands().PluginList().Count()), 28);
    filters::TLoadPluginForm::Exec = [](filters::TLoadPluginForm& form) {
      form.SetFolder("/no/such/folder");
      return int(QDialog::Accepted);
    };
    F().Window->Action("_LoadPlugins")->trigger();
    QCOMPARE(int(Commands().PluginList().Count()), 28);
  }

  void theGalleryRunsPluginsByName() {
    layers::TLayer* layer = Open();
    CommandRegistry().EffectPlugin(*F().Window, "Transparent Frame...");
    // An even blend of red 2 with white 255, rounded by the + 50: (100 + 12750 + 50) / 100 = 129.
    QCOMPARE(gr::RedComponent(layer->Bitmap().ScanLine(1)[1]), (2u * 50 + 255 * 50 + 50) / 100);
    QCOMPARE(Asked.size(), std::size_t(1));
    QCOMPARE(Asked[0].Title, QStringLiteral("Transparent Frame"));
    // The lookup wants the full menu name; without its dots Pixelate is not found.
    CommandRegistry().EffectPlugin(*F().Window, "Pixelate");
    QCOMPARE(F().Boxes.Records.back().Text, QStringLiteral("Plugin \"Pixelate\" not found."));
  }
};

QTEST_MAIN(FiltersTest)
#include "qtest_filters.moc"
