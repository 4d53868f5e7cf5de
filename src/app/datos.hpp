// Step 1: the data folder dialog, from which the user opens one of the data
// folders of the program folder (or imports a new one), and the folder
// chooser it opens.
#pragma once

#include <memory>

#include "platform/form.hpp"

class QListWidget;
class QPushButton;

namespace Ui {
class TDatosForm;
class TSelecDatosForm;
}  // namespace Ui

namespace tarvel::app {

// The folder chooser: the plain sub-folders of the program folder.
class TSelecDatosForm : public ui::Form {
  Q_OBJECT

 public:
  explicit TSelecDatosForm(QWidget* owner);
  ~TSelecDatosForm() override;

  QListWidget* ListBox1() const;
  QPushButton* BOK() const;
  QPushButton* BitBtn1() const;
  void BOKClick();

 protected:
  // Enter in the list opens the selected folder, Esc cancels.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::unique_ptr<Ui::TSelecDatosForm> ui_;
};

class TDatosForm : public ui::Form {
  Q_OBJECT

 public:
  explicit TDatosForm(QWidget* owner);
  ~TDatosForm() override;

  QPushButton* BSelec() const;
  QPushButton* BImportar() const;
  QPushButton* BSalir() const;

  void BSelecClick();
  // False when the user cancelled the folder-name box: nothing was done and
  // the dialog stays open.
  bool BImportarClick();
  void FormActivate();

 protected:
  void onActivate() override { FormActivate(); }

 private:
  void setCaption();
  std::unique_ptr<Ui::TDatosForm> ui_;
};

extern TDatosForm* DatosForm;
extern TSelecDatosForm* SelecDatosForm;

}  // namespace tarvel::app
