// The automatic organiser's window and its entry from the types screen:
// load the course from the data folder, refuse what cannot be organised,
// show the window in which the user starts (and may stop) one run, and
// save the result into tipos and tipgrup once the window has closed.
//
// A run holds the user-interface thread: the engine's refresh callback lets
// the window process its messages now and then, which is how "&Parar" and
// "&Salir" reach their handlers. Those handlers only set flags.
#pragma once

#include <QElapsedTimer>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "data/shared_state.hpp"
#include "organiser/organiser.hpp"
#include "organiser/tables.hpp"
#include "platform/form.hpp"

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QGroupBox;

namespace Ui {
class TFormOrganizar;
}

namespace tarvel::organiser {

class ElapsedClock;

// The numbering alphabets chosen in the organiser window: they hold for the
// rest of the program run (groups upper-case first, divisions and
// connections lower-case first until the user chooses others).
Options& OrganizerNumbering();

// For tests: makes the engine's allocation of a place tag fail.
extern std::function<bool(std::string_view)> OrganizerAllocationFault;

// Put before the reason when the result could not be saved.
inline constexpr const char* kSaveFailed = "No se ha podido guardar el resultado del organizador: ";

// The entry of "&Org. Automática". `hasGroupTypes`: the types screen's group
// types table holds rows (then "&Todos" is not offered). Returns true when a
// run was made and its result written into tipos and tipgrup, so that the
// types screen reloads its working copies; false after a refusal, a window
// closed without a run, or a run that ran out of memory (whose result is not
// saved, so the working copies stay as they are), or a save that failed
// (shown as a message; tipos and tipgrup stay as they were).
bool RunOrganizer(QWidget* owner, data::SharedState& state, const TypesScreenLists& lists,
                  bool hasGroupTypes);

class TFormOrganizar : public ui::Form {
  Q_OBJECT

 public:
  // `input`: the course as loaded; `opened`: the engine's answer to the
  // checks (its counts fill the counters).
  TFormOrganizar(QWidget* owner, data::SharedState& state, Input input, const Output& opened,
                 bool hasGroupTypes);
  ~TFormOrganizar() override;

  QPushButton* BOrganizarTodos() const;
  QPushButton* BOrganizarNoCol() const;
  QPushButton* BOrganizarActual() const;
  QPushButton* BParar() const;
  QPushButton* BSalir() const;
  QLabel* LabTextoGen() const;
  QLabel* LabMemDisp() const;
  QLabel* LabTotAlum() const;
  QLabel* LabActAlum() const;
  QLabel* LabSinColAlum() const;
  QCheckBox* CBOptimos() const;
  QCheckBox* CBOpciones() const;
  QGroupBox* RGGru() const;
  QGroupBox* RGDiv() const;
  QGroupBox* RGCon() const;
  ElapsedClock* OvcClockTotal() const;
  // The item chosen in a numbering radio group; -1 when none is.
  static int itemIndex(QGroupBox* group);
  static void setItemIndex(QGroupBox* group, int item);

  void BOrganizarTodosClick(int tag);
  void BPararClick();
  void BSalirClick();
  void FormClose();

  // What the window leaves to the entry.
  Mode organizerMode() const { return mode_; }
  const Output& result() const { return result_; }
  const Options& runOptions() const { return runOptions_; }
  bool running() const { return running_; }
  int refreshCalls() const { return refreshCalls_; }

 protected:
  void onClose() override { FormClose(); }

 private:
  class Window;
  friend class Window;

  void ReadOrganizerOptions();
  void FinishOrganizerRun();
  void showProgress(int memoryBudget);
  void onRefresh(int memoryBudget);
  void processMessages();

  data::SharedState& state_;
  std::unique_ptr<Ui::TFormOrganizar> ui_;
  Input input_;
  Output result_;
  Options runOptions_;
  Mode mode_ = Mode::None;
  int organizerStop_ = 0;
  int currentStudent_ = 0;
  bool running_ = false;
  bool memoryReported_ = false;
  int refreshCalls_ = 0;
  QElapsedTimer sinceMessages_;
  // What the engine reported last, shown at most every few hundred ms.
  QElapsedTimer sinceShown_;
  std::string pendingStatus_;
  int pendingUnplaced_ = 0;
  bool pendingShown_ = true;
};

extern TFormOrganizar* FormOrganizar;

}  // namespace tarvel::organiser
