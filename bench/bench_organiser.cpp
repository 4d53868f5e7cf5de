// Full runs ("todos") of the automatic organiser on generated courses of 60,
// 150, 300 and 600 students, with and without "Intentar números óptimos".
// Each case runs once with a refresh callback that does nothing and once with
// one that checks the clock and would let the window process its messages
// every 30 ms, as the organiser window does, and once with one that reads
// the clock only on every 64th call; the differences are the cost of the
// refresh. Counters: students placed, refresh calls, the engine's memory
// counter at its lowest (bytes taken by the search tree at its deepest) and
// the process's peak resident set. Then eight more generated courses of 300
// students and the example courses (organiser-run inputs under
// ../shared/examples): the heavy ones, the biggest ones (about 600 students
// in up to 30 groups) and small ones whose run is mostly its fixed cost, each
// run as given.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <sys/resource.h>

#include <benchmark/benchmark.h>
#include "course_gen.hpp"
#include "json_io.hpp"
#include "organiser/organiser.hpp"

namespace org = tarvel::organiser;

namespace {

constexpr int kMemoryBudgetAtStart = 1048576;

org::Input toInput(const nlohmann::json& j)
{
    org::Input in = org::json_io::readInput(j);
    in.mode = org::Mode::Todos;
    return in;
}

// A window that only counts.
class NoopWindow : public org::Callbacks {
public:
    void refresh(int memoryBudget) override
    {
        ++calls;
        lowest = std::min(lowest, memoryBudget);
    }
    long calls = 0;
    int lowest = kMemoryBudgetAtStart;
};

// A window that, like the organiser window, looks at the clock on every
// refresh and processes its messages at most every 30 ms.
class ClockWindow : public NoopWindow {
public:
    void refresh(int memoryBudget) override
    {
        NoopWindow::refresh(memoryBudget);
        auto now = std::chrono::steady_clock::now();
        if (now - last_ >= std::chrono::milliseconds(30)) {
            last_ = now;
            ++processed;
            benchmark::ClobberMemory();
        }
    }
    long processed = 0;

private:
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

// The same, reading the clock only on every 64th refresh: a refresh then
// costs a counter step, and messages still wait at most a few milliseconds
// more.
class ThrottledClockWindow : public NoopWindow {
public:
    void refresh(int memoryBudget) override
    {
        NoopWindow::refresh(memoryBudget);
        if ((++count_ & 63) != 0)
            return;
        auto now = std::chrono::steady_clock::now();
        if (now - last_ >= std::chrono::milliseconds(30)) {
            last_ = now;
            ++processed;
            benchmark::ClobberMemory();
        }
    }
    long processed = 0;

private:
    unsigned count_ = 0;
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

long peakRssKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Groups and blocks of each size: 60 students in 2 groups up to 600 in 20.
orgtest::CourseShape shapeFor(int students, bool tryOptimal)
{
    orgtest::CourseShape shape;
    shape.students = students;
    shape.groups = students <= 60 ? 2 : students <= 150 ? 5 : students <= 300 ? 10 : 20;
    shape.blocks = students == 150 || students == 300 ? 3 : 2;
    shape.try_optimal = tryOptimal;
    shape.own_limit_percent = 0;
    shape.roomy = true;
    return shape;
}

template <typename Window>
void BM_OrganiseAll(benchmark::State& state)
{
    const int students = static_cast<int>(state.range(0));
    const bool tryOptimal = state.range(1) != 0;
    const org::Input input = toInput(orgtest::generate_course(20261214 + students, shapeFor(students, tryOptimal)));

    org::Output out;
    Window window;
    for (auto _ : state) {
        window = Window();
        out = org::runOrganizer(input, window);
        benchmark::DoNotOptimize(out);
    }
    int placed = 0;
    for (const auto& t : out.tipgrup)
        placed += t.nalum;
    state.counters["students"] = students;
    state.counters["placed"] = placed;
    state.counters["groups"] = shapeFor(students, tryOptimal).groups;
    state.counters["refreshes"] = static_cast<double>(window.calls);
    state.counters["tree_bytes"] = kMemoryBudgetAtStart - window.lowest;
    state.counters["peak_rss_kb"] = static_cast<double>(peakRssKb());
    if (!out.ran || out.message)
        state.SkipWithError("the run was refused");
}

void sizes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"students", "optimal"});
    for (int students : {60, 150, 300, 600})
        for (int optimal : {0, 1})
            b->Args({students, optimal});
    b->Unit(benchmark::kMillisecond);
}

// One refresh call through the engine's callback interface. Times the
// "refreshes" counter of a run give the refresh's share of that run without
// the noise of comparing two separate runs on a busy machine.
template <typename Window>
void BM_RefreshCall(benchmark::State& state)
{
    Window window;
    org::Callbacks& callbacks = window;
    int budget = kMemoryBudgetAtStart;
    for (auto _ : state) {
        callbacks.refresh(budget);
        benchmark::DoNotOptimize(budget);
    }
    benchmark::DoNotOptimize(window.calls);
}

BENCHMARK_TEMPLATE(BM_RefreshCall, NoopWindow);
BENCHMARK_TEMPLATE(BM_RefreshCall, ClockWindow);
BENCHMARK_TEMPLATE(BM_RefreshCall, ThrottledClockWindow);

BENCHMARK_TEMPLATE(BM_OrganiseAll, NoopWindow)->Apply(sizes);
BENCHMARK_TEMPLATE(BM_OrganiseAll, ClockWindow)->Apply(sizes);
BENCHMARK_TEMPLATE(BM_OrganiseAll, ThrottledClockWindow)->Apply(sizes);

// Generated courses of 300 students in the shape above, one per seed (odd
// seeds with "Intentar números óptimos"): a change to the search must not
// make any of them slower.
void BM_Generated300(benchmark::State& state)
{
    const auto seed = static_cast<std::uint64_t>(state.range(0));
    const org::Input input = toInput(orgtest::generate_course(seed, shapeFor(300, seed % 2 == 1)));
    org::Output out;
    NoopWindow window;
    for (auto _ : state) {
        window = NoopWindow();
        out = org::runOrganizer(input, window);
        benchmark::DoNotOptimize(out);
    }
    state.counters["refreshes"] = static_cast<double>(window.calls);
}
BENCHMARK(BM_Generated300)->ArgName("seed")->DenseRange(1, 8)->Unit(benchmark::kMillisecond);

// One example course as its file gives it (mode and options included).
void BM_ExampleCourse(benchmark::State& state, const org::Input& input)
{
    org::Output out;
    NoopWindow window;
    for (auto _ : state) {
        window = NoopWindow();
        out = org::runOrganizer(input, window);
        benchmark::DoNotOptimize(out);
    }
    int placed = 0;
    for (const auto& t : out.tipgrup)
        placed += t.nalum;
    state.counters["placed"] = placed;
    state.counters["refreshes"] = static_cast<double>(window.calls);
    state.counters["tree_bytes"] = kMemoryBudgetAtStart - window.lowest;
    state.counters["peak_rss_kb"] = static_cast<double>(peakRssKb());
}

// The example courses of one folder, as BM_<kind>/<file name>.
void registerExampleCourses(const std::string& folder, const std::string& kind)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path dir = fs::path(ORGANISER_EXAMPLES) / folder;
    if (!fs::is_directory(dir, ec))
        return;
    std::vector<fs::path> files;
    for (const auto& f : fs::directory_iterator(dir, ec))
        if (f.path().extension() == ".json")
            files.push_back(f.path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        auto j = nlohmann::json::parse(in, nullptr, false);
        if (j.is_discarded())
            continue;
        try {
            benchmark::RegisterBenchmark(("BM_" + kind + "/" + f.stem().string()).c_str(), BM_ExampleCourse,
                                         org::json_io::readInput(j))
                ->Unit(benchmark::kMillisecond);
        } catch (const org::json_io::InputError& e) {
            std::fprintf(stderr, "%s: %s\n", f.c_str(), e.what());
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    registerExampleCourses("organiser-heavy", "HeavyCourse");
    registerExampleCourses("organiser-big", "BigCourse");
    registerExampleCourses("organiser-small", "SmallCourse");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
