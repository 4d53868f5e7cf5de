// The group-type editor: the group types of tipgrup2, one group at a time
// ("Todos": all of them), where the user sets divisions and connection
// codes and deletes group types. Its table is its own; the types screen
// refreshes what depends on the group types when it closes.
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
class TEdiTipGrupForm2;
}

namespace tarvel::ui {
class DataGrid;
}

namespace tarvel::grouping::ui {

class TEdiTipGrupForm2 : public tarvel::ui::Form {
  Q_OBJECT

 public:
  // Shows `group` first (the group of the row the types screen focused).
  TEdiTipGrupForm2(QWidget* owner, TypesLogic& logic, const std::string& group);
  ~TEdiTipGrupForm2() override;

  // Where FormActivate puts the window (outer bounds); unset: where Qt
  // puts it.
  void setPlacement(const QRect& bounds) { placement_ = bounds; }

  dbase::Table& wwTableTipGrup() { return table_; }
  tarvel::ui::DataGrid* wwDBGridTipGrup() const;
  QFrame* Panel1() const;
  QLabel* Label1() const;
  QComboBox* CBGrupos() const;
  QPushButton* BCerrar() const;

  void FormActivate();
  void FormClose();
  void CBGruposChange();
  void SpeedButton1Click();

 protected:
  void onActivate() override { FormActivate(); }
  // A value the grid refused waits in its cell to be corrected: the editor
  // stays open, as a data-entry screen does.
  bool onCloseQuery() override;
  // A close of its table that fails is shown, and the window closes all the
  // same: an error let out here would leave the modal loop running.
  void onClose() override { tarvel::ui::guarded([this] { FormClose(); }); }

 private:
  std::unique_ptr<Ui::TEdiTipGrupForm2> ui_;
  dbase::Table table_;
  std::optional<QRect> placement_;
};

extern TEdiTipGrupForm2* EdiTipGrupForm2;

}  // namespace tarvel::grouping::ui
