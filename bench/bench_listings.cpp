// The student listings to PDF: a course of 600 students in 20 groups, the
// whole way that step 24 and tools/listing-pdf take (the listing window
// opens the students, the report lays out and draws every page).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QPdfWriter>
#include <QTemporaryDir>

#include "listings/listas.hpp"
#include "listings/listasb.hpp"
#include "students.hpp"

namespace {

using namespace tarvel;

// The data folder path ends in a slash. CourseTnc names the same course that generatedCourse
// filled, so the listing windows find those students.
struct Course {
  QTemporaryDir dir;
  data::SharedState state;
  Course(int students, int groups) {
    const std::string folder = dir.path().toStdString() + "/";
    listings::test::makeDataFolder(state.Database, folder);
    listings::test::addStudents(state.Database,
                                listings::test::generatedCourse("MESO1", students, groups));
    state.CourseTnc = "MESO1";
  }
};

// Each iteration prints through a new window into an in-memory A4 PDF at 600 dpi with no margins.
// The counters keep the page count and size from the last iteration.
template <class Window>
void toPdf(benchmark::State& st, int students, int groups) {
  Course course(students, groups);
  int pages = 0;
  qint64 bytes = 0;
  for (auto _ : st) {
    Window window(nullptr, course.state, {});
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
      QPdfWriter pdf(&buffer);
      pdf.setPageSize(QPageSize(QPageSize::A4));
      pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
      pdf.setResolution(600);
      pages = window.QR().print(&pdf);
    }
    bytes = buffer.size();
  }
  st.counters["pages"] = pages;
  st.counters["pdf_KB"] = double(bytes) / 1024;
}

void BM_PerGroupListingToPdf(benchmark::State& st) {
  toPdf<listings::TListadosbForm>(st, int(st.range(0)), int(st.range(1)));
}
// Both argument sets give 30 students per group, so the time should scale with the number of
// groups.
BENCHMARK(BM_PerGroupListingToPdf)->Args({600, 20})->Args({60, 2})->Unit(benchmark::kMillisecond);

void BM_OneListToPdf(benchmark::State& st) {
  toPdf<listings::TListadosForm>(st, int(st.range(0)), int(st.range(1)));
}
BENCHMARK(BM_OneListToPdf)->Args({600, 20})->Unit(benchmark::kMillisecond);

// The layout alone (what the preview does before it draws).
void BM_PerGroupListingLayout(benchmark::State& st) {
  // Here the course and the window are built outside the loop, so only run() is timed.
  Course course(600, 20);
  listings::TListadosbForm window(nullptr, course.state, {});
  for (auto _ : st) benchmark::DoNotOptimize(window.QR().run());
}
BENCHMARK(BM_PerGroupListingLayout)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
