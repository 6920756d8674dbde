// VPortMap: a stored record of up to 256 port numbers. Projects and
// settings that name the class still load: the class registry makes it by
// the name "VPortMap". Main thread.
#pragma once

#include "objects/cmobject.h"

class VPortMap : public CmObject
{
public:
	DECLARE_CMCLASS (VPortMap, CmObject)

	static constexpr int32 kMaxPorts = 256;

	/** Two entries: ports 0 and 1. */
	VPortMap ();
	VPortMap (const VPortMap& other) = default;

	int32 getCount () const { return count; }
	/** The entry; -1 outside the valid ones. */
	int32 getPort (int32 index) const { return index >= 0 && index < count ? ports[index] : -1; }

	/** "NumPorts" = count, then count integers appended to the list "Ports". */
	bool storeAttributes (FAttributes& attributes) override;
	/** "NumPorts" into the count; a count outside 1..256 (a stored one past
	 * 256 included) leaves the map empty (count 0) and reads no port. Else
	 * entry i is i, then the next integer of "Ports" when there is one.
	 * Always true. */
	bool loadAttributes (FAttributes& attributes) override;

private:
	int32 count = 2;
	int32 ports[kMaxPorts] {};
};
