#include "organiser/window/organizar.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QFontDatabase>
#include <QStyle>

#include "organiser/window/elapsed_clock.hpp"
#include "platform/dialogs.hpp"
#include "platform/look.hpp"
#include "ui_organizar.h"

namespace tarvel::organiser {

TFormOrganizar* FormOrganizar = nullptr;
std::function<bool(std::string_view)> OrganizerAllocationFault;

Options& OrganizerNumbering() {
  static Options numbering;
  return numbering;
}

namespace {

constexpr int kOrganizerHelp = 2009;
constexpr int kMemoryBudgetAtStart = 1048576;
// The engine calls its refresh very often; the clock is read only on every
// 64th call, and messages are processed at most this often, which keeps
// "&Parar" and "&Salir" well within a tenth of a second and costs the run
// next to nothing.
constexpr int kRefreshMask = 63;
constexpr qint64 kMessagesEveryMs = 30;
// The status text and the counters change before every block, hundreds of
// times a second on a big course; repainting them each time would cost the
// run several per cent. They are shown a few times a second instead, which
// is all an eye can follow.
constexpr qint64 kShowEveryMs = 200;

QString format5d(int value) { return QString::asprintf("%5d", value); }

void showAttention(const std::string& text) {
  ui::dialogs().messageBox(QString::fromStdString(text), ui::Buttons::Ok, ui::Icon::Exclamation);
}

Alphabet alphabetOfItem(int item, Alphabet none) {
  switch (item) {
    case 0: return Alphabet::UpperFirst;
    case 1: return Alphabet::DigitsFirst;
    case 2: return Alphabet::LowerFirst;
    default: return none;
  }
}

// The checks before the window: refusals as message boxes, the
// out-of-memory message through the main window's.
class EntryCallbacks : public Callbacks {
 public:
  explicit EntryCallbacks(data::SharedState& state) : state_(state) {}
  void message(const std::string& text) override { showAttention(text); }
  void outOfMemory(const std::string& placeTag) override {
    if (reported_) return;
    reported_ = true;
    state_.ReportMemInsuf(placeTag);
  }
  bool failAllocation(std::string_view placeTag) override {
    return OrganizerAllocationFault && OrganizerAllocationFault(placeTag);
  }

 private:
  data::SharedState& state_;
  bool reported_ = false;
};

}  // namespace

// The engine's view of the window during a run.
class TFormOrganizar::Window : public Callbacks {
 public:
  explicit Window(TFormOrganizar& form) : f_(form) {}
  void message(const std::string& text) override { showAttention(text); }
  void outOfMemory(const std::string& placeTag) override {
    // However often the engine reports it, the user hears of it once a run.
    if (f_.memoryReported_) return;
    f_.memoryReported_ = true;
    f_.state_.ReportMemInsuf(placeTag);
  }
  void statusText(const std::string& text) override {
    f_.pendingStatus_ = text;
    f_.pendingShown_ = false;
  }
  void counters(int current, int unplaced) override {
    f_.currentStudent_ = current;
    f_.pendingUnplaced_ = unplaced;
    f_.pendingShown_ = false;
  }
  void refresh(int memoryBudget) override { f_.onRefresh(memoryBudget); }
  bool stopRequested() override { return f_.organizerStop_ != 0; }
  bool failAllocation(std::string_view placeTag) override {
    return OrganizerAllocationFault && OrganizerAllocationFault(placeTag);
  }

 private:
  TFormOrganizar& f_;
};

TFormOrganizar::TFormOrganizar(QWidget* owner, data::SharedState& state, Input input,
                               const Output& opened, bool hasGroupTypes)
    : ui::Form(owner), state_(state), ui_(std::make_unique<Ui::TFormOrganizar>()),
      input_(std::move(input)) {
  FormOrganizar = this;
  ui_->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFont(ui::screenFont());
  setFixedSize(420, 386);
  setHelpContext(kOrganizerHelp);
  const QRect screen = screenArea();
  move(screen.center() - QPoint(width() / 2, height() / 2));

  ui_->Label6->setFont(ui::pixelFont(QStringLiteral("Arial"), 18, true));
  ui_->fcLabel2->setFont(ui::pixelFont(QStringLiteral("Arial"), 16, true));
  ui_->LabTextoGen->setFont(ui::pixelFont(QStringLiteral("Arial"), 16));
  ui_->Label2->setFont(ui::pixelFont(QStringLiteral("Arial"), 12, true));
  for (QLabel* value : {ui_->LabTotAlum, ui_->LabActAlum, ui_->LabSinColAlum, ui_->LabMemDisp})
    value->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  QStyle* st = style();
  for (QPushButton* b : {ui_->BOrganizarTodos, ui_->BOrganizarNoCol, ui_->BOrganizarActual})
    b->setIcon(st->standardIcon(QStyle::SP_MediaPlay));
  ui_->BParar->setIcon(st->standardIcon(QStyle::SP_MediaStop));
  ui_->BSalir->setIcon(st->standardIcon(QStyle::SP_DialogCloseButton));

  for (QPushButton* b : {ui_->BOrganizarTodos, ui_->BOrganizarNoCol, ui_->BOrganizarActual}) {
    const int tag = b->property("Tag").toInt();
    connect(b, &QPushButton::clicked, this, [this, tag] { BOrganizarTodosClick(tag); });
  }
  connect(ui_->BParar, &QPushButton::clicked, this, [this] { BPararClick(); });
  connect(ui_->BSalir, &QPushButton::clicked, this, [this] { BSalirClick(); });

  // FormCreate.
  setWindowTitle(QStringLiteral("Generador de grupos   ") +
                 QString::fromStdString(state_.CourseTurno + " " + state_.CourseNivel + " " +
                                        state_.CourseCurso));
  for (QLabel* l : {ui_->LabMemDisp, ui_->LabTotAlum, ui_->LabActAlum, ui_->LabSinColAlum,
                    ui_->LabTextoGen})
    l->clear();
  ui_->BParar->hide();
  ui_->LabTotAlum->setText(format5d(opened.totalStudents));
  currentStudent_ = 0;
  ui_->LabActAlum->setText(format5d(currentStudent_));
  ui_->LabSinColAlum->setText(QString::number(opened.unplaced.value_or(0)));
  const Options& numbering = OrganizerNumbering();
  setItemIndex(ui_->RGGru, static_cast<int>(numbering.groupAlphabet));
  setItemIndex(ui_->RGDiv, static_cast<int>(numbering.divisionAlphabet));
  setItemIndex(ui_->RGCon, static_cast<int>(numbering.connectionAlphabet));
  if (hasGroupTypes) ui_->BOrganizarTodos->hide();
  input_.hasGroupTypes = hasGroupTypes;
  organizerStop_ = 0;
  ui_->LabMemDisp->setText(QString::number(kMemoryBudgetAtStart * 100));
  ui_->OvcClockTotal->start();
}

TFormOrganizar::~TFormOrganizar() {
  if (FormOrganizar == this) FormOrganizar = nullptr;
}

QPushButton* TFormOrganizar::BOrganizarTodos() const { return ui_->BOrganizarTodos; }
QPushButton* TFormOrganizar::BOrganizarNoCol() const { return ui_->BOrganizarNoCol; }
QPushButton* TFormOrganizar::BOrganizarActual() const { return ui_->BOrganizarActual; }
QPushButton* TFormOrganizar::BParar() const { return ui_->BParar; }
QPushButton* TFormOrganizar::BSalir() const { return ui_->BSalir; }
QLabel* TFormOrganizar::LabTextoGen() const { return ui_->LabTextoGen; }
QLabel* TFormOrganizar::LabMemDisp() const { return ui_->LabMemDisp; }
QLabel* TFormOrganizar::LabTotAlum() const { return ui_->LabTotAlum; }
QLabel* TFormOrganizar::LabActAlum() const { return ui_->LabActAlum; }
QLabel* TFormOrganizar::LabSinColAlum() const { return ui_->LabSinColAlum; }
QCheckBox* TFormOrganizar::CBOptimos() const { return ui_->CBOptimos; }
QCheckBox* TFormOrganizar::CBOpciones() const { return ui_->CBOpciones; }
QGroupBox* TFormOrganizar::RGGru() const { return ui_->RGGru; }
QGroupBox* TFormOrganizar::RGDiv() const { return ui_->RGDiv; }
QGroupBox* TFormOrganizar::RGCon() const { return ui_->RGCon; }
ElapsedClock* TFormOrganizar::OvcClockTotal() const { return ui_->OvcClockTotal; }

int TFormOrganizar::itemIndex(QGroupBox* group) {
  const QList<QRadioButton*> items = group->findChildren<QRadioButton*>();
  for (int i = 0; i < items.size(); ++i)
    if (items[i]->isChecked()) return i;
  return -1;
}

void TFormOrganizar::setItemIndex(QGroupBox* group, int item) {
  const QList<QRadioButton*> items = group->findChildren<QRadioButton*>();
  if (items.isEmpty()) return;
  items[item >= 0 && item < items.size() ? item : 0]->setChecked(true);
}

void TFormOrganizar::ReadOrganizerOptions() {
  Options& numbering = OrganizerNumbering();
  numbering.tryOptimal = ui_->CBOptimos->isChecked();
  numbering.separateOptions = ui_->CBOpciones->isChecked();
  numbering.groupAlphabet = alphabetOfItem(itemIndex(ui_->RGGru), Alphabet::UpperFirst);
  numbering.divisionAlphabet = alphabetOfItem(itemIndex(ui_->RGDiv), Alphabet::LowerFirst);
  numbering.connectionAlphabet = alphabetOfItem(itemIndex(ui_->RGCon), Alphabet::LowerFirst);
}

void TFormOrganizar::BOrganizarTodosClick(int tag) {
  if (running_ || mode_ != Mode::None) return;
  ui_->BParar->show();
  for (QPushButton* b : {ui_->BOrganizarTodos, ui_->BOrganizarNoCol, ui_->BOrganizarActual,
                         ui_->BSalir})
    b->hide();
  organizerStop_ = 0;
  mode_ = tag == 1 ? Mode::Todos : tag == 2 ? Mode::NoCol : Mode::Uno;

  ReadOrganizerOptions();
  runOptions_ = OrganizerNumbering();
  // The rows were read in the alphabets in force when the organiser
  // started; the run reads them in those chosen now.
  Input in = input_;
  recodePlacedRows(in.placedRows, input_.options, runOptions_);
  in.options = runOptions_;
  in.mode = mode_;

  Window window(*this);
  running_ = true;
  sinceMessages_.start();
  // A run shorter than that shows only its end.
  sinceShown_.start();
  result_ = runOrganizer(in, window);
  running_ = false;
  FinishOrganizerRun();
}

void TFormOrganizar::FinishOrganizerRun() {
  QApplication::beep();
  ui_->LabActAlum->setText(QStringLiteral("0"));
  ui_->LabSinColAlum->setText(QString::number(result_.unplaced.value_or(0)));
  ui_->LabMemDisp->setText(QString::number(kMemoryBudgetAtStart));
  ui_->LabTextoGen->setText(QStringLiteral(" \n* * *   F I N   * * * "));
  for (QPushButton* b : {ui_->BParar, ui_->BOrganizarTodos, ui_->BOrganizarNoCol,
                         ui_->BOrganizarActual})
    b->hide();
  ui_->BSalir->show();
  currentStudent_ = -1;
}

void TFormOrganizar::BPararClick() {
  ui_->BParar->hide();
  ui_->BSalir->show();
  organizerStop_ = 1;
  currentStudent_ = -1;
  ui_->OvcClockTotal->stop();
}

void TFormOrganizar::BSalirClick() {
  organizerStop_ = 1;
  currentStudent_ = -1;
  setModalResult(ui::mrCancel);
}

void TFormOrganizar::FormClose() {
  ReadOrganizerOptions();
  ui_->OvcClockTotal->stop();
  // Closed from its title bar during a run: the run must not go on in a
  // window nobody sees.
  if (running_) organizerStop_ = 1;
}

void TFormOrganizar::showProgress(int memoryBudget) {
  ui_->LabMemDisp->setText(QString::number(memoryBudget * 100));
  if (!pendingShown_) {
    ui_->LabTextoGen->setText(QString::fromStdString(pendingStatus_));
    ui_->LabActAlum->setText(QString::number(currentStudent_));
    ui_->LabSinColAlum->setText(QString::number(pendingUnplaced_));
    pendingShown_ = true;
  }
  sinceShown_.start();
}

void TFormOrganizar::onRefresh(int memoryBudget) {
  if ((++refreshCalls_ & kRefreshMask) != 0) return;
  if (sinceMessages_.elapsed() < kMessagesEveryMs) return;
  if (sinceShown_.elapsed() >= kShowEveryMs) showProgress(memoryBudget);
  processMessages();
}

void TFormOrganizar::processMessages() {
  QApplication::processEvents(QEventLoop::AllEvents);
  sinceMessages_.restart();
}

bool RunOrganizer(QWidget* owner, data::SharedState& state, const TypesScreenLists& lists,
                  bool hasGroupTypes) {
  Input input = LoadOrganizerData(state.Database, state.CourseTnc, lists, OrganizerNumbering());
  input.hasGroupTypes = hasGroupTypes;
  input.mode = Mode::None;
  EntryCallbacks checks(state);
  const Output opened = runOrganizer(input, checks);
  // The engine answers a status text only when the window may open.
  if (!opened.statusText) return false;

  Mode mode;
  Output result;
  Options runOptions;
  {
    TFormOrganizar form(owner, state, std::move(input), opened, hasGroupTypes);
    form.showModal();
    mode = form.organizerMode();
    result = form.result();
    runOptions = form.runOptions();
  }
  if (mode == Mode::None || !result.ran) return false;
  // The codes are written in the alphabets chosen when the window closed.
  recodeResult(result, runOptions, OrganizerNumbering());
  try {
    SaveOrganizerResult(state.Database, state.CourseTnc, result);
  } catch (const std::exception& e) {
    // The save left tipos and tipgrup as they were, so the types screen
    // goes on with its working copies as they stood before the run.
    showAttention(kSaveFailed + std::string(e.what()));
    return false;
  }
  return true;
}

}  // namespace tarvel::organiser
