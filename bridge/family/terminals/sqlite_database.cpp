#include "bridge/family/terminals/sqlite_database.h"

namespace bridge {

namespace {

// SQLite copies a bound text before the call returns.
void (*const kTransient)(void*) = reinterpret_cast<void (*)(void*)>(-1);

template <typename Fn>
bool Resolve(platform::DynamicLibrary& library, const char* name, Fn* out) {
    // The library exports plain functions; their addresses come back as the loader's untyped symbol.
    *out = reinterpret_cast<Fn>(library.Symbol(name));
    return *out != nullptr;
}

}  // namespace

std::unique_ptr<SqliteLibrary> SqliteLibrary::Load(platform::LibraryLoader* loader) {
    if (loader == nullptr) return nullptr;
    auto sqlite = std::make_unique<SqliteLibrary>();
    sqlite->library_ = loader->Load(kSqliteLibrary);
    if (!sqlite->library_) return nullptr;
    platform::DynamicLibrary& l = *sqlite->library_;
    const bool all = Resolve(l, "sqlite3_open_v2", &sqlite->open) && Resolve(l, "sqlite3_close", &sqlite->close) &&
                     Resolve(l, "sqlite3_exec", &sqlite->exec) && Resolve(l, "sqlite3_prepare_v2", &sqlite->prepare) &&
                     Resolve(l, "sqlite3_bind_text", &sqlite->bindText) && Resolve(l, "sqlite3_bind_int", &sqlite->bindInt) &&
                     Resolve(l, "sqlite3_bind_double", &sqlite->bindDouble) && Resolve(l, "sqlite3_step", &sqlite->step) &&
                     Resolve(l, "sqlite3_column_count", &sqlite->columnCount) &&
                     Resolve(l, "sqlite3_column_text", &sqlite->columnText) &&
                     Resolve(l, "sqlite3_finalize", &sqlite->finalize) &&
                     Resolve(l, "sqlite3_changes", &sqlite->changes) &&
                     Resolve(l, "sqlite3_busy_handler", &sqlite->busyHandler);
    return all ? std::move(sqlite) : nullptr;
}

int Database::WaitWhileBusy(void* wait, int) {
    BusyWait& w = *static_cast<BusyWait*>(wait);
    if (w.waitedMs >= kBusyWaitMs) return 0;
    w.clock->Sleep(kBusyStepMs);
    w.waitedMs += kBusyStepMs;
    return 1;
}

Database::Database(const SqliteLibrary* sqlite, const std::string& path, platform::Clock* clock) : sqlite_(sqlite) {
    if (sqlite_ == nullptr || path.empty()) return;
    SqliteConnection* db = nullptr;
    // Read-write, never created: a missing file must not appear empty on the terminal's drive.
    // SQLite reads the file lazily: reading its schema tells at once whether
    // it is a database at all.
    const bool opened = sqlite_->open(path.c_str(), &db, kSqliteOpenReadWrite, nullptr) == kSqliteOk;
    if (opened && clock != nullptr) {
        busyWait_ = std::make_unique<BusyWait>(BusyWait{clock});
        sqlite_->busyHandler(db, &Database::WaitWhileBusy, busyWait_.get());
    }
    if (opened &&
        sqlite_->exec(db, "select count(*) from sqlite_master;", nullptr, nullptr, nullptr) == kSqliteOk) {
        db_ = db;
    } else if (db != nullptr) {
        sqlite_->close(db);
    }
}

Database::~Database() {
    if (db_ != nullptr) sqlite_->close(db_);
}

bool Database::Exec(const std::string& sql) {
    return db_ != nullptr && sqlite_->exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == kSqliteOk;
}

bool Database::Run(const std::string& sql, const std::vector<SqlValue>& values) {
    if (db_ == nullptr) return false;
    SqliteStatement* statement = nullptr;
    if (sqlite_->prepare(db_, sql.c_str(), -1, &statement, nullptr) != kSqliteOk || statement == nullptr) return false;
    bool bound = true;
    for (size_t i = 0; i < values.size() && bound; ++i) {
        const int index = static_cast<int>(i) + 1;
        if (const int* n = std::get_if<int>(&values[i])) {
            bound = sqlite_->bindInt(statement, index, *n) == kSqliteOk;
        } else if (const double* d = std::get_if<double>(&values[i])) {
            bound = sqlite_->bindDouble(statement, index, *d) == kSqliteOk;
        } else {
            const std::string& text = std::get<std::string>(values[i]);
            bound = sqlite_->bindText(statement, index, text.c_str(), static_cast<int>(text.size()), kTransient) == kSqliteOk;
        }
    }
    const bool done = bound && sqlite_->step(statement) == kSqliteDone;
    sqlite_->finalize(statement);
    return done;
}

int Database::Changes() const { return db_ != nullptr ? sqlite_->changes(db_) : 0; }

std::optional<std::vector<SqlRow>> Database::Query(const std::string& sql) {
    if (db_ == nullptr) return std::nullopt;
    SqliteStatement* statement = nullptr;
    if (sqlite_->prepare(db_, sql.c_str(), -1, &statement, nullptr) != kSqliteOk || statement == nullptr) {
        return std::nullopt;
    }
    std::vector<SqlRow> rows;
    int status;
    const int columns = sqlite_->columnCount(statement);
    while ((status = sqlite_->step(statement)) == kSqliteRow) {
        SqlRow row;
        for (int c = 0; c < columns; ++c) {
            const unsigned char* text = sqlite_->columnText(statement, c);
            row.push_back(text != nullptr ? std::optional<std::string>(reinterpret_cast<const char*>(text)) : std::nullopt);
        }
        rows.push_back(std::move(row));
    }
    sqlite_->finalize(statement);
    if (status != kSqliteDone) return std::nullopt;
    return rows;
}

}  // namespace bridge
