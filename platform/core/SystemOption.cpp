/*
 * Keeps the seven options in one array, option id n at index n - 1, so id 1 is element 0.
 */
#include "platform/core/SystemOption.h"

namespace nuvo::core {

namespace {
int32_t g_options[7] = {0, 0, 0, 0, 0, 0, 0};
}

void setSystemOption(int id, int32_t value)
{
    if (id < 1 || id > 7)
        return;
    g_options[id - 1] = value;
}

int32_t getSystemOption(int id)
{
    if (id < 1 || id > 7)
        return 0;
    return g_options[id - 1];
}

} // namespace nuvo::core
