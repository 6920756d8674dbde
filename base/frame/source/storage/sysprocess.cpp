#include "storage/sysprocess.h"

#include "core/flock.h"

#include <cstring>
#include <string>

namespace SysProcess {
namespace {

FLock settingsLock;
bool overridden[kNumPrograms] = {};
std::string overrides[kNumPrograms];

} // namespace

bool program (Program which, char8* buffer, int32 capacity)
{
	if (which < 0 || which >= kNumPrograms || !buffer || capacity <= 0)
		return false;
	std::string text;
	bool isSet = false;
	{
		FGuard guard (settingsLock);
		isSet = overridden[which];
		if (isSet)
			text = overrides[which];
	}
	if (!isSet)
	{
		const char8* name = platformProgram (which);
		text = name ? name : "";
	}
	if (text.empty () || (int32)text.size () >= capacity)
		return false;
	std::memcpy (buffer, text.c_str (), text.size () + 1);
	return true;
}

void setProgram (Program which, const char8* nameOrPath)
{
	if (which < 0 || which >= kNumPrograms)
		return;
	FGuard guard (settingsLock);
	overridden[which] = nameOrPath != nullptr;
	overrides[which] = nameOrPath ? nameOrPath : "";
}

} // namespace SysProcess
