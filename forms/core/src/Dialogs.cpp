#include "forms/Backend.h"
#include "forms/Dialogs.h"

void ShowMessage(const String &Msg)
{
    if (Application)
        Application->Backend().showMessage(Application->Title, Msg, forms::formActedOn());
}
