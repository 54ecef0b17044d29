// SPDX-License-Identifier: Apache-2.0
#ifndef MCSTARTER_UNIT1_H
#define MCSTARTER_UNIT1_H

#include "vcl/TForm.h"

class TApplication;

// The main form. It is never shown: its constructor does the launcher's whole work and then
// asks the application to end.
class TForm1 : public TForm {
public:
    explicit TForm1(TApplication* Owner);
};

extern TForm1* Form1;

#endif
