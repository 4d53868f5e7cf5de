// Step 2: the courses of the data folder, and the choice of the course to
// work on (the row under the cursor when the screen closes).
#pragma once

#include <memory>

#include "screens/dataentry.hpp"

namespace Ui {
class TCursosForm;
}

namespace tarvel::screens {

class TCursosForm : public DataEntryForm {
  Q_OBJECT

 public:
  TCursosForm(QWidget* owner, data::SharedState& state);
  ~TCursosForm() override;

  dbase::Table& TCursos() { return table_; }
  ui::DataGrid* DBGridCursos() const;
  ui::TwoPaneSplitter* SplitNomAsg() const;
  ui::HelpText* RichEdit1() const;

  void TCursosBeforePost(dbase::Table& table);
  void DBGridCursosRowChanged();
  void FormActivate();
  void FormClose();

 protected:
  void onActivate() override { FormActivate(); }
  void onClose() override { FormClose(); }

 private:
  void setTitle(const std::string& tnc);
  std::unique_ptr<Ui::TCursosForm> ui_;
};

extern TCursosForm* CursosForm;

}  // namespace tarvel::screens
