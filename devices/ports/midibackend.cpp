#include "devices/ports/midibackend.h"

#include "devices/ports/alsamidibackend.h"
#include "transport/clock/thostclock.h"

#include <atomic>

namespace {
std::atomic<MidiBackend*> installedBackend {nullptr};
} // namespace

int64 MidiBackend::hostTime ()
{
	return THostClock::current ().nanoseconds ();
}

MidiBackend& MidiBackend::current ()
{
	MidiBackend* installed = installedBackend.load ();
	return installed ? *installed : alsaMidiBackend ();
}

MidiBackend* MidiBackend::install (MidiBackend* backend)
{
	return installedBackend.exchange (backend);
}

int32 MidiBackend::makeUniqueId (const char8* clientName, const char8* portName, int32 ordinal)
{
	// FNV-1a over both names with a separator: the same names give the same
	// ID in every run; a second port of equal names mixes its ordinal in.
	uint32 hash = 2166136261u;
	auto mix = [&] (const char8* text) {
		for (; text && *text; text++)
			hash = (hash ^ static_cast<uint8> (*text)) * 16777619u;
		hash = (hash ^ 0xFFu) * 16777619u;
	};
	mix (clientName);
	mix (portName);
	if (ordinal > 1)
		for (int32 shift = 0; shift < 32; shift += 8)
			hash = (hash ^ (((uint32)ordinal >> shift) & 0xFFu)) * 16777619u;
	return static_cast<int32> (hash);
}
