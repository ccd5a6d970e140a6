// SQLite through the library loaded at run time: a database file opened for
// one operation (never created), fixed statements, statements whose values
// are bound parameters (caller text never becomes SQL), and queries.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "bridge/family/terminals/sqlite_library.h"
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
    // Not open without a library or a path.
    Database(const SqliteLibrary* sqlite, const std::string& path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    bool Open() const { return db_ != nullptr; }
    // A fixed statement; true when it ran.
    bool Exec(const std::string& sql);
    // A statement with its values bound to its parameters in order.
    bool Run(const std::string& sql, const std::vector<SqlValue>& values);
    // The rows of a query; nullopt when it fails.
    std::optional<std::vector<SqlRow>> Query(const std::string& sql);

private:
    const SqliteLibrary* sqlite_;
    SqliteConnection* db_ = nullptr;
};

}  // namespace bridge
