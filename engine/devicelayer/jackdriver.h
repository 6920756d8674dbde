// The layer's JACK driver: records from and plays to a running JACK server.
#pragma once

#include "engine/devicelayer/tiroxlayer.h"

namespace Tirox {

class JackDriver
{
public:
	/** The driver when libjack loads on this machine; else null. */
	static std::unique_ptr<Driver> create ();
};

} // namespace Tirox
