// Side step 22: the groups of every course, rebuilt from the placed types
// each time the screen opens, so that hand changes here last only until the
// next opening (or the next export, which rebuilds them the same way).
#pragma once

#include <memory>

#include "screens/dataentry.hpp"

namespace Ui {
class TGrupForm;
}

namespace tarvel::screens {

class TGrupForm : public DataEntryForm {
  Q_OBJECT

 public:
  TGrupForm(QWidget* owner, data::SharedState& state);
  ~TGrupForm() override;

  dbase::Table& TGrupos() { return table_; }
  ui::DataGrid* DBGridGrupos() const;
  ui::TwoPaneSplitter* SplitNomAsg() const;

 protected:
  // A new line gets no value from this screen, N included.
  void newRecord(dbase::Table&) override {}

 private:
  std::unique_ptr<Ui::TGrupForm> ui_;
};

extern TGrupForm* GrupForm;

}  // namespace tarvel::screens
