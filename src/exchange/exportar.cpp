/*
 * Runs the export dialog. The constructor builds the generated UI, fixes the form's size and
 * position and publishes the form in the global ExportarForm. The OK button calls BOKClick inside
 * ui::guarded and then sets the OK result. BOKClick holds an hourglass cursor while exportResults
 * writes from the shared state's database and data folder to the local form of kExchangeFolder.
 * Escape becomes a click on Cancel, so it ends the dialog the same way Cancel does.
 */
#include "exchange/exportar.hpp"

#include <QKeyEvent>
#include <QPushButton>

#include "exchange/exchange.hpp"
#include "platform/application.hpp"
#include "platform/files.hpp"
#include "platform/look.hpp"
#include "platform/wait.hpp"
#include "ui_exportar.h"

namespace tarvel::exchange {

TExportarForm* ExportarForm = nullptr;

namespace {
constexpr int kExportHelp = 2000;
}

TExportarForm::TExportarForm(QWidget* owner, data::SharedState& state)
    : ui::Form(owner), state_(state), ui_(std::make_unique<Ui::TExportarForm>()) {
  ExportarForm = this;
  ui_->setupUi(this);
  setHelpContext(kExportHelp);
  ui_->Draw3D1->setColours(ui::kGradientFrom, ui::kGradientTo);
  ui_->RichEdit1->setBackground(ui::kHelpTextBackground);
  ui_->RichEdit1->setFont(ui::screenFont());
  ui_->RichEdit1->setFocusPolicy(Qt::NoFocus);
  setFixedSize(size());
  move(230, 139);

  // An error of the export is shown, and the dialog closes as after an
  // export all the same.
  connect(ui_->BOK, &QPushButton::clicked, this, [this] {
    ui::guarded([this] { BOKClick(); });
    setModalResult(ui::mrOk);
  });
  connect(ui_->BCancelar, &QPushButton::clicked, this, [this] { setModalResult(ui::mrCancel); });
}

TExportarForm::~TExportarForm() {
  // The check stops an older form, destroyed after a newer one took the global, from clearing the
  // newer one's entry.
  if (ExportarForm == this) ExportarForm = nullptr;
}

QPushButton* TExportarForm::BOK() const { return ui_->BOK; }
QPushButton* TExportarForm::BCancelar() const { return ui_->BCancelar; }
ui::HelpText* TExportarForm::RichEdit1() const { return ui_->RichEdit1; }

void TExportarForm::BOKClick() {
  ui::HourglassCursor hourglass;
  exportResults(state_.Database, state_.DataFolder, files::toLocal(kExchangeFolder).string());
}

void TExportarForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    ui_->BCancelar->click();
    return;
  }
  ui::Form::keyPressEvent(event);
}

}  // namespace tarvel::exchange
