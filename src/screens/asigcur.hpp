// Step 4: the subjects of the chosen course. Opening rebuilds the course's
// rows of asigcur from its students (subject_list.hpp) and shows them in
// three grids by kind: optional, common and unused. Closing gives the common
// and unused subjects the course's number of groups as divisions and
// teachers, over whatever was typed there.
#pragma once

#include <memory>

#include "screens/dataentry.hpp"

class QLabel;

namespace Ui {
class TAsigCurForm;
}

namespace tarvel::screens {

// Kept between the screen's instances: the N the next new subject row takes,
// less one, and NGRUP of the chosen course as last read (0 at start).
extern int NextSubjectN;
extern int CourseGroupCount;

class TAsigCurForm : public DataEntryForm {
  Q_OBJECT

 public:
  TAsigCurForm(QWidget* owner, data::SharedState& state);
  ~TAsigCurForm() override;

  dbase::Table& TAsigCurOpt() { return table_; }
  dbase::Table& TAsigCurCom() { return com_; }
  dbase::Table& TAsigCurNoUs() { return noUs_; }
  ui::DataGrid* DBGridAsigCurOpt() const;
  ui::DataGrid* DBGridAsigCurCom() const;
  ui::DataGrid* DBGridAsigCurNoUs() const;
  ui::TwoPaneSplitter* SplitNomAsg() const;
  ui::TwoPaneSplitter* SplitVert() const;
  ui::HelpText* RichEdit1() const;

  void FormActivate();
  void FormClose();
  // Copies the changed field (CUENTA or NASALUM) to every optional subject
  // of the course in the same option block.
  void copyThroughBlock(const std::string& field);

 protected:
  void onActivate() override { FormActivate(); }
  void onClose() override { FormClose(); }

 private:
  void newSubject(dbase::Table& table, int kind);
  void openView(dbase::Table& view, int kind, const std::string& order);

  std::unique_ptr<Ui::TAsigCurForm> ui_;
  dbase::Table com_;
  dbase::Table noUs_;
  bool copying_ = false;
};

extern TAsigCurForm* AsigCurForm;

}  // namespace tarvel::screens
