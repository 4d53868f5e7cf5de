#include "app/datos.hpp"

#include <QListWidget>
#include <QPushButton>
#include <QKeyEvent>

#include <algorithm>
#include <string>
#include <vector>

#include "app/controla.hpp"
#include "data/datafolder.hpp"
#include "data/tableset.hpp"
#include "exchange/exchange.hpp"
#include "platform/application.hpp"
#include "platform/aside.hpp"
#include "platform/dialogs.hpp"
#include "platform/files.hpp"
#include "platform/look.hpp"
#include "platform/wait.hpp"
#include "text/text.hpp"
#include "ui_datos.h"
#include "ui_selecdatos.h"

namespace tarvel::app {

TDatosForm* DatosForm = nullptr;
TSelecDatosForm* SelecDatosForm = nullptr;

namespace {
constexpr int kDataFolderHelp = 2001;
constexpr int kChooserHelp = 2002;
const QColor kListColour = ui::winColor(8454143);
}  // namespace

// --- Folder chooser -----------------------------------------------------------

TSelecDatosForm::TSelecDatosForm(QWidget* owner)
    : ui::Form(owner), ui_(std::make_unique<Ui::TSelecDatosForm>()) {
  ui_->setupUi(this);
  setHelpContext(kChooserHelp);
  ui_->Draw3D1->setColours(ui::kGradientFrom, ui::kGradientTo);
  QPalette pal = ui_->ListBox1->palette();
  pal.setColor(QPalette::Base, kListColour);
  ui_->ListBox1->setPalette(pal);
  ui_->RichEdit1->setBackground(kListColour);
  ui_->RichEdit1->setFont(ui::screenFont());
  setFixedSize(size());

  // A data folder that a writer killed since the start had stepped aside
  // is listed again under its name.
  files::clearLeftovers(files::toLocal(ControlaForm->ProgramFolder));
  // The system lists folders in no order a user could follow: they are
  // sorted as Spanish sorts names, case and accents a mere tie-break.
  std::vector<std::string> names = files::listSubfolders(ControlaForm->ProgramFolder);
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const int order = text::compare(a, b);
    return order != 0 ? order < 0 : a < b;
  });
  for (const std::string& name : names) ui_->ListBox1->addItem(QString::fromStdString(name));
  // The focus frame alone on the first folder made OK open nothing.
  if (ui_->ListBox1->count() > 0) ui_->ListBox1->setCurrentRow(0);

  connect(ui_->BOK, &QPushButton::clicked, this, [this] { BOKClick(); });
  connect(ui_->ListBox1, &QListWidget::itemDoubleClicked, this, [this] { BOKClick(); });
  connect(ui_->BitBtn1, &QPushButton::clicked, this, [this] { setModalResult(ui::mrCancel); });
  ui_->ListBox1->installEventFilter(this);
}

TSelecDatosForm::~TSelecDatosForm() {
  if (SelecDatosForm == this) SelecDatosForm = nullptr;
}

QListWidget* TSelecDatosForm::ListBox1() const { return ui_->ListBox1; }
QPushButton* TSelecDatosForm::BOK() const { return ui_->BOK; }
QPushButton* TSelecDatosForm::BitBtn1() const { return ui_->BitBtn1; }

void TSelecDatosForm::BOKClick() { setModalResult(ui::mrOk); }

bool TSelecDatosForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui_->ListBox1 && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      BOKClick();
      return true;
    }
  }
  return ui::Form::eventFilter(watched, event);
}

void TSelecDatosForm::keyPressEvent(QKeyEvent* event) {
  // Reached by the keys the list and the buttons leave alone.
  if (event->key() == Qt::Key_Escape) {
    setModalResult(ui::mrCancel);
    return;
  }
  ui::Form::keyPressEvent(event);
}

// --- Data folder dialog -------------------------------------------------------------

TDatosForm::TDatosForm(QWidget* owner)
    : ui::Form(owner), ui_(std::make_unique<Ui::TDatosForm>()) {
  ui_->setupUi(this);
  setHelpContext(kDataFolderHelp);
  ui_->Draw3D1->setColours(ui::kGradientFrom, ui::kGradientTo);
  ui_->RichEdit1->setBackground(kListColour);
  ui_->RichEdit1->setFont(ui::screenFont());
  setFixedSize(size());

  // The two data buttons close the dialog with OK whatever their work did
  // (an error of that work is shown first), but for a Cancel of the import's
  // folder-name box: the user is back choosing between the two.
  connect(ui_->BSelec, &QPushButton::clicked, this, [this] {
    ui::guarded([this] { BSelecClick(); });
    setModalResult(ui::mrOk);
  });
  connect(ui_->BImportar, &QPushButton::clicked, this, [this] {
    bool named = true;
    ui::guarded([&] { named = BImportarClick(); });
    if (named) setModalResult(ui::mrOk);
  });
  connect(ui_->BSalir, &QPushButton::clicked, this, [this] { setModalResult(ui::mrCancel); });
  setCancelButton(ui_->BSalir);
}

TDatosForm::~TDatosForm() {
  if (DatosForm == this) DatosForm = nullptr;
}

QPushButton* TDatosForm::BSelec() const { return ui_->BSelec; }
QPushButton* TDatosForm::BImportar() const { return ui_->BImportar; }
QPushButton* TDatosForm::BSalir() const { return ui_->BSalir; }

void TDatosForm::setCaption() {
  setWindowTitle(QStringLiteral("Datos [") + QString::fromStdString(ControlaForm->DataName) +
                 QStringLiteral("] ") + QString::fromStdString(ControlaForm->CourseTnc));
}

void TDatosForm::FormActivate() {
  if (frameGeometry().topLeft() != QPoint(50, 100)) move(50, 100);
  setCaption();
}

bool TDatosForm::BImportarClick() {
  TControlaForm& main = *ControlaForm;
  // "Cancelar" and Esc cancel: nothing is made or replaced.
  QString name = QString::fromUtf8(exchange::kImportInitial);
  if (!ui::dialogs().inputQuery(QString::fromUtf8(exchange::kImportCaption),
                                QString::fromUtf8(exchange::kImportPrompt), name))
    return false;
  if (name.isEmpty()) return true;
  // A "\" in the name makes nested folders, as on the program's own system.
  std::string folder = main.ProgramFolder + name.toStdString();
  std::replace(folder.begin(), folder.end(), '\\', files::kSeparator);
  if (!data::fitsDataFolder(folder)) {
    ui::dialogs().messageBox(QString::fromUtf8(data::kPathTooLong), ui::Buttons::Ok);
    return true;
  }
  if (exchange::replacesFolder(folder) &&
      ui::dialogs().messageBox(QString::fromUtf8(data::kFolderExists), ui::Buttons::OkCancel) !=
          ui::Answer::Ok)
    return true;
  std::vector<exchange::CutValue> cuts;
  {
    ui::HourglassCursor hourglass;
    // Every exchange table is read and checked before the data folder is
    // touched: a fault there leaves the user's earlier data as they were.
    const exchange::ExchangeData data =
        exchange::readExchange(files::toLocal(exchange::kExchangeFolder).string());
    cuts = data.cuts;
    try {
      exchange::writeDataFolder(main.Database, data, folder);
    } catch (...) {
      // Once the connection names the new folder, so does the data folder.
      if (main.Database.isOpen() && data::sameFolder(main.Database.folder().string(), folder))
        main.DataFolder = files::withSeparator(folder);
      throw;
    }
    main.DataFolder = files::withSeparator(folder);
  }
  main.DataName = main.DataFolder;
  setWindowTitle(QStringLiteral("Datos [") + QString::fromStdString(main.DataName) +
                 QStringLiteral("] ") + QString::fromStdString(main.CourseCurso));
  ui::dialogs().showMessage(QString::fromUtf8(exchange::kImportDone));
  // What did not fit, so that the user can shorten it at the source or
  // knows what the data folder holds.
  if (!cuts.empty()) {
    constexpr std::size_t kShown = 30;
    const std::size_t more = cuts.size() > kShown ? cuts.size() - kShown : 0;
    if (more > 0) cuts.resize(kShown);
    std::string text = exchange::cutValuesText(cuts);
    if (more > 0) text += "\n(y " + std::to_string(more) + " más)";
    ui::dialogs().showMessage(QString::fromStdString(text));
  }
  return true;
}

void TDatosForm::BSelecClick() {
  TControlaForm& main = *ControlaForm;
  // The chooser goes with this function, however it ends.
  std::unique_ptr<TSelecDatosForm> chooser(new TSelecDatosForm(this));
  SelecDatosForm = chooser.get();
  const int result = chooser->showModal();
  const QList<QListWidgetItem*> selected = chooser->ListBox1()->selectedItems();
  if (result != ui::mrOk || selected.isEmpty()) return;

  const std::string folder = main.ProgramFolder + selected.front()->text().toStdString();
  const auto refuse = [&main](const char* message) {
    ui::dialogs().messageBox(QString::fromUtf8(message), ui::Buttons::Ok);
    main.DataFolder.clear();
  };

  if (!data::fitsDataFolder(folder)) {
    // The connection is not touched: whatever was open stays open.
    ui::dialogs().messageBox(QString::fromUtf8(data::kPathTooLong), ui::Buttons::Ok);
    return;
  }
  data::pointConnectionAt(main.Database, folder);
  // Named before cursos is read, so that an error reading it leaves the data
  // folder and the connection on the same folder.
  main.DataFolder = files::withSeparator(folder);
  switch (data::testFolderLayout(main.Database, main.DataFolder)) {
    case data::FolderLayout::Current: {
      ui::HourglassCursor hourglass;
      data::createTables(main.Database, main.DataFolder);
      break;
    }
    case data::FolderLayout::M2: {
      if (ui::dialogs().messageBox(QString::fromUtf8(data::kAskConvertM2),
                                   ui::Buttons::OkCancel) != ui::Answer::Ok) {
        main.DataFolder.clear();
        return;
      }
      ui::HourglassCursor hourglass;
      data::convertM2Tables(main.Database, main.DataFolder);
      data::computeGroupCounts(main.Database);
      break;
    }
    default: refuse(data::kUnknownFormat); return;
  }
  main.DataName = main.DataFolder;
  setCaption();
}

}  // namespace tarvel::app
