// The types editor: the types of tipos2, one display block (ASIGS) at a
// time ("Todos": all of them), every column editable, subjects chosen from
// the course's. A row added takes the block being shown, so it stays in
// view, and an N that neither tipos2 nor tipos holds.
#pragma once

#include <QRect>

#include <memory>
#include <optional>
#include <string>

#include "dbase/dbase.hpp"
#include "grouping/types.hpp"
#include "platform/application.hpp"
#include "platform/form.hpp"

class QComboBox;
class QLabel;
class QPushButton;
class QFrame;

namespace Ui {
class TEdiTiposForm2;
}

namespace tarvel::ui {
class DataGrid;
}

namespace tarvel::grouping::ui {

class TEdiTiposForm2 : public tarvel::ui::Form {
  Q_OBJECT

 public:
  // Shows `block` first (the ASIGS of the type the types screen focused).
  TEdiTiposForm2(QWidget* owner, TypesLogic& logic, const std::string& block);
  ~TEdiTiposForm2() override;

  void setPlacement(const QRect& bounds) { placement_ = bounds; }

  dbase::Table& wwTableTipos() { return table_; }
  dbase::Table& wwTableAsigcur() { return asigcur_; }
  tarvel::ui::DataGrid* wwDBGridTipGrup() const;
  QFrame* Panel1() const;
  QLabel* Label1() const;
  QComboBox* CBBloques() const;
  QPushButton* BCerrar() const;
  const std::string& CurrentBlock() const { return currentBlock_; }

  void FormActivate();
  void FormClose();
  void FormDestroy();
  void CBBloquesChange();
  void SpeedButton1Click();
  void wwTableTiposNewRecord(dbase::Table& table);

 protected:
  void onActivate() override { FormActivate(); }
  // A value the grid refused waits in its cell to be corrected: the editor
  // stays open, as a data-entry screen does.
  bool onCloseQuery() override;
  // A close of its table that fails is shown, and the window closes all the
  // same: an error let out here would leave the modal loop running.
  void onClose() override { tarvel::ui::guarded([this] { FormClose(); }); }

 private:
  void takeFirstRowsBlock();

  std::unique_ptr<Ui::TEdiTiposForm2> ui_;
  TypesLogic& logic_;
  dbase::Table table_;
  dbase::Table asigcur_;
  std::string currentBlock_;
  std::optional<QRect> placement_;
};

extern TEdiTiposForm2* EdiTiposForm2;

}  // namespace tarvel::grouping::ui
