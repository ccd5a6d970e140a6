# sqlite3.dll for the Windows build: the database library the bridge loads by
# file name at run time and binds by function name, shipped beside it as a
# deliverable (cmake/WindowsDist.cmake picks up the target `sqlite3`).
#
# Built from the SQLite amalgamation in YKT_SQLITE_AMALGAMATION (sqlite3.c and
# sqlite3.h; scripts/common.sh fetches it into build/cache/). Left empty, the
# build has no sqlite3.dll.
set(YKT_SQLITE_AMALGAMATION "" CACHE PATH
    "Folder with the SQLite amalgamation (sqlite3.c, sqlite3.h) that sqlite3.dll is built from; empty: no sqlite3.dll")

if(YKT_SQLITE_AMALGAMATION)
  foreach(file sqlite3.c sqlite3.h)
    if(NOT EXISTS ${YKT_SQLITE_AMALGAMATION}/${file})
      message(FATAL_ERROR "YKT_SQLITE_AMALGAMATION: no ${file} in ${YKT_SQLITE_AMALGAMATION}")
    endif()
  endforeach()

  add_library(sqlite3 SHARED ${YKT_SQLITE_AMALGAMATION}/sqlite3.c)
  # "sqlite3.dll", not mingw's "libsqlite3.dll".
  set_target_properties(sqlite3 PROPERTIES PREFIX "" OUTPUT_NAME sqlite3)
  # Every sqlite3_* function exported under its plain name, in the C calling
  # convention, as the bridge resolves them.
  target_compile_definitions(sqlite3 PRIVATE "SQLITE_API=__declspec(dllexport)")
  # Outside code: its warnings are not ours to fix. -O1 compiles the 9 MB
  # file in a fraction of the time -O2 takes, and the library stays fast
  # enough for reading a patrol database.
  target_compile_options(sqlite3 PRIVATE -w -Wno-error -O1)
  # No runtime DLL beside it: libgcc (64-bit arithmetic on i686) is linked in
  # by the project's static link options; only system DLLs are imported.
endif()
