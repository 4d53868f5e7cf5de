#!/usr/bin/python3
"""Prints every live record of a dBase table as read by dbfread, one line per
record, fields separated by " | ", for the engine's cross-check test."""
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


table = dbfread.DBF(sys.argv[1], char_decode_errors="strict")
print(" | ".join(f"{f.name}:{f.type}{f.length}.{f.decimal_count}" for f in table.fields))
for record in table:
    line = " | ".join(show(v) for v in record.values())
    print(line.replace("\r", "\\r").replace("\n", "\\n"))
