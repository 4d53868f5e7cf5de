#!/usr/bin/python3
"""Times python3-dbfread on a dBase table, as the reference for bench_dbase:
a full scan (every field of every record) and a scan that keeps the rows of
one course key. Usage: dbfread_reference.py TABLE.dbf TNC"""
import sys
import time

import dbfread


def main():
    path, tnc = sys.argv[1], sys.argv[2]
    start = time.perf_counter()
    rows = 0
    for record in dbfread.DBF(path):
        rows += len(record) > 0
    full = time.perf_counter() - start

    start = time.perf_counter()
    kept = 0
    for record in dbfread.DBF(path):
        if record["TNC"] == tnc:
            kept += 1
    filtered = time.perf_counter() - start
    print(f"dbfread full scan: {rows} rows in {full:.3f} s")
    print(f"dbfread TNC scan: {kept} rows kept in {filtered:.3f} s")
    print(f"dbfread_full_scan_s={full:.6f}")
    print(f"dbfread_tnc_scan_s={filtered:.6f}")


if __name__ == "__main__":
    main()
