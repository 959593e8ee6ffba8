#pragma once
// The print dialog's arithmetic and its remembered options, without a window or a printer.
#include <QString>
#include <QStringList>

#include "gr/Color32.h"

namespace app {
class ISettingsKey;
}

namespace dialogs {

enum TPrintLayout { plFitToPage = 0, plCenter = 1, plFitToMedia = 2 };

// "150", "200", … "1200": 22 resolutions.
const QStringList& StandardResolutions();

// The options kept in the "PrintOptions" section, with the form's defaults.
struct TPrintOptions {
  bool Remember = true;
  int LayoutIndex = 0;
  bool UseStandardResolution = true;
  QString StandardResolution = QStringLiteral("300");
  QString CustomResolution = QStringLiteral("300");
  bool PrintFrame = true;

  // Nothing happens without "Remember"; when it is off only it is read. A missing or unreadable
  // value ends the reading, keeping what was read so far.
  void Load(const app::ISettingsKey& key);
  // "Remember", and the other five only when it is on.
  void Save(app::ISettingsKey& key) const;
  friend bool operator==(const TPrintOptions&, const TPrintOptions&) = default;
};

// The picture rectangle of size w × h placed in the page rectangle q: kept and centred when
// it fits, else scaled down to q's height (q relatively wider) or width and centred the other way.
gr::TRect CenterRect(int w, int h, const gr::TRect& q);

// Where a copy is printed on a page of pageW × pageH dots.
gr::TRect PrintRect(TPrintLayout layout, int w, int h, int pageW, int pageH);

// The preview of a page of pageW × pageH dots at zoom percent: its size, and the picture's
// rectangle in it (resolution matters to "Center" only).
struct TPreview {
  int Width = 0, Height = 0;
  gr::TRect Picture;
};
TPreview PreviewLayout(TPrintLayout layout, int w, int h, int pageW, int pageH, int zoom, int resolution);

// The zoom edit shows three times the percentage.
int ZoomFromEdit(int editValue);
// The edit's first value: the largest percentage at which the whole page fits the box, times 3.
int InitialZoomEdit(int boxW, int boxH, int pageW, int pageH);

}  // namespace dialogs
