#include "Unit2.h"

#include "CommonData.h"

#include <forms/Dialogs.h>

TForm2 *Form2 = nullptr;

void TForm2::Button1Click(TObject *)
{
    showTime("Form2");
}

void TForm2::Button2Click(TObject *)
{
    ShowMessage(lastUser);
}
