#include "Unit1.h"

#include "CommonData.h"
#include "Unit2.h"

#include <forms/Dialogs.h>

TForm1 *Form1 = nullptr;

void TForm1::Button1Click(TObject *)
{
    showTime("Form1");
}

void TForm1::Button2Click(TObject *)
{
    ShowMessage(lastUser);
}

void TForm1::Button3Click(TObject *)
{
    Form2->Show();
}
