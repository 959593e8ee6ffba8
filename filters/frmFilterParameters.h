#pragma once
// A plug-in's parameter dialog: one row per control the plug-in described (a slider with a
// spin box for a number, a button for a colour), then OK and Cancel.
#include <QColor>
#include <QDialog>

#include <functional>
#include <vector>

#include "filters/core/ParameterDialog.h"

class QPushButton;
class QSpinBox;

namespace filters {

class TFilterParametersForm : public QDialog {
  Q_OBJECT

 public:
  TFilterParametersForm(const TParameterDialog& dialog, QWidget* parent = nullptr);

  // The description with the values the controls show now.
  TParameterDialog Values() const;
  // Control i's spin box or colour button (none for the other kind).
  QSpinBox* SpinBox(int i) const;
  QPushButton* ColorButton(int i) const;

  // Shows the window modally; tests replace it to answer without a display.
  static std::function<int(TFilterParametersForm&)> Exec;

 private:
  void PickColor(int i);
  void ShowColor(int i);

  struct TRow {
    QSpinBox* Spin = nullptr;
    QPushButton* Color = nullptr;
    QColor Chosen;
  };
  TParameterDialog FDialog;
  std::vector<TRow> FRows;
};

}  // namespace filters
