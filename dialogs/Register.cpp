#include "dialogs/Register.h"

#include <QApplication>
#include <QPointer>

#include "dialogs/frmCaricatureWizard.h"
#include "dialogs/frmCaricatureWizardSelector.h"

namespace dialogs {

namespace {

// Made on first use and kept for the next (freed with the application).
template <class T>
T& Reused(QPointer<T>& dialog, QWidget* parent) {
  if (!dialog) dialog = new T(parent);
  return *dialog;
}

QPointer<TCaricatureWizardSelector> selector;
QPointer<TCaricatureWizard> wizard;

}  // namespace

bool RunCaricatureWizard(QWidget* parent, gr::TBitmap32& bitmap, const gr::TRect& face) {
  gr::TRect rect = face;
  bool useFeatures = false;
  effects::TFaceFeaturePoints points{};
  if (!Reused(selector, parent).Run(bitmap, rect, useFeatures, points)) return false;
  return Reused(wizard, parent).Execute(bitmap, rect, points, useFeatures);
}

void Register(app::TCommandRegistry&) { app::CaricatureWizardRunner() = RunCaricatureWizard; }

}  // namespace dialogs
