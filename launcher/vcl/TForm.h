// SPDX-License-Identifier: Apache-2.0
#ifndef MCSTARTER_VCL_TFORM_H
#define MCSTARTER_VCL_TFORM_H

#include "String.h"

#include <windows.h>

class TApplication;

// A top-level window described by a form resource. The resource is an RCDATA resource named
// after the form class, holding the form's properties in text form; construction reads it and
// throws Exception when it is missing. The window itself is made only when the form is first
// shown, so a form that is never shown has no window at all.
class TForm {
public:
    TForm(TApplication* owner, const String& className);
    virtual ~TForm();
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    TApplication* const Owner;
    const String ClassName;
    String Caption;
    int ClientWidth;
    int ClientHeight;

    void Show();
    void Hide();
    bool Visible() const;
    HWND Handle() const { return m_handle; }

    // The window class that every form window belongs to; registered once by the application.
    static const char* const WindowClassName;
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    void loadResource();
    void createWindow();

    HWND m_handle;
};

#endif
