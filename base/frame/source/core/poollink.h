// The link of a free item: the pools chain free items through their first 8
// bytes, read and written by copy so that items need no particular alignment.
#pragma once

#include <cstring>

inline void* poolNextOf (void* item)
{
	void* next;
	std::memcpy (&next, item, sizeof (next));
	return next;
}

inline void poolSetNext (void* item, void* next)
{
	std::memcpy (item, &next, sizeof (next));
}
