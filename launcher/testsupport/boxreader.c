/*
 * Lists the visible top-level windows of the wine session, for the tests: one line per window,
 * "class<TAB>caption<TAB>text", where text is what a message box shows (empty for others).
 */
#include <windows.h>

#include <stdio.h>

/* The control that holds a message box's text. */
#define MESSAGE_BOX_TEXT_ID 0xFFFF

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
    printf("%s\t%s\t%s\n", className, caption, text);
    return TRUE;
}

int main(void) {
    EnumWindows(listWindow, 0);
    fflush(stdout);
    return 0;
}
