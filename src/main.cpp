#include "Unit1.h"
#include "Unit2.h"

#include <cstdlib>

int main()
{
    TApplication application;
    try {
        Application->Initialize();
        Application->CreateForm(Form1);
        Application->CreateForm(Form2);
        Application->Run();
    } catch (...) {
        Application->ShowException(std::current_exception());
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
