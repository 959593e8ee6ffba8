/*
 * Tests the text layer: splitting and measuring text, rendering it, editing it by keys and clicks,
 * and its hit testing. Each test starts from a fresh layer collection and a reset global layer
 * system, with Alt, warnings and the blink time replaced by predictable hooks. MakeText supplies a
 * layer at (10, 20); editing must be switched on before keys or characters have an effect, and
 * accepted edits show up in the controller's log. Expected sizes come from QFontMetrics for the
 * same font, so glyph widths need not be hard-coded.
 */
#include <QFontMetrics>
#include <QtTest>
#include <climits>
#include <numbers>
#include <string>
#include <vector>

#include "TestController.h"
#include "layers/LayerSystem.h"
#include "layers/VantorGlobals.h"

using namespace gr;
using namespace layers;

namespace {

TFontSpec Dejavu(int size) {
  TFontSpec f;
  f.Name = "DejaVu Sans";
  f.Size = size;
  f.Color = 0xFF000080u;
  return f;
}

// A copy, since the caret is drawn into and removed from the same bitmap between two snapshots.
std::vector<TColor32> Pixels(const TBitmap32& b) { return std::vector<TColor32>(b.Bits(), b.Bits() + b.Width() * b.Height()); }

}  // namespace

class TextLayerTest : public QObject {
  Q_OBJECT

  TLayerCollection* c = nullptr;
  test::TestController ctl;
  std::vector<std::string> warnings;

  // The collection keeps the layer, so tests never delete it themselves. SetText leaves the caret
  // at the end of the last line, which is where the editing tests begin.
  TTextLayer* MakeText(const QString& text, int size = 12) {
    TTextLayer* t = c->Add<TTextLayer>();
    t->SetController(&ctl);
    t->SetFont(Dejavu(size));
    t->SetText(text);
    t->Init(false);
    t->MoveTo(10, 20);
    return t;
  }
  TKeyMessage Key(int k) { return TKeyMessage{CN_KEYDOWN, k}; }

 private slots:
  void init() {
    ResetLayerSystem();
    LayerSystem().AltKeyDown = [] { return false; };
    LayerSystem().ShowWarning = [this](const std::string& s) { warnings.push_back(s); };
    // A blink every 20 ms lets the timer test finish quickly.
    LayerSystem().CaretBlinkTime = [] { return 20u; };
    warnings.clear();
    ctl = test::TestController{};
    c = new TLayerCollection;
  }
  void cleanup() {
    delete c;
    // Some tests end while still editing, so destroying the collection must also clear this global
    // pointer to a layer.
    QCOMPARE(EditingTextLayer, nullptr);
    ResetLayerSystem();
  }

  void emptyTextIsOneEmptyLine() {
    TTextLayer* t = MakeText(QString());
    QCOMPARE(t->Lines().size(), 1);
    QCOMPARE(t->Text(), QString());
    QFontMetrics fm(ToQFont(t->Font()));
    QCOMPARE(t->Metrics().cx, 0);
    // The bitmap is wider than the measured text by one dot, so even empty text has a bitmap with
    // a real size.
    QCOMPARE(t->Bitmap().Width(), fm.horizontalAdvance(QLatin1Char('.')));
    QCOMPARE(t->Bitmap().Height(), t->Padding().cy + fm.height());
    QCOMPARE(t->Location(), (TFloatRect{10, 20, 10.f + t->Bitmap().Width(), 20.f + t->Bitmap().Height()}));
  }

  void textSplitsAtEveryLineBreak_data() {
    QTest::addColumn<QString>("in");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("out");
    QTest::newRow("crlf") << "a\r\nbc" << QStringList{"a", "bc"} << "a\r\nbc";
    QTest::newRow("cr and lf") << "a\rb\nc" << QStringList{"a", "b", "c"} << "a\r\nb\r\nc";
    QTest::newRow("empty lines") << "\n\nx" << QStringList{"", "", "x"} << "\r\n\r\nx";
    // A break at the very end adds no empty line, while leading breaks do. Text() joins with CR LF
    // whatever came in.
    QTest::newRow("final break") << "ab\r\n" << QStringList{"ab"} << "ab";
  }
  void textSplitsAtEveryLineBreak() {
    QFETCH(QString, in);
    QFETCH(QStringList, lines);
    QFETCH(QString, out);
    TTextLayer* t = MakeText(in);
    QCOMPARE(t->Lines(), lines);
    QCOMPARE(t->Text(), out);
    QCOMPARE(t->CaretPos(), (TPoint{int(lines.back().size()), int(lines.size()) - 1}));
  }

  void sizeFollowsTheLinesAndKeepsTheCorner() {
    TTextLayer* t = MakeText("Hello\r\nWorld!");
    QFontMetrics fm(ToQFont(t->Font()));
    const int w = std::max(fm.horizontalAdvance("Hello"), fm.horizontalAdvance("World!"));
    QCOMPARE(t->Metrics(), (TSize{w, fm.height()}));
    QCOMPARE(t->Bitmap().Width(), w + fm.horizontalAdvance(QLatin1Char('.')));
    QCOMPARE(t->Bitmap().Height(), 2 * fm.height() + t->Padding().cy);
    // Twice the size on screen: a longer text keeps the corner and the scale.
    const TFloatRect l = t->Location();
    t->SetLocation({l.Left, l.Top, l.Left + 2 * l.Width(), l.Top + 2 * l.Height()});
    t->SetText("Hello there\r\nWorld!");
    QCOMPARE(t->Location().Left, 10.f);
    QCOMPARE(t->Location().Top, 20.f);
    QCOMPARE(t->Location().Width(), 2.f * t->Bitmap().Width());
    QCOMPARE(t->Scale(), (TFloatPoint{2, 2}));
  }

  void renderedInTheFontColourWithCoverageAsAlpha() {
    TTextLayer* t = MakeText("I", 30);
    const TBitmap32& b = t->Bitmap();
    unsigned full = 0, partial = 0;
    for (TColor32 p : Pixels(b)) {
      // Colour is not premultiplied: an edge pixel keeps the full font colour and only its alpha
      // varies. Uncovered pixels are transparent white.
      QCOMPARE(p & 0xFFFFFFu, AlphaComponent(p) ? 0x000080u : 0xFFFFFFu);
      if (AlphaComponent(p) == 255) ++full;
      else if (AlphaComponent(p) != 0) ++partial;
    }
    QVERIFY(full > 20);
    QVERIFY(partial > 0);  // anti-aliased edges
  }

  void paddingHeight_data() {
    QTest::addColumn<int>("dotHeight");
    QTest::addColumn<int>("padding");
    QTest::newRow("14") << 14 << 4;
    QTest::newRow("60") << 60 << 6;
  }
  void paddingHeight() {
    QFETCH(int, dotHeight);
    QFETCH(int, padding);
    // The point size whose "." is that high in DejaVu Sans.
    int size = 1;
    while (size < 200 && QFontMetrics(ToQFont(Dejavu(size))).height() < dotHeight) ++size;
    // The search stops at the first size that is at least this high or at 200, so an exact match
    // has to be confirmed before the padding means anything.
    QCOMPARE(QFontMetrics(ToQFont(Dejavu(size))).height(), dotHeight);
    TTextLayer* t = MakeText(".", size);
    QCOMPARE(t->Padding().cy, padding);
    QCOMPARE(t->Metrics().cy, dotHeight);
  }

  void enterSplitsTheLine() {
    TTextLayer* t = MakeText("abcde");
    t->SetEditing(true);
    t->MoveCaret(-3, 0);
    QCOMPARE(t->CaretPos(), (TPoint{2, 0}));
    QVERIFY(t->ProcessKey(Key(VK_RETURN)));
    QCOMPARE(t->Lines(), (QStringList{"ab", "cde"}));
    QCOMPARE(t->CaretPos(), (TPoint{0, 1}));
    QVERIFY(t->Editing());
    // One entry: only the accepted edit activated the layer, not SetEditing or MoveCaret.
    QCOMPARE(ctl.activated, (std::vector<TLayer*>{t}));
  }

  void backspaceAtLineStartJoins() {
    TTextLayer* t = MakeText("abc\r\nde");
    t->SetEditing(true);
    t->ProcessKey(Key(VK_HOME));
    QCOMPARE(t->CaretPos(), (TPoint{0, 1}));
    t->ProcessKey(Key(VK_BACK));
    QCOMPARE(t->Lines(), (QStringList{"abcde"}));
    // Joining puts the caret where the first line used to end, column 3, so the next backspace
    // removes the c.
    QCOMPARE(t->CaretPos(), (TPoint{3, 0}));
    t->ProcessKey(Key(VK_BACK));
    QCOMPARE(t->Lines(), (QStringList{"abde"}));
    QCOMPARE(t->CaretPos(), (TPoint{2, 0}));
    // Delete removes after the caret and joins at the end of a line.
    t->SetText("ab\r\ncd");
    t->SetEditing(true);
    t->MoveCaret(0, -1);
    t->ProcessKey(Key(VK_END));
    t->ProcessKey(Key(VK_DELETE));
    QCOMPARE(t->Lines(), (QStringList{"abcd"}));
    t->ProcessKey(Key(VK_END));
    t->ProcessKey(Key(VK_DELETE));  // end of the last line: nothing to remove
    QCOMPARE(t->Lines(), (QStringList{"abcd"}));
    t->ProcessKey(Key(VK_HOME));
    t->ProcessKey(Key(VK_DELETE));
    QCOMPARE(t->Lines(), (QStringList{"bcd"}));
  }

  void caretMovesAreLimited() {
    TTextLayer* t = MakeText("abc\r\nlonger line");
    t->SetEditing(true);
    struct Step { int key; TPoint want; };
    // The steps run in sequence, each from where the last one ended. Left and Right stop at the
    // line's ends instead of wrapping to a neighbour, and vertical moves cut the column to the new
    // line's length: Up from (11, 1) gives (3, 0).
    const Step steps[] = {
        {VK_HOME, {0, 1}}, {VK_LEFT, {0, 1}}, {VK_UP, {0, 0}},  {VK_UP, {0, 0}},   {VK_END, {3, 0}},
        {VK_RIGHT, {3, 0}}, {VK_DOWN, {3, 1}}, {VK_DOWN, {3, 1}}, {VK_END, {11, 1}}, {VK_UP, {3, 0}},
    };
    for (const Step& s : steps) {
      QVERIFY(t->ProcessKey(Key(s.key)));
      QCOMPARE(t->CaretPos(), s.want);
    }
    // Limiting must not overflow when INT_MAX is added to a caret already at column 3.
    t->MoveCaret(INT_MAX, INT_MAX);
    QCOMPARE(t->CaretPos(), (TPoint{11, 1}));
  }

  void keysBelongToTheEditorOnlyWhileEditing() {
    TTextLayer* t = MakeText("abc");
    QVERIFY(!t->ProcessKey(Key('A')));
    QVERIFY(!t->ProcessKey(Key(VK_LEFT)));
    QCOMPARE(t->CaretPos(), (TPoint{3, 0}));
    t->SetEditing(true);
    QVERIFY(!t->ProcessKey(Key(116)));  // F5 stays a shortcut
    QVERIFY(!t->ProcessKey(Key(VK_F1)));
    QVERIFY(!t->ProcessKey(Key(VK_F12)));
    // A true result claims the key even when no action follows, so a letter typed while editing is
    // not left over for a shortcut; the character itself arrives through ProcessChar.
    QVERIFY(t->ProcessKey(Key('A')));
    QVERIFY(t->ProcessKey(TKeyMessage{0x0100, VK_LEFT}));  // not the key-down notification: no action
    QCOMPARE(t->CaretPos(), (TPoint{3, 0}));
    QVERIFY(ctl.activated.empty());
    // The test controller takes focus only from its active layer. It is set here so that Escape's
    // switch to tool 0 reaches this layer and ends editing.
    ctl.activeLayer = t;
    QVERIFY(t->ProcessKey(Key(VK_ESCAPE)));
    QCOMPARE(ctl.toolsSet, (std::vector<int>{0}));
    QVERIFY(!t->Editing());  // the move tool took over
  }

  void typedCharactersAreInserted() {
    TTextLayer* t = MakeText("ac");
    t->ProcessChar('x');  // not editing
    QCOMPARE(t->Text(), QString("ac"));
    t->SetEditing(true);
    t->MoveCaret(-1, 0);
    t->ProcessChar('b');
    t->ProcessChar(QChar(9));  // control characters are ignored
    t->ProcessChar(QChar(0x00E9));
    QCOMPARE(t->Text(), QString::fromUtf8("ab\u00e9c"));
    QCOMPARE(t->CaretPos(), (TPoint{3, 0}));
    // Only the two inserted letters count; the x before editing and the control character were
    // dropped without activating the layer.
    QCOMPARE(ctl.activated.size(), std::size_t(2));
  }

  void caretIsDrawnIntoTheBitmapAndRestored() {
    TTextLayer* t = MakeText("ab");
    const std::vector<TColor32> before = Pixels(t->Bitmap());
    t->SetEditing(true);
    QVERIFY(t->CaretShown());
    QFontMetrics fm(ToQFont(t->Font()));
    const TRect r = t->CaretRect();
    QCOMPARE(r, (TRect{fm.horizontalAdvance("ab"), 0, fm.horizontalAdvance("ab") + 3, fm.height()}));
    QCOMPARE(t->Bitmap().Pixel(r.Left, r.Top), 0xFF202020u);
    QCOMPARE(t->Bitmap().Pixel(r.Right - 1, r.Bottom - 1), 0xFF202020u);
    t->SetEditing(false);
    QCOMPARE(Pixels(t->Bitmap()), before);
    QCOMPARE(t->CaretRectAt({1, 5}), (TRect{fm.horizontalAdvance("a"), 0, fm.horizontalAdvance("a") + 3, fm.height()}));
  }

  void caretBlinksOnTheTimer() {
    TTextLayer* t = MakeText("ab");
    const std::vector<TColor32> before = Pixels(t->Bitmap());
    t->SetEditing(true);
    QTRY_VERIFY_WITH_TIMEOUT(!t->CaretShown(), 2000);
    QCOMPARE(Pixels(t->Bitmap()), before);
    QTRY_VERIFY_WITH_TIMEOUT(t->CaretShown(), 2000);
    t->SetEditing(false);
    // Three blink intervals: a timer that was still running would have had time to draw the caret
    // again.
    QTest::qWait(60);
    QVERIFY(!t->CaretShown());
    QCOMPARE(Pixels(t->Bitmap()), before);
  }

  void oneLayerEditsAtATime() {
    TTextLayer* a = MakeText("first");
    TTextLayer* b = MakeText("second");
    const std::vector<TColor32> aBefore = Pixels(a->Bitmap());
    a->SetEditing(true);
    QCOMPARE(EditingTextLayer, a);
    // Starting b has to end a's editing and restore a's pixels, as one global pointer names the
    // editing layer.
    b->SetEditing(true);
    QCOMPARE(EditingTextLayer, b);
    QVERIFY(!a->Editing());
    QCOMPARE(Pixels(a->Bitmap()), aBefore);
    b->SetFocus(true);  // focus moving away ends editing whatever the flag
    QVERIFY(!b->Editing());
    QCOMPARE(EditingTextLayer, nullptr);
  }

  void rotatedTextLayersRefuseToEdit() {
    TTextLayer* t = MakeText("abc");
    t->SetAngle(0.25f);
    t->SetEditing(true);
    QVERIFY(!t->Editing());
    QCOMPARE(warnings, (std::vector<std::string>{"Cannot edit rotated text layers."}));
    t->EditAt(0, 0);
    QVERIFY(!t->Editing());
    QCOMPARE(warnings.size(), std::size_t(2));
  }

  void turnedTextKeepsItsPlaceWhenReRendered() {
    TTextLayer* t = MakeText("abc");
    const TFloatRect home = t->Location();
    t->Position({home.Left, home.Top, home.Left + 2 * home.Width(), home.Top + 2 * home.Height()}, 0.5f);
    const TFloatRect turnedHome = t->HomeLocation();
    const TFloatPoint scale = t->Scale();
    TFontSpec f = t->Font();
    f.Size = 20;
    t->SetFont(f);
    QCOMPARE(t->Angle(), 0.5f);
    QVERIFY(t->Cached());
    QVERIFY(std::fabs(t->HomeLocation().Left - turnedHome.Left) < 1e-3f);
    QVERIFY(std::fabs(t->HomeLocation().Top - turnedHome.Top) < 1e-3f);
    QVERIFY(std::fabs(t->Scale().X - scale.X) < 1e-4f);
    QVERIFY(std::fabs(t->Scale().Y - scale.Y) < 1e-4f);
    // The width of HomeLocation is scale times bitmap width even while turned, so the larger font
    // widens it at an unchanged scale.
    QVERIFY(std::fabs(t->HomeLocation().Width() - scale.X * t->Bitmap().Width()) < 1e-2f);
    QVERIFY(t->HomeLocation().Width() > turnedHome.Width());
    QCOMPARE(t->HomeBitmap(), &t->Bitmap());
  }

  void editAtPutsTheCaretNearestTheClick() {
    TTextLayer* t = MakeText("abcd\r\nxy");
    QFontMetrics fm(ToQFont(t->Font()));
    const int a = fm.horizontalAdvance("a"), ab = fm.horizontalAdvance("ab");
    struct Case { int x, y; TPoint want; };
    // The advance of "a" may be odd, so the clicks keep clear of its middle on either side: for 9
    // they are at 3 and 6. Positions past the text are limited to the last column or line.
    const Case cases[] = {
        {0, 0, {0, 0}},
        {a / 2 - 1, 1, {0, 0}},                       // nearer the left edge of "a"
        {(a + 1) / 2 + 1, 1, {1, 0}},                 // past the middle of "a"
        {ab, 2, {2, 0}},
        {1000, 2, {4, 0}},                            // past the end
        {1, fm.height() + 1, {0, 1}},
        {1000, 5 * fm.height(), {2, 1}},              // below the last line
    };
    for (const Case& k : cases) {
      t->EditAt(k.x, k.y);
      QVERIFY(t->Editing());
      QCOMPARE(t->CaretPos(), k.want);
    }
  }

  void textToolClicksTheWholeRectangle() {
    TTextLayer* t = MakeText("i");
    // A transparent pixel inside the layer: the right-hand padding.
    const TFloatRect l = t->Location();
    // The layer is drawn at scale 1 from (10, 20), so this point is the bitmap's last column in
    // row 1, the pixel checked next.
    const int x = int(l.Right) - 1, y = int(l.Top) + 1;
    QCOMPARE(AlphaComponent(t->Bitmap().Pixel(t->Bitmap().Width() - 1, 1)), 0u);
    bool alt = false;
    LayerSystem().AltKeyDown = [&] { return alt; };
    ctl.activeTool = 0;
    // With another tool and no Alt, a transparent pixel is no hit. The text tool, Alt or
    // selectable transparency each make the whole rectangle count.
    QVERIFY(!t->HitTest(x, y));
    ctl.activeTool = tcText;
    QVERIFY(t->HitTest(x, y));
    QVERIFY(t->AlphaHit());
    ctl.activeTool = 0;
    alt = true;
    QVERIFY(t->HitTest(x, y));
    alt = false;
    t->Init(true);  // selectable transparency
    QVERIFY(t->HitTest(x, y));
  }
};

QTEST_MAIN(TextLayerTest)
#include "qtest_textlayer.moc"
