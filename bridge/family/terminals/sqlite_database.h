// SQLite through the library loaded at run time: a database file opened for
// one operation (never created), fixed statements, statements whose values
// are bound parameters (caller text never becomes SQL), and queries. A
// database another program has locked is waited for, on the injected clock,
// for at most kBusyWaitMs in all; then the statement fails.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "bridge/family/terminals/sqlite_library.h"
#include "platform/clock.h"
#include "platform/dynamic_library.h"

namespace bridge {

// The library and its entry points; unloaded with this object.
class SqliteLibrary {
public:
    // nullptr when the library cannot be loaded or a function does not resolve.
    static std::unique_ptr<SqliteLibrary> Load(platform::LibraryLoader* loader);

    SqliteOpenV2Fn open = nullptr;
    SqliteCloseFn close = nullptr;
    SqliteExecFn exec = nullptr;
    SqlitePrepareV2Fn prepare = nullptr;
    SqliteBindTextFn bindText = nullptr;
    SqliteBindIntFn bindInt = nullptr;
    SqliteBindDoubleFn bindDouble = nullptr;
    SqliteStepFn step = nullptr;
    SqliteColumnCountFn columnCount = nullptr;
    SqliteColumnTextFn columnText = nullptr;
    SqliteFinalizeFn finalize = nullptr;
    SqliteChangesFn changes = nullptr;
    SqliteBusyHandlerFn busyHandler = nullptr;

private:
    std::unique_ptr<platform::DynamicLibrary> library_;
};

// A value bound to a statement's parameter.
using SqlValue = std::variant<int, double, std::string>;
// A row of a query: each column as text, nullopt for NULL.
using SqlRow = std::vector<std::optional<std::string>>;

// One database file, open from construction to destruction.
class Database {
public:
    static constexpr uint32_t kBusyWaitMs = 3000;
    static constexpr uint32_t kBusyStepMs = 50;

    // Not open without a library or a path. Without a clock a locked
    // database fails at once.
    Database(const SqliteLibrary* sqlite, const std::string& path, platform::Clock* clock = nullptr);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    bool Open() const { return db_ != nullptr; }
    // A fixed statement; true when it ran.
    bool Exec(const std::string& sql);
    // A statement with its values bound to its parameters in order; true
    // when it ran to its end.
    bool Run(const std::string& sql, const std::vector<SqlValue>& values);
    // Rows the last INSERT, UPDATE or DELETE changed.
    int Changes() const;
    // The rows of a query; nullopt when it fails.
    std::optional<std::vector<SqlRow>> Query(const std::string& sql);

private:
    // What the busy handler has waited so far, in all.
    struct BusyWait {
        platform::Clock* clock;
        uint32_t waitedMs = 0;
    };
    static int WaitWhileBusy(void* wait, int count);

    const SqliteLibrary* sqlite_;
    SqliteConnection* db_ = nullptr;
    std::unique_ptr<BusyWait> busyWait_;
};

}  // namespace bridge
