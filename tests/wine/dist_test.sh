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
deliverables=" Tourgate.dll Wardkey.dll Tessera.dll Kestrel.dll KestrelT.dll Vivify.dll sqlite3.dll ykt-agent.exe ykt-agentw.exe "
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
# The agent for a console, and the same program for starting at logon,
# which must not open a console window.
subsystem() { i686-w64-mingw32-objdump -p "$1" 2>/dev/null | sed -n 's/^Subsystem[[:space:]]*[0-9a-f]*[[:space:]]*(\(.*\))$/\1/p'; }
for agent in "ykt-agent.exe:Windows CUI" "ykt-agentw.exe:Windows GUI"; do
    name="${agent%%:*}"
    if [ -e "$DIST/$name" ] && [ "$(subsystem "$DIST/$name")" != "${agent#*:}" ]; then
        echo "FAIL $name is a $(subsystem "$DIST/$name") program, not ${agent#*:}"; fail=1
    fi
done
[ $fail -eq 0 ] && echo "ok   dist: $in_dist" && echo "ok   package: $in_msi"
exit $fail
