// Listener lists kept as plain vectors of pointers, without duplicates.
#pragma once

#include <algorithm>
#include <vector>

namespace nuvo::util {

// Appends the pointer unless it is null or already present.
template <class T>
void appendUnique(std::vector<T*>& list, T* value)
{
    if (!value || std::find(list.begin(), list.end(), value) != list.end())
        return;
    list.push_back(value);
}

// Erases the first entry equal to the pointer; a null pointer or an absent one changes nothing.
template <class T>
void eraseValue(std::vector<T*>& list, T* value)
{
    if (!value)
        return;
    auto it = std::find(list.begin(), list.end(), value);
    if (it != list.end())
        list.erase(it);
}

} // namespace nuvo::util
