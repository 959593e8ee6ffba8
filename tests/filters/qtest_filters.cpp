// The Filters menu and the plug-in commands on the real window.
#include <QtTest>

#include <QMenu>

#include "tests/app/qtest_filecmds_fake.h"

#include "app/panels/PanelRegistry.h"
#include "filters/FilterCommands.h"
#include "filters/frmLoadPlugin.h"
#include "layers/VantorGlobals.h"

using namespace app;
using filters::TFilterCommands;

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
      if (a->objectName() == "mniLastFilter") after = true;
      if (!after || !a->menu()) continue;
      for (QAction* item : a->menu()->actions()) out << a->menu()->title() + "/" + item->text();
    }
    return out;
  }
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
    for (int y = 0; y < 90; ++y)
      for (int x = 0; x < 120; ++x) picture.ScanLine(y)[x] = gr::Color32(x * 2, y * 2, 90);
    F().Window->OpenImage(picture, 0);
    return F().Doc().ActiveLayer();
  }
  void LoadTestPlugins() {
    filters::TLoadPluginForm::Exec = [](filters::TLoadPluginForm& form) {
      form.SetFolder(MW_TEST_PLUGIN_DIR);
      return int(QDialog::Accepted);
    };
    F().Window->Action("_LoadPlugins")->trigger();
  }

 private slots:
  void init() {
    f_ = std::make_unique<TFileCommandsFixture>();
    QTRY_VERIFY(!MenuEntries().isEmpty());
  }
  void cleanup() {
    f_.reset();
    filters::TLoadPluginForm::Exec = [](filters::TLoadPluginForm& form) { return form.exec(); };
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
    QCOMPARE(layer->Bitmap().ScanLine(45)[60], gr::Color32(120, 90, 90));
    QAction* last = F().Window->Action("_FiltersLastFilter");
    QVERIFY(last->isVisible() && last->isEnabled());
    QCOMPARE(Commands().LastFilterIndex(), Commands().PluginList().IndexOfName("Oval Matte..."));
    // Again, on a picture whose middle is now something else.
    layer->Bitmap().ScanLine(45)[60] = gr::Color32(1, 2, 3);
    MenuItem("Pixelate...")->trigger();
    const gr::TColor32 cell = layer->Bitmap().ScanLine(40)[50];
    last->trigger();
    QCOMPARE(layer->Bitmap().ScanLine(40)[50], cell);
    QCOMPARE(layer->Bitmap().ScanLine(47)[59], cell);
    QVERIFY(F().Boxes.Records.empty());
  }

  void aFailingPluginLeavesTheLayerAndNamesItself() {
    LoadTestPlugins();
    Commands().SetTimeoutMs(300);
    const struct {
      const char* plugin;
      const char* message;
    } cases[] = {
        {"Crash...", "The filter plug-in \"Crash...\" crashed (Segmentation fault)."},
        {"Scribble...", "The filter plug-in \"Scribble...\" crashed (Segmentation fault)."},
        {"Outside...", "The filter plug-in \"Outside...\" failed: The plug-in received an erroneous parameter block."},
        {"Hang...", "The filter plug-in \"Hang...\" stopped responding and was ended."},
    };
    for (const auto& c : cases) {
      layers::TLayer* layer = Open();
      const gr::TBitmap32 before = layer->Bitmap();
      F().Boxes.Records.clear();
      MenuItem(c.plugin)->trigger();
      QVERIFY2(std::equal(before.Bits(), before.Bits() + 120 * 90, layer->Bitmap().Bits()), c.plugin);
      QVERIFY(!F().Boxes.Records.empty());
      QCOMPARE(F().Boxes.Records.back().Text, QString::fromUtf8(c.message));
      QVERIFY(F().Window->isVisible());
    }
    // The hang asked whether to keep waiting first.
    QCOMPARE(F().Boxes.Records.size(), std::size_t(2));
  }

  void everyErrorCodeIsShownWithItsMessage() {
    LoadTestPlugins();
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
    // 21 of ours, then all 27 again with the test plug-ins among them.
    QCOMPARE(MenuEntries().size(), 21 + 27);
    QCOMPARE(int(Commands().PluginList().Count()), 27);
    filters::TLoadPluginForm::Exec = [](filters::TLoadPluginForm& form) {
      form.SetFolder("/no/such/folder");
      return int(QDialog::Accepted);
    };
    F().Window->Action("_LoadPlugins")->trigger();
    QCOMPARE(int(Commands().PluginList().Count()), 27);
  }

  void theGalleryRunsPluginsByName() {
    layers::TLayer* layer = Open();
    CommandRegistry().EffectPlugin(*F().Window, "Transparent Frame...");
    QCOMPARE(gr::RedComponent(layer->Bitmap().ScanLine(1)[1]), (2u * 50 + 255 * 50 + 50) / 100);
    CommandRegistry().EffectPlugin(*F().Window, "Pixelate");
    QCOMPARE(F().Boxes.Records.back().Text, QStringLiteral("Plugin \"Pixelate\" not found."));
  }
};

QTEST_MAIN(FiltersTest)
#include "qtest_filters.moc"
