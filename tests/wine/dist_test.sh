#!/usr/bin/env bash
# The Windows deliverables folder, its zip and the Windows Installer package
# hold the deliverables and nothing else: no stand-in of a maker's library, no
# test program (the package adds the agent's sample page and its empty
# allow-list file).
#
#   dist_test.sh DIST_DIR ZIP PACKAGE.msi
set -uo pipefail
DIST="$1"
ZIP="$2"
MSI="$3"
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
# The file names in the package's File table (the long name after "|" where
# there is a short one).
in_msi="$(msiinfo export "$MSI" File 2>/dev/null | tail -n +4 | cut -f3 | sed 's/.*|//' | LC_ALL=C sort | tr '\n' ' ')"
expected_msi="$( (ls "$DIST"; printf '%s\n' ykt_agent_sample.html ykt-agent.js agent-origins) | LC_ALL=C sort | tr '\n' ' ')"
if [ "$in_msi" != "$expected_msi" ]; then echo "FAIL the package holds '$in_msi', not '$expected_msi'"; fail=1; fi
[ $fail -eq 0 ] && echo "ok   dist: $in_dist" && echo "ok   package: $in_msi"
exit $fail
