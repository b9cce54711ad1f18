#include "CommonData.h"

#include <forms/Dialogs.h>

String lastUser = "Quendal";
std::int32_t callCount = 3;

void showTime(String Name)
{
    lastUser = std::move(Name);
    // The count wraps from the largest value to the smallest.
    callCount = static_cast<std::int32_t>(static_cast<std::uint32_t>(callCount) + 1u);
    ShowMessage("This procedure has called " + IntToStr(callCount) + " time(s).");
}
