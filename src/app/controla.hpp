// The main window: the start screen, then the bar at the top of the screen
// from which the user walks through the numbered steps. It owns the database
// connection, the chosen course and the line-editing menu that every data
// grid of the course-data screens uses.
#pragma once

#include <QPointer>

#include <memory>
#include <string>

#include "data/shared_state.hpp"
#include "dbase/dbase.hpp"
#include "platform/form.hpp"

class QAction;
class QLabel;
class QMenu;

namespace Ui {
class TControlaForm;
}

namespace tarvel::ui {
class GradientPanel;
class HelpText;
class ShapedButton;
}  // namespace tarvel::ui

namespace tarvel::app {

class TDatosForm;

// Guard messages of the navigation.
inline constexpr const char* kNeedDataFolder =
    "Antes de continuar debe importar o seleccionar una carpeta de datos";
inline constexpr const char* kNeedCourse = "Antes de continuar debe seleccionar un Curso";
inline constexpr const char* kMemInsuf = "MEMORIA INSUFICIENTE ";

// Steps of the navigation.
enum StepNo {
  kStepStart = 0,
  kStepData = 1,
  kStepCourses = 2,
  kStepStudents = 3,
  kStepCourseSubjects = 4,
  kStepTypes = 5,
  kStepStudentsAgain = 6,
  kStepExport = 7,
  kStepSubjectNames = 20,
  kStepTeachers = 21,
  kStepGroups = 22,
  kStepRooms = 23,
  kStepListings = 24,
};

// The title a step's window carries ("Alumnos", "Profesores", ...); empty
// for the steps without a window of their own.
QString stepTitle(int step);

class TControlaForm : public ui::Form, public data::SharedState {
  Q_OBJECT

 public:
  explicit TControlaForm(QWidget* parent = nullptr);
  ~TControlaForm() override;

  // The state the screens share (data::SharedState) is a base of the main
  // window: the screens get it as that object alone.
  data::SharedState& state() { return *this; }

  // --- Components ---
  QAction* Inserta = nullptr;
  QAction* Suprime = nullptr;
  QAction* Recupera = nullptr;
  QMenu* PopupMenuControla = nullptr;  // the step menu of "&Ir a ..."
  QAction* MIDatos = nullptr;
  QAction* MISelecCurso = nullptr;
  QAction* MIAlumnos = nullptr;
  QAction* MIAsiCur = nullptr;
  QAction* MITipos = nullptr;
  QAction* MIExportar = nullptr;
  QAction* Nombresdelasasignaturas1 = nullptr;
  QAction* Profesores1 = nullptr;
  QAction* Grupos1 = nullptr;
  QAction* Aulas1 = nullptr;
  QAction* ListadosAlumnos = nullptr;
  QAction* Salvardatoscomo1 = nullptr;
  QAction* Salir1 = nullptr;
  ui::ShapedButton* BAnterior = nullptr;
  ui::ShapedButton* BSiguiente = nullptr;
  ui::ShapedButton* BIrA = nullptr;
  ui::ShapedButton* BAyuda = nullptr;
  ui::ShapedButton* BSalir = nullptr;
  QLabel* LabOstrela() const;
  QLabel* LabVersion() const;
  ui::HelpText* RichEdit1() const;
  ui::GradientPanel* Draw3D1() const;

  // The window of the current step (none at steps 0, 1, 7 and 24 after
  // their dialogs, or when the step has no window).
  ui::Form* stepScreen() const { return screen_; }
  // The modal dialog of step 1 or 7, or the filter dialog of step 24, while
  // it exists.
  ui::Form* stepDialog() const { return dialog_; }

  // --- Navigation ---
  void ShowStep();
  // False when the step's screen refused to close (an edit it could not
  // post); the step then stays as it is.
  bool LeaveStep();
  bool CheckDataFolder();
  bool CheckCourse();
  void BSiguienteClick();
  void BAnteriorClick();
  void BIrAClick();
  void BAyudaClick();
  void Salir1Click();
  void MIDatosClick() { goToStep(kStepData, false); }
  void MISelecCursoClick() { goToStep(kStepCourses, false); }
  void MIAlumnosClick() { goToStep(kStepStudents, true); }
  void MIAsiCurClick() { goToStep(kStepCourseSubjects, true); }
  void MITiposClick() { goToStep(kStepTypes, true); }
  void MIExportarClick() { goToStep(kStepExport, false); }
  void MINomAsgClick() { goToStep(kStepSubjectNames, false); }
  void MIProfesClick() { goToStep(kStepTeachers, false); }
  void MIGruposClick() { goToStep(kStepGroups, false); }
  void MIAulasClick() { goToStep(kStepRooms, false); }
  void MIListadosClick() { goToStep(kStepListings, false); }
  void Salvardatoscomo1Click();

  // --- Line-editing menu ---
  void InsertaClick() { InsertLine(); }
  void SuprimeClick() { DeleteLine(); }
  void RecuperaClick() { RecoverLine(); }
  void InsertLine();
  void DeleteLine();
  void RecoverLine();
  void PrepareDeposit();
  int DepositDiffers();

  // The organiser's out-of-memory message.
  void MemInsuf(const std::string& text);

  // The main window's title for the open data folder after a save-as.
  void setDataCaption();

  // Every activation puts the window back in the top left corner.
  void FormActivate();

 protected:
  void onActivate() override;
  // The bar's close and "&Salir" first post the screen's pending edit.
  bool onCloseQuery() override;
  // Ending the program closes the types screen, whose closing merges its
  // working copies back.
  void onClose() override;

 private:
  void buildMenus();
  void buildButtons();
  void placeButtons(int y);
  // The four-step move of every button and menu item.
  enum class Move { Next, Prior, Menu };
  void navigate(Move move, int menuStep, bool menuCourseGuard);
  void goToStep(int step, bool courseGuard) { navigate(Move::Menu, step, courseGuard); }
  void showStepScreen(ui::Form* screen);
  void runModalPlaceholder(int step);

  std::unique_ptr<Ui::TControlaForm> ui_;
  QPointer<ui::Form> screen_;
  QPointer<ui::Form> dialog_;
};

// The live main window.
extern TControlaForm* ControlaForm;

}  // namespace tarvel::app
