// The canvas size, image size and layer opacity commands on the real window, their dialogs
// answered in place of the user.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QSlider>
#include <QToolButton>

#include <functional>

#include "qtest_filecmds_fake.h"

#include "dialogs/DialogSupport.h"
#include "dialogs/dlgLayerOpacity.h"
#include "dialogs/frmSetCanvasSize.h"
#include "dialogs/frmSetImageSize.h"
#include "layers/VantorGlobals.h"
#include "storage/_GR32.h"
#include "tests/TestBitmaps.h"

using namespace app;
using namespace gr;
using layers::TLayer;
using layers::TDocument;

// Checks inside a dialog's answer: a failure is reported and the dialog is cancelled.
#define LCOMPARE(a, b) \
  if (!QTest::qCompare(a, b, #a, #b, __FILE__, __LINE__)) return false
// Both macros return false from the lambda they stand in, which is why the answers are declared
// with -> bool; QCOMPARE and QVERIFY use a bare return and would not compile there. The failure is
// recorded with QtTest, so the test fails even though the test function carries on after the
// command.
#define LVERIFY(c) \
  if (!QTest::qVerify(static_cast<bool>(c), #c, "", __FILE__, __LINE__)) return false

namespace {

// Throws when no control has this type and name, so the result can be used without a null test.
template <class T>
T* Child(QObject* parent, const char* name) {
  T* child = parent->findChild<T*>(QString::fromLatin1(name));
  if (!child) throw std::logic_error(std::string("no control ") + name);
  return child;
}

// Answers every modal dialog with `fill`, then OK (true) or Cancel (false) as it returns.
class TAnswer {
 public:
  explicit TAnswer(std::function<bool(QDialog&)> fill) {
    // The runner holds this object's address, so a TAnswer has to stay where it was built for as
    // long as it is installed. It must also exist before the command is triggered, and whatever
    // `fill` captures by reference must outlive the command.
    previous_ = dialogs::SetModalRunner([this, fill](QDialog& d) {
      ++Shown;
      if (!fill(d)) return false;
      // accept() may be refused by the dialog's own checks, so the answer is taken from result()
      // and not simply assumed to be OK.
      d.accept();
      return d.result() == QDialog::Accepted;
    });
  }
  // Runs on an early return from a failed check as well, so a runner never outlasts its test.
  ~TAnswer() { dialogs::SetModalRunner(previous_); }
  int Shown = 0;

 private:
  dialogs::TModalRunner previous_;
};

// Types the new size with the proportions free and presses the anchor's button.
bool FillCanvas(QDialog& d, int w, int h, int anchor) {
  // The order matters: with the sides tied on a 100 × 60 canvas, typing the height 40 after the
  // width 60 would change the width to 67.
  Child<QCheckBox>(&d, "CheckBox1")->setChecked(false);
  Child<QLineEdit>(&d, "Edit1")->setText(QString::number(w));
  Child<QLineEdit>(&d, "Edit2")->setText(QString::number(h));
  // The nine buttons are numbered row by row from 1 at the top left to 9 at the bottom right, with
  // 5 in the centre. The temporary byte array lives until the whole statement ends, so the name
  // stays valid during the search.
  Child<QToolButton>(&d, QStringLiteral("SpeedButton%1").arg(anchor).toLatin1().constData())->click();
  return true;
}

}  // namespace

// The tests share one pattern: open a picture, put a TAnswer in place, trigger the menu command,
// then look at the document. The command returns only after the dialog has been answered, so the
// checks can follow directly.
class SizeDialogsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TFileCommandsFixture> f_;
  TFileCommandsFixture& F() { return *f_; }
  TDocument& D() { return F().Doc(); }
  void Trigger(const char* action) { F().Window->Action(action)->trigger(); }

  // A 100 × 60 opaque noise picture as the document.
  TBitmap32 OpenNoise(int w = 100, int h = 60) {
    // The picture handed to the window and the one returned are generated separately from the same
    // arguments, so the expected pixels do not depend on what OpenImage does with its bitmap.
    TBitmap32 picture = mwtest::OpaqueLayerNoise(w, h, 7);
    F().Window->OpenImage(picture, 0);
    return mwtest::OpaqueLayerNoise(w, h, 7);
  }

 private slots:
  void init() { f_ = std::make_unique<TFileCommandsFixture>(); }
  void cleanup() { f_.reset(); }

  void canvasSizePlacesTheBackgroundByItsAnchor_data() {
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QPoint>("offset");
    // Offsets by anchor for 100 × 60 grown to 140 × 100: 40 spare pixels each way, of which the
    // left or top anchors put 0 before the picture, the middle ones 20 and the right or bottom
    // ones 40.
    const QPoint grow[9] = {{0, 0}, {20, 0}, {40, 0}, {0, 20}, {20, 20}, {40, 20}, {0, 40}, {20, 40}, {40, 40}};
    // The same for a cut to 60 × 40, where the difference is negative: -40 across and -20 down.
    // Anchor 5 gives (-20, -10), which loses as much on the left as on the right.
    const QPoint cut[9] = {{0, 0},    {-20, 0},   {-40, 0},   {0, -10}, {-20, -10},
                           {-40, -10}, {0, -20}, {-20, -20}, {-40, -20}};
    for (int a = 1; a <= 9; ++a) {
      QTest::addRow("grow to 140x100, anchor %d", a) << a << 140 << 100 << grow[a - 1];
      QTest::addRow("cut to 60x40, anchor %d", a) << a << 60 << 40 << cut[a - 1];
    }
  }
  void canvasSizePlacesTheBackgroundByItsAnchor() {
    QFETCH(int, anchor);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QPoint, offset);
    const TBitmap32 picture = OpenNoise();
    TAnswer answer([&](QDialog& d) -> bool { return FillCanvas(d, width, height, anchor); });
    Trigger("_SetCanvasSize");
    QCOMPARE(answer.Shown, 1);
    QCOMPARE(D().CanvasWidth(), width);
    QCOMPARE(D().CanvasHeight(), height);
    // The background layer is moved, not scaled or cropped: it stays 100 × 60 even where it
    // reaches beyond a smaller canvas.
    QCOMPARE(D().BackgroundLayer()->Location(),
             (TFloatRect{float(offset.x()), float(offset.y()), float(offset.x() + 100), float(offset.y() + 60)}));
    QVERIFY(D().Modified());
    const std::unique_ptr<TBitmap32> flat = D().GetFlattenedImage();
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        // Back from the canvas to the picture: with the offset (-20, -10) canvas pixel (0, 0) must
        // show picture pixel (20, 10).
        const int sx = x - offset.x(), sy = y - offset.y();
        const bool inside = sx >= 0 && sy >= 0 && sx < 100 && sy < 60;
        // The new area is no layer's: the flattened picture is clear there, the view shows
        // the canvas colour.
        if (inside) QCOMPARE(flat->Pixel(x, y), picture.Pixel(sx, sy));
        else QCOMPARE(flat->Pixel(x, y), TColor32(0));
      }
  }

  void canvasSizeLeavesTheOtherLayersWhereTheyAre() {
    OpenNoise(800, 600);
    TBitmap32 noise = mwtest::Noise(30, 20, 3);
    TLayer* layer = D().AddLayerFromBitmap(noise, 0);
    // Exactly the bitmap's 30 × 20 at a place of its own, so any shift by the command would show.
    layer->SetLocation(TFloatRect{10, 20, 40, 40});
    TAnswer answer([](QDialog& d) -> bool { return FillCanvas(d, 1000, 600, 5); });
    Trigger("_SetCanvasSize");
    // 200 more pixels around the centre put 100 on each side. The background moves by that much,
    // while the added layer keeps its coordinates.
    QCOMPARE(D().BackgroundLayer()->Location(), (TFloatRect{100, 0, 900, 600}));
    QCOMPARE(layer->Location(), (TFloatRect{10, 20, 40, 40}));
  }

  void cancellingTheCanvasDialogChangesNothing() {
    OpenNoise();
    // The fields are filled and the button is pressed as for OK; the `&& false` then turns the
    // answer into Cancel, so the typed values must be dropped.
    TAnswer answer([](QDialog& d) -> bool { return FillCanvas(d, 140, 100, 9) && false; });
    Trigger("_SetCanvasSize");
    QCOMPARE(answer.Shown, 1);
    QCOMPARE(D().CanvasWidth(), 100);
    QCOMPARE(D().BackgroundLayer()->Location(), (TFloatRect{0, 0, 100, 60}));
    QVERIFY(!D().Modified());
  }

  void canvasDialogKeepsProportionsAndTakesStandardShapes() {
    OpenNoise(800, 600);
    TAnswer answer([](QDialog& d) -> bool {
      auto& form = static_cast<dialogs::TSetCanvasSizeForm&>(d);
      LCOMPARE(form.CX(), 800);
      LCOMPARE(form.CY(), 600);
      // The dialog opens with the anchor at the top left.
      LCOMPARE(form.Anchors_int(), 1);
      // setText fires the field's change handler just as typing does, and that handler fills in
      // the other side: 1000 × 600 / 800 = 750.
      Child<QLineEdit>(&d, "Edit1")->setText("1000");
      LCOMPARE(Child<QLineEdit>(&d, "Edit2")->text(), QStringLiteral("750"));
      // It works in the other direction too: 300 × 800 / 600 = 400. The field edited last is the
      // one that leads.
      Child<QLineEdit>(&d, "Edit2")->setText("300");
      LCOMPARE(Child<QLineEdit>(&d, "Edit1")->text(), QStringLiteral("400"));
      // A shape is cut from the document's 800 × 600 and not from the 400 × 300 typed before: the
      // full height of 600 needs a width of 600 × 4 / 6 = 400. Choosing it also unties the sides.
      form.cbSizeChange(1);  // "4 x 6  Portrait"
      LCOMPARE(Child<QComboBox>(&d, "cbSize")->itemText(1), QStringLiteral("4 x 6  Portrait"));
      LVERIFY(!Child<QCheckBox>(&d, "CheckBox1")->isChecked());
      LCOMPARE(form.CX(), 400);
      LCOMPARE(form.CY(), 600);
      // Free now: the width no longer drags the height along.
      Child<QLineEdit>(&d, "Edit1")->setText("500");
      LCOMPARE(form.CY(), 600);
      return true;
    });
    Trigger("_SetCanvasSize");
    QCOMPARE(D().CanvasWidth(), 500);
    QCOMPARE(D().CanvasHeight(), 600);
  }

  void wrongSizesAreRefusedAndTheDialogStays_data() {
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("box");
    QTest::newRow("not a number") << "12a" << "'12a' is not a valid integer value";
    QTest::newRow("empty") << "" << "'' is not a valid integer value";
    // 0 and 16001 lie just outside the two ends of the allowed range. Both are valid integers, so
    // they get the range message and not the one about the number.
    QTest::newRow("zero") << "0" << "Width and height must be from 1 to 16000 pixels.";
    QTest::newRow("too large") << "16001" << "Width and height must be from 1 to 16000 pixels.";
  }
  void wrongSizesAreRefusedAndTheDialogStays() {
    QFETCH(QString, width);
    QFETCH(QString, box);
    OpenNoise();
    bool stayed = false;
    TAnswer answer([&](QDialog& d) -> bool {
      // Untied, so that a bad width does not reach the height field, which keeps its valid 60.
      Child<QCheckBox>(&d, "CheckBox1")->setChecked(false);
      Child<QLineEdit>(&d, "Edit1")->setText(width);
      // accept() is called here and not left to TAnswer, because the refusal itself is what is
      // being tested. The false at the end then closes the dialog as cancelled, leaving the canvas
      // alone.
      d.accept();
      stayed = d.result() != QDialog::Accepted;
      return false;
    });
    Trigger("_SetCanvasSize");
    QVERIFY(stayed);
    QVERIFY(F().BoxTexts().contains(box));
    QCOMPARE(D().CanvasWidth(), 100);
  }

  void imageSizeHalvesAThreeLayerDocument() {
    OpenNoise();
    TBitmap32 noise = mwtest::OpaqueLayerNoise(20, 10, 3);
    TLayer* picture = D().AddLayerFromBitmap(noise, 0);
    // The 20 × 10 bitmap is shown at 40 × 20, so this layer is already scaled. Halving has to work
    // on its place on the canvas, giving {5, 10, 25, 20}, and not on the size of its pixels.
    picture->SetLocation(TFloatRect{10, 20, 50, 40});
    auto* text = D().Layers().Add<layers::TTextLayer>();
    text->SetText(QStringLiteral("Hi"));
    text->Init(false);
    text->MoveTo(30, 6);
    // The size of a text depends on the fonts of the machine, so the place is measured here,
    // before the command, and the expected one is computed from it.
    const TFloatRect textPlace = text->Location();
    D().SetActiveLayer(text);
    TAnswer answer([](QDialog& d) -> bool {
      auto& form = static_cast<dialogs::TSetImageSizeForm&>(d);
      // Here the box for the proportions is locked, unlike in the canvas dialog: the image size
      // always keeps them.
      LVERIFY(!Child<QCheckBox>(&d, "CheckBox1")->isEnabled());
      Child<QLineEdit>(&d, "Edit1")->setText("50");
      // 50 × 60 / 100 = 30. Any other height would cancel the dialog, and the canvas checks below
      // would fail.
      return form.CY() == 30;
    });
    Trigger("_SetImageSize");
    QCOMPARE(D().CanvasWidth(), 50);
    QCOMPARE(D().CanvasHeight(), 30);
    QCOMPARE(D().BackgroundLayer()->Location(), (TFloatRect{0, 0, 50, 30}));
    QCOMPARE(picture->Location(), (TFloatRect{5, 10, 25, 20}));
    QCOMPARE(text->Location(), (TFloatRect{textPlace.Left / 2, textPlace.Top / 2, textPlace.Right / 2,
                                           textPlace.Bottom / 2}));
    QCOMPARE(F().Window->Zoom(), 1.0);
    // The text is still text: the selection came back to it and it takes typing.
    QCOMPARE(D().ActiveLayer(), static_cast<TLayer*>(text));
    // Places the caret before the first letter, so the typed character must come out in front of
    // "Hi". A layer turned into pixels could not do this.
    text->EditAt(0, 0);
    text->ProcessChar(QLatin1Char('!'));
    QCOMPARE(text->Text(), QStringLiteral("!Hi"));
    text->SetEditing(false);
  }

  void imageSizeProposesTheProportionalHeight() {
    OpenNoise(800, 600);
    TAnswer answer([](QDialog& d) -> bool {
      Child<QLineEdit>(&d, "Edit1")->setText("1600");
      LCOMPARE(Child<QLineEdit>(&d, "Edit2")->text(), QStringLiteral("1200"));
      // The second entry replaces the first: the height 300 pulls the width from 1600 to 400, and
      // it is this last pair that OK applies.
      Child<QLineEdit>(&d, "Edit2")->setText("300");
      LCOMPARE(Child<QLineEdit>(&d, "Edit1")->text(), QStringLiteral("400"));
      return true;
    });
    Trigger("_SetImageSize");
    QCOMPARE(D().CanvasWidth(), 400);
    QCOMPARE(D().CanvasHeight(), 300);
    QCOMPARE(D().BackgroundLayer()->Location(), (TFloatRect{0, 0, 400, 300}));
  }

  void opacityPreviewsLiveAndCancelRestoresTheWholePercent() {
    OpenNoise();
    TBitmap32 noise = mwtest::OpaqueLayerNoise(20, 10, 3);
    TLayer* layer = D().AddLayerFromBitmap(noise, 0);
    // 200 / 255 is 78.4 percent, which the dialog shows as 78. The value is chosen so that the
    // percent does not lead back to the same alpha.
    layer->Bitmap().SetMasterAlpha(200);
    D().SetActiveLayer(layer);
    int seen = -1;
    TAnswer answer([&](QDialog& d) -> bool {
      LCOMPARE(Child<QLineEdit>(&d, "AlphaEdit")->text(), QStringLiteral("78"));
      Child<QSlider>(&d, "AlphaBar")->setValue(10);
      // Read while the dialog is still open: moving the slider alone must already have changed the
      // layer.
      seen = layer->Opacity();
      return false;
    });
    Trigger("_LayerOpacity");
    QCOMPARE(seen, 10);
    QCOMPARE(layer->Opacity(), 78);
    // Cancel sets 78 percent again, and 78 × 255 / 100 = 198.9 is rounded to 199. The original 200
    // does not come back.
    QCOMPARE(layer->Bitmap().MasterAlpha(), 199u);
  }

  void opacityControlsStayInLine_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("shown");
    QTest::newRow("in range") << "37" << 37 << "37";
    // Numbers outside 0 to 100 are limited and the field is rewritten to match.
    QTest::newRow("above") << "150" << 100 << "100";
    QTest::newRow("below") << "-4" << 0 << "0";
    // Text that gives no number leaves the value at the 78 the dialog opened with, and the field
    // is left as typed so the user can go on editing it.
    QTest::newRow("empty") << "" << 78 << "";
    QTest::newRow("not a number") << "4x" << 78 << "4x";
  }
  void opacityControlsStayInLine() {
    QFETCH(QString, typed);
    QFETCH(int, value);
    QFETCH(QString, shown);
    OpenNoise();
    TLayer* layer = D().BackgroundLayer();
    layer->Bitmap().SetMasterAlpha(200);
    TAnswer answer([&](QDialog& d) -> bool {
      auto& dialog = static_cast<dialogs::TLayerOpacityDialog&>(d);
      Child<QLineEdit>(&d, "AlphaEdit")->setText(typed);
      LCOMPARE(Child<QLineEdit>(&d, "AlphaEdit")->text(), shown);
      // The slider, the arrows, the dialog and the layer must all agree at once, whichever control
      // the change came from.
      LCOMPARE(Child<QSlider>(&d, "AlphaBar")->value(), value);
      LCOMPARE(Child<dialogs::TUpDown>(&d, "AlphaUpDown")->Position(), value);
      LCOMPARE(dialog.LayerOpacity(), value);
      LCOMPARE(layer->Opacity(), value);
      return true;
    });
    Trigger("_LayerOpacity");
    QCOMPARE(layer->Opacity(), value);
    // The message belongs to "4x" alone. An empty field is an ordinary state between two entries
    // and raises none.
    QCOMPARE(F().BoxTexts().contains("'4x' is not a valid integer value"), typed == "4x");
  }

  void opacityArrowsStepByFive() {
    OpenNoise();
    TLayer* layer = D().BackgroundLayer();
    TAnswer answer([&](QDialog& d) -> bool {
      auto* arrows = Child<dialogs::TUpDown>(&d, "AlphaUpDown");
      // The opaque background starts at 100, so two steps down give 95 and 90.
      arrows->Step(-1);
      arrows->Step(-1);
      LCOMPARE(Child<QLineEdit>(&d, "AlphaEdit")->text(), QStringLiteral("90"));
      LCOMPARE(Child<QSlider>(&d, "AlphaBar")->value(), 90);
      arrows->Step(1);
      arrows->Step(1);
      arrows->Step(1);  // stops at 100
      LCOMPARE(layer->Opacity(), 100);
      // A step down from the limit gives 95 at once. If the third step up had been counted beyond
      // 100, this one would still show 100.
      arrows->Step(-1);
      return true;
    });
    Trigger("_LayerOpacity");
    QCOMPARE(layer->Opacity(), 95);
  }

  // The command-line tool changes a picture exactly as the dialogs change the document.
  void cliGivesTheDialogsPixels_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("anchor");
    QTest::newRow("canvas grown, centre") << "canvas" << 140 << 100 << 5;
    QTest::newRow("canvas cut, bottom right") << "canvas" << 60 << 40 << 9;
    // Anchor 4 is the middle of the left side, and the height does not change, so all of the new
    // area lies to the right.
    QTest::newRow("canvas grown to the right") << "canvas" << 200 << 60 << 4;
    QTest::newRow("resize half") << "resize" << 50 << 30 << 0;
    // Both sizes fit the proportions in either direction: 173 × 0.6 = 103.8 gives 104, and 104 /
    // 0.6 = 173.3 gives 173. The resize rows do not use their anchor of 0.
    QTest::newRow("resize up") << "resize" << 173 << 104 << 0;
  }
  void cliGivesTheDialogsPixels() {
    QFETCH(QString, command);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, anchor);
    const QString in = F().Path("in.png"), out = F().Path("out.png"), saved = F().Path("saved.png");
    TBitmap32 noise = mwtest::Noise(100, 60, 9);
    storage::SaveToImageFile(noise, QFile::encodeName(in).toStdString());
    // The window opens the file that the tool reads, so both start from the same decoded pixels.
    F().Window->OpenImage(in, 0);
    // A pointer, because the two branches need different answers and a TAnswer cannot be replaced
    // by assignment while its runner is installed.
    std::unique_ptr<TAnswer> answer;
    if (command == "canvas") {
      answer = std::make_unique<TAnswer>([&](QDialog& d) -> bool { return FillCanvas(d, width, height, anchor); });
      Trigger("_SetCanvasSize");
    } else {
      answer = std::make_unique<TAnswer>([&](QDialog& d) -> bool {
        auto& form = static_cast<dialogs::TSetImageSizeForm&>(d);
        form.SetCX(width);
        form.SetCY(height);
        return true;
      });
      Trigger("_SetImageSize");
    }
    D().SaveDocument(saved);
    QStringList args{command, in, out, "--size", QStringLiteral("%1,%2").arg(width).arg(height)};
    // The tool counts anchors from 0 and the buttons from 1, so the centre is 4 here and 5 in the
    // dialog.
    if (command == "canvas") args << "--anchor" << QString::number(anchor - 1);
    QProcess cli;
    cli.start(QStringLiteral(MW_CLI), args);
    QVERIFY(cli.waitForFinished(60000));
    QCOMPARE(cli.exitCode(), 0);
    TBitmap32 a, b;
    storage::LoadFromImageFile(a, QFile::encodeName(saved).toStdString());
    storage::LoadFromImageFile(b, QFile::encodeName(out).toStdString());
    // Makes sure the size was really applied; two unchanged pictures would also be equal to each
    // other.
    QCOMPARE(a.Width(), width);
    // Both files are loaded again before comparing, so the pixels have to agree but the PNG
    // compression may differ.
    QVERIFY(mwtest::SameBytes(a, b));
  }
};

QTEST_MAIN(SizeDialogsTest)
#include "qtest_size_dialogs.moc"
