// Switches network streams on for a test as the program's start-up does.
#pragma once

#include "core/onetimeprocedure.h"
#include "storage/nstream.h"

/** Runs the start-up hook "NStream" (streams do nothing before it ran) and
 * puts the flag back as it found it when it goes. A member of a fixture,
 * or a local of a test, a benchmark or a fuzz target's set-up. */
class NetworkStreamsOn
{
public:
	NetworkStreamsOn () : was (NStream::areStreamsOn ()) { OneTimeProcedure::runRegistered (true, "NStream", 50); }
	~NetworkStreamsOn () { NStream::setStreamsOn (was); }
	NetworkStreamsOn (const NetworkStreamsOn&) = delete;
	NetworkStreamsOn& operator= (const NetworkStreamsOn&) = delete;

private:
	bool was;
};
