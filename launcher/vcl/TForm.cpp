// SPDX-License-Identifier: Apache-2.0
#include "TForm.h"

#include "Exception.h"
#include "TApplication.h"

#include <cstdlib>

// Builds a form from a text resource named after its class and gives it a native window only when
// it is first shown. The constructor reads caption and client size; Show creates the window if
// needed, passing the form's address along so that WindowProc can find the form again. The window
// class of this name must be registered before the first Show. A missing resource or a failed
// window creation throws Exception.
const char* const TForm::WindowClassName = "McstarterForm";

namespace {

// Finds "Name = Value" among the lines of a form resource and gives the value, with the quotes
// of a quoted text removed ('' inside stands for one quote). False when the property is absent.
bool findProperty(const String& text, const String& name, String& value) {
    for (String::size_type begin = 0; begin < text.size();) {
        String::size_type end = text.find('\n', begin);
        if (end == String::npos) {
            end = text.size();
        }
        const String line = text.substr(begin, end - begin);
        begin = end + 1;
        const String::size_type start = line.find_first_not_of(" \t");
        // This matches only a prefix; the '=' check below rejects longer names, so "ClientWidth"
        // does not match a "ClientWidthMax = 5" line.
        if (start == String::npos || line.compare(start, name.size(), name) != 0) {
            continue;
        }
        String::size_type at = line.find_first_not_of(" \t", start + name.size());
        if (at == String::npos || line[at] != '=') {
            continue;
        }
        at = line.find_first_not_of(" \t", at + 1);
        // A property with nothing after '=' counts as present, with an empty value.
        if (at == String::npos) {
            value.clear();
            return true;
        }
        String raw = line.substr(at);
        // Lines are split at '\n' only, so the '\r' of a Windows line ending is removed here,
        // before the closing quote is looked for.
        while (!raw.empty() && (raw.back() == '\r' || raw.back() == ' ')) {
            raw.pop_back();
        }
        if (raw.size() >= 2 && raw.front() == '\'' && raw.back() == '\'') {
            value.clear();
            // Runs between the outer quotes and skips the second of two adjacent ones: 'It''s'
            // gives It's.
            for (String::size_type i = 1; i + 1 < raw.size(); ++i) {
                value += raw[i];
                if (raw[i] == '\'' && raw[i + 1] == '\'') {
                    ++i;
                }
            }
        } else {
            value = raw;
        }
        return true;
    }
    return false;
}

} // namespace

// 320 by 240 stands for whichever size the resource leaves out. If loadResource throws,
// construction fails and CreateForm never adopts the form.
TForm::TForm(TApplication* owner, const String& className)
    : Owner(owner), ClassName(className), ClientWidth(320), ClientHeight(240), m_handle(nullptr) {
    loadResource();
}

TForm::~TForm() {
    if (m_handle != nullptr) {
        DestroyWindow(m_handle);
    }
}

void TForm::loadResource() {
    const HRSRC found = FindResourceA(nullptr, ClassName.c_str(), MAKEINTRESOURCEA(10) /* RT_RCDATA */);
    const HGLOBAL loaded = found != nullptr ? LoadResource(nullptr, found) : nullptr;
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (data == nullptr) {
        throw Exception("Resource " + ClassName + " not found");
    }
    // The size is passed explicitly because resource data need not end in a null character.
    const String text(static_cast<const char*>(data), SizeofResource(nullptr, found));

    String value;
    if (findProperty(text, "Caption", value)) {
        Caption = value;
    }
    if (findProperty(text, "ClientWidth", value)) {
        // atoi gives 0 for text that does not start with a number, and that 0 replaces the
        // default.
        ClientWidth = std::atoi(value.c_str());
    }
    if (findProperty(text, "ClientHeight", value)) {
        ClientHeight = std::atoi(value.c_str());
    }
}

void TForm::createWindow() {
    RECT frame = {0, 0, ClientWidth, ClientHeight};
    const DWORD style = WS_OVERLAPPEDWINDOW;
    // Grows the client rectangle by borders and caption, which can make left and top negative,
    // hence the differences below. With left at -8 and right at 328, the window is 336 wide for a
    // client width of 320.
    AdjustWindowRect(&frame, style, FALSE);
    m_handle = CreateWindowExA(0, WindowClassName, Caption.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                               frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                               GetModuleHandleA(nullptr), this);
    if (m_handle == nullptr) {
        throw Exception("Cannot create the window of " + ClassName);
    }
}

void TForm::Show() {
    if (m_handle == nullptr) {
        createWindow();
    }
    ShowWindow(m_handle, SW_SHOW);
    // Paints at once instead of waiting for the message loop.
    UpdateWindow(m_handle);
}

void TForm::Hide() {
    if (m_handle != nullptr) {
        ShowWindow(m_handle, SW_HIDE);
    }
}

bool TForm::Visible() const {
    return m_handle != nullptr && IsWindowVisible(m_handle);
}

LRESULT CALLBACK TForm::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const CREATESTRUCTA* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        // Stores the form passed to CreateWindowExA. Messages that arrive before this one find a
        // null pointer and get default handling.
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    TForm* form = reinterpret_cast<TForm*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (message == WM_CLOSE && form != nullptr) {
        // Closing hides the form; closing the main form ends the application.
        form->Hide();
        if (form->Owner != nullptr && form->Owner->MainForm() == form) {
            form->Owner->Terminate();
        }
        // Default handling of WM_CLOSE would destroy the window; returning here keeps m_handle
        // valid, so the form can be shown again.
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
