// What the two terminal sources share inside: their statements' helpers.
// Not part of the sources' interface (app_sources.h).
#pragma once

#include <string>
#include <vector>

#include "bridge/family/terminals/sqlite_database.h"

namespace bridge {
namespace app_source {

// A column as text; NULL reads as empty.
std::string Column(const SqlRow& row, size_t column);

// The value that printf's "%f" would have written into the statement.
double AsWrittenWithSixDecimals(double value);

// printf into a string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Statements between "begin transaction;" and "commit transaction;". An
// operation returns as soon as one of its statements fails; the transaction
// then ends without its commit and is rolled back, so nothing of the call
// stays in the database.
class Transaction {
public:
    explicit Transaction(Database& db) : db_(db), began_(db_.Exec("begin transaction;")) {}
    ~Transaction() {
        if (began_ && !committed_) db_.Exec("rollback transaction;");
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    bool Began() const { return began_; }
    // True when the statements are in the database.
    bool Commit() {
        committed_ = began_ && db_.Exec("commit transaction;");
        return committed_;
    }

private:
    Database& db_;
    const bool began_;
    bool committed_ = false;
};

// An INSERT that ran and added its one row.
bool Inserted(Database& db, const std::string& sql, const std::vector<SqlValue>& values);

// The number a "select MAX(...)" query gives, 0 when the table is empty;
// false when the query fails.
bool HighestId(Database& db, const char* sql, int* highest);

// True when the database has a table of that name.
bool HasTable(Database& db, const char* table);

// Characters of a terminal number text.
constexpr size_t kTermnoChars = 31;

}  // namespace app_source
}  // namespace bridge
