#pragma once

#include <forms/System.h>

#include <cstdint>

// The call record both forms share.
extern String lastUser;
extern std::int32_t callCount;

// Records Name as the last user, counts the call and shows the new count.
void showTime(String Name);
