#include "listings/seleclistado.hpp"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QKeyEvent>
#include <QStyle>

#include "platform/look.hpp"
#include "ui_seleclistado.h"

namespace tarvel::listings {

TSelecListadosForm* SelecListadosForm = nullptr;

namespace {
constexpr int kListingHelp = 2010;
}  // namespace

TSelecListadosForm::TSelecListadosForm(QWidget* owner)
    : ui::Form(owner), ui_(std::make_unique<Ui::TSelecListadosForm>()) {
  ui_->setupUi(this);
  setHelpContext(kListingHelp);
  ui_->Draw3D1->setColours(ui::kGradientFrom, ui::kGradientTo);
  setFixedSize(size());
  // In the middle of the screen, clear of the bar along its top.
  const QRect area = screenArea();
  move(area.center() - QPoint(width() / 2, height() / 2));

  ui_->BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
  connect(ui_->BitBtn1, &QPushButton::clicked, this, [this] { setModalResult(ui::mrOk); });
}

// The OK button is the dialog's default: Enter in an edit or on a check box
// (which leave the key to their window) confirms.
void TSelecListadosForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    ui_->BitBtn1->click();
    return;
  }
  ui::Form::keyPressEvent(event);
}

TSelecListadosForm::~TSelecListadosForm() {
  if (SelecListadosForm == this) SelecListadosForm = nullptr;
}

QLineEdit* TSelecListadosForm::EditGrup() const { return ui_->EditGrup; }
QLineEdit* TSelecListadosForm::EditAsig() const { return ui_->EditAsig; }
QLineEdit* TSelecListadosForm::EditDiv() const { return ui_->EditDiv; }
QCheckBox* TSelecListadosForm::CBMostrarAsig() const { return ui_->CBMostrarAsig; }
QCheckBox* TSelecListadosForm::CBSepararGrupos() const { return ui_->CBSepararGrupos; }
QPushButton* TSelecListadosForm::BitBtn1() const { return ui_->BitBtn1; }

ListingFilter TSelecListadosForm::filter() const {
  ListingFilter f;
  f.FilterGroup = ui_->EditGrup->text().toStdString();
  f.FilterSubject = ui_->EditAsig->text().toStdString();
  f.FilterDivision = ui_->EditDiv->text().toStdString();
  f.ShowSubjects = ui_->CBMostrarAsig->isChecked();
  return f;
}

}  // namespace tarvel::listings
