// Step 5: the types screen. It shows the chosen course's types, group types
// and connections in three grouped views with two summary grids and a
// student list; its buttons run the recount, the moves, the editors and the
// automatic organiser. All table work is grouping::TypesLogic's; this class
// wires widgets to it.
//
// Before changing the order of a handler's steps: the views read their
// tables only when refreshed, so every handler ends by refreshing the views
// of the tables it changed; and conex is rebuilt before the group grid reads
// it.
#pragma once

#include <functional>
#include <memory>

#include "data/shared_state.hpp"
#include "grouping/types.hpp"
#include "platform/application.hpp"
#include "platform/form.hpp"
#include "platform/wait.hpp"

class QCheckBox;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace Ui {
class TTiposForm;
}

namespace tarvel::ui {
class ReportView;
class LayoutSelector;
}  // namespace tarvel::ui

namespace tarvel::grouping::ui {

class TTiposForm : public tarvel::ui::Form {
  Q_OBJECT

 public:
  TTiposForm(QWidget* owner, data::SharedState& state);
  ~TTiposForm() override;

  TypesLogic& logic() { return *logic_; }
  data::SharedState& state() { return state_; }

  // --- Components ---
  dbase::Table& TTipos() { return logic_->TTipos(); }
  dbase::Table& TTipGrup() { return logic_->TTipGrup(); }
  dbase::Table& TConex() { return logic_->TConex(); }
  tarvel::ui::ReportView* ODBRVTipos() const;
  tarvel::ui::ReportView* ODBRVTipGrup() const;
  tarvel::ui::ReportView* ODBRVConex() const;
  tarvel::ui::LayoutSelector* OvcViewComboBox1() const;
  tarvel::ui::LayoutSelector* OvcViewComboBox2() const;
  QTableWidget* SGTipos() const;
  QTableWidget* SGTipGrup() const;
  QListWidget* ListBoxAlum() const;
  QPushButton* BCalcularTipos() const;
  QPushButton* BTrasladarAbajo() const;
  QPushButton* BTrasladarArriba() const;
  QPushButton* BEditarTipos() const;
  QPushButton* BEditarTipGrup() const;
  QPushButton* BOrgAuto() const;
  QCheckBox* CBMostrarComunes() const;
  QCheckBox* CBOpcion() const;
  QCheckBox* CBRepite() const;

  // --- Handlers ---
  void FormCreate();
  void FormClose();
  void BRecontarClick();
  void BAbajoClick();
  void BArribaClick();
  void ODBRVTiposDblClick();
  void ODBRVTipGrupDblClick();
  void ODBRVTiposMouseUp();
  void ODBRVTiposKeyUp();
  void ODBRVTipGrupMouseUp();
  void ODBRVTipGrupKeyUp();
  void ODBRVTiposEnter();
  void ODBRVTipGrupEnter();
  void CBMostrarComunesClick();
  void BOrgAutoClick();
  // Marks the type under TTipos' cursor as selected for the organiser.
  void ODBRVTiposEnumerate(dbase::Table& table);
  void TTiposBeforePost(dbase::Table& table);
  void TTiposNewRecord(dbase::Table& table);

  // --- The steps the handlers share ---
  // The whole refresh chain (display, assignment, grids, conex) and the
  // three views refreshed and collapsed.
  void RefreshChain();
  // Reads the group-type view's focused line into the logic, then
  // FillGroupGrid and the grid shown.
  void FillGroupGrid();
  void FillTypeSubjectGrid();
  // Re-reads the tables into the views; `collapse` closes every group.
  void refreshViews(bool tipos, bool tipgrup, bool conex, bool collapse);
  // Copies the logic's lists and grids into the widgets.
  void showGrids();
  void showStudentLines();

  // --- Work of other parts of the program, plugged in when they exist ---
  // The automatic organiser (its window and loading live elsewhere; the main
  // window plugs it in when it creates this screen). Runs the organiser
  // window over this screen (it reads logic().NonCommonSubjects and
  // CountedOptionalSubjects, and marks the types selected in ODBRVTipos
  // through ODBRVTiposEnumerate) and returns true when a run was made and
  // written into tipos and tipgrup; BOrgAutoClick then reloads the working
  // copies and reassigns the students. Unset: the button does nothing.
  std::function<bool(TTiposForm&)> RunOrganizer;
  // The moves, the editors and the student lists. Each runs its own work
  // and the refresh it needs; unset, its button or event does nothing.
  std::function<void(TTiposForm&)> MoveDown;
  std::function<void(TTiposForm&)> MoveUp;
  std::function<void(TTiposForm&)> EditTypes;
  std::function<void(TTiposForm&)> EditGroupTypes;
  std::function<void(TTiposForm&)> ListTypeStudents;
  std::function<void(TTiposForm&)> ListGroupStudents;

 protected:
  // An error of the merge is shown, and the window closes all the same.
  void onClose() override { tarvel::ui::guarded([this] { FormClose(); }); }

 private:
  void readCheckBoxes();
  void readSelectedGroup();
  // The wait window of one operation; EsperaForm points to it while it lives.
  struct Waiting {
    explicit Waiting(std::unique_ptr<tarvel::ui::WaitWindow> w) : window(std::move(w)) {}
    Waiting(Waiting&&) = default;
    ~Waiting();
    std::unique_ptr<tarvel::ui::WaitWindow> window;
  };
  Waiting waitWindow(const QString& text);

  data::SharedState& state_;
  std::unique_ptr<Ui::TTiposForm> ui_;
  std::unique_ptr<TypesLogic> logic_;
  bool closed_ = false;
};

extern TTiposForm* TiposForm;
// The live wait window, while one operation shows it.
extern tarvel::ui::WaitWindow* EsperaForm;

}  // namespace tarvel::grouping::ui
