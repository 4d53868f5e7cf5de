#!/usr/bin/python3
"""Kills a writer of a dBase table at random moments (during its appends and
its index writes) and checks after each kill that the engine, reopening the
table, loses no posted row, mends what the kill left, and that python3-dbfread
then reads exactly the engine's rows.

    kill_test.py KILL_CHILD [--seconds S] [--seed N]

Exit status 0 when every round holds."""
import argparse
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import dbfread


def dbfread_rows(folder):
    table = dbfread.DBF(os.path.join(folder, "golpes.dbf"), ignore_missing_memofile=True)
    return [(int(r["ID"]), r["NOMBRE"]) for r in table]


def hidden_index(folder):
    """An index write cut short: the hidden file it was written to aside."""
    return [e for e in os.listdir(folder) if e.startswith(".tarvel-") and e.endswith("golpes.mdx")]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("child")
    parser.add_argument("--seconds", type=float, default=5.0)
    parser.add_argument("--seed", type=int, default=int(time.time()))
    args = parser.parse_args()
    rng = random.Random(args.seed)
    folder = tempfile.mkdtemp(prefix="tarvel-kill-")
    rounds = faults = tails = temps = 0
    floor = 0  # rows the last check read: each round starts from them
    deadline = time.monotonic() + args.seconds
    try:
        while time.monotonic() < deadline:
            rounds += 1
            child = subprocess.Popen([args.child, "write", folder], stdout=subprocess.PIPE)
            time.sleep(rng.uniform(0.005, 0.15))
            child.send_signal(signal.SIGKILL)
            out, _ = child.communicate()
            posted = [int(line.split()[1]) for line in out.decode().splitlines() if line.startswith("posted ")]
            if not os.path.exists(os.path.join(folder, "golpes.dbf")):
                continue
            if hidden_index(folder):
                temps += 1
            try:
                before = len(dbfread_rows(folder))
            except Exception:  # what the kill left may be beyond dbfread; the engine mends it
                before = -1

            check = subprocess.run([args.child, "check", folder], capture_output=True, text=True)
            report = check.stdout.strip().splitlines()
            last = report[-1] if report else ""
            problem = None
            if check.returncode != 0 or not last.startswith("rows "):
                problem = "engine check failed: " + check.stdout + check.stderr
            else:
                rows = int(last.split()[1])
                if before > rows:
                    tails += 1
                last_posted = max(posted, default=floor)
                # A row whose post was under way may be there or not; a
                # posted row must be.
                if not last_posted <= rows <= last_posted + 1:
                    problem = (f"engine reads {rows} rows; the last post that returned was {last_posted}, "
                               f"the round began with {floor}")
                elif hidden_index(folder):
                    problem = "a hidden index written aside still there after the folder was opened"
                else:
                    seen = dbfread_rows(folder)
                    want = [(i, f"Alumno {i}") for i in range(1, rows + 1)]
                    if seen != want:
                        problem = f"dbfread reads {len(seen)} rows, the engine {rows}"
                floor = rows
            if problem:
                faults += 1
                print(f"round {rounds} (seed {args.seed}): {problem}", file=sys.stderr)
                break
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print(f"{rounds} kills, seed {args.seed}: {tails} left bytes past the last counted record, "
          f"{temps} left a temporary index; {faults} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
