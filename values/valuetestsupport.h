// Helpers of the value tests: a dependent and a target that log what they
// hear.
#pragma once

#include "objects/cmobject.h"
#include "values/uscrollvalue.h"

#include <vector>

namespace valuetest {

struct Listener : FObject
{
	std::vector<int32> heard;
	void update (FUnknown*, int32 message) override { heard.push_back (message); }
};

struct Target : CmObject
{
	int32 told = 0;
	std::vector<int32> values;
	void updateFrom (CmObject* sender, int32 message) override
	{
		told++;
		if (auto* value = FCast<UValue> (static_cast<FObject*> (sender)))
			values.push_back (value->getValue ());
	}
};

// Stops every 10 units.
struct TenSnapper : IScrollSnapper
{
	int32 snap (int32 position, int32 mode) override
	{
		int32 below = position / 10 * 10;
		if (mode == kBefore)
			return below;
		if (mode == kAfter)
			return below + 10;
		return position - below < 5 ? below : below + 10;
	}
};

} // namespace valuetest
