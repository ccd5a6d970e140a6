// The calling convention of the libraries' C exports and of the makers'
// libraries they call: callee-clean __stdcall on 32-bit Windows, the
// platform's default elsewhere. The public and contract headers alias it
// under their own names (TESSERA_API, DCRF32_API, DESALGO_API, VIVIFY_API,
// USBLIB_API, PACERLIB_API). Plain C with no includes of its own: it is
// installed with those headers.
#pragma once

#if defined(_WIN32)
#define YKT_STDCALL __stdcall
#else
#define YKT_STDCALL
#endif
