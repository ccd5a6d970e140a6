// The tables the command-line tools dispatch from: their sub-commands and
// help topics by name, and the look-up every table of names shares.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace tools {

// A sub-command, named by the first argument; `run` gets the arguments
// after the name.
struct SubCommand {
    const char* name;
    int (*run)(int argc, char** argv);
};

// A help topic and what prints it.
struct HelpTopic {
    const char* name;
    void (*print)(std::FILE* out);
};

// The row of `table` called `name`, or null.
template <typename Row, size_t N>
const Row* FindRow(const Row (&table)[N], const char* name) {
    for (const Row& row : table) {
        if (std::strcmp(row.name, name) == 0) return &row;
    }
    return nullptr;
}

}  // namespace tools
