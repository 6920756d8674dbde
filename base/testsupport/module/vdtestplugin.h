// What the test plug-in module and the tests share: the class IDs of its
// variants and the log interface through which its services report to the
// test (found through the host context handed to initialize).
#pragma once

#include "core/funknown.h"

namespace vdtestplugin {

/** The environment variable naming the file to which the module appends a
 * line per entry ("entry <variant>") and exit ("exit <variant>"). */
constexpr const char* kLogVariable = "VD_TEST_PLUGIN_LOG";

/** The class IDs of a variant (1 the standard module, 2 a second module of
 * the same shape with other IDs, 3 the module with 8-bit class records). */
constexpr FUID serviceId (uint32 variant)
{
	return FUID (0x7E570001, variant, 0x5E541CE0, 0x00000001);
}
constexpr FUID failingServiceId (uint32 variant)
{
	return FUID (0x7E570001, variant, 0x5E541CE0, 0x00000002);
}
constexpr FUID effectId (uint32 variant)
{
	return FUID (0x7E570001, variant, 0xEFFEC700, 0x00000003);
}

/** Answered by an object the test adds to the host's interface container. */
class ITestLog : public FUnknown
{
public:
	/** event: "initialize", "terminate"; name: the service's class name. */
	virtual void note (const char* event, const char* name) = 0;

	static constexpr FUID iid{0x7E57106A, 0x11223344, 0x55667788, 0x99AABBCC};

protected:
	~ITestLog () = default;
};

} // namespace vdtestplugin
