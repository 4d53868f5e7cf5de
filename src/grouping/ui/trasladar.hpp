// The move dialog of the types screen: how many students to move and, for a
// move into a group, into which group. The OK button refuses a count
// outside what was offered and asks before a move into the group with the
// empty code (grouping::checkMoveAnswer).
#pragma once

#include <memory>

#include "grouping/moves.hpp"
#include "platform/form.hpp"

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace Ui {
class TTrasladarForm;
}

namespace tarvel::grouping::ui {

class TTrasladarForm : public tarvel::ui::Form {
  Q_OBJECT

 public:
  explicit TTrasladarForm(QWidget* owner);
  ~TTrasladarForm() override;

  // The caller's settings: the Tag, the caption, the count offered (also
  // the spin box's top), what is moved, the group box shown and cleared
  // for a move into a group.
  void prepare(const MoveRequest& request);
  // The results the caller reads after showModal.
  MoveAnswer answer() const;

  QLabel* LabTipo() const;
  QLabel* Label1() const;
  QSpinBox* SENumero() const;
  QLabel* LabGrupo() const;
  QLineEdit* EdGrupo() const;
  QPushButton* BOK() const;
  QPushButton* BCancelar() const;

  void FormActivate();
  void BOKClick();

 protected:
  void onActivate() override { FormActivate(); }
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void layOut();

  std::unique_ptr<Ui::TTrasladarForm> ui_;
  MoveRequest request_;
};

extern TTrasladarForm* TrasladarForm;

// The move dialog shown modally over `owner` for each request.
MoveDialog modalMoveDialog(QWidget* owner);

}  // namespace tarvel::grouping::ui
