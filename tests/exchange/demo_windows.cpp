// Shows the exchange's windows on the example school and saves pictures of
// the screen, for looking at them under Xvfb at several screen sizes:
//   demo_exchange_windows <examples/OTEMP> <work folder> <picture prefix>
// Writes <prefix>-grupos.png (step 22) and <prefix>-exportar.png (step 7).
// Not a test.
#include <QEventLoop>
#include <QGuiApplication>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <filesystem>

#include "app/controla.hpp"
#include "data/tableset.hpp"
#include "exchange/exchange.hpp"
#include "exchange/exportar.hpp"
#include "platform/application.hpp"
#include "platform/files.hpp"

using namespace tarvel;
namespace fs = std::filesystem;

namespace {
void shoot(const QString& file) {
  // Long enough for the windows to be activated and placed.
  QEventLoop loop;
  QTimer::singleShot(300, &loop, &QEventLoop::quit);
  loop.exec();
  QGuiApplication::primaryScreen()->grabWindow(0).save(file);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  ui::Application app(argc, argv);
  ui::installSpanish(app);
  const fs::path work = fs::absolute(argv[2]);
  fs::remove_all(work);
  fs::create_directories(work / "C" / "OTEMP");
  for (const auto& e : fs::directory_iterator(argv[1])) fs::copy_file(e.path(), work / "C" / "OTEMP" / e.path().filename());
  files::setDriveRoot(work / "C");
  fs::current_path(work);
  const QString prefix = QString::fromLocal8Bit(argv[3]);

  app::TControlaForm main;
  main.show();
  const std::string folder = (work / "Curso 2026-27").string() + "/";
  exchange::importDataFolder(main.Database, (work / "C" / "OTEMP").string(), folder);
  main.DataFolder = main.DataName = folder;
  main.CourseTnc = "MESO1";
  {
    dbase::Table t(&main.Database);
    t.setTableName("tipgrup");
    t.open();
    for (const char* tnc : {"MESO1", "TESO1", "MESO4"}) {
      for (const char* g : {"A", "B"}) {
        t.append();
        t.field("TNC").setString(tnc);
        t.field("GRUPO").setString(g);
        t.field("TNCG").setString(std::string(tnc) + g);
        t.post();
      }
    }
  }
  main.Grupos1->trigger();
  shoot(prefix + "-grupos.png");
  QTimer::singleShot(0, [&] {
    shoot(prefix + "-exportar.png");
    if (exchange::ExportarForm) exchange::ExportarForm->BCancelar()->click();
  });
  main.MIExportar->trigger();
  return 0;
}
