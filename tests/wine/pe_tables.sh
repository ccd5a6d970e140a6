# The export and import tables of Windows modules, read with objdump, for
# the Wine test scripts (sourced).

# "name ordinal" pairs of a DLL's export table.
exports_of() {
    i686-w64-mingw32-objdump -p "$1" | awk '
        /^Export Address Table/ {next}
        /\[Ordinal\/Name Pointer\] Table/ {t=1; next}
        t && /^[ \t]*\[/ { gsub(/[\[\]]/, " "); print $NF " " $(NF-1)+base; next }
        t && /^$/ {t=0}
        /^Ordinal Base/ {base=$3}' | sort
}
# The same pairs from a .def file ("name=decorated @ordinal").
exports_of_def() {
    awk '$1 ~ /=/ && $2 ~ /^@/ { split($1, n, "="); print n[1] " " substr($2, 2) }' "$1" | sort
}
# The DLLs a module imports from, sorted, on one line.
imported_dlls() {
    i686-w64-mingw32-objdump -p "$1" | awk '/DLL Name:/{print $3}' | sort | tr '\n' ' '
}
# How a module imports from one DLL: "ordinal", "name", or both.
import_kinds() {
    i686-w64-mingw32-objdump -p "$1" | awk -v dll="$2" '
        /DLL Name:/ {t=($3==dll)}
        t && /^\t[0-9a-f]+\t/ {print ($1 ~ /^8/ && $3=="<none>") ? "ordinal" : "name"}' | sort -u | tr '\n' ' '
}
# The ordinals (or names) a module imports from one DLL, sorted, on one line.
imported() {
    i686-w64-mingw32-objdump -p "$1" | awk -v dll="$2" '
        /DLL Name:/ {t=($3==dll)}
        t && /^\t[0-9a-f]+\t/ {print ($3=="<none>") ? $2 : $3}' | sort | tr '\n' ' '
}
# The names a DLL exports, sorted, on one line.
exported_names() {
    i686-w64-mingw32-objdump -p "$1" | awk '/\[Ordinal\/Name Pointer\] Table/{t=1;next} t&&/^[ \t]*\[/{print $NF} t&&/^$/{t=0}' | sort | tr '\n' ' '
}
