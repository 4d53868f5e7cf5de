/*
 * Asks how many students to move and, when the request wants one, into which group. prepare fills
 * the caption, the label, the spin box and the group box from a MoveRequest. OK runs
 * checkMoveAnswer with message and confirm callbacks and closes the dialog with its modal result.
 * answer() then reads the result and the fields. modalMoveDialog wraps all this as a MoveDialog
 * that builds a new dialog for each request, while TrasladarForm points to the live one.
 */
#include "grouping/ui/trasladar.hpp"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>

#include "platform/dialogs.hpp"
#include "platform/look.hpp"
#include "ui_trasladar.h"

namespace tarvel::grouping::ui {

TTrasladarForm* TrasladarForm = nullptr;

TTrasladarForm::TTrasladarForm(QWidget* owner)
    : tarvel::ui::Form(owner), ui_(std::make_unique<Ui::TTrasladarForm>()) {
  TrasladarForm = this;
  ui_->setupUi(this);
  // The label uses the grids' fixed-pitch families in bold.
  QFont font;
  font.setFamilies({QStringLiteral("Terminal"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Monospace")});
  font.setStyleHint(QFont::TypeWriter);
  font.setPointSize(9);
  font.setBold(true);
  LabTipo()->setFont(font);
  layOut();
  connect(BOK(), &QPushButton::clicked, this, [this] { BOKClick(); });
  connect(BCancelar(), &QPushButton::clicked, this, [this] { setModalResult(tarvel::ui::mrCancel); });
}

void TTrasladarForm::layOut() {
  // The question, the count and the group box on one line, each as wide as
  // its text in the font at hand, so no caption is cut; the form keeps its
  // width of 492 unless the line needs more.
  constexpr int kMargin = 8, kGap = 6, kRowTop = 56, kRowHeight = 26;
  // Example: Label1 150 px wide spans 8 to 159, the spin box 165 to 228, and LabGrupo starts at
  // 240. QRect::right is left plus width minus 1, so adding kGap leaves a gap of kGap.
  auto textWidth = [](QLabel* l) { return l->fontMetrics().horizontalAdvance(l->text()) + 2; };
  int x = kMargin;
  Label1()->setGeometry(x, kRowTop, textWidth(Label1()), kRowHeight);
  x = Label1()->geometry().right() + kGap;
  SENumero()->setGeometry(x, kRowTop, 64, kRowHeight);
  x = SENumero()->geometry().right() + 2 * kGap;
  LabGrupo()->setGeometry(x, kRowTop, textWidth(LabGrupo()), kRowHeight);
  x = LabGrupo()->geometry().right() + kGap;
  EdGrupo()->setGeometry(x, kRowTop, 49, kRowHeight);
  const int width = std::max(492, EdGrupo()->geometry().right() + 1 + kMargin);
  LabTipo()->setGeometry(kMargin, kMargin, width - 2 * kMargin, 39);
  // The buttons are centred as a pair 15 px apart, and the move below keeps that same gap.
  const int buttons = BOK()->width() + 15 + BCancelar()->width();
  BOK()->move((width - buttons) / 2, BOK()->y());
  BCancelar()->move(BOK()->geometry().right() + 16, BCancelar()->y());
  ui_->Draw3D1->setGeometry(0, 0, width, 136);
  setFixedSize(width, 136);
}

TTrasladarForm::~TTrasladarForm() {
  if (TrasladarForm == this) TrasladarForm = nullptr;
}

QLabel* TTrasladarForm::LabTipo() const { return ui_->LabTipo; }
QLabel* TTrasladarForm::Label1() const { return ui_->Label1; }
QSpinBox* TTrasladarForm::SENumero() const { return ui_->SENumero; }
QLabel* TTrasladarForm::LabGrupo() const { return ui_->LabGrupo; }
QLineEdit* TTrasladarForm::EdGrupo() const { return ui_->EdGrupo; }
QPushButton* TTrasladarForm::BOK() const { return ui_->BOK; }
QPushButton* TTrasladarForm::BCancelar() const { return ui_->BCancelar; }

void TTrasladarForm::prepare(const MoveRequest& request) {
  request_ = request;
  setWindowTitle(QString::fromStdString(request.caption));
  LabTipo()->setText(QString::fromStdString(request.label));
  // The range first: a spin box keeps its value inside its range.
  SENumero()->setRange(std::min(0, request.offered), std::max(0, request.offered));
  SENumero()->setValue(request.offered);
  LabGrupo()->setVisible(request.askGroup());
  EdGrupo()->setVisible(request.askGroup());
  EdGrupo()->clear();
  SENumero()->setFocus();
  SENumero()->selectAll();
  // Centred on the screen.
  const QRect area = screenArea();
  move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
}

void TTrasladarForm::keyPressEvent(QKeyEvent* event) {
  // OK is the default button (Enter), Cancel the cancel button (Esc).
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter with focus on Cancel cancels; anywhere else it acts as OK.
      if (BCancelar()->hasFocus())
        setModalResult(tarvel::ui::mrCancel);
      else
        BOKClick();
      return;
    case Qt::Key_Escape: setModalResult(tarvel::ui::mrCancel); return;
    default: tarvel::ui::Form::keyPressEvent(event);
  }
}

void TTrasladarForm::FormActivate() {
  // Narrows the range to 0 through the offered count, so a negative offer becomes 0.
  SENumero()->setMinimum(0);
  SENumero()->setMaximum(std::max(0, request_.offered));
}

void TTrasladarForm::BOKClick() {
  // Any answer that fails the check closes the dialog as cancelled instead of leaving it open.
  const bool ok = checkMoveAnswer(
      request_, SENumero()->value(), EdGrupo()->text().toStdString(),
      [](const std::string& text) { tarvel::ui::dialogs().showMessage(QString::fromStdString(text)); },
      [](const std::string& text) {
        return tarvel::ui::dialogs().messageBox(QString::fromStdString(text), tarvel::ui::Buttons::OkCancel) ==
               tarvel::ui::Answer::Ok;
      });
  setModalResult(ok ? tarvel::ui::mrOk : tarvel::ui::mrCancel);
}

// count and group are read even when the dialog was cancelled; callers go by ok.
MoveAnswer TTrasladarForm::answer() const {
  MoveAnswer a;
  a.ok = modalResult() == tarvel::ui::mrOk;
  a.count = SENumero()->value();
  a.group = EdGrupo()->text().toStdString();
  return a;
}

// Each request gets its own dialog on the stack; the answer is read before the dialog is
// destroyed.
MoveDialog modalMoveDialog(QWidget* owner) {
  return [owner](const MoveRequest& request) {
    TTrasladarForm dialog(owner);
    dialog.prepare(request);
    dialog.showModal();
    return dialog.answer();
  };
}

}  // namespace tarvel::grouping::ui
