#include "devices/ports/vportmap.h"

#include "storage/fattributes.h"

DEFINE_FCLASS (VPortMap, &CmObject::metaClass, 0);

namespace {

constexpr const char8* kCountKey = "NumPorts";
constexpr const char8* kPortsKey = "Ports";

} // namespace

VPortMap::VPortMap ()
{
	ports[0] = 0;
	ports[1] = 1;
}

bool VPortMap::storeAttributes (FAttributes& attributes)
{
	attributes.setInt (kCountKey, count);
	for (int32 i = 0; i < count; i++)
		attributes.addInt (kPortsKey, ports[i]);
	return true;
}

bool VPortMap::loadAttributes (FAttributes& attributes)
{
	count = 0;
	// Read wide: a stored count is never narrowed into range.
	int64 stored = 0;
	if (!attributes.getInt64 (kCountKey, stored) || stored < 1 || stored > kMaxPorts)
		return true;
	count = int32 (stored);
	attributes.resetList (kPortsKey);
	// The list's cursor starts over past its end: once it ended, the
	// entries left keep their own numbers.
	bool listed = true;
	for (int32 i = 0; i < count; i++)
	{
		ports[i] = i;
		int64 port = 0;
		listed = listed && attributes.nextInt64 (kPortsKey, port);
		if (listed)
			ports[i] = int32 (port);
	}
	return true;
}
