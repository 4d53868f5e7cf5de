// Builds a sample data-entry window (bar of navigation buttons, a grid with a
// family title, the help text) on a scratch table and saves a picture of it:
//   demo_grid <folder for the table> <picture.png> [sideways scroll] [report page.png]
// Used to look at the layer's drawing; not a test.
#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include "dbase/dbase.hpp"
#include "platform/application.hpp"
#include "platform/band_report.hpp"
#include "platform/data_grid.hpp"
#include "platform/form.hpp"
#include "platform/gradient_panel.hpp"
#include "platform/look.hpp"
#include "platform/panes.hpp"
#include "platform/shaped_button.hpp"

using namespace tarvel;
using namespace tarvel::ui;

int main(int argc, char** argv) {
  // Needs at least the table folder and the picture path; with fewer arguments it returns 2 before
  // any window or file is made.
  if (argc < 3) return 2;
  Application app(argc, argv);
  installSpanish(app);
  // mkpath also makes missing parent folders, so a fresh scratch path works; the database is
  // pointed at that folder through its Path parameter.
  QDir().mkpath(argv[1]);

  dbase::Database db;
  db.addParam(std::string("Path=") + argv[1]);
  db.open();
  std::vector<dbase::FieldDef> fields = {{"N", dbase::FieldType::SmallInt, 0, 0},
                                         {"ABREV", dbase::FieldType::String, 3, 0},
                                         {"TURNO", dbase::FieldType::String, 1, 0},
                                         {"NIVEL", dbase::FieldType::String, 5, 0},
                                         {"CURSO", dbase::FieldType::String, 3, 0},
                                         {"NGRUP", dbase::FieldType::SmallInt, 0, 0},
                                         {"MAXALUM", dbase::FieldType::SmallInt, 0, 0},
                                         {"ACTIVO", dbase::FieldType::Boolean, 0, 0}};
  // Thirty NMAXAL fields, one per possible group, make the table wider than the window, so the
  // grid gets a sideways scroll bar that the optional third argument moves.
  for (int g = 1; g <= 30; ++g)
    fields.push_back({"NMAXAL" + std::to_string(g), dbase::FieldType::SmallInt, 0, 0});
  // The index is named "N" on field N; it is chosen by that name further down so the rows come
  // back in N order.
  db.createTable("cursos", fields, {{"N", "N", false}});
  dbase::Table table(&db);
  table.setTableName("cursos");
  table.open();
  const char* names[][4] = {{"1A", "D", "ESO", "1A"}, {"1B", "D", "ESO", "1B"},
                            {"2A", "D", "ESO", "2A"}, {"3A", "D", "ESO", "3A"},
                            {"4A", "D", "ESO", "4A"}, {"1BH", "D", "BACH", "1H"},
                            {"2BH", "N", "BACH", "2H"}};
  int n = 1;
  for (auto& r : names) {
    table.append();
    table.field("N").setInteger(n);
    table.field("ABREV").setString(r[0]);
    table.field("TURNO").setString(r[1]);
    table.field("NIVEL").setString(r[2]);
    table.field("CURSO").setString(r[3]);
    // NGRUP is 2 + n % 3, so row 1 gets 3, row 2 gets 4 and row 3 gets 2. The inner loop fills
    // that many NMAXAL fields with 28 + g % 3, so row 1 gets 29, 30, 28 and its other group fields
    // stay empty.
    table.field("NGRUP").setInteger(2 + n % 3);
    table.field("MAXALUM").setInteger(30);
    // Odd rows are active and even rows are not, so the check-box column shows both states.
    table.field("ACTIVO").setBoolean(n % 2 == 1);
    for (int g = 1; g <= 2 + n % 3; ++g)
      table.field("NMAXAL" + std::to_string(g)).setInteger(28 + g % 3);
    table.post();
    ++n;
  }
  table.setIndexName("N");
  table.first();

  Form form;
  form.setWindowTitle("Cursos [datos/] D ESO 1A");
  form.setFont(screenFont());
  form.resize(587, 429);
  auto* layout = new QVBoxLayout(&form);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* bar = new GradientPanel(&form, kGradientFrom, kGradientTo);
  bar->setFixedHeight(34);
  const char* captions[] = {"&Anterior", "&Siguiente", "&Ir a ...", "&Ayuda", "&Salir"};
  // The buttons sit at fixed x positions about 93 pixels apart inside the 34-pixel bar; they are
  // placed by hand, not by a layout.
  const int xs[] = {9, 102, 195, 288, 382};
  for (int i = 0; i < 5; ++i) {
    // Only the first two captions, back and forward, get arrow shapes; the other three are
    // rounded.
    auto shape = i == 0   ? ShapedButton::Shape::ArrowLeft
                 : i == 1 ? ShapedButton::Shape::ArrowRight
                          : ShapedButton::Shape::Rounded;
    auto* b = new ShapedButton(captions[i], shape, bar);
    b->move(xs[i], 5);
  }
  layout->addWidget(bar);

  auto* split = new TwoPaneSplitter(Qt::Horizontal, &form);
  auto* grid = new DataGrid;
  std::vector<GridColumn> columns = {GridColumn("N", 3, "Nº", true), GridColumn("ABREV", 7, "Abrev."),
                                     GridColumn("TURNO", 5, "Turno"), GridColumn("NIVEL", 7, "Nivel"),
                                     GridColumn("CURSO", 6, "Curso"),
                                     GridColumn("NGRUP", 6, "Num. de~grupos"),
                                     GridColumn("MAXALUM", 10, "Max. Alum~por grupo"),
                                     GridColumn("ACTIVO", 5, "Activo").withCheckBox()};
  // All thirty group columns get the same family title, so the grid draws one title over the whole
  // run of G1 to G30.
  for (int g = 1; g <= 30; ++g)
    columns.push_back(GridColumn("NMAXAL" + std::to_string(g), 3, QString("G%1").arg(g))
                          .underTitle("Número máximo de alumnos en cada grupo"));
  grid->setColumns(columns);
  grid->setTable(&table);
  // The grid fills the first pane alone; the second pane is left empty.
  split->setPanes(grid, nullptr);
  split->setPosition(456);
  layout->addWidget(split, 1);

  auto* help = new HelpText(&form);
  help->setFixedHeight(122);
  help->setHtml(
      "<p>Seleccione el curso en el que va a organizar los grupos. Si alguna abreviatura "
      "está repetida, cámbiela.</p><p>Esta pantalla y todas las listas parecidas tienen un "
      "menú contextual para borrar e insertar líneas.</p><p>Pulse <b>Siguiente</b> para "
      "continuar.</p>");
  layout->addWidget(help);

  // The form is shown before the current row and the scroll are set. processEvents then lets
  // pending layout and paint work run, so the grab sees the finished window.
  form.show();
  // Row 2 is made current so the picture shows a current row other than the first.
  table.moveToRow(2);
  // atoi yields 0 for text that is not a number, which leaves the grid unscrolled.
  if (argc > 3) grid->horizontalScrollBar()->setValue(std::atoi(argv[3]));
  QApplication::processEvents();
  // A failed save ends with status 1, and then no report page is made.
  if (!form.grab().save(argv[2])) return 1;
  if (argc > 4) {
    BandReport report;
    report.setTable(&table);
    report.title().label("Listado de cursos", 0, 12);
    report.title().label("Nº", 0, 10, 64).label("Abrev.", 41, 10, 64).label("Nivel", 97, 10, 64);
    report.detail().count(0, 30).fieldText("ABREV", 40, 50).fieldText("NIVEL", 96, 257);
    const auto pages = report.run();
    const QSizeF size = report.pageSize();
    // The page is painted at scale 1.0 onto a white image the size of the report page.
    QImage image(size.toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    report.paintPage(&painter, pages.front(), 1.0);
    painter.end();
    // Only the top 300 pixel rows are saved, which take in the title and the first detail lines.
    if (!image.copy(0, 0, image.width(), 300).save(argv[4])) return 1;
  }
  return 0;
}
