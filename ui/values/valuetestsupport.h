// Helpers of the value tests: a dependent and a target that log what they
// hear.
#pragma once

#include "objects/cmobject.h"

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
	void updateFrom (CmObject* sender, int32 message) override;
};

} // namespace valuetest
