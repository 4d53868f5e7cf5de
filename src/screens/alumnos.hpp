// Steps 3 and 6: the students of the chosen course, with the batch buttons
// that clear groups and divisions and set or clear the annulled mark. A
// title click orders the grid by that column while the screen lives.
#pragma once

#include <memory>

#include "screens/dataentry.hpp"

class QLineEdit;
class QPushButton;

namespace Ui {
class TAlumForm;
}

namespace tarvel::screens {

class TAlumForm : public DataEntryForm {
  Q_OBJECT

 public:
  TAlumForm(QWidget* owner, data::SharedState& state);
  ~TAlumForm() override;

  dbase::Table& TAlum() { return table_; }
  ui::DataGrid* DBGridAlum() const;
  ui::TwoPaneSplitter* SplitNomAsg() const;
  ui::HelpText* RichEdit1() const;
  QPushButton* BLimpiarGyD() const;
  QPushButton* BLimpiarAnular() const;
  QPushButton* BInvertirAnular() const;
  QPushButton* BAnular() const;
  QLineEdit* EdAsig() const;

  void BLimpiarGyDClick();
  void BLimpiarAnularClick();
  void BInvertirAnularClick();
  void BAnularClick();
  void DBGridAlumTitleButtonClick(const std::string& field);
  // The field the table is ordered by now, in upper case.
  std::string orderField() const;
  void FormActivate();

 protected:
  void restrictTable(dbase::Table& table) override;
  void newRecord(dbase::Table& table) override;
  void onActivate() override { FormActivate(); }

 private:
  // Runs `change` on every student of the course, each row posted before the
  // next; a refused post stops the walk there, the rows before it changed.
  void forEachStudent(const std::function<void(dbase::Table&)>& change);

  std::unique_ptr<Ui::TAlumForm> ui_;
};

extern TAlumForm* AlumForm;

}  // namespace tarvel::screens
