#!/usr/bin/python3
"""Prints every live record of a dBase table as read by dbfread, one line per
record, fields separated by " | ", for the engine's cross-check tests.

    dbfread_dump.py TABLE.dbf   the field list, then the records
    dbfread_dump.py --serve     for each line read (a table's path), the
                                same, then a line holding only "\\x1e"; for
                                the tests that read back hundreds of tables"""
import sys

import dbfread


def show(value):
    if value is None:
        return "None"
    if isinstance(value, bool):
        return "True" if value else "False"
    if isinstance(value, float):
        return repr(value)
    if isinstance(value, bytes):
        return "bytes:" + value.hex()
    return str(value)


def dump(path, out):
    table = dbfread.DBF(path, char_decode_errors="strict")
    out.write(" | ".join(f"{f.name}:{f.type}{f.length}.{f.decimal_count}" for f in table.fields) + "\n")
    for record in table:
        line = " | ".join(show(v) for v in record.values())
        out.write(line.replace("\r", "\\r").replace("\n", "\\n") + "\n")


if sys.argv[1] == "--serve":
    for request in sys.stdin:
        try:
            dump(request.rstrip("\n"), sys.stdout)
        except Exception as e:  # the test sees the error as a line of the dump
            sys.stdout.write(f"error: {e!r}\n")
        sys.stdout.write("\x1e\n")
        sys.stdout.flush()
else:
    dump(sys.argv[1], sys.stdout)
