// SPDX-License-Identifier: Apache-2.0
// Loaded into fusefat (LD_PRELOAD) by the testbed's mount.vfat. fusefat hands a FAT
// date's month (1 to 12) to mktime as tm_mon, which counts from 0, and stores tm_mon of
// gmtime_r as the month: every date it shows is a month late (a file of 31 January shows
// 3 March), and every date it writes is a month early. Shifting the month in these two
// calls, when fusefat's own code makes them, gives the dates that the file system holds,
// as the kernel's driver shows them. Calls from the libraries it loads pass unchanged.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <sys/auxv.h>
#include <time.h>

// Whether the call comes from the program itself, not from a library.
static int fromProgram(const void* caller) {
    static void* programBase;
    Dl_info info;
    if (programBase == NULL) {
        if (!dladdr((const void*)getauxval(AT_PHDR), &info)) {
            return 0;
        }
        programBase = info.dli_fbase;
    }
    return dladdr(caller, &info) && info.dli_fbase == programBase;
}

time_t mktime(struct tm* tm) {
    time_t (*real)(struct tm*) = (time_t(*)(struct tm*))dlsym(RTLD_NEXT, "mktime");
    if (fromProgram(__builtin_return_address(0))) {
        tm->tm_mon -= 1;
    }
    return real(tm);
}

struct tm* gmtime_r(const time_t* when, struct tm* result) {
    struct tm* (*real)(const time_t*, struct tm*) =
        (struct tm * (*)(const time_t*, struct tm*)) dlsym(RTLD_NEXT, "gmtime_r");
    struct tm* converted = real(when, result);
    if (converted != NULL && fromProgram(__builtin_return_address(0))) {
        converted->tm_mon += 1;
    }
    return converted;
}
