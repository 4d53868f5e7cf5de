// listing-pdf: prints a student listing of a data folder's course to a PDF
// file, with the same windows and report that step 24 previews.
//
//   listing-pdf DATA_DIR COURSE OUT.pdf [--group G] [--subject S]
//               [--division D] [--no-subjects] [--separate-groups]
//
// Exit status: 0 with the page count on standard output; 1 when the listing
// is empty (a course without students: no report, no file written); 2 on a
// usage error; 3 when the data folder or the file fails.
#include <QApplication>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "data/shared_state.hpp"
#include "data/tableset.hpp"
#include "listings/listas.hpp"
#include "listings/listasb.hpp"

namespace {

int usage() {
  std::fprintf(stderr,
               "uso: listing-pdf DATA_DIR COURSE OUT.pdf [--group G] [--subject S] "
               "[--division D] [--no-subjects] [--separate-groups]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tarvel;
  if (argc < 4) return usage();
  listings::ListingFilter filter;
  bool separate = false;
  for (int i = 4; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    if (arg == "--group" && value(filter.FilterGroup)) continue;
    if (arg == "--subject" && value(filter.FilterSubject)) continue;
    if (arg == "--division" && value(filter.FilterDivision)) continue;
    if (arg == "--no-subjects") {
      filter.ShowSubjects = false;
      continue;
    }
    if (arg == "--separate-groups") {
      separate = true;
      continue;
    }
    return usage();
  }

  // The report needs fonts, not a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  try {
    data::SharedState state;
    data::pointConnectionAt(state.Database, argv[1]);
    state.CourseTnc = argv[2];

    std::unique_ptr<ui::Form> window;
    ui::BandReport* report = nullptr;
    QString title;
    if (separate) {
      auto* w = new listings::TListadosbForm(nullptr, state, filter);
      window.reset(w);
      report = &w->QR();
      title = w->LabelTitulo();
    } else {
      auto* w = new listings::TListadosForm(nullptr, state, filter);
      window.reset(w);
      report = &w->QR();
      title = w->LabelTitulo();
    }
    // Written beside the target and renamed over it: a failure leaves no
    // half-written PDF under its name, and an empty listing no file at all.
    QSaveFile file(QString::fromLocal8Bit(argv[3]));
    if (!file.open(QIODevice::WriteOnly)) {
      std::fprintf(stderr, "listing-pdf: no se puede escribir %s\n", argv[3]);
      return 3;
    }
    int pages = 0;
    {
      QPdfWriter pdf(&file);
      pdf.setPageSize(QPageSize(QPageSize::A4));
      pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
      pdf.setResolution(600);
      pdf.setTitle(title);
      pdf.setCreator(QStringLiteral("Tarvel"));
      pages = report->print(&pdf);
    }
    if (pages < 0) {
      file.cancelWriting();
      std::fprintf(stderr, "listing-pdf: no se puede escribir %s\n", argv[3]);
      return 3;
    }
    if (pages == 0) {
      file.cancelWriting();
      std::fprintf(stderr, "listing-pdf: el listado está vacío; no se escribe %s\n", argv[3]);
      return 1;
    }
    if (!file.commit()) {
      std::fprintf(stderr, "listing-pdf: no se puede escribir %s\n", argv[3]);
      return 3;
    }
    std::printf("%d\n", pages);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "listing-pdf: %s\n", e.what());
    return 3;
  }
}
