// Step 24 driven offscreen through the main window: the filter dialog, the
// listing window it asks for, the preview, printing to a PDF file from the
// preview, and what cancelling leaves.
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QTest>

#include "fixture.hpp"
#include "listings/listas.hpp"
#include "listings/listasb.hpp"
#include "listings/seleclistado.hpp"
#include "students.hpp"

namespace tarvel::listings::test {
namespace {

using app::test::AppTest;
using app::test::whenModal;

class ListingsStepTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    const std::string folder = makeDataFolder("d", {{1, "A", "M", "ESO", "1", "MESO1"}});
    dbase::Database db;
    data::pointConnectionAt(db, folder);
    addStudents(db, {{"PEREZ", "B", "MESO1", {{"ING", "a"}}},
                     {"ABAD", "A", "MESO1", {{"MAT", "b"}}},
                     {"BRAVO", "A", "MESO1", {{"LEN", "a"}, {"MAT", "a"}}}});
    db.close();
    openFolder(folder);
    chooseCourse("MESO1");
    // A window the test failed to answer would hang the run: it is closed,
    // and the test fails.
    watchdog_.setInterval(8000);
    QObject::connect(&watchdog_, &QTimer::timeout, [] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal) return;
      ADD_FAILURE() << "unanswered window " << modal->metaObject()->className();
      if (auto* d = qobject_cast<QDialog*>(modal))
        d->reject();
      else
        modal->close();
    });
    watchdog_.start();
  }

  // Answers the filter dialog with these values and OK.
  static void fillAndConfirm(const QString& group, const QString& subject, bool separate) {
    whenModal<TSelecListadosForm>([=](TSelecListadosForm* f) {
      f->EditGrup()->setText(group);
      f->EditAsig()->setText(subject);
      f->CBSepararGrupos()->setChecked(separate);
      f->BitBtn1()->click();
    });
  }

  QTimer watchdog_;

  static QAction* printAction(QPrintPreviewDialog* preview) {
    const QString print = QCoreApplication::translate("QPrintPreviewDialog", "Print");
    for (QAction* a : preview->findChildren<QAction*>())
      if (a->text() == print) return a;
    return nullptr;
  }
};

TEST_F(ListingsStepTest, TheDialogOpensWithItsDefaultsAndCancellingPrintsNothing) {
  bool seen = false;
  whenModal<TSelecListadosForm>([&](TSelecListadosForm* f) {
    seen = true;
    EXPECT_EQ(f->windowTitle(), "Configurar listado");
    EXPECT_EQ(f->size(), QSize(434, 166));
    EXPECT_EQ(f->helpContext(), 2010);
    for (QLineEdit* e : {f->EditGrup(), f->EditAsig(), f->EditDiv()})
      EXPECT_TRUE(e->text().isEmpty());
    EXPECT_EQ(f->CBMostrarAsig()->text(), "Mostrar asignaturas");
    EXPECT_EQ(f->CBSepararGrupos()->text(), "Separar grupos");
    EXPECT_TRUE(f->CBMostrarAsig()->isChecked());
    EXPECT_TRUE(f->CBSepararGrupos()->isChecked());
    QStringList labels;
    for (QLabel* l : f->findChildren<QLabel*>()) labels << l->text();
    labels.sort();
    EXPECT_EQ(labels, (QStringList{"Grupo:", "con asignatura:", "división:"}));
    // Every control lies inside the window (the panel under them fills it).
    for (QWidget* c : f->findChildren<QWidget*>()) {
      if (c->parentWidget() != f) {
        EXPECT_TRUE(QRect(QPoint(), f->size()).contains(c->geometry()))
            << c->objectName().toStdString();
      }
    }
    f->EditGrup()->setText("A");
    f->close();  // the title bar's close: no OK
  });
  w().ListadosAlumnos->trigger();
  EXPECT_TRUE(seen);
  EXPECT_EQ(w().Step, 24);
  EXPECT_EQ(ListadosForm, nullptr);
  EXPECT_EQ(ListadosbForm, nullptr);
  QPointer<ui::Form> dialog = w().stepDialog();
  EXPECT_TRUE(dialog);

  // The next visit starts from a new dialog with the defaults again.
  whenModal<TSelecListadosForm>([&](TSelecListadosForm* f) {
    EXPECT_TRUE(f->EditGrup()->text().isEmpty());
    f->close();
  });
  w().ListadosAlumnos->trigger();
  EXPECT_FALSE(dialog);
}

TEST_F(ListingsStepTest, OkPreviewsTheListingTheDialogAsksFor) {
  struct Case {
    bool separate;
    const char* group;
    int pages;
    const char* title;
  };
  const Case cases[] = {
      {true, "", 2, "Listado de alumnos de MESO1"},
      {true, "B", 1, "Listado de alumnos de MESO1 del grupo B"},
      {false, "", 1, "Listado de alumnos de MESO1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    fillAndConfirm(c.group, "", c.separate);
    int pages = -1;
    whenModal<QPrintPreviewDialog>([&](QPrintPreviewDialog* preview) {
      pages = preview->findChild<QPrintPreviewWidget*>()->pageCount();
      preview->reject();
    });
    w().ListadosAlumnos->trigger();
    EXPECT_EQ(pages, c.pages);
    EXPECT_EQ(w().Step, 24);
    EXPECT_EQ(w().stepScreen(), nullptr);
    QPointer<ui::Form> listing =
        c.separate ? static_cast<ui::Form*>(ListadosbForm) : static_cast<ui::Form*>(ListadosForm);
    ASSERT_TRUE(listing);
    EXPECT_EQ(c.separate ? ListadosbForm->LabelTitulo() : ListadosForm->LabelTitulo(), c.title);
    EXPECT_EQ(listing->windowTitle(), "Listados");
    EXPECT_FALSE(listing->isVisible());
    EXPECT_EQ(c.separate ? ListadosForm : nullptr, nullptr);

    // Leaving the step deletes the listing window and the dialog.
    QPointer<ui::Form> dialog = w().stepDialog();
    w().BSiguiente->click();
    EXPECT_EQ(w().Step, 5);
    EXPECT_FALSE(listing);
    EXPECT_FALSE(dialog);
  }
}

TEST_F(ListingsStepTest, AListingWithoutStudentsShowsNoPreview) {
  chooseCourse("MESO2");
  bool previewed = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (auto* p = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget())) {
      previewed = true;
      p->reject();
    }
  });
  watch.start(5);
  fillAndConfirm("", "", true);
  w().ListadosAlumnos->trigger();
  EXPECT_FALSE(previewed);
  EXPECT_NE(ListadosbForm, nullptr);
  EXPECT_EQ(w().Step, 24);
}

TEST_F(ListingsStepTest, EnterInAnEditConfirmsTheDialog) {
  whenModal<TSelecListadosForm>([](TSelecListadosForm* f) {
    f->EditGrup()->setText("A");
    f->EditGrup()->setFocus();
    QTest::keyClick(f->EditGrup(), Qt::Key_Return);
  });
  int pages = -1;
  whenModal<QPrintPreviewDialog>([&](QPrintPreviewDialog* preview) {
    pages = preview->findChild<QPrintPreviewWidget*>()->pageCount();
    preview->reject();
  });
  w().ListadosAlumnos->trigger();
  EXPECT_EQ(pages, 1);
  ASSERT_NE(ListadosbForm, nullptr);
  EXPECT_EQ(ListadosbForm->LabelTitulo(), "Listado de alumnos de MESO1 del grupo A");
}

// A data folder without its students table: the engine's error is shown,
// and the dialog still goes when the step is left.
TEST_F(ListingsStepTest, AMissingStudentsTableIsShownAsAnError) {
  w().Database.deleteTable("alum");
  fillAndConfirm("", "", true);
  w().ListadosAlumnos->trigger();
  EXPECT_EQ(w().Step, 24);
  ASSERT_EQ(dialogs_.shown().size(), 1u);
  EXPECT_EQ(dialogs_.last().caption, "Atención");
  EXPECT_TRUE(dialogs_.last().text.contains("alum", Qt::CaseInsensitive))
      << dialogs_.last().text.toStdString();
  EXPECT_EQ(ListadosbForm, nullptr);
  QPointer<ui::Form> dialog = w().stepDialog();
  ASSERT_TRUE(dialog);
  w().BSiguiente->click();
  EXPECT_FALSE(dialog);
}

// The print dialog offers the document's name for the PDF file, cut at its
// last dot (what follows taken for an extension) and with ".pdf" added. A
// group typed with a trailing blank ("A ") is group A, and the name ends
// without the blank, in both listings; a name with a dot ends in ".pdf"
// already, so that the dialog keeps it whole.
TEST_F(ListingsStepTest, TheNameOfferedForTheFileIsTheTitleWhole) {
  struct Case {
    const char *group, *subject;
    bool separate;
    const char* name;
  };
  const Case cases[] = {
      {"A ", "", true, "Listado de alumnos de MESO1 del grupo A"},
      {"A ", "", false, "Listado de alumnos de MESO1 del grupo A"},
      {"A ", "MAT", false, "Listado de alumnos de MESO1 del grupo A con la asignatura MAT"},
      {"", "E.F", false, "Listado de alumnos de MESO1 con la asignatura E.F.pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fillAndConfirm(QString::fromUtf8(c.group), QString::fromUtf8(c.subject), c.separate);
    QString name;
    whenModal<QPrintPreviewDialog>([&](QPrintPreviewDialog* preview) {
      name = preview->printer()->docName();
      preview->reject();
    });
    w().ListadosAlumnos->trigger();
    EXPECT_EQ(name.toStdString(), c.name);
  }
}

// The preview's print button: with no printer it saves a PDF, otherwise
// the print dialog offers printing to a file. Cancelling writes nothing.
TEST_F(ListingsStepTest, ThePreviewPrintsToAFileOrNothingWhenCancelled) {
  const QString file = QString::fromStdString((root_ / "listado.pdf").string());
  for (bool save : {false, true}) {
    SCOPED_TRACE(save ? "saved" : "cancelled");
    fillAndConfirm("", "", true);
    whenModal<QPrintPreviewDialog>([&](QPrintPreviewDialog* preview) {
      QAction* print = printAction(preview);
      ASSERT_NE(print, nullptr);
      whenModal<QDialog>([&](QDialog* d) {
        if (auto* files = qobject_cast<QFileDialog*>(d)) {
          if (!save) return files->reject();
          files->selectFile(file);
          return static_cast<QDialog*>(files)->accept();
        }
        auto* printDialog = qobject_cast<QPrintDialog*>(d);
        ASSERT_NE(printDialog, nullptr);
        if (!save) return printDialog->reject();
        // The dialog's own choice: the printer "Print to File (PDF)" and the
        // file's name.
        auto* printers = printDialog->findChild<QComboBox*>("printers");
        auto* name = printDialog->findChild<QLineEdit*>("filename");
        ASSERT_TRUE(printers && name);
        const int pdf =
            printers->findText(QCoreApplication::translate("QPrintDialog", "Print to File (PDF)"));
        ASSERT_GE(pdf, 0);
        printers->setCurrentIndex(pdf);
        name->setText(file);
        printDialog->accept();
      });
      print->trigger();
      if (preview->isVisible()) preview->reject();
    });
    w().ListadosAlumnos->trigger();
    EXPECT_EQ(QFile::exists(file), save);
    if (save) {
      EXPECT_GT(QFileInfo(file).size(), 1000);
    }
  }
}

}  // namespace
}  // namespace tarvel::listings::test
