#pragma once
// Feature panels: the frames in the panel column that edit the document through the controller.
#include <QFrame>

#include "gr/Bitmap32.h"
#include "layers/VantorController.h"

class QPushButton;

namespace app {

// Codes between the main window and the panels.
constexpr int stateEnabled = 0xFF00F1;      // SetState: a document is open
constexpr int msgSelectionDone = 0xCC0001;  // Notify: the face-swap selection is finished
constexpr int msgLayerChanged = 0xCC0003;   // Notify: SetActiveLayer changed the active layer
constexpr unsigned kActivateByUser = 0xFFFFFFFFu;  // Activate: the user opened the panel

class TFeature : public QFrame {
  Q_OBJECT
 public:
  explicit TFeature(QWidget* owner = nullptr);

  layers::IVantorController* Controller() const { return controller_; }
  void SetController(layers::IVantorController* c) { controller_ = c; }
  QString Caption() const { return caption_; }
  void SetCaption(const QString& c) { caption_ = c; }

  virtual void Activate(unsigned param);
  // Enabled exactly for stateEnabled.
  virtual void SetState(int state);
  virtual void Notify(int message);

 private:
  layers::IVantorController* controller_ = nullptr;
  QString caption_;
};

// A panel that redoes its effect from a master copy of the active image and restores it on Reset.
class TFeatureEx : public TFeature {
  Q_OBJECT
 public:
  explicit TFeatureEx(QWidget* owner = nullptr);

  const gr::TBitmap32& MasterImage() const { return master_; }
  QWidget* ApplyControls() const { return apply_controls_; }

  // Takes a fresh master copy (when there is an active image), then ResetTool.
  void Activate(unsigned param) override;
  void Notify(int message) override;
  // The active image takes the master copy's size and pixels, then ResetTool.
  virtual void Reset();
  // Returns the panel's controls to their defaults.
  virtual void ResetTool() {}

 protected:
  void SetMasterImage(const gr::TBitmap32& image) { master_ = image; }

 private:
  gr::TBitmap32 master_;
  QWidget* apply_controls_ = nullptr;
  QPushButton* btn_reset_ = nullptr;
};

// A panel whose result is committed with Apply.
class TFeatureFx : public TFeatureEx {
  Q_OBJECT
 public:
  explicit TFeatureFx(QWidget* owner = nullptr);

  bool Active() const { return applied_; }
  void SetActive(bool v) { applied_ = v; }

  void SetState(int state) override;
  void Notify(int message) override;
  virtual void Apply() { applied_ = true; }

 private:
  bool applied_ = false;
  QPushButton* btn_apply_ = nullptr;
};

}  // namespace app
