#!/usr/bin/env bash
# The Windows deliverables folder and its zip hold the deliverables and
# nothing else: no stand-in of a maker's library, no test program.
#
#   dist_test.sh DIST_DIR ZIP
set -uo pipefail
DIST="$1"
ZIP="$2"
fail=0
deliverables=" Tourgate.dll Wardkey.dll Tessera.dll Kestrel.dll KestrelT.dll Vivify.dll sqlite3.dll ykt-agent.exe "
in_dist="$(ls "$DIST" | sort | tr '\n' ' ')"
in_zip="$(cmake -E tar tf "$ZIP" | sort | tr '\n' ' ')"
for name in $in_dist; do
    case "$deliverables" in
        *" $name "*) ;;
        *) echo "FAIL dist holds $name, which is not a deliverable"; fail=1 ;;
    esac
done
for name in Tourgate.dll Wardkey.dll Tessera.dll Kestrel.dll KestrelT.dll Vivify.dll; do
    case " $in_dist" in *" $name "*) ;; *) echo "FAIL dist lacks $name"; fail=1 ;; esac
done
if [ "$in_dist" != "$in_zip" ]; then echo "FAIL the zip holds '$in_zip', dist '$in_dist'"; fail=1; fi
[ $fail -eq 0 ] && echo "ok   dist: $in_dist"
exit $fail
