// organiser-gen: writes generated organiser-run inputs, for comparing two
// builds of the organiser over the same courses (scripts/organiser-sameness).
//   organiser-gen course SEED MAX_STUDENTS MAX_GROUPS   a course of the property test
//   organiser-gen sized SEED STUDENTS                   a course of the benchmark's shape
//   organiser-gen regen SEED INPUT.json ANSWER.json     the property test's regeneration
// The course is printed on standard output.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "course_gen.hpp"

using nlohmann::json;

namespace {

int usage()
{
    std::cerr << "usage: organiser-gen course SEED MAX_STUDENTS MAX_GROUPS\n"
                 "       organiser-gen sized SEED STUDENTS\n"
                 "       organiser-gen regen SEED INPUT.json ANSWER.json\n";
    return 2;
}

bool readJson(const char* path, json& out)
{
    std::ifstream f(path, std::ios::binary);
    out = json::parse(f, nullptr, false);
    if (!f || out.is_discarded()) {
        std::cerr << "organiser-gen: cannot read " << path << "\n";
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return usage();
    const std::string what = argv[1];
    const std::uint64_t seed = std::strtoull(argv[2], nullptr, 10);
    json out;
    if (what == "course" && argc == 5) {
        orgtest::CourseShape shape = orgtest::random_shape(seed, std::atoi(argv[3]), std::atoi(argv[4]));
        out = orgtest::generate_course(seed, shape);
    } else if (what == "sized" && argc == 4) {
        // The benchmark's shape for its sizes, with the seed deciding the
        // options that the benchmark fixes.
        orgtest::CourseShape shape;
        shape.students = std::atoi(argv[3]);
        shape.groups = shape.students <= 60 ? 2 : shape.students <= 150 ? 5 : shape.students <= 300 ? 10 : 20;
        shape.blocks = shape.students == 150 || shape.students == 300 ? 3 : 2;
        shape.try_optimal = seed % 2 == 1;
        shape.own_limit_percent = 0;
        shape.roomy = true;
        out = orgtest::generate_course(seed, shape);
    } else if (what == "regen" && argc == 5) {
        json first, answer;
        if (!readJson(argv[3], first) || !readJson(argv[4], answer))
            return 2;
        if (!answer.contains("tipgrup") || !answer.contains("tipos"))
            return 3; // a refused first run has nothing to regenerate
        out = orgtest::regeneration_input(first, answer, seed, seed % 3 == 0 ? "uno" : "nocol");
    } else {
        return usage();
    }
    std::cout << out.dump() << "\n";
    return 0;
}
