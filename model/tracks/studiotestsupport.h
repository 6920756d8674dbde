// Test support: a studio link with one audio device, so that tracks made by
// class ("Audio") find the device they need. Install it with
// MStudioLink::setCurrent and put the previous one back.
#pragma once

#include "core/fobject.h"
#include "core/fstring.h"
#include "model/tracks/mstudiolink.h"

#include <string>

namespace studiotest {

/** A studio with one audio device. */
struct OneDeviceStudio : MStudioLink
{
	FObject device;
	FUnknown* findDevice (const FString&) override { return nullptr; }
	FUnknown* obtainChannel (const FString&, int32, FAttributes*) override { return nullptr; }
	void returnChannel (const FString&, FUnknown*) override {}
	bool isDeviceNode (FUnknown*) override { return false; }
	void notifyOwner (FUnknown*, bool) override {}
	bool storeDeviceState (FUnknown*, FAttributes&) override { return false; }
	bool loadDeviceState (FUnknown*, FAttributes&) override { return false; }
	bool getDevicePath (FUnknown*, FString& path) override
	{
		path.assign ("Audio Device");
		return true;
	}
	FUnknown* findDeviceOfClass (const char8* className) override
	{
		return std::string (className) == "PAudioDevice" ? static_cast<FUnknown*> (&device) : nullptr;
	}
};

} // namespace studiotest
