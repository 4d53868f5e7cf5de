// Step 7: the export dialog. "&Exportar" writes the results of the data
// folder into the exchange folder (the work is exportResults); "&Cancelar"
// touches nothing.
#pragma once

#include <memory>

#include "data/shared_state.hpp"
#include "platform/form.hpp"

class QPushButton;

namespace Ui {
class TExportarForm;
}

namespace tarvel::ui {
class HelpText;
}

namespace tarvel::exchange {

class TExportarForm : public ui::Form {
  Q_OBJECT

 public:
  TExportarForm(QWidget* owner, data::SharedState& state);
  ~TExportarForm() override;

  QPushButton* BOK() const;
  QPushButton* BCancelar() const;
  ui::HelpText* RichEdit1() const;

  void BOKClick();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  data::SharedState& state_;
  std::unique_ptr<Ui::TExportarForm> ui_;
};

extern TExportarForm* ExportarForm;

}  // namespace tarvel::exchange
