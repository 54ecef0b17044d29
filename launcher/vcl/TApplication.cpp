// SPDX-License-Identifier: Apache-2.0
#include "TApplication.h"

#include <windows.h>

namespace {

// Implements the application object, built during static initialisation, before WinMain runs. Its
// constructor derives the title from the executable's path; afterwards Initialize registers the
// window class, forms are adopted as they are created, and Run pumps messages until a quit message
// arrives.
String moduleFileName() {
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        // A truncated path returns the full buffer size, so the buffer doubles, 260 to 520 and so
        // on. A failure returns 0 and gives an empty name.
        if (length < buffer.size()) {
            return String(buffer.data(), length);
        }
        buffer.resize(buffer.size() * 2);
    }
}

String titleOf(const String& exeName) {
    const String::size_type slash = exeName.find_last_of("\\/:");
    String name = slash == String::npos ? exeName : exeName.substr(slash + 1);
    const String::size_type dot = name.rfind('.');
    // Only the last extension goes: "run.old.exe" becomes "run.old". A leading dot is kept, so
    // ".exe" stays whole.
    if (dot != String::npos && dot > 0) {
        name.erase(dot);
    }
    return name;
}

TApplication theApplication;

} // namespace

TApplication* Application = &theApplication;

// Title reads ExeName, so ExeName must stay declared before it in the class.
TApplication::TApplication()
    : ShowMainForm(true), ExeName(moduleFileName()), Title(titleOf(ExeName)), m_mainForm(nullptr),
      m_terminated(false) {}

TApplication::~TApplication() {
    for (TForm* form : m_forms) {
        delete form;
    }
}

void TApplication::Initialize() {
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = TForm::WindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512) /* IDC_ARROW */);
    // Windows expects a system colour used as a class brush to be its index plus one.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = TForm::WindowClassName;
    RegisterClassExA(&windowClass);
}

void TApplication::adopt(TForm* form) {
    m_forms.push_back(form);
    if (m_mainForm == nullptr) {
        m_mainForm = form;
    }
}

void TApplication::Run() {
    if (m_mainForm != nullptr && ShowMainForm) {
        m_mainForm->Show();
    }
    while (!m_terminated) {
        MSG message;
        const BOOL got = GetMessageA(&message, nullptr, 0, 0);
        // 0 means the quit message, -1 an error; both end the loop.
        if (got == 0 || got == -1) {
            m_terminated = true;
        } else {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
}

void TApplication::Terminate() {
    PostQuitMessage(0);
}

void TApplication::ShowException(const Exception* exception) const {
    MessageBoxA(nullptr, exception->Message.c_str(), Title.c_str(), MB_OK | MB_ICONSTOP | MB_SETFOREGROUND);
}
