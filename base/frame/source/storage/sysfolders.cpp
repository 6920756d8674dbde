#include "storage/sysfolders.h"

#include "core/flock.h"

#include <cstring>
#include <string>

namespace SysFolders {
namespace {

FLock overrideLock;
std::string overrides[kNumKinds];

} // namespace

bool get (Kind kind, char8* buffer, int32 capacity)
{
	if (kind < 0 || kind >= kNumKinds || !buffer || capacity <= 0)
		return false;
	{
		FGuard guard (overrideLock);
		const std::string& path = overrides[kind];
		if (!path.empty ())
		{
			if ((int32)path.size () >= capacity)
				return false;
			std::memcpy (buffer, path.c_str (), path.size () + 1);
			return true;
		}
	}
	return platformGet (kind, buffer, capacity);
}

void setOverride (Kind kind, const char8* path)
{
	if (kind < 0 || kind >= kNumKinds)
		return;
	FGuard guard (overrideLock);
	std::string text = path ? path : "";
	while (text.size () > 1 && text.back () == '/')
		text.pop_back ();
	overrides[kind] = text;
}

} // namespace SysFolders
