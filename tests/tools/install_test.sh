#!/usr/bin/env bash
# cmake --install and the Debian package: the layout a user gets, and the
# installed tools working from it.
#
#   install_test.sh BUILD_DIR
set -uo pipefail
BUILD="$1"
source "$(dirname "$0")/checks.sh"

cmake --install "$BUILD" --prefix "$WORK/usr" >/dev/null
check "cmake --install" "0" "$?"
for file in bin/tgate bin/cardtool lib/ykt/libTessera.so lib/ykt/libKestrel.so lib/ykt/libKestrelT.so \
            lib/ykt/libVivify.so lib/ykt/libdcrf32.so lib/ykt/libtrf32.so lib/ykt/libDesAlgo.so \
            lib/ykt/usbsim/libCH375DLL.so lib/ykt/usbsim/libEasyUSB.so include/ykt/tessera.h include/ykt/kestrel.h \
            include/ykt/kestrel_t.h include/ykt/vivify.h share/ykt/samples/1101.hex \
            share/ykt/samples/issued_user_card.state; do
    [ -e "$WORK/usr/$file" ]; check "installed $file" "0" "$?"
done
for header in tessera.h kestrel.h kestrel_t.h dcrf32.h trf32.h desalgo.h vivify.h; do
    echo "#include \"$header\"" | cc -fsyntax-only -x c -I"$WORK/usr/include/ykt" -
    check "installed $header compiles on its own" "0" "$?"
done
echo '#include "usb_libraries.h"' | c++ -fsyntax-only -x c++ -I"$WORK/usr/include/ykt" -
check "installed usb_libraries.h compiles on its own" "0" "$?"
check "installed tgate on a simulated recorder" "9 1 " "$("$WORK/usr/bin/tgate" --sim 1101 OpenUsb 1101 CloseUsb | tr '\n' ' ')"
check "installed tgate finds the USB stand-ins" "9 9 " \
    "$("$WORK/usr/bin/tgate" --sim 1001 --usb ch375 OpenUsb 1001 CloseUsb | tr '\n' ' ')"
check "installed ykt-agent answers" "0" "$("$WORK/usr/bin/ykt-agent" --help >/dev/null 2>&1; echo $?)"
check "installed agent unit names the installed program" "ExecStart=$WORK/usr/bin/ykt-agent" \
    "$(grep '^ExecStart=' "$WORK/usr/lib/systemd/user/ykt-agent.service")"
[ -e "$WORK/usr/share/ykt/web/ykt-agent.js" ]; check "installed share/ykt/web/ykt-agent.js" "0" "$?"
check "installed cardtool finds its libraries" "0" "$("$WORK/usr/bin/cardtool" --sim ExecuteCmd 1 0084000004 | head -n1)"

# A program linked against the installed libKestrelT.so: the library finds
# libtrf32.so beside it, and through it the simulated reader and its card.
lib="$WORK/usr/lib/ykt"
sanitize=""
readelf -d "$lib/libKestrelT.so" | grep -q 'libasan' && sanitize="-fsanitize=address,undefined"
cat >"$WORK/kestrel_t_user.c" <<'PROGRAM'
#include <stdio.h>
#include "kestrel_t.h"
int main(void) {
    KestrelTHandle reader = OpenReader(0, 0);
    int32_t type = -1;
    int32_t result = ReadCardType(reader, &type);
    printf("%d %d %d\n", reader > 0, result, type);
    return CloseReader(reader);
}
PROGRAM
cc $sanitize "$WORK/kestrel_t_user.c" -o "$WORK/kestrel_t_user" -I"$WORK/usr/include/ykt" -L"$lib" -lKestrelT \
   -Wl,-rpath,"$lib"
check "a program on the installed libKestrelT.so reads the card type" "1 0 1" "$("$WORK/kestrel_t_user")"

(cd "$WORK" && cpack -G DEB --config "$BUILD/CPackConfig.cmake" >/dev/null 2>&1)
deb="$(ls "$WORK"/*.deb 2>/dev/null | head -n1)"
check "Debian package built" "1" "$([ -n "$deb" ] && echo 1)"
if [ -n "$deb" ]; then
    listing="$(dpkg-deb -c "$deb")"
    check "packaged agent unit names /usr/bin/ykt-agent" "ExecStart=/usr/bin/ykt-agent" \
        "$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/lib/systemd/user/ykt-agent.service | grep '^ExecStart=')"
    for file in ./usr/bin/tgate ./usr/bin/cardtool ./usr/lib/ykt/libTessera.so ./usr/lib/ykt/libKestrel.so \
                ./usr/lib/ykt/libKestrelT.so ./usr/lib/ykt/libtrf32.so ./usr/include/ykt/tessera.h \
                ./usr/include/ykt/kestrel.h ./usr/include/ykt/kestrel_t.h; do
        grep -qF " $file" <<<"$listing"; check "package holds $file" "0" "$?"
    done
fi
exit $fail
