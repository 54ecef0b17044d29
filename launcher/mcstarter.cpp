// SPDX-License-Identifier: Apache-2.0
#include "Unit1.h"
#include "vcl/Exception.h"
#include "vcl/TApplication.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    try {
        Application->Initialize();
        Application->CreateForm(Form1);
        Application->Run();
    } catch (Exception& exception) {
        Application->ShowException(&exception);
    } catch (...) {
        // Anything else is reported as the framework's exception with an empty message.
        const Exception unknown("");
        Application->ShowException(&unknown);
    }
    return 0;
}
