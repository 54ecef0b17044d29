// SPDX-License-Identifier: Apache-2.0
/*
 * Lists the visible top-level windows of the wine session, for the tests: one line per window,
 * "class<TAB>caption<TAB>text<TAB>X window", where text is what a message box shows (empty for
 * others) and X window is the number of the X11 window that shows it (0 where there is none).
 *
 * "boxreader.exe --probe" prints only the line "boxreader runs as a 32-bit program" (or 64-bit):
 * a loader that starts the program and fails before main cannot print it, whatever it exits with.
 */
#include <windows.h>

#include <stdio.h>
#include <string.h>

/* The control that holds a message box's text. */
#define MESSAGE_BOX_TEXT_ID 0xFFFF

/* The window property where wine's X11 driver keeps the X window of a top-level window. */
#define X11_WINDOW_PROPERTY "__wine_x11_whole_window"

static BOOL CALLBACK listWindow(HWND window, LPARAM unused) {
    char className[256], caption[1024], text[4096];
    (void)unused;
    if (!IsWindowVisible(window)) {
        return TRUE;
    }
    className[0] = caption[0] = text[0] = '\0';
    GetClassNameA(window, className, sizeof className);
    GetWindowTextA(window, caption, sizeof caption);
    GetDlgItemTextA(window, MESSAGE_BOX_TEXT_ID, text, sizeof text);
    printf("%s\t%s\t%s\t%lu\n", className, caption, text,
           (unsigned long)(ULONG_PTR)GetPropA(window, X11_WINDOW_PROPERTY));
    return TRUE;
}

int main(int argc, char** argv) {
    if (argc == 2 && strcmp(argv[1], "--probe") == 0) {
        printf("boxreader runs as a %d-bit program\n", (int)(sizeof(void*) * 8));
    } else {
        EnumWindows(listWindow, 0);
    }
    fflush(stdout);
    return 0;
}
