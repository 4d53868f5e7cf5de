// Runs a program of ours on a failing disk (the preloaded fault library)
// and sweeps the failure over every position of every kind of call, for the
// tests that promise: a failure is reported (exit status 2, a message) with
// the old data in place, or the program ends well (exit status 0) with its
// whole result; never a signal.
//
// How far a sweep goes: every position of a call when TARVEL_FAULT_SWEEP=all
// (long runs by hand), else a spread of TARVEL_FAULT_POSITIONS positions
// (default 8) per kind of call and mode, the first and last ones included.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tarvel::fault {

struct Command {
  std::vector<std::string> argv;  // argv[0] is the program's path
  std::filesystem::path cwd;      // empty: the test's own
  std::vector<std::pair<std::string, std::string>> env;  // added to the test's
};

// Which call fails: the `after`th call of kind `op` (write, fsync, rename,
// close, unlink), and with `only` that one alone, else every one from it
// on. An empty op fails nothing but still counts nothing either.
struct Fault {
  std::string op;
  long after = 1L << 40;
  bool only = false;
  bool kill = false;  // the process is killed just before that call instead
};

struct Outcome {
  int status = -1;  // exit status; -1 when ended by a signal
  int signal = 0;
  std::string message;  // what the program wrote on stderr, the library's line left out
  long counted = 0, failed = 0;
  bool libraryReported = false;  // the library's line was there: it reached the process
  Fault fault;
  std::string describe() const;
};

// A fresh folder for a sweep's files, in memory where the machine has such a
// file system (/dev/shm): the library counts the syncs all the same, and a
// sweep of hundreds of runs does not wait for the disk.
std::filesystem::path scratchFolder(const std::string& name);

// Runs the command with the fault library preloaded, counting the calls on
// paths under `dir`. `noExchange`: the system cannot swap two entries in
// one step (renameat2 RENAME_EXCHANGE refused), so two renames are used.
Outcome runUnder(const Command& command, const std::filesystem::path& dir, const Fault& fault, bool noExchange = false);

// The positions a sweep tries for a kind of call counted `counted` times in
// a clean run (the position past the last one included).
std::vector<long> positions(long counted);

struct Totals {
  long runs = 0, fired = 0, reported = 0, completed = 0;
};

struct SweepOptions {
  std::vector<std::string> ops = {"write", "fsync", "rename", "close", "unlink"};
  // Kinds of call the command need not make at all (a clean run may count
  // none of them); every other kind must be counted, which shows that the
  // library reached the process.
  std::vector<std::string> mayBeAbsent;
  bool noExchange = false;
};

// For each kind of call and each mode (from N on, N only): a clean run, then
// a run failing at each position. Every run is judged (no signal; exit 0
// when nothing failed; else exit 0 or 2, 2 with a message), then `check`
// judges its result on disk and `reset` puts the folders back. Returns the
// totals (also written on stdout).
Totals sweep(const Command& command, const std::filesystem::path& dir,
             const std::function<void(const Outcome&)>& check, const std::function<void()>& reset,
             const SweepOptions& options = {});

// Kills the command just before each position of each kind of call in
// `ops` (a clean run first, to count them); `check` judges what the kill
// left (the caller first clears the leftovers as the next start would) and
// `reset` puts the folders back. Returns the number of kills.
long killSweep(const Command& command, const std::filesystem::path& dir, const std::vector<std::string>& ops,
               const std::function<void(const Outcome&)>& check, const std::function<void()>& reset,
               bool noExchange = false);

}  // namespace tarvel::fault
