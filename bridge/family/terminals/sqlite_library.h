// The SQLite library as the database sources call it: loaded by file name
// ("sqlite3.dll"; natively libsqlite3.so.0), every function resolved by
// name. Plain C calling convention. Written from what the sources rely on:
//
//   sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE, null)  0 = opened (never created)
//   sqlite3_close(db)
//   sqlite3_exec(db, sql, null, null, null)                   0 = ran
//   sqlite3_prepare_v2(db, sql, -1, &statement, null)         0 = prepared
//   sqlite3_bind_text / _int / _double(statement, index from 1, value...)
//   sqlite3_step(statement)                                   100 a row, 101 done
//   sqlite3_column_count / _text(statement, column from 0)    null text for NULL
//   sqlite3_finalize(statement)
//   sqlite3_changes(db)                                       rows the last statement changed
//   sqlite3_busy_handler(db, callback, argument)              callback(argument, count): 0 gives up
#pragma once

#include <stdint.h>

extern "C" {
struct SqliteConnection;
struct SqliteStatement;

typedef int (*SqliteOpenV2Fn)(const char* path, SqliteConnection** db, int flags, const char* vfs);
typedef int (*SqliteCloseFn)(SqliteConnection* db);
typedef int (*SqliteExecFn)(SqliteConnection* db, const char* sql, void* callback, void* argument, char** error);
typedef int (*SqlitePrepareV2Fn)(SqliteConnection* db, const char* sql, int bytes, SqliteStatement** statement,
                                 const char** tail);
typedef int (*SqliteBindTextFn)(SqliteStatement* statement, int index, const char* text, int bytes,
                                void (*destructor)(void*));
typedef int (*SqliteBindIntFn)(SqliteStatement* statement, int index, int value);
typedef int (*SqliteBindDoubleFn)(SqliteStatement* statement, int index, double value);
typedef int (*SqliteStepFn)(SqliteStatement* statement);
typedef int (*SqliteColumnCountFn)(SqliteStatement* statement);
typedef const unsigned char* (*SqliteColumnTextFn)(SqliteStatement* statement, int column);
typedef int (*SqliteFinalizeFn)(SqliteStatement* statement);
typedef int (*SqliteChangesFn)(SqliteConnection* db);
typedef int (*SqliteBusyCallback)(void* argument, int count);
typedef int (*SqliteBusyHandlerFn)(SqliteConnection* db, SqliteBusyCallback callback, void* argument);
}

namespace bridge {

inline constexpr const char* kSqliteLibrary = "sqlite3.dll";
inline constexpr int kSqliteOk = 0;
inline constexpr int kSqliteRow = 100;
inline constexpr int kSqliteDone = 101;
inline constexpr int kSqliteOpenReadWrite = 0x00000002;

}  // namespace bridge
