// SPDX-License-Identifier: Apache-2.0
#ifndef MCSTARTER_VCL_TAPPLICATION_H
#define MCSTARTER_VCL_TAPPLICATION_H

#include "Exception.h"
#include "String.h"
#include "TForm.h"

#include <vector>

// The application object: it owns the forms, runs the message loop and shows exceptions.
// There is one, reached through the global Application.
class TApplication {
public:
    TApplication();
    ~TApplication(); // frees the forms
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // Registers the window class of the forms. Call once, before the first form is created.
    void Initialize();

    // Constructs a form of the given class with the application as its owner and stores it in
    // reference. The first form created becomes the main form. When the constructor throws, the
    // exception passes on and neither reference nor the main form is set.
    template <class FormClass> void CreateForm(FormClass*& reference) {
        FormClass* form = new FormClass(this);
        adopt(form);
        reference = form;
    }

    // Shows the main form when ShowMainForm is set, then handles messages until a quit request
    // (Terminate) arrives. A quit request made before Run ends the loop at once.
    void Run();

    // Asks the message loop to end: posts the quit message to this thread's queue.
    void Terminate();

    // A modal message box with the exception's message, titled with the application's title.
    void ShowException(const Exception* exception) const;

    TForm* MainForm() const { return m_mainForm; }
    bool Terminated() const { return m_terminated; }

    bool ShowMainForm;    // whether Run shows the main form; set until cleared
    const String ExeName; // the full path of the program's executable file
    const String Title;   // the executable's name without directory and extension

private:
    void adopt(TForm* form);

    std::vector<TForm*> m_forms;
    TForm* m_mainForm;
    bool m_terminated;
};

extern TApplication* Application;

#endif
