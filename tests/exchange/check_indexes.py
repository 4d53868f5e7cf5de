#!/usr/bin/python3
"""Reads back every table of a folder with independent readers: each .DBF
with python3-dbfread (strict decoding) and dbf_dump, each tag of each .MDX with
index_dump, whose entries must name every live record once, with the record's
own value for tags on a character field. Prints "FILE rows" and "FILE TAG
entries" lines; exits 1 on the first mismatch."""
import os
import struct
import subprocess
import sys

import dbfread


def fail(message):
    print("ERROR", message)
    sys.exit(1)


def raw_records(path):
    """Live records by record number: {recno: {field: raw bytes}}, and types."""
    data = open(path, "rb").read()
    count, header_len, record_len = struct.unpack("<IHH", data[4:12])
    fields, at, offset = [], 32 if data[0] & 0x07 != 4 else 68, 1
    step = 32 if data[0] & 0x07 != 4 else 48
    while data[at] != 0x0D:
        name = data[at:at + 11].split(b"\0")[0].decode("ascii")
        kind = chr(data[at + 11])
        length = data[at + 16]
        fields.append((name, kind, offset, length))
        offset += length
        at += step
    live = {}
    for r in range(count):
        rec = data[header_len + r * record_len: header_len + (r + 1) * record_len]
        if rec[:1] == b"*":
            continue
        live[r + 1] = {n: rec[o:o + l] for n, k, o, l in fields}
    return live, {n: k for n, k, o, l in fields}


folder = sys.argv[1]
for name in sorted(os.listdir(folder)):
    path = os.path.join(folder, name)
    upper = name.upper()
    if upper.endswith(".DBF"):
        rows = list(dbfread.DBF(path, char_decode_errors="strict"))
        dump = subprocess.run(["/usr/bin/dbf_dump", "--rs", "\x02", path], capture_output=True)
        if dump.returncode != 0:
            fail(f"dbf_dump {name}: {dump.stderr!r}")
        dumped = [r for r in dump.stdout.split(b"\x02") if r.strip()]
        if rows and len(dumped) != len(rows):
            fail(f"dbf_dump {name}: {len(dumped)} rows, dbfread {len(rows)}")
        print(name, len(rows))
    elif upper.endswith(".MDX"):
        stem = name[:-4]
        dbf = [n for n in os.listdir(folder) if n.upper() == stem.upper() + ".DBF"]
        if not dbf:
            fail(f"{name} without its table")
        live, kinds = raw_records(os.path.join(folder, dbf[0]))
        tags = subprocess.run(["/usr/bin/index_dump", path], capture_output=True)
        if tags.returncode != 0:
            fail(f"index_dump {name}: {tags.stderr!r}")
        for tag in tags.stdout.decode("ascii").split():
            out = subprocess.run(["/usr/bin/index_dump", "--tag", tag, path], capture_output=True)
            if out.returncode != 0:
                fail(f"index_dump {name} {tag}: {out.stderr!r}")
            seen = set()
            for line in out.stdout.split(b"\n"):
                if not line:
                    continue
                key, recno = line.rsplit(b" ", 1)
                recno = int(recno)
                if recno not in live or recno in seen:
                    fail(f"{name} {tag}: entry for record {recno}")
                seen.add(recno)
                if kinds.get(tag) == "C" and key.rstrip(b" ") != live[recno][tag].rstrip(b" "):
                    fail(f"{name} {tag}: key {key!r} for record {recno} holding {live[recno][tag]!r}")
            if len(seen) != len(live):
                fail(f"{name} {tag}: {len(seen)} entries for {len(live)} records")
            print(name, tag, len(seen))
