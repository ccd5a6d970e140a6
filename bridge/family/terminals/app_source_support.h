// What the two terminal sources share inside: their statements' helpers.
// Not part of the sources' interface (app_sources.h).
#pragma once

#include <string>

#include "bridge/family/terminals/sqlite_database.h"

namespace bridge {
namespace app_source {

// A column as text; NULL reads as empty.
std::string Column(const SqlRow& row, size_t column);

// The value that printf's "%f" would have written into the statement.
double AsWrittenWithSixDecimals(double value);

// printf into a string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Statements between "begin transaction;" and "commit transaction;"; rolled
// back when the commit fails or the import ends without reaching it.
class Transaction {
public:
    explicit Transaction(Database& db) : db_(db) { db_.Exec("begin transaction;"); }
    ~Transaction() {
        if (!committed_) db_.Exec("rollback transaction;");
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    // True when the statements are in the database.
    bool Commit() {
        committed_ = db_.Exec("commit transaction;");
        return committed_;
    }

private:
    Database& db_;
    bool committed_ = false;
};

// Characters of a terminal number text.
constexpr size_t kTermnoChars = 31;

}  // namespace app_source
}  // namespace bridge
