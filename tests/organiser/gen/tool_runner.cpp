/*
 * Runs the organiser executable on one JSON input: the input goes into a uniquely named temporary
 * file, the tool gets that path as its only argument through popen, all of its standard output is
 * collected, and the file is removed. Output that is not JSON gives a null json instead of an
 * exception.
 */
#include "tool_runner.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace orgtest {

namespace {

std::string temp_dir()
{
    const char* t = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp.
    return t && *t ? t : "/tmp";
}

}  // namespace

ToolResult run_tool(const std::string& tool, const nlohmann::json& input)
{
    ToolResult result;
    std::string path = temp_dir() + "/organiser-input-XXXXXX";
    int fd = mkstemp(path.data());
    if (fd < 0)
        return result;
    close(fd);
    {
        std::ofstream f(path, std::ios::binary);
        f << input.dump();
    }
    // Both paths are ours (the build's tool and mkstemp's name); quoting keeps
    // blanks in a build directory harmless.
    std::string command = "'" + tool + "' '" + path + "'";
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
            result.output.append(buffer, n);
        int status = pclose(p);
        // A tool ended by a signal reports -1.
        result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::filesystem::remove(path);
    result.json = nlohmann::json::parse(result.output, nullptr, false);
    if (result.json.is_discarded())
        result.json = nullptr;
    return result;
}

}  // namespace orgtest
