#pragma once

#include "forms/System.h"

// Shows Msg as plain text in the standard modal message dialog and returns
// once the user has closed it. The dialog has one button, OK, no icon, and
// the application's title as caption; it is centred on the screen.
void ShowMessage(const String &Msg);
