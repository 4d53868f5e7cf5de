// organiser-minimise TOOL INPUT.json TAG: shrinks a course on which the
// checker reports a rule (its tag, e.g. "nprof") to a small course that still
// breaks it, and prints it. For turning a failing seed of the property test
// into a case under tests/organiser/gen/cases/.
#include <fstream>
#include <functional>
#include <iostream>

#include "result_check.hpp"
#include "tool_runner.hpp"

using nlohmann::json;

namespace {

bool breaks(const std::string& tool, const json& in, const std::string& tag)
{
    auto r = orgtest::run_tool(tool, in);
    if (r.json.is_null())
        return tag == "crash";
    for (const auto& e : orgtest::check_result(in, r.json))
        if (e.rfind(tag + ":", 0) == 0)
            return true;
    return false;
}

// Tries each change in turn and keeps the ones after which the rule is still
// broken, until no change helps.
json shrink(const std::string& tool, json in, const std::string& tag)
{
    bool progress = true;
    while (progress) {
        progress = false;
        for (const char* table : {"type_rows", "placed_rows"}) {
            for (std::size_t i = in[table].size(); i-- > 0;) {
                json t = in;
                t[table].erase(i);
                if (breaks(tool, t, tag)) {
                    in = std::move(t);
                    progress = true;
                    continue;
                }
                int n = in[table][i]["NALUM"].get<int>();
                for (int smaller : {1, n / 2, n - 1}) {
                    if (smaller < 1 || smaller >= n)
                        continue;
                    json u = in;
                    u[table][i]["NALUM"] = smaller;
                    if (breaks(tool, u, tag)) {
                        in = std::move(u);
                        progress = true;
                        break;
                    }
                }
            }
        }
        // Subjects nobody takes any more.
        for (std::size_t i = in["course_subjects"].size(); i-- > 0;) {
            std::string code = in["course_subjects"][i]["ASIG"];
            bool used = false;
            for (const char* table : {"type_rows", "placed_rows"})
                for (const auto& r : in[table])
                    for (const auto& a : r["ASIG"])
                        used = used || a == code;
            if (used)
                continue;
            json t = in;
            t["course_subjects"].erase(i);
            if (breaks(tool, t, tag)) {
                in = std::move(t);
                progress = true;
            }
        }
    }
    return in;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: organiser-minimise TOOL INPUT.json TAG\n";
        return 2;
    }
    std::ifstream f(argv[2]);
    json in = json::parse(f, nullptr, false);
    if (in.is_discarded()) {
        std::cerr << "organiser-minimise: cannot read " << argv[2] << "\n";
        return 2;
    }
    if (!breaks(argv[1], in, argv[3])) {
        std::cerr << "organiser-minimise: the input does not break \"" << argv[3] << "\"\n";
        return 1;
    }
    std::cout << shrink(argv[1], in, argv[3]).dump(1) << "\n";
    return 0;
}
