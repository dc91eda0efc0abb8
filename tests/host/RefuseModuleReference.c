/* Preloaded into a host test (tests/host/CMakeLists.txt): every dlopen with
   RTLD_NOLOAD of the plug-in's module fails, as a module reference that the
   system refuses would. Loading the module itself is left alone. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <string.h>

void* dlopen (const char* file, int mode)
{
    static void* (*systemDlopen) (const char*, int);

    if (systemDlopen == NULL)
        systemDlopen = (void* (*) (const char*, int)) dlsym (RTLD_NEXT, "dlopen");

    if ((mode & RTLD_NOLOAD) != 0 && file != NULL && strstr (file, "Corvane Tessel.so") != NULL)
        return NULL;

    return systemDlopen (file, mode);
}
