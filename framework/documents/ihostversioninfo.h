// The application's version numbers as plug-ins ask for them, by kind (a
// name the application gives its numbers, as "project"). The application
// object offers it; the plug-in context passes the question on.
#pragma once

#include "core/funknown.h"

class IHostVersionInfo : public FUnknown
{
public:
	/** The version number of that kind; -1 for a kind it does not know. */
	virtual int32 getHostVersion (const char8* kind) = 0;
	static constexpr FUID iid{0x44AD7BC8, 0x24FB43DB, 0xBB6759C3, 0x8233492A};

protected:
	~IHostVersionInfo () = default;
};
