#include "app/controla.hpp"

#include <QAction>
#include <QLabel>
#include <QMenu>

#include <utility>

#include "app/datos.hpp"
#include "app/placeholder.hpp"
#include "data/datafolder.hpp"
#include "data/tableset.hpp"
#include "grouping/ui/tipos.hpp"
#include "listings/step.hpp"
#include "exchange/exportar.hpp"
#include "organiser/window/from_types.hpp"
#include "platform/application.hpp"
#include "platform/data_grid.hpp"
#include "platform/dialogs.hpp"
#include "platform/aside.hpp"
#include "platform/files.hpp"
#include "platform/gradient_panel.hpp"
#include "platform/help.hpp"
#include "platform/look.hpp"
#include "platform/panes.hpp"
#include "platform/shaped_button.hpp"
#include "platform/wait.hpp"
#include "screens/alumnos.hpp"
#include "screens/asigcur.hpp"
#include "screens/cursos.hpp"
#include "screens/sidetables.hpp"
#include "screens/grup.hpp"
#include "ui_controla.h"

namespace tarvel::app {

TControlaForm* ControlaForm = nullptr;

namespace {

constexpr int kWindowWidth = 480;
constexpr int kStartHeight = 234;
constexpr int kStartShownHeight = 230;
constexpr int kBarHeight = 61;
constexpr int kButtonsStartY = 170;
constexpr int kButtonsBarY = 2;
// The longest out-of-memory message, in characters.
constexpr int kMemInsufLength = 79;

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Copies one field of the current row of `from` into field `index` of `to`
// (in edit or insert state), keeping the value's kind.
void copyField(dbase::Table& from, dbase::Table& to, int index) {
  dbase::Field src = from.field(index);
  dbase::Field dst = to.field(index);
  if (src.isNull()) {
    dst.clear();
    return;
  }
  switch (dst.type()) {
    case dbase::FieldType::SmallInt: dst.setInteger(src.asInteger()); break;
    case dbase::FieldType::Float: dst.setFloat(src.asFloat()); break;
    case dbase::FieldType::Boolean: dst.setBoolean(src.asBoolean()); break;
    default: dst.setString(src.asString()); break;
  }
}

// N of a table's current line; 0 when the table shows no line or has no N.
int currentN(dbase::Table& table) {
  if (table.isEmpty() || table.fieldIndex("N") < 0) return 0;
  return table.field("N").asInteger();
}

// The size a field is compared by: the width for the kinds whose size is
// their own, a fixed size for the kinds whose storage does not vary.
int dataSize(const dbase::FieldDef& def) {
  switch (def.type) {
    case dbase::FieldType::SmallInt: return 2;
    case dbase::FieldType::Float: return 8;
    case dbase::FieldType::Boolean: return 2;
    default: return def.size;
  }
}

// Re-enables a table's data-aware controls on every way out.
struct ControlsSuspended {
  explicit ControlsSuspended(dbase::Table& t) : table(t) { table.disableControls(); }
  ~ControlsSuspended() { table.enableControls(); }
  dbase::Table& table;
};

}  // namespace

QString stepTitle(int step) {
  switch (step) {
    case kStepCourses: return QStringLiteral("Cursos");
    case kStepStudents:
    case kStepStudentsAgain: return QStringLiteral("Alumnos");
    case kStepCourseSubjects: return QStringLiteral("Asignaturas del curso");
    case kStepTypes: return QStringLiteral("Organizar los grupos");
    case kStepExport: return QStringLiteral("Exportar");
    case kStepSubjectNames: return QStringLiteral("Nombres de las asignaturas");
    case kStepTeachers: return QStringLiteral("Profesores");
    case kStepGroups: return QStringLiteral("Grupos");
    case kStepRooms: return QStringLiteral("Aulas");
    case kStepListings: return QStringLiteral("Listados de alumnos");
    default: return {};
  }
}

TControlaForm::TControlaForm(QWidget* parent)
    : ui::Form(parent), ui_(std::make_unique<Ui::TControlaForm>()) {
  ControlaForm = this;
  ReportMemInsuf = [this](const std::string& text) { MemInsuf(text); };
  ui_->setupUi(this);
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setHelpContext(ui::kMainHelpContext);
  setWindowTitle(QStringLiteral("Tarvel"));

  ProgramFolder = files::programFolder();
  // Work that a kill cut short (an import, a copy, an index write, tables
  // rewritten inside a data folder) leaves hidden folders and files behind
  // in the program folder and in its data folders: they go now, and old
  // entries that a swap had stepped aside come back.
  files::clearLeftoversBelow(files::toLocal(ProgramFolder));

  Draw3D1()->setColours(ui::kGradientFrom, ui::kGradientTo);
  const QColor navy(0, 0, 128);
  for (QLabel* label : {LabOstrela(), LabVersion()}) {
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, navy);
    label->setPalette(pal);
  }
  LabOstrela()->setFont(ui::pixelFont(QStringLiteral("Arial"), 48));
  LabVersion()->setFont(ui::pixelFont(QStringLiteral("Arial"), 20));
  RichEdit1()->setBackground(ui::winColor(8454143));
  RichEdit1()->setFocusPolicy(Qt::NoFocus);

  buildButtons();
  buildMenus();
  resize(kWindowWidth, kStartHeight);
}

TControlaForm::~TControlaForm() {
  // The screens go with the window; their tables close before the connection.
  delete screen_.data();
  delete dialog_.data();
  CurTable = nullptr;
  DepositTable.reset();
  if (ControlaForm == this) ControlaForm = nullptr;
}

QLabel* TControlaForm::LabOstrela() const { return ui_->LabOstrela; }
QLabel* TControlaForm::LabVersion() const { return ui_->LabVersion; }
ui::HelpText* TControlaForm::RichEdit1() const { return ui_->RichEdit1; }
ui::GradientPanel* TControlaForm::Draw3D1() const { return ui_->Draw3D1; }

void TControlaForm::buildButtons() {
  using Shape = ui::ShapedButton::Shape;
  auto make = [this](const char* caption, Shape shape, const char* name) {
    auto* b = new ui::ShapedButton(QString::fromUtf8(caption), shape, Draw3D1());
    b->setObjectName(QString::fromLatin1(name));
    b->setFont(ui::pixelFont(QStringLiteral("Arial"), 12, true));
    b->resize(85, 24);
    return b;
  };
  BAnterior = make("&Anterior", Shape::ArrowLeft, "BAnterior");
  BSiguiente = make("&Siguiente", Shape::ArrowRight, "BSiguiente");
  BIrA = make("&Ir a ...", Shape::Rounded, "BIrA");
  BAyuda = make("&Ayuda", Shape::Rounded, "BAyuda");
  BSalir = make("&Salir", Shape::Rounded, "BSalir");
  placeButtons(kButtonsStartY);

  connect(BAnterior, &QAbstractButton::clicked, this, [this] { BAnteriorClick(); });
  connect(BSiguiente, &QAbstractButton::clicked, this, [this] { BSiguienteClick(); });
  connect(BIrA, &QAbstractButton::clicked, this, [this] { BIrAClick(); });
  connect(BAyuda, &QAbstractButton::clicked, this, [this] { BAyudaClick(); });
  connect(BSalir, &QAbstractButton::clicked, this, [this] { Salir1Click(); });
}

void TControlaForm::placeButtons(int y) {
  BAnterior->move(9, y);
  BSiguiente->move(102, y);
  BIrA->move(195, y);
  BAyuda->move(288, y);
  BSalir->move(382, y);
}

void TControlaForm::buildMenus() {
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  auto lineItem = [this](const char* caption, const QKeySequence& keys, const char* name,
                         void (TControlaForm::*handler)()) {
    QAction* a = PopupMenu1->addAction(QString::fromUtf8(caption));
    a->setObjectName(QString::fromLatin1(name));
    a->setShortcut(keys);
    // The grids that show the menu carry its actions; the keys act there.
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(a, &QAction::triggered, this, [this, handler] {
      // What is being typed in a cell belongs to the row the command acts on;
      // a value the cell refused waits there to be corrected.
      if (!ui::commitFocusedGridEdit()) return;
      ui::guarded([&] { (this->*handler)(); });
    });
    return a;
  };
  Inserta = lineItem("&Insertar línea", QKeySequence(Qt::Key_Insert), "Inserta",
                     &TControlaForm::InsertaClick);
  Suprime = lineItem("&Suprimir línea", QKeySequence(Qt::CTRL | Qt::Key_S), "Suprime",
                     &TControlaForm::SuprimeClick);
  Recupera = lineItem("&Recuperar línea", QKeySequence(Qt::CTRL | Qt::Key_R), "Recupera",
                      &TControlaForm::RecuperaClick);

  PopupMenuControla = new QMenu(this);
  PopupMenuControla->setObjectName(QStringLiteral("PopupMenuControla"));
  auto stepItem = [this](const char* caption, const char* name, void (TControlaForm::*handler)()) {
    QAction* a = PopupMenuControla->addAction(QString::fromUtf8(caption));
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    return a;
  };
  MIDatos = stepItem("&1 - Abrir o importar datos", "MIDatos", &TControlaForm::MIDatosClick);
  MISelecCurso =
      stepItem("&2 - Seleccionar curso", "MISelecCurso", &TControlaForm::MISelecCursoClick);
  MIAlumnos = stepItem("&3 - Alumnos", "MIAlumnos", &TControlaForm::MIAlumnosClick);
  MIAsiCur = stepItem("&4 - Asignaturas del curso", "MIAsiCur", &TControlaForm::MIAsiCurClick);
  MITipos = stepItem("&5 - Organizar los grupos", "MITipos", &TControlaForm::MITiposClick);
  MIExportar = stepItem("6 - Exportar", "MIExportar", &TControlaForm::MIExportarClick);
  PopupMenuControla->addSeparator()->setObjectName(QStringLiteral("N1"));
  Nombresdelasasignaturas1 = stepItem("Nombres de las &asignaturas", "Nombresdelasasignaturas1",
                                      &TControlaForm::MINomAsgClick);
  Profesores1 = stepItem("&Profesores", "Profesores1", &TControlaForm::MIProfesClick);
  Grupos1 = stepItem("&Grupos", "Grupos1", &TControlaForm::MIGruposClick);
  Aulas1 = stepItem("&Aulas", "Aulas1", &TControlaForm::MIAulasClick);
  ListadosAlumnos =
      stepItem("Listados de alumnos", "ListadosAlumnos", &TControlaForm::MIListadosClick);
  Salvardatoscomo1 =
      stepItem("Salvar datos &como", "Salvardatoscomo1", &TControlaForm::Salvardatoscomo1Click);
  Salir1 = stepItem("&Salir", "Salir1", &TControlaForm::Salir1Click);
}

// --- Navigation -------------------------------------------------------------

bool TControlaForm::CheckDataFolder() {
  if (Step == kStepData || !DataFolder.empty()) return true;
  ui::dialogs().messageBox(QString::fromUtf8(kNeedDataFolder), ui::Buttons::Ok);
  Step = kStepData;
  return false;
}

bool TControlaForm::CheckCourse() {
  if (!CourseTnc.empty()) return true;
  ui::dialogs().messageBox(QString::fromUtf8(kNeedCourse), ui::Buttons::Ok);
  Step = kStepCourses;
  return false;
}

void TControlaForm::navigate(Move move, int menuStep, bool menuCourseGuard) {
  ui::guarded([&] {
    if (!LeaveStep()) return;
    switch (move) {
      case Move::Next: Step = Step < kStepExport ? Step + 1 : kStepTypes; break;
      case Move::Prior: Step = (Step >= 1 && Step <= 19) ? Step - 1 : kStepTypes; break;
      case Move::Menu: Step = menuStep; break;
    }
    const bool courseGuard = move == Move::Menu ? menuCourseGuard : Step > kStepCourses;
    if (CheckDataFolder() && courseGuard) CheckCourse();
    ShowStep();
  });
}

void TControlaForm::BSiguienteClick() { navigate(Move::Next, 0, false); }
void TControlaForm::BAnteriorClick() { navigate(Move::Prior, 0, false); }

void TControlaForm::BIrAClick() { PopupMenuControla->popup(QPoint(100, 100)); }

void TControlaForm::BAyudaClick() { ui::help().showHelp(ui::kMainHelpContext); }

void TControlaForm::Salir1Click() { close(); }

bool TControlaForm::LeaveStep() {
  switch (Step) {
    case kStepStart:
      LabOstrela()->hide();
      LabVersion()->hide();
      RichEdit1()->hide();
      placeButtons(kButtonsBarY);
      setBounds(0, 0, kWindowWidth, kBarHeight);
      break;
    case kStepCourses:
    case kStepStudents:
    case kStepCourseSubjects:
    case kStepTypes:
    case kStepStudentsAgain:
    case kStepSubjectNames:
    case kStepTeachers:
    case kStepGroups:
    case kStepRooms:
      if (screen_) {
        QPointer<ui::Form> screen = screen_;
        if (!screen->close() && screen) return false;
        delete screen.data();
      }
      screen_ = nullptr;
      break;
    case kStepListings:
      listings::DeleteListingForms();
      delete dialog_.data();
      dialog_ = nullptr;
      break;
    case kStepData:
    case kStepExport:
      delete dialog_.data();
      dialog_ = nullptr;
      break;
    default: break;
  }
  return true;
}

void TControlaForm::showStepScreen(ui::Form* screen) {
  screen_ = screen;
  screen->showModeless();
}

void TControlaForm::ShowStep() {
  switch (Step) {
    case kStepStart: {
      LabOstrela()->show();
      LabVersion()->show();
      RichEdit1()->show();
      placeButtons(kButtonsStartY);
      setBounds(0, 0, kWindowWidth, kStartShownHeight);
      QPalette pal = palette();
      pal.setColor(QPalette::Window, pal.color(QPalette::Button));
      setPalette(pal);
      break;
    }
    case kStepData: {
      auto* dialog = new TDatosForm(this);
      DatosForm = dialog;
      dialog_ = dialog;
      dialog->showModal();
      if (DataFolder.empty()) return;
      data::completeAlumTags(Database);
      BSiguienteClick();
      break;
    }
    case kStepCourses: {
      auto* screen = new screens::TCursosForm(this, state());
      showStepScreen(screen);
      break;
    }
    case kStepTypes: {
      auto* screen = new grouping::ui::TTiposForm(this, state());
      screen->RunOrganizer = organiser::RunOrganizerFromTypes;
      showStepScreen(screen);
      break;
    }
    case kStepStudents:
    case kStepStudentsAgain:
      showStepScreen(new screens::TAlumForm(this, state()));
      break;
    case kStepCourseSubjects:
      showStepScreen(new screens::TAsigCurForm(this, state()));
      break;
    case kStepSubjectNames:
      showStepScreen(new screens::TNomAsgForm(this, state()));
      break;
    case kStepTeachers:
      showStepScreen(new screens::TProfesForm(this, state()));
      break;
    case kStepRooms:
      showStepScreen(new screens::TAulasForm(this, state()));
      break;
    case kStepGroups:
      showStepScreen(new screens::TGrupForm(this, state()));
      break;
    case kStepExport: {
      auto* dialog = new exchange::TExportarForm(this, state());
      dialog_ = dialog;
      dialog->showModal();
      BAnteriorClick();
      break;
    }
    case kStepListings:
      listings::ShowListings(this, state(), dialog_);
      break;
    default: break;
  }
}

void TControlaForm::onActivate() { FormActivate(); }

bool TControlaForm::onCloseQuery() { return !screen_ || screen_->closeQuery(); }

void TControlaForm::onClose() {
  // The hand work of the types screen lives in tipos2 and tipgrup2 until its
  // closing merges them into tipos and tipgrup, while every move has already
  // written the students' groups: gone without its closing, the screen would
  // leave alum and the type tables disagreeing. The other screens go with
  // the window as they are (their pending edit was posted by the query).
  if (auto* types = qobject_cast<grouping::ui::TTiposForm*>(screen_.data())) types->close();
  // The program ends with this window. The tables still open (the screen's,
  // the deposit) are closed here, where a close that fails is shown; the
  // destructors that would close them otherwise cannot tell it.
  ui::guarded([this] {
    if (DepositTable) DepositTable->close();
    Database.close();
  });
}

void TControlaForm::FormActivate() {
  const QRect frame = frameGeometry();
  if (frame.topLeft() != QPoint(0, 0)) move(0, 0);
}

// --- Out of memory --------------------------------------------------------------

void TControlaForm::MemInsuf(const std::string& text) {
  const QString message = (QString::fromUtf8(kMemInsuf) + QString::fromStdString(text))
                              .left(kMemInsufLength);
  ui::dialogs().messageBox(message, ui::Buttons::Ok, ui::Icon::Exclamation);
}

// --- Line-editing menu ------------------------------------------------------------

void TControlaForm::InsertLine() {
  if (!CurTable || !CurTable->active()) return;
  SavedN = currentN(*CurTable);
  CurTable->insert();
}

void TControlaForm::DeleteLine() {
  if (!CurTable || !CurTable->active()) return;
  if (CurTable->isEmpty()) {
    Recupera->setEnabled(false);
    return;
  }
  PrepareDeposit();
  {
    ControlsSuspended suspended(*CurTable);
    DepositTable->append();
    for (int i = 0; i < CurTable->fieldCount(); ++i) copyField(*CurTable, *DepositTable, i);
    DepositTable->post();
    CurTable->remove();
  }
  Recupera->setEnabled(true);
}

void TControlaForm::PrepareDeposit() {
  if (!DepositTable) DepositTable = std::make_unique<dbase::Table>();
  DepositTable->close();
  DepositTable->setDatabase(CurTable->database());
  DepositTable->setTableName("Deposito.dbf");
  std::vector<dbase::FieldDef> fields;
  for (int i = 0; i < CurTable->fieldCount(); ++i) {
    dbase::FieldDef def = CurTable->fieldDef(i);
    switch (def.type) {
      case dbase::FieldType::SmallInt:
      case dbase::FieldType::Float:
      case dbase::FieldType::Boolean:
      case dbase::FieldType::Unknown:
        def.size = 0;
        def.decimals = 0;
        break;
      default: break;
    }
    fields.push_back(def);
  }
  CurTable->database()->createTable("Deposito.dbf", fields, {});
  DepositTable->open();
  if (!DepositTable->isEmpty()) DepositTable->emptyTable();
}

int TControlaForm::DepositDiffers() {
  if (!CurTable || !DepositTable || !DepositTable->active()) return 1;
  if (CurTable->fieldCount() != DepositTable->fieldCount()) return 1;
  for (int i = 0; i < CurTable->fieldCount(); ++i) {
    const dbase::FieldDef& a = CurTable->fieldDef(i);
    const dbase::FieldDef& b = DepositTable->fieldDef(i);
    if (a.type != b.type || dataSize(a) != dataSize(b)) return 1;
  }
  return 0;
}

void TControlaForm::RecoverLine() {
  if (!DepositTable || !CurTable || !CurTable->active()) return;
  if (DepositDiffers() == 1) return;
  SavedN = currentN(*CurTable);
  DepositTable->first();
  if (DepositTable->isEmpty()) return;
  DepositTable->edit();
  // Only feeds the copy below; the deposit row keeps its own N.
  if (DepositTable->fieldIndex("N") >= 0) DepositTable->field("N").setInteger(SavedN);
  // The screen's field handlers wait until the whole line is in: one that
  // posts (the option block copy of step 4) would post a half-copied line
  // and leave the rest of the copy without an edit to go into.
  dbase::Table& target = *CurTable;
  auto handler = std::exchange(target.onFieldChange, nullptr);
  try {
    target.insert();
    for (int i = 0; i < DepositTable->fieldCount(); ++i) copyField(*DepositTable, target, i);
    target.post();
  } catch (...) {
    target.onFieldChange = std::move(handler);
    DepositTable->cancel();
    throw;
  }
  target.onFieldChange = handler;
  DepositTable->cancel();
  // Each handler then runs once, on the posted line, as the copy would have
  // run it field by field.
  if (handler)
    for (int i = 0; i < target.fieldCount(); ++i) handler(target, i);
  target.refresh();
}

// --- Save as ------------------------------------------------------------------

void TControlaForm::setDataCaption() {
  setWindowTitle(QStringLiteral("Datos [") + qs(DataName) + QStringLiteral("] ") +
                 qs(CourseCurso));
}

void TControlaForm::Salvardatoscomo1Click() {
  ui::guarded([&] {
    const std::string source = DataFolder;
    if (source.empty()) {
      // Nothing to copy: the same notice as the steps that need a folder.
      ui::dialogs().messageBox(QString::fromUtf8(kNeedDataFolder), ui::Buttons::Ok);
      return;
    }
    QString name = QString::fromUtf8(data::kSaveAsInitial);
    if (!ui::dialogs().inputQuery(QString::fromUtf8(data::kSaveAsCaption),
                                  QString::fromUtf8(data::kSaveAsPrompt), name))
      return;
    const std::string typed = name.toStdString();
    switch (data::checkSaveAsName(ProgramFolder, source, typed)) {
      case data::SaveAsCheck::EmptyName:
        ui::dialogs().messageBox(QString::fromUtf8(data::kEmptyFolderName), ui::Buttons::Ok);
        return;
      case data::SaveAsCheck::SameFolder: return;
      case data::SaveAsCheck::Exists:
        if (ui::dialogs().messageBox(QString::fromUtf8(data::kFolderExists),
                                     ui::Buttons::OkCancel) != ui::Answer::Ok)
          return;
        break;
      case data::SaveAsCheck::New: break;
    }
    const std::string target = data::saveAsTarget(ProgramFolder, typed);

    if (!LeaveStep()) return;
    data::SaveAsResult result;
    {
      ui::HourglassCursor hourglass;
      result = data::saveDataFolderAs(Database, source, target);
      // A closed connection closed the deposit too; it is made again by the
      // next deletion.
      if (DepositTable && !DepositTable->active()) DepositTable.reset();
      if (result.ok) {
        DataFolder = files::withSeparator(target);
        DataName = DataFolder;
      }
    }
    if (!result.ok) {
      ui::dialogs().messageBox(qs(result.message), ui::Buttons::Ok);
      ShowStep();
      return;
    }
    setDataCaption();
    ShowStep();
  });
}

}  // namespace tarvel::app
