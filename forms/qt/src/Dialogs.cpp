#include "forms/Dialogs.h"

#include "MessageDialog.h"
#include "forms/Forms.h"

void ShowMessage(const String &Msg)
{
    const QString caption = Application ? Application->Title : QString();
    if (Application && !Application->messageDialog().isOpen()) {
        Application->messageDialog().exec(caption, Msg);
    } else {
        // A message shown from within another's nested loop gets its own box.
        MessageDialog nested;
        nested.exec(caption, Msg);
    }
}
