// The work by hand on the types screen, driven offscreen: the move dialog
// with its refusals and its keys, the two grid editors (a group shown,
// "Todos", a division changed, a group type deleted, a type added), the
// student lists, and the screen refreshed when each closes.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>

#include <csignal>

#include "fixture.hpp"
#include "grouping/ui/editipgrup2.hpp"
#include "grouping/ui/editipos2.hpp"
#include "grouping/ui/hand_work.hpp"
#include "grouping/ui/tipos.hpp"
#include "grouping/ui/trasladar.hpp"
#include "platform/data_grid.hpp"
#include "platform/report_view.hpp"
#include "../platform/typing.hpp"

namespace tarvel::grouping::ui::test {
namespace {

using app::test::AppTest;
using app::test::whenModal;
using tarvel::ui::Answer;
using Fields = std::vector<std::pair<std::string, std::string>>;

class HandWorkTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    folder_ = makeDataFolder("d", {{1, "1EM", "M", "ESO", "1", "MESO1"}});
    add("alum", {{{"NOMBRE", "Ana"}, {"TNC", "MESO1"}, {"OPCION", "A"}, {"ASIG1", "LCL"}, {"ASIG2", "MAT"}, {"ASIG3", "FRA"}},
                 {{"NOMBRE", "Blas"}, {"TNC", "MESO1"}, {"OPCION", "A"}, {"ASIG1", "MAT"}, {"ASIG2", "LCL"}, {"ASIG3", "FRA"}},
                 {{"NOMBRE", "Ciro"}, {"TNC", "MESO1"}, {"OPCION", "B"}, {"ASIG1", "LCL"}, {"ASIG2", "MAT"}, {"ASIG3", "RMAT"}}});
    add("asigcur", {{{"TNC", "MESO1"}, {"ASIG", "LCL"}, {"HORAS", "4"}, {"CUENTA", "T"}, {"TIPO", "1"}},
                    {{"TNC", "MESO1"}, {"ASIG", "MAT"}, {"HORAS", "4"}, {"CUENTA", "T"}, {"TIPO", "1"}},
                    {{"TNC", "MESO1"}, {"ASIG", "FRA"}, {"HORAS", "2"}, {"CUENTA", "T"}, {"TIPO", "1"}},
                    {{"TNC", "MESO1"}, {"ASIG", "RMAT"}, {"HORAS", "2"}, {"CUENTA", "T"}, {"TIPO", "1"}}});
  }

  void add(const char* table, const std::vector<Fields>& rows) {
    dbase::Database db;
    data::pointConnectionAt(db, folder_);
    app::test::appendRows(db, table, rows);
  }

  TTiposForm* openTypes() {
    openFolder(folder_);
    w().CourseTurno = "M";
    w().CourseNivel = "ESO";
    w().CourseCurso = "1";
    chooseCourse("MESO1");
    w().MITipos->trigger();
    auto* s = qobject_cast<TTiposForm*>(w().stepScreen());
    EXPECT_NE(s, nullptr);
    return s;
  }

  std::vector<std::string> column(const char* table, const char* field) {
    dbase::Table t(&w().Database);
    t.setTableName(table);
    t.open();
    std::vector<std::string> out;
    for (t.first(); !t.eof(); t.next()) out.push_back(t.field(field).asString());
    return out;
  }

  static QStringList groupKeys(tarvel::ui::ReportView* v) {
    QStringList keys;
    for (int g = 0; g < v->reportModel()->rowCount(); ++g) keys << v->reportModel()->item(g, 1)->text();
    return keys;
  }

  static QStringList listLines(QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
  }

  // The user's click on the line a view has focused, which picks it.
  static void clickFocusedLine(tarvel::ui::ReportView* v) {
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(v->currentIndex()).center());
  }

  // Presses a button's Alt key on the screen and waits for the click it
  // gives (a button answers its key with an animated click).
  static void pressKeyOf(TTiposForm* s, QPushButton* button) {
    QApplication::setActiveWindow(s);
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    QTest::keySequence(s, QKeySequence::mnemonic(button->text()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return clicked.count() > 0; }, 3000)) << button->text().toStdString();
  }

  // Fills in the move dialog when it shows and presses OK.
  static void answerMove(int count, const QString& group, QString* caption = nullptr) {
    whenModal<TTrasladarForm>([=](TTrasladarForm* d) {
      if (caption) *caption = d->windowTitle();
      d->SENumero()->setValue(count);
      d->EdGrupo()->setText(group);
      d->BOK()->click();
    });
  }

  std::string folder_;
};

TEST_F(HandWorkTest, MovesThroughTheDialog) {
  // Two loaded types: Ana and Blas (N 1), Ciro (N 2).
  add("tipos", {{{"NALUM", "2"}, {"TNC", "MESO1"}, {"OPCION", "A"}, {"ASIG1", "LCL"}, {"ASIG2", "MAT"}, {"ASIG3", "FRA"}},
                {{"NALUM", "1"}, {"TNC", "MESO1"}, {"OPCION", "B"}, {"ASIG1", "LCL"}, {"ASIG2", "MAT"}, {"ASIG3", "RMAT"}}});
  TTiposForm* s = openTypes();
  ASSERT_TRUE(s);

  // The sub-type of Ana and Blas: what the dialog offers and shows.
  ASSERT_TRUE(s->ODBRVTipos()->focusRow(0));
  s->ODBRVTiposEnter();
  whenModal<TTrasladarForm>([](TTrasladarForm* d) {
    EXPECT_EQ(d->windowTitle(), "Trasladar SubTipo a Grupo");
    EXPECT_EQ(d->SENumero()->value(), 2);
    EXPECT_EQ(d->SENumero()->maximum(), 2);
    EXPECT_EQ(d->SENumero()->minimum(), 0);
    EXPECT_FALSE(d->EdGrupo()->isHidden());
    EXPECT_FALSE(d->LabGrupo()->isHidden());
    EXPECT_TRUE(d->LabTipo()->text().startsWith("SubTp: Op:A"));
    EXPECT_EQ(d->EdGrupo()->maxLength(), 2);
    d->SENumero()->setValue(1);
    QTest::keyClicks(d->EdGrupo(), "A");
    QTest::keyClick(d->SENumero(), Qt::Key_Return);  // OK is the default button
  });
  s->BTrasladarAbajo()->click();
  EXPECT_EQ(groupKeys(s->ODBRVTipGrup()), QStringList{"A"});
  EXPECT_EQ(column("tipos2", "NALUM"), (std::vector<std::string>{"1", "1"}));
  EXPECT_EQ(column("alum", "GRUPO"), (std::vector<std::string>{"A", "", ""}));
  EXPECT_TRUE(shownTexts().isEmpty());

  // Refusals: a count of 0; an empty group, then Cancel; Esc.
  ASSERT_TRUE(s->ODBRVTipos()->focusRow(0));
  clickFocusedLine(s->ODBRVTipos());
  answerMove(0, "B");
  s->BTrasladarAbajo()->click();
  EXPECT_EQ(shownTexts(), QStringList{"Número de alumnos incorrecto"});
  dialogs_.clear();
  ASSERT_TRUE(s->ODBRVTipos()->focusRow(0));
  clickFocusedLine(s->ODBRVTipos());
  dialogs_.answer(Answer::Cancel);
  answerMove(1, "");
  s->BTrasladarAbajo()->click();
  EXPECT_EQ(shownTexts(), QStringList{"No se ha especificado grupo"});
  EXPECT_EQ(dialogs_.last().buttons, tarvel::ui::Buttons::OkCancel);
  ASSERT_TRUE(s->ODBRVTipos()->focusRow(0));
  clickFocusedLine(s->ODBRVTipos());
  whenModal<TTrasladarForm>([](TTrasladarForm* d) { QTest::keyClick(d, Qt::Key_Escape); });
  s->BTrasladarAbajo()->click();
  EXPECT_EQ(column("tipos2", "NALUM"), (std::vector<std::string>{"1", "1"}));
  EXPECT_EQ(column("tipgrup2", "NALUM"), (std::vector<std::string>{"1"}));

  // The whole type of Ciro into group B, by its heading.
  ASSERT_TRUE(s->ODBRVTipos()->focusGroup(QString::fromStdString(column("tipos2", "ASIGSCU")[1])));
  clickFocusedLine(s->ODBRVTipos());
  QString caption;
  answerMove(1, "B", &caption);
  s->BTrasladarAbajo()->click();
  EXPECT_EQ(caption, "Trasladar Tipo a Grupo");
  EXPECT_EQ(groupKeys(s->ODBRVTipGrup()), (QStringList{"A", "B"}));
  EXPECT_EQ(column("alum", "GRUPO"), (std::vector<std::string>{"A", "", "B"}));

  // Group A back to the types, by its heading: no group is asked for. The
  // button follows the view the user is in.
  ASSERT_TRUE(s->ODBRVTipGrup()->focusGroup("A"));
  s->ODBRVTipGrupEnter();
  whenModal<TTrasladarForm>([](TTrasladarForm* d) {
    EXPECT_EQ(d->windowTitle(), "Trasladar Grupo a Tipos");
    EXPECT_EQ(d->LabTipo()->text(), "Grupo: A");
    EXPECT_TRUE(d->EdGrupo()->isHidden());
    EXPECT_TRUE(d->LabGrupo()->isHidden());
    d->BOK()->click();
  });
  s->BTrasladarArriba()->click();
  EXPECT_EQ(groupKeys(s->ODBRVTipGrup()), QStringList{"B"});
  EXPECT_EQ(column("tipos2", "NALUM"), (std::vector<std::string>{"2", "0"}));
  EXPECT_EQ(column("alum", "GRUPO"), (std::vector<std::string>{"", "", "B"}));
  EXPECT_TRUE(shownTexts().size() == 1);

  // The student lists follow the clicked line.
  ASSERT_TRUE(s->ODBRVTipGrup()->focusGroup("B"));
  s->ODBRVTipGrupMouseUp();
  EXPECT_EQ(listLines(s->ListBoxAlum()), QStringList{"1 - Ciro"});
  ASSERT_TRUE(s->ODBRVTipos()->focusRow(0));
  s->ODBRVTiposMouseUp();
  EXPECT_EQ(listLines(s->ListBoxAlum()), (QStringList{"1 - Ana", "2 - Blas"}));

  // Leaving the step merges the moves back.
  w().MIAlumnos->trigger();
  EXPECT_EQ(column("tipgrup", "GRUPO"), std::vector<std::string>{"B"});
  EXPECT_EQ(column("tipos", "NALUM"), (std::vector<std::string>{"2", "0"}));
}

TEST_F(HandWorkTest, GroupTypeEditor) {
  add("tipgrup", {{{"NALUM", "2"}, {"TNC", "MESO1"}, {"TNCG", "MESO1A"}, {"GRUPO", "A"}, {"OPCION", "A"}, {"ASIG1", "LCL"},
                   {"ASIG2", "MAT"}, {"ASIG3", "FRA"}, {"DIV3", "1"}, {"CON3", "X"}},
                  {{"NALUM", "1"}, {"TNC", "MESO1"}, {"TNCG", "MESO1B"}, {"GRUPO", "B"}, {"OPCION", "B"}, {"ASIG1", "LCL"},
                   {"ASIG2", "MAT"}, {"ASIG3", "RMAT"}}});
  TTiposForm* s = openTypes();
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->ODBRVTipGrup()->focusGroup("A"));
  s->ODBRVTipGrupMouseUp();
  const QRect expected = groupTypeEditorBounds(*s);

  whenModal<TEdiTipGrupForm2>([&](TEdiTipGrupForm2* e) {
    EXPECT_EQ(e->windowTitle(), "Edición de tipos en grupos");
    EXPECT_EQ(e->helpContext(), 2008);
    // Placed when it becomes the active window.
    EXPECT_TRUE(QTest::qWaitFor([&] { return e->bounds() == expected; }, 2000)) << e->bounds().x();
    QStringList items;
    for (int i = 0; i < e->CBGrupos()->count(); ++i) items << e->CBGrupos()->itemText(i);
    EXPECT_EQ(items, (QStringList{"Todos", "A", "B"}));
    EXPECT_EQ(e->CBGrupos()->currentText(), "A");
    auto* grid = e->wwDBGridTipGrup();
    auto* model = grid->gridModel();
    EXPECT_EQ(model->rowCount(), 1);
    EXPECT_EQ(grid->fixedColumns(), 4);
    // The subject cells are grey, the divisions keep the grid's colours.
    const int asig3 = grid->columnOf("ASIG3"), div3 = grid->columnOf("DIV3");
    EXPECT_EQ(model->data(model->index(0, asig3), Qt::BackgroundRole).value<QColor>(), QColor(192, 192, 192));
    EXPECT_NE(model->data(model->index(0, div3), Qt::BackgroundRole).value<QColor>(), QColor(192, 192, 192));
    EXPECT_FALSE(model->flags(model->index(0, asig3)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model->flags(model->index(0, div3)) & Qt::ItemIsEditable);

    // A division typed for FRA in group A.
    grid->setCurrentIndex(model->index(0, div3));
    model->setData(model->index(0, div3), QStringLiteral("2"), Qt::EditRole);

    // "Todos", then group type B deleted.
    e->CBGrupos()->setCurrentIndex(0);
    EXPECT_EQ(model->rowCount(), 2);
    grid->setCurrentIndex(model->index(1, div3));
    dialogs_.answer(Answer::Ok);
    grid->deleteRow();
    EXPECT_EQ(model->rowCount(), 1);
    e->BCerrar()->click();
  });
  s->BEditarTipGrup()->click();

  // The screen re-ran what depends on the group types.
  EXPECT_EQ(groupKeys(s->ODBRVTipGrup()), QStringList{"A"});
  EXPECT_EQ(column("alum", "DIV3"), (std::vector<std::string>{"2", "2", ""}));
  EXPECT_EQ(column("conex", "ASIGDIV"), (std::vector<std::string>{"FRA .2"}));
  EXPECT_EQ(s->SGTipGrup()->item(2, 0)->text(), "FRA .2");

  w().MIAlumnos->trigger();
  EXPECT_EQ(column("tipgrup", "GRUPO"), std::vector<std::string>{"A"});
  EXPECT_EQ(column("tipgrup", "DIV3"), std::vector<std::string>{"2"});
}

// The editor closes its table when it closes, where a close that fails (the
// disk refuses the new index, as a full one would) is told; the window
// closes all the same and the screen goes on.
TEST_F(HandWorkTest, AnEditorWhoseTableCannotBeClosedTellsItAndCloses) {
  add("tipgrup", {{{"NALUM", "2"}, {"TNC", "MESO1"}, {"TNCG", "MESO1A"}, {"GRUPO", "A"}, {"OPCION", "A"}, {"ASIG1", "LCL"},
                   {"ASIG2", "MAT"}, {"ASIG3", "FRA"}, {"DIV3", "1"}}});
  TTiposForm* s = openTypes();
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->ODBRVTipGrup()->focusGroup("A"));
  s->ODBRVTipGrupMouseUp();
  bool closed = false;
  whenModal<TEdiTipGrupForm2>([&](TEdiTipGrupForm2* e) {
    auto* grid = e->wwDBGridTipGrup();
    auto* model = grid->gridModel();
    model->setData(model->index(0, grid->columnOf("DIV3")), QStringLiteral("2"), Qt::EditRole);
    e->CBGrupos()->setCurrentIndex(0);  // "Todos": the line is posted
    struct rlimit was {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit none = was;
    none.rlim_cur = 1;
    ::setrlimit(RLIMIT_FSIZE, &none);
    dialogs_.clear();
    e->BCerrar()->click();
    ::setrlimit(RLIMIT_FSIZE, &was);
    std::signal(SIGXFSZ, oldSignal);
    closed = !e->isVisible();
  });
  s->BEditarTipGrup()->click();
  EXPECT_TRUE(closed);
  ASSERT_EQ(shownTexts().size(), 1) << shownTexts().join(" / ").toStdString();
  EXPECT_TRUE(shownTexts()[0].contains(QStringLiteral("tipgrup2"), Qt::CaseInsensitive)) << shownTexts()[0].toStdString();
  // The posted line stays, and the screen goes on with it.
  EXPECT_EQ(column("tipgrup2", "DIV3"), std::vector<std::string>{"2"});
  EXPECT_EQ(s->SGTipGrup()->item(2, 0)->text(), "FRA .2");
}

TEST_F(HandWorkTest, GroupTypeEditorOpensNothingForAGoneRow) {
  add("tipgrup", {{{"NALUM", "2"}, {"TNC", "MESO1"}, {"TNCG", "MESO1A"}, {"GRUPO", "A"}, {"OPCION", "A"}}});
  TTiposForm* s = openTypes();
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->ODBRVTipGrup()->focusGroup("A"));
  // The row goes behind the view's back.
  {
    dbase::Table t(&w().Database);
    t.setTableName("tipgrup2");
    t.open();
    t.first();
    t.remove();
  }
  // A watch that ends with the test: a waiting whenModal would outlive it
  // and catch the editor of a later test.
  bool opened = false;
  QTimer watch;
  watch.setInterval(5);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (auto* e = qobject_cast<TEdiTipGrupForm2*>(QApplication::activeModalWidget())) {
      opened = true;
      e->close();
    }
  });
  watch.start();
  s->BEditarTipGrup()->click();
  QTest::qWait(30);
  EXPECT_FALSE(opened);
  EXPECT_EQ(groupKeys(s->ODBRVTipGrup()), QStringList{"A"});  // as it was
}

TEST_F(HandWorkTest, TypeEditor) {
  add("tipos", {{{"NALUM", "2"}, {"TNC", "MESO1"}, {"OPCION", "A"}, {"ASIG1", "LCL"}, {"ASIG2", "MAT"}, {"ASIG3", "FRA"}},
                {{"NALUM", "1"}, {"TNC", "MESO1"}, {"OPCION", "B"}, {"ASIG1", "LCL"}, {"ASIG2", "MAT"}, {"ASIG3", "RMAT"}},
                {{"NALUM", "4"}, {"TNC", "OTRO"}, {"ASIG1", "YY"}}});
  TTiposForm* s = openTypes();
  ASSERT_TRUE(s);
  const auto blocks = column("tipos2", "ASIGS");
  ASSERT_TRUE(s->ODBRVTipos()->focusRow(1));
  const QRect expected = typeEditorBounds(*s);

  whenModal<TEdiTiposForm2>([&](TEdiTiposForm2* e) {
    EXPECT_EQ(e->helpContext(), 2007);
    // Placed when it becomes the active window.
    EXPECT_TRUE(QTest::qWaitFor([&] { return e->bounds() == expected; }, 2000)) << e->bounds().x();
    QStringList items;
    for (int i = 0; i < e->CBBloques()->count(); ++i) items << e->CBBloques()->itemText(i);
    EXPECT_EQ(items, (QStringList{"Todos", QString::fromStdString(blocks[0]), QString::fromStdString(blocks[1])}));
    EXPECT_EQ(e->CBBloques()->currentText().toStdString(), blocks[1]);
    auto* grid = e->wwDBGridTipGrup();
    auto* model = grid->gridModel();
    EXPECT_EQ(model->rowCount(), 1);
    EXPECT_EQ(grid->fixedColumns(), 0);
    // The subject cells offer the course's subjects.
    std::unique_ptr<QWidget> editor(grid->columns().at(std::size_t(grid->columnOf("ASIG1"))).editor(nullptr));
    auto* combo = qobject_cast<QComboBox*>(editor.get());
    ASSERT_TRUE(combo);
    EXPECT_EQ(combo->count(), 4);

    // "Todos": a new type takes the block of the first row shown, and an
    // N that neither tipos2 nor tipos holds (tipos: 1 to 3).
    e->CBBloques()->setCurrentIndex(0);
    EXPECT_EQ(e->CurrentBlock(), blocks[0]);
    grid->insertRow();
    model->setData(model->index(grid->currentIndex().row(), grid->columnOf("NALUM")), QStringLiteral("5"), Qt::EditRole);
    e->close();
  });
  s->BEditarTipos()->click();

  EXPECT_EQ(column("tipos2", "N"), (std::vector<std::string>{"1", "2", "4"}));
  EXPECT_EQ(column("tipos2", "TNC"), (std::vector<std::string>{"MESO1", "MESO1", "MESO1"}));
  EXPECT_EQ(column("tipos2", "NALUM"), (std::vector<std::string>{"2", "1", "5"}));
  // The view was refreshed: the new type (no subjects) is a group of its own.
  EXPECT_EQ(s->ODBRVTipos()->groupCount(), 3);
}

// A value either editor refuses waits in its cell, however the editor is
// closed, until the user corrects it; then the editor closes with it.
TEST_F(HandWorkTest, TheEditorsHoldARefusedValueUntilItIsCorrected) {
  add("tipgrup", {{{"NALUM", "2"}, {"TNC", "MESO1"}, {"TNCG", "MESO1A"}, {"GRUPO", "A"}, {"OPCION", "A"}, {"ASIG1", "LCL"},
                   {"ASIG2", "MAT"}, {"ASIG3", "FRA"}}});
  add("tipos", {{{"NALUM", "2"}, {"TNC", "MESO1"}, {"OPCION", "A"}, {"ASIG1", "LCL"}, {"ASIG2", "MAT"}, {"ASIG3", "FRA"}}});
  TTiposForm* s = openTypes();
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->ODBRVTipGrup()->focusGroup("A"));
  s->ODBRVTipGrupMouseUp();
  ASSERT_TRUE(s->ODBRVTipos()->focusRow(0));

  // Types into the editor's grid as a user, tries every way to close it,
  // then corrects the value and closes.
  auto work = [this](tarvel::ui::Form* e, tarvel::ui::DataGrid* grid, QPushButton* close, const char* field,
                      const QString& refused, const QString& corrected) {
    e->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(e));
    grid->setFocus();
    grid->setCurrentIndex(grid->gridModel()->index(0, grid->columnOf(field)));
    tarvel::test::typeKeys(refused);
    const auto editor = [grid] { return qobject_cast<QLineEdit*>(grid->indexWidget(grid->currentIndex())); };
    ASSERT_NE(editor(), nullptr);
    for (const auto& way : std::vector<std::function<void()>>{[close] { QTest::mouseClick(close, Qt::LeftButton); },
                                                              [e] { e->close(); }}) {
      dialogs_.clear();
      way();
      QTest::qWait(20);
      EXPECT_TRUE(e->isVisible());
      // The button's press takes the focus from the editor, which offers the
      // value once, and its click offers it again.
      EXPECT_GE(dialogs_.shown().size(), 1u);
      ASSERT_NE(editor(), nullptr);
      EXPECT_EQ(editor()->text(), refused);
    }
    EXPECT_EQ(QApplication::focusWidget(), editor());
    tarvel::test::typeKeys(corrected);
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(e->isVisible());
  };
  whenModal<TEdiTipGrupForm2>([&](TEdiTipGrupForm2* e) {
    work(e, e->wwDBGridTipGrup(), e->BCerrar(), "DIV3", QStringLiteral("Ł"), QStringLiteral("2"));
    if (e->isVisible()) e->close();
  });
  s->BEditarTipGrup()->click();
  EXPECT_EQ(column("tipgrup2", "DIV3"), std::vector<std::string>{"2"});

  whenModal<TEdiTiposForm2>([&](TEdiTiposForm2* e) {
    work(e, e->wwDBGridTipGrup(), e->BCerrar(), "NALUM", QStringLiteral("x"), QStringLiteral("\b7"));
    if (e->isVisible()) e->close();
  });
  s->BEditarTipos()->click();
  EXPECT_EQ(column("tipos2", "NALUM"), std::vector<std::string>{"7"});
}

// The two "Editar" buttons answer keys of their own.
TEST_F(HandWorkTest, EachEditButtonHasItsOwnKey) {
  add("tipos", {{{"NALUM", "2"}, {"TNC", "MESO1"}, {"OPCION", "A"}, {"ASIG1", "LCL"}, {"ASIG2", "MAT"}, {"ASIG3", "FRA"}}});
  add("tipgrup", {{{"NALUM", "1"}, {"TNC", "MESO1"}, {"TNCG", "MESO1B"}, {"GRUPO", "B"}, {"OPCION", "B"}, {"ASIG1", "LCL"},
                   {"ASIG2", "MAT"}, {"ASIG3", "RMAT"}}});
  TTiposForm* s = openTypes();
  ASSERT_TRUE(s);
  EXPECT_NE(QKeySequence::mnemonic(s->BEditarTipos()->text()), QKeySequence::mnemonic(s->BEditarTipGrup()->text()));
  const std::pair<QPushButton*, const char*> keys[] = {{s->BEditarTipos(), "types"}, {s->BEditarTipGrup(), "groups"}};
  for (const auto& [button, name] : keys) {
    SCOPED_TRACE(name);
    QString opened;
    whenModal<tarvel::ui::Form>([&](tarvel::ui::Form* f) {
      opened = qobject_cast<TEdiTiposForm2*>(f) ? "types" : qobject_cast<TEdiTipGrupForm2*>(f) ? "groups" : "?";
      f->close();
    });
    pressKeyOf(s, button);
    EXPECT_EQ(opened, name);
  }
}

// After a move the line the students went to is the selected one, in sight,
// with its move button, its group grid and its students; the student list no
// longer shows the students moved away. Nothing moved: the line they were to
// leave stays selected.
TEST_F(HandWorkTest, AfterAMoveTheLineTheStudentsWentToIsSelected) {
  add("tipos", {{{"NALUM", "2"}, {"TNC", "MESO1"}, {"OPCION", "A"}, {"ASIG1", "LCL"}, {"ASIG2", "MAT"}, {"ASIG3", "FRA"}},
                {{"NALUM", "1"}, {"TNC", "MESO1"}, {"OPCION", "B"}, {"ASIG1", "LCL"}, {"ASIG2", "MAT"}, {"ASIG3", "RMAT"}}});
  add("tipgrup", {{{"NALUM", "0"}, {"TNC", "MESO1"}, {"TNCG", "MESO1Z"}, {"GRUPO", "Z"}, {"OPCION", "A"}}});
  TTiposForm* s = openTypes();
  ASSERT_TRUE(s);
  tarvel::ui::ReportView* types = s->ODBRVTipos();
  tarvel::ui::ReportView* groups = s->ODBRVTipGrup();
  QApplication::setActiveWindow(s);
  // The user goes into the types view and down to the sub-type of Ana and
  // Blas: its students are listed.
  types->setFocus();
  QApplication::processEvents();
  types->setCurrentIndex(types->reportModel()->index(0, 0));
  QTest::keyClick(types, Qt::Key_Right);
  QTest::keyClick(types, Qt::Key_Down);
  ASSERT_EQ(types->currentLine(), tarvel::ui::ReportView::Line::Item);
  ASSERT_EQ(listLines(s->ListBoxAlum()), (QStringList{"1 - Ana", "2 - Blas"}));
  auto focusedN = [](tarvel::ui::ReportView* v) { return v->fieldText(v->currentRow(), "N").trimmed(); };
  auto inSight = [](tarvel::ui::ReportView* v) {
    const QModelIndex i = v->currentIndex();
    return i.isValid() && (!i.parent().isValid() || v->isExpanded(i.parent())) && v->visualRect(i).isValid();
  };

  // One of them into group A: the new group type of A is the line shown.
  answerMove(1, "A");
  pressKeyOf(s, s->BTrasladarAbajo());
  EXPECT_EQ(types->currentLine(), tarvel::ui::ReportView::Line::None);
  ASSERT_EQ(groups->currentLine(), tarvel::ui::ReportView::Line::Item);
  EXPECT_TRUE(inSight(groups));
  EXPECT_EQ(groups->fieldText(groups->currentRow(), "GRUPO"), "A");
  EXPECT_TRUE(s->BTrasladarArriba()->isEnabled());
  EXPECT_FALSE(s->BTrasladarAbajo()->isEnabled());
  EXPECT_EQ(listLines(s->ListBoxAlum()), QStringList{"1 - Ana"});
  EXPECT_EQ(s->SGTipGrup()->item(1, 1)->text(), "1");  // group A's students

  // And back: the type the student went to is shown, with its unplaced
  // students.
  answerMove(1, "");
  pressKeyOf(s, s->BTrasladarArriba());
  EXPECT_EQ(groups->currentLine(), tarvel::ui::ReportView::Line::None);
  ASSERT_EQ(types->currentLine(), tarvel::ui::ReportView::Line::Item);
  EXPECT_TRUE(inSight(types));
  EXPECT_EQ(focusedN(types), "1");
  EXPECT_TRUE(s->BTrasladarAbajo()->isEnabled());
  EXPECT_FALSE(s->BTrasladarArriba()->isEnabled());
  EXPECT_EQ(listLines(s->ListBoxAlum()), (QStringList{"1 - Ana", "2 - Blas"}));

  // The dialog cancelled: the same line stays selected and in sight.
  whenModal<TTrasladarForm>([](TTrasladarForm* d) { QTest::keyClick(d, Qt::Key_Escape); });
  pressKeyOf(s, s->BTrasladarAbajo());
  ASSERT_EQ(types->currentLine(), tarvel::ui::ReportView::Line::Item);
  EXPECT_TRUE(inSight(types));
  EXPECT_EQ(focusedN(types), "1");

  // A whole type into group B: group B's heading is the line shown.
  ASSERT_TRUE(types->focusGroup(QString::fromStdString(column("tipos2", "ASIGSCU")[0])));
  clickFocusedLine(types);
  answerMove(2, "B");
  pressKeyOf(s, s->BTrasladarAbajo());
  ASSERT_EQ(groups->currentLine(), tarvel::ui::ReportView::Line::Group);
  EXPECT_EQ(groups->currentGroupKey(), "B");
  EXPECT_EQ(listLines(s->ListBoxAlum()), (QStringList{"1 - Ana", "2 - Blas"}));
}

// After the group-type editor closes no line stands selected and the move
// back stays off until the user picks a line.
TEST_F(HandWorkTest, AfterTheGroupTypeEditorTheMoveBackWaitsForALine) {
  add("tipgrup", {{{"NALUM", "2"}, {"TNC", "MESO1"}, {"TNCG", "MESO1A"}, {"GRUPO", "A"}, {"OPCION", "A"}, {"ASIG1", "LCL"},
                   {"ASIG2", "MAT"}, {"ASIG3", "FRA"}},
                  {{"NALUM", "1"}, {"TNC", "MESO1"}, {"TNCG", "MESO1B"}, {"GRUPO", "B"}, {"OPCION", "B"}, {"ASIG1", "LCL"},
                   {"ASIG2", "MAT"}, {"ASIG3", "RMAT"}}});
  TTiposForm* s = openTypes();
  ASSERT_TRUE(s);
  tarvel::ui::ReportView* groups = s->ODBRVTipGrup();
  QApplication::setActiveWindow(s);
  groups->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(groups->focusRow(0));
  QTest::keyClick(groups, Qt::Key_Down);
  QTest::keyClick(groups, Qt::Key_Up);
  ASSERT_EQ(groups->currentLine(), tarvel::ui::ReportView::Line::Item);
  ASSERT_TRUE(s->BTrasladarArriba()->isEnabled());

  whenModal<TEdiTipGrupForm2>([](TEdiTipGrupForm2* e) { e->BCerrar()->click(); });
  pressKeyOf(s, s->BEditarTipGrup());
  EXPECT_EQ(groups->currentLine(), tarvel::ui::ReportView::Line::None);
  EXPECT_FALSE(s->BTrasladarArriba()->isEnabled());

  // A line picked with the mouse brings the button back.
  groups->expandAll();
  const QModelIndex line = groups->reportModel()->item(0)->child(0)->index();
  QTest::mouseClick(groups->viewport(), Qt::LeftButton, {}, groups->visualRect(line).center());
  EXPECT_EQ(groups->currentLine(), tarvel::ui::ReportView::Line::Item);
  EXPECT_TRUE(s->BTrasladarArriba()->isEnabled());
}

}  // namespace
}  // namespace tarvel::grouping::ui::test
