// What the export benchmarks share: a temporary folder and a mono source
// that publishes a generated signal at the song frame, as a track's channel
// would. Header only.
#pragma once

#include "export/bus/kpxopexportbus.h"

#include "engine/testsupport/bustestsupport.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace ExportBench {

inline std::string makeFolder ()
{
	std::string pattern = (std::filesystem::temp_directory_path () / "vdbench-XXXXXX").string ();
	if (!::mkdtemp (pattern.data ()))
		std::abort ();
	return pattern;
}

/** Track t's sample at song frame f. */
using Signal = float (*) (int32 track, int64 frame);

class SignalSender : public EngineTest::QueueSender
{
public:
	SignalSender (Signal signal, int32 track, int32 frames)
	: QueueSender (EngineTest::genericArrangement (1), 1, frames), signal (signal), track (track)
	{
	}
	/** Audio thread. */
	bool process () override
	{
		acknowledgeActivity ();
		KpxProcessUnit* unit = findProcessUnit ();
		const int64 block = root->getProcessingPosition (unit ? unit->getProcessorIndex () : 0);
		const int64 song = KpxRenderClock::songFrame (*root, block);
		float* out = buffer (0, 0);
		for (int32 i = 0; i < frames; i++)
			out[i] = signal (track, song + i);
		publish (block, 0);
		return true;
	}

private:
	Signal signal;
	int32 track;
};

} // namespace ExportBench
