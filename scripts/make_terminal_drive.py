#!/usr/bin/env python3
"""Builds a directory laid out like the drive root of a hand-held patrol terminal.

Model 9000 terminals carry the Beatlog application, model 9001 terminals the
Beatdesk application; both keep their data in SQLite databases. The tables
hold only the columns the bridge uses (the applications own the real schemas).

usage: make_terminal_drive.py DIR --app beatlog|beatdesk [--empty] [--no-tno]
                              [--no-db] [--dir-case app|lower|upper|both]
                              [--tno TEXT] [--tno-eol crlf|lf|none]

  DIR          the drive root; created when missing. Files this script makes
               are replaced; anything else in DIR is left alone.
  --app        beatlog: DIR/Beatlog/Beatlog.exe, log.s3db, gsitedb.s3db, tno
               beatdesk: DIR/Beatdesk/Beatdesk.exe, DATA.s3db
  --empty      the tables without rows (PARAMETERS too)
  --no-tno     no Beatlog/tno file (beatlog only)
  --no-db      no database files, only the executable (and tno)
  --dir-case   spelling of the application directory: "app" (Beatlog,
               Beatdesk; the default), "lower" (beatlog, beatdesk), "upper"
               (BEATLOG, BEATDESK), or "both": the app spelling plus a
               symbolic link in lower case to it, so that the executable
               path looked for in lower case ("beatdesk/Beatdesk.exe") and
               the database path ("Beatdesk/DATA.s3db") both resolve on a
               case-sensitive file system
  --tno TEXT   first line of the tno file (default 0021:00000000017)
  --tno-eol    line end after each tno line (default crlf); with "none"
               the file holds the first line alone, without a line end

The Plan table of log.s3db is not created: the bridge creates it.
Prints nothing on success; exit status 2 for bad arguments, 1 when the files
cannot be written.

Sample rows (without --empty). Times are text that "%d-%d-%d %d:%d:%d" reads.

log.s3db TRecords (recordsid, Equid, Situscode, Patroltime, Events, EventType,
                   Longitude, Latitude, HumanID)
  1  00000000017  ''    2013-5-7 8:0:5       ''      0  116.397128  39.916527  7
  2  00000000017  A01   2013-5-7 8:30:0      1,2     1  0           0          7
  3  00000000017  B02   2013-12-31 23:59:59  3       2  0           0          12
  4  00000000017  C03   2013-6-1 10:0:0      1       5  0           0          7
  5  00000000017  A02   2013-6-2 11:15:30    NULL    1  0           0          7
  6  00000000017  A03   not a time           4       1  0           0          8
log.s3db TSites (situsid, lineid, situscode, situsname, styleid, longitude,
                 latitude, nextdistance): situsid 1, 2, 5 (styleid 1, tag
  sites T001, T002, T003) and 7 (styleid 0, GPS site G001 at 116.3, 39.9,
  nextdistance 12.5); the highest situsid is 7
log.s3db TEvents (ID, EventType, EventName, Selected): type 0: 1 Fire,
  2 Leak, 3 Broken (Selected 1); type 3: 1 Door, 2 Window
log.s3db TEmployees (ID, EmployeeName): 7 Zhang Wei, 12 Li Na
gsitedb.s3db GSITES (Lng, Lat, GTime):
  116.397128  39.916527  2013-5-7 8:0:5
  121.473701  31.230416  2013-11-20 17:45:9
gsitedb.s3db RFIDSITE (TagID, ReadTime):
  00A1B2C3D4  2013-5-7 9:10:11
  0012345678  2013-12-1 9:5:0
Beatlog/tno: "0021:00000000017" CR LF, then "second line" CR LF

DATA.s3db DATAS (ID, SiteCode, EmployeeCode, ReadDataTime, Event)
  1  S001  E01  2013-12-1 9:5:0     Normal
  2  S002  E01  2013-12-1 9:20:30   U+6F0F U+6C34 (a Chinese word, "leak")
  3  S003  E02  2013-12-2 14:0:0    "0123456789" 120 times (1200 bytes)
DATA.s3db SITES (SiteID, SiteName, SiteCode, Events): 1 East gate S001 "1,2";
  3 Boiler room S002 ""; the highest SiteID is 3
DATA.s3db EVENTS (EventID, EventName, EventSN): 1 Normal 1, 2 Leak 2
DATA.s3db EMPLOYEES (EmployeeCode, EmployeeName): E01 Wang Fang, E02 Zhao Lei
DATA.s3db NEWCODE (Code, ReadTime): 00A1B2C3D4 2013-12-1 9:5:0;
  "" 2013-12-1 9:6:0; 00FFEE0011 2013-12-1 9:7:0
DATA.s3db PARAMETERS (EquipmentCode): 000123
"""

import argparse
import os
import pathlib
import sqlite3
import sys

# An executable the terminal's drive shows; only its presence matters.
PLACEHOLDER_EXE = b"MZ placeholder for the terminal application\n"

LONG_EVENT = "0123456789" * 120

BEATLOG_SCHEMA = {
    "log.s3db": [
        "CREATE TABLE [TRecords] ([recordsid] INTEGER NOT NULL PRIMARY KEY,"
        " [Equid] NVARCHAR(31) NULL, [Situscode] NVARCHAR(15) NULL,"
        " [Patroltime] NVARCHAR(31) NULL, [Events] NVARCHAR(127) NULL,"
        " [EventType] INTEGER NULL, [Longitude] REAL NULL, [Latitude] REAL NULL,"
        " [HumanID] NVARCHAR(15) NULL)",
        "CREATE TABLE [TSites] ([situsid] INTEGER NOT NULL PRIMARY KEY,"
        " [lineid] INTEGER NULL, [situscode] NVARCHAR(15) NULL,"
        " [situsname] NVARCHAR(63) NULL, [styleid] INTEGER NULL,"
        " [longitude] REAL NULL, [latitude] REAL NULL, [nextdistance] REAL NULL)",
        # IDs run from 1 within each event type, so ID alone is not a key.
        "CREATE TABLE [TEvents] ([ID] INTEGER NOT NULL, [EventType] INTEGER NOT NULL,"
        " [EventName] NVARCHAR(12) NULL, [Selected] INTEGER DEFAULT 0 NULL)",
        "CREATE TABLE [TEmployees] ([ID] NVARCHAR(15) NULL,"
        " [EmployeeName] NVARCHAR(63) NULL)",
    ],
    "gsitedb.s3db": [
        "CREATE TABLE [GSITES] ([Lng] REAL NULL, [Lat] REAL NULL, [GTime] NVARCHAR(31) NULL)",
        "CREATE TABLE [RFIDSITE] ([TagID] NVARCHAR(31) NULL, [ReadTime] NVARCHAR(31) NULL)",
    ],
}

BEATLOG_ROWS = {
    "log.s3db": [
        ("INSERT INTO TRecords VALUES (?,?,?,?,?,?,?,?,?)", [
            (1, "00000000017", "", "2013-5-7 8:0:5", "", 0, 116.397128, 39.916527, "7"),
            (2, "00000000017", "A01", "2013-5-7 8:30:0", "1,2", 1, 0, 0, "7"),
            (3, "00000000017", "B02", "2013-12-31 23:59:59", "3", 2, 0, 0, "12"),
            (4, "00000000017", "C03", "2013-6-1 10:0:0", "1", 5, 0, 0, "7"),
            (5, "00000000017", "A02", "2013-6-2 11:15:30", None, 1, 0, 0, "7"),
            (6, "00000000017", "A03", "not a time", "4", 1, 0, 0, "8"),
        ]),
        # situsid with gaps, so that "highest + 1" differs from "count + 1".
        ("INSERT INTO TSites VALUES (?,?,?,?,?,?,?,?)", [
            (1, 0, "T001", "North gate", 1, 0, 0, 0),
            (2, 0, "T002", "Boiler room", 1, 0, 0, 0),
            (5, 0, "T003", "Store", 1, 0, 0, 0),
            (7, 0, "G001", "Car park", 0, 116.3, 39.9, 12.5),
        ]),
        ("INSERT INTO TEvents VALUES (?,?,?,?)", [
            (1, 0, "Fire", 0),
            (2, 0, "Leak", 0),
            (3, 0, "Broken", 1),
            (1, 3, "Door", 0),
            (2, 3, "Window", 0),
        ]),
        ("INSERT INTO TEmployees VALUES (?,?)", [
            ("7", "Zhang Wei"),
            ("12", "Li Na"),
        ]),
    ],
    "gsitedb.s3db": [
        ("INSERT INTO GSITES VALUES (?,?,?)", [
            (116.397128, 39.916527, "2013-5-7 8:0:5"),
            (121.473701, 31.230416, "2013-11-20 17:45:9"),
        ]),
        ("INSERT INTO RFIDSITE VALUES (?,?)", [
            ("00A1B2C3D4", "2013-5-7 9:10:11"),
            ("0012345678", "2013-12-1 9:5:0"),
        ]),
    ],
}

BEATDESK_SCHEMA = {
    "DATA.s3db": [
        "CREATE TABLE [DATAS] ([ID] INTEGER NOT NULL PRIMARY KEY,"
        " [SiteCode] NVARCHAR(31) NULL, [EmployeeCode] NVARCHAR(31) NULL,"
        " [ReadDataTime] NVARCHAR(31) NULL, [Event] TEXT NULL)",
        "CREATE TABLE [SITES] ([SiteID] INTEGER NOT NULL PRIMARY KEY,"
        " [SiteName] NVARCHAR(63) NULL, [SiteCode] NVARCHAR(15) NULL,"
        " [Events] NVARCHAR(127) NULL)",
        "CREATE TABLE [EVENTS] ([EventID] INTEGER NOT NULL PRIMARY KEY,"
        " [EventName] NVARCHAR(12) NULL, [EventSN] INTEGER NULL)",
        "CREATE TABLE [EMPLOYEES] ([EmployeeCode] NVARCHAR(31) NULL,"
        " [EmployeeName] NVARCHAR(63) NULL)",
        "CREATE TABLE [NEWCODE] ([Code] NVARCHAR(31) NULL, [ReadTime] NVARCHAR(31) NULL)",
        "CREATE TABLE [PARAMETERS] ([EquipmentCode] NVARCHAR(31) NULL)",
    ],
}

BEATDESK_ROWS = {
    "DATA.s3db": [
        ("INSERT INTO DATAS VALUES (?,?,?,?,?)", [
            (1, "S001", "E01", "2013-12-1 9:5:0", "Normal"),
            (2, "S002", "E01", "2013-12-1 9:20:30", "\u6f0f\u6c34"),
            (3, "S003", "E02", "2013-12-2 14:0:0", LONG_EVENT),
        ]),
        # SiteID with a gap, so that "highest + 1" differs from "count + 1".
        ("INSERT INTO SITES VALUES (?,?,?,?)", [
            (1, "East gate", "S001", "1,2"),
            (3, "Boiler room", "S002", ""),
        ]),
        ("INSERT INTO EVENTS VALUES (?,?,?)", [
            (1, "Normal", 1),
            (2, "Leak", 2),
        ]),
        ("INSERT INTO EMPLOYEES VALUES (?,?)", [
            ("E01", "Wang Fang"),
            ("E02", "Zhao Lei"),
        ]),
        ("INSERT INTO NEWCODE VALUES (?,?)", [
            ("00A1B2C3D4", "2013-12-1 9:5:0"),
            ("", "2013-12-1 9:6:0"),
            ("00FFEE0011", "2013-12-1 9:7:0"),
        ]),
        ("INSERT INTO PARAMETERS VALUES (?)", [
            ("000123",),
        ]),
    ],
}

APPS = {
    "beatlog": ("Beatlog", "Beatlog.exe", BEATLOG_SCHEMA, BEATLOG_ROWS),
    "beatdesk": ("Beatdesk", "Beatdesk.exe", BEATDESK_SCHEMA, BEATDESK_ROWS),
}

EOLS = {"crlf": "\r\n", "lf": "\n", "none": ""}


def parse_args(argv):
    # --help prints this file's docstring, which has the usage and the sample rows.
    parser = argparse.ArgumentParser(prog="make_terminal_drive.py", add_help=False)
    parser.add_argument("-h", "--help", action="store_true")
    if "-h" in argv or "--help" in argv:
        print(__doc__.strip())
        sys.exit(0)
    parser.add_argument("dir", metavar="DIR", help="the drive root to build")
    parser.add_argument("--app", required=True, choices=sorted(APPS),
                        help="the application on the terminal")
    parser.add_argument("--empty", action="store_true", help="the tables without rows")
    parser.add_argument("--no-tno", action="store_true", help="no Beatlog/tno file")
    parser.add_argument("--no-db", action="store_true", help="no database files")
    parser.add_argument("--dir-case", choices=["app", "lower", "upper", "both"],
                        default="app", help="spelling of the application directory")
    parser.add_argument("--tno", default="0021:00000000017", metavar="TEXT",
                        help="first line of the tno file")
    parser.add_argument("--tno-eol", choices=sorted(EOLS), default="crlf",
                        help="line end of the tno lines")
    args = parser.parse_args(argv)
    if args.app != "beatlog" and (args.no_tno or args.tno != "0021:00000000017"
                                  or args.tno_eol != "crlf"):
        parser.error("the tno file options apply to --app beatlog only")
    if any(c in args.tno for c in "\r\n"):
        parser.error("--tno must be one line")
    root = pathlib.Path(args.dir)
    if root.exists() and not root.is_dir():
        parser.error("DIR exists and is not a directory: %s" % root)
    return args


def app_directory(root, name, dir_case):
    """Creates the application directory in the chosen spelling and returns it."""
    spelled = {"app": name, "both": name, "lower": name.lower(), "upper": name.upper()}[dir_case]
    directory = root / spelled
    directory.mkdir(parents=True, exist_ok=True)
    if dir_case == "both":
        alias = root / name.lower()
        if alias.is_symlink():
            alias.unlink()
        if not alias.exists():
            alias.symlink_to(spelled, target_is_directory=True)
        elif not os.path.samefile(alias, directory):
            raise OSError("%s exists and is not %s" % (alias, directory))
    return directory


def write_database(path, statements, rows):
    # A fresh file every time, so that a second run gives the same contents.
    for leftover in (path, path.with_name(path.name + "-journal")):
        if leftover.exists():
            leftover.unlink()
    connection = sqlite3.connect(str(path))
    try:
        with connection:
            for statement in statements:
                connection.execute(statement)
            for insert, values in rows:
                connection.executemany(insert, values)
    finally:
        connection.close()


def build(args):
    name, exe, schema, rows = APPS[args.app]
    directory = app_directory(pathlib.Path(args.dir), name, args.dir_case)
    (directory / exe).write_bytes(PLACEHOLDER_EXE)
    if not args.no_db:
        for database, statements in schema.items():
            write_database(directory / database, statements,
                           [] if args.empty else rows[database])
    if args.app == "beatlog":
        tno = directory / "tno"
        if args.no_tno:
            if tno.exists():
                tno.unlink()
        else:
            eol = EOLS[args.tno_eol]
            text = args.tno + eol + "second line" + eol if eol else args.tno
            tno.write_bytes(text.encode("ascii", "replace"))


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    try:
        build(args)
    except (OSError, sqlite3.Error) as error:
        print("make_terminal_drive.py: %s" % error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
