#include "support/Environment.h"

#ifdef _WIN32
#include <windows.h>
#endif

bool RunsUnderWine() {
#ifdef _WIN32
    // Wine's ntdll names its version; Windows' has no such export.
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
#else
    return false;
#endif
}
