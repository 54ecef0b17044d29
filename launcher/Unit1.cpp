// SPDX-License-Identifier: Apache-2.0
#include "Unit1.h"

#include "vcl/FilePath.h"
#include "vcl/ShowMessage.h"
#include "vcl/TApplication.h"
#include "vcl/TIniFile.h"
#include "vcl/TRegistry.h"

#include <windows.h>

#include <memory>
#include <vector>

// The 32-bit program hands Windows the ANSI startup record in its 68-byte layout.
static_assert(sizeof(void*) != 4 || sizeof(STARTUPINFOA) == 68, "STARTUPINFOA must be 68 bytes");

TForm1* Form1 = nullptr;

// The launcher's configuration, "zentr.ini" beside the executable; made by the constructor.
static TIniFile* IniFile = nullptr;

namespace {

const char* const kMediaCenterKey = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Media Center";

// Frees the ini file object, if one was made, however the constructor's work ends.
struct IniFileRelease {
    IniFileRelease() = default;
    IniFileRelease(const IniFileRelease&) = delete;
    IniFileRelease& operator=(const IniFileRelease&) = delete;
    ~IniFileRelease() {
        delete IniFile;
        IniFile = nullptr;
    }
};

// Starts commandLine as a new process and waits until it has ended. False when it cannot start.
bool runToEnd(const String& commandLine) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // CreateProcessA may write into the command line, so it gets a copy of its own.
    std::vector<char> writable(commandLine.begin(), commandLine.end());
    writable.push_back('\0');
    if (!CreateProcessA(nullptr, writable.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        return false;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return true;
}

} // namespace

TForm1::TForm1(TApplication* Owner) : TForm(Owner, "TForm1") {
    Application->ShowMainForm = false;
    {
        std::unique_ptr<TRegistry> registry(new TRegistry);
        IniFileRelease releaseIniFile;
        registry->RootKey = HKEY_CURRENT_USER;
        registry->Access = KEY_READ;
        if (registry->OpenKey(kMediaCenterKey, false)) {
            IniFile = new TIniFile(ExtractFilePath(Application->ExeName) + "zentr.ini");
            const String commandLine = IniFile->ReadString("ZENTR", "Path", "100");
            if (!runToEnd(commandLine)) {
                ShowMessage("Create Process Failed");
            }
        }
    }
    Application->Terminate();
}
