#!/usr/bin/python3
"""Kills an import at random moments and checks after each kill that the data
folder is either the old one byte for byte or the complete new one (or, for
an import into a new folder, not there at all), that nothing half made is
visible in the program folder, and that the next import clears the hidden
leftovers.

    import_kill_test.py EXCHANGE_RUN EXCHANGE_EXAMPLE [--seconds S] [--seed N] [--students N]

TARVEL_IMPORT_KILL_SECONDS, when set, overrides --seconds (CI runs a few
seconds; a longer run by hand). Exit status 0 when every round holds."""
import argparse
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time


def snapshot(folder):
    """Every file below a folder with its bytes (None when the folder is missing)."""
    if not os.path.isdir(folder):
        return None
    out = {}
    for base, dirs, files in os.walk(folder):
        for name in files:
            path = os.path.join(base, name)
            with open(path, "rb") as f:
                out[os.path.relpath(path, folder)] = f.read()
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("exchange_run")
    parser.add_argument("exchange_example")
    parser.add_argument("--seconds", type=float, default=5.0)
    parser.add_argument("--seed", type=int, default=int(time.time()))
    parser.add_argument("--students", type=int, default=1800)
    args = parser.parse_args()
    if os.environ.get("TARVEL_IMPORT_KILL_SECONDS"):
        args.seconds = float(os.environ["TARVEL_IMPORT_KILL_SECONDS"])
    rng = random.Random(args.seed)
    root = tempfile.mkdtemp(prefix="tarvel-import-kill-")
    run = os.path.abspath(args.exchange_run)
    try:
        old_ex, new_ex = os.path.join(root, "OTEMP-old"), os.path.join(root, "OTEMP-new")
        subprocess.run([args.exchange_example, old_ex, "200", "4", "10"], check=True)
        subprocess.run([args.exchange_example, new_ex, str(args.students), "9", "20"], check=True)

        def import_into(program, exchange, name="datos"):
            return subprocess.run([run, "import", exchange, name], cwd=program, capture_output=True)

        # The two states a kill may leave: the old folder and the new one.
        pristine = os.path.join(root, "pristine")
        os.makedirs(pristine)
        if import_into(pristine, old_ex).returncode != 0:
            raise SystemExit("the old folder could not be imported")
        with open(os.path.join(pristine, "datos", "notas.txt"), "w") as f:
            f.write("not a table: kept by the import\n")
        old = snapshot(os.path.join(pristine, "datos"))
        reference = os.path.join(root, "reference")

        def new_reference():
            shutil.rmtree(reference, ignore_errors=True)
            shutil.copytree(pristine, reference)
            start = time.monotonic()
            if import_into(reference, new_ex).returncode != 0:
                raise SystemExit("the new folder could not be imported")
            return snapshot(os.path.join(reference, "datos")), time.monotonic() - start

        new, duration = new_reference()
        fresh_new = {k: v for k, v in new.items() if k != "notas.txt"}

        program = os.path.join(root, "program")
        folder = os.path.join(program, "datos")
        kills = olds = news = absent = half = leftovers = faults = 0
        deadline = time.monotonic() + args.seconds
        while time.monotonic() < deadline and not faults:
            into_existing = rng.random() < 0.75
            shutil.rmtree(program, ignore_errors=True)
            if into_existing:
                shutil.copytree(pristine, program)
            else:
                os.makedirs(program)
            child = subprocess.Popen([run, "import", new_ex, "datos"], cwd=program,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(rng.uniform(0, duration * 1.2))
            child.send_signal(signal.SIGKILL)
            child.wait()
            kills += 1

            visible = sorted(e for e in os.listdir(program) if not e.startswith("."))
            hidden = [e for e in os.listdir(program) if e.startswith(".")]
            leftovers += bool(hidden)
            seen = snapshot(folder)
            want = new if into_existing else fresh_new
            if seen == want:
                news += 1
            elif seen is None and not into_existing:
                absent += 1
            elif seen == old and into_existing:
                olds += 1
            else:
                # The day may have changed since the reference was made (the
                # tables' headers hold the date): make it again once.
                want2 = new_reference()[0]
                if not into_existing:
                    want2 = {k: v for k, v in want2.items() if k != "notas.txt"}
                if seen == want2:
                    new, news = want2 if into_existing else new, news + 1
                    continue
                half += 1
                faults += 1
                state = "missing" if seen is None else f"{len(seen)} files"
                print(f"kill {kills} (seed {args.seed}): half-made data folder ({state})", file=sys.stderr)
            if visible not in ([], ["datos"]):
                faults += 1
                print(f"kill {kills} (seed {args.seed}): visible entries {visible}", file=sys.stderr)
            if hidden and not faults:
                # The next import clears what the killed one left.
                done = import_into(program, new_ex)
                rest = [e for e in os.listdir(program) if e.startswith(".")]
                if done.returncode != 0 or rest or snapshot(folder) not in (new, fresh_new):
                    faults += 1
                    print(f"kill {kills} (seed {args.seed}): the next import left {rest}, "
                          f"status {done.returncode}", file=sys.stderr)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    print(f"{kills} kills, seed {args.seed}: {olds} left the old folder, {news} the new one, "
          f"{absent} no folder yet; {leftovers} left a hidden leftover (cleared by the next import); "
          f"{half} half-made folders; {faults} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
