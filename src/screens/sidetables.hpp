// Steps 20, 21 and 23: the side tables of the data folder (subject names,
// teachers, rooms), one family on the data-entry pattern. What differs
// between the three is one row of values (kSideTables in sidetables.cpp);
// each screen is otherwise the pattern with no buttons and no help text.
#pragma once

#include <memory>

#include "screens/dataentry.hpp"

namespace Ui {
class TNomAsgForm;
class TProfesForm;
class TAulasForm;
}  // namespace Ui

namespace tarvel::screens {

enum class SideTable { SubjectNames, Teachers, Rooms };

class SideTableForm : public DataEntryForm {
  Q_OBJECT

 public:
  SideTable kind() const { return kind_; }
  ui::DataGrid* sideGrid() const { return grid(); }
  ui::TwoPaneSplitter* SplitNomAsg() const { return splitter_; }
  void FormActivate();

 protected:
  SideTableForm(QWidget* owner, data::SharedState& state, SideTable kind);
  // Called by each screen once its form is built.
  void initSide(ui::DataGrid* grid, ui::TwoPaneSplitter* splitter, QWidget* sidePane);
  void onActivate() override { FormActivate(); }

 private:
  SideTable kind_;
  ui::TwoPaneSplitter* splitter_ = nullptr;
};

class TNomAsgForm : public SideTableForm {
  Q_OBJECT

 public:
  TNomAsgForm(QWidget* owner, data::SharedState& state);
  ~TNomAsgForm() override;
  dbase::Table& TNomAsg() { return table_; }
  ui::DataGrid* DBGridNomAsg() const { return grid(); }

 private:
  std::unique_ptr<Ui::TNomAsgForm> ui_;
};

class TProfesForm : public SideTableForm {
  Q_OBJECT

 public:
  TProfesForm(QWidget* owner, data::SharedState& state);
  ~TProfesForm() override;
  dbase::Table& TProf() { return table_; }
  ui::DataGrid* DBGridProfes() const { return grid(); }

 private:
  std::unique_ptr<Ui::TProfesForm> ui_;
};

class TAulasForm : public SideTableForm {
  Q_OBJECT

 public:
  TAulasForm(QWidget* owner, data::SharedState& state);
  ~TAulasForm() override;
  dbase::Table& TAulas() { return table_; }
  ui::DataGrid* DBGridNomAsg() const { return grid(); }

 private:
  std::unique_ptr<Ui::TAulasForm> ui_;
};

extern TNomAsgForm* NomAsgForm;
extern TProfesForm* ProfesForm;
extern TAulasForm* AulasForm;

}  // namespace tarvel::screens
