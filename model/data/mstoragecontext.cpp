/*
 * Holds the single record and the list of referenced tracks behind it. Writers add to the list
 * through rememberTrack, readers look identities up through findTrack, and the outermost scope
 * empties it on its way out.
 */
#include "model/data/mstoragecontext.h"

#include "core/funknown.h"

#include <vector>

namespace
{

MStorageContext context;
std::vector<FUnknown*> rememberedTracks;

} // namespace

MStorageContext& MStorageContext::current ()
{
	return context;
}

uint64 MStorageContext::rememberTrack (FUnknown* track)
{
	if (!track)
		return 0;
	bool known = false;
	for (FUnknown* held : rememberedTracks)
		known = known || held == track;
	if (!known)
	{
		track->addRef ();
		rememberedTracks.push_back (track);
	}
	return (uint64)(uintptr_t)track;
}

FUnknown* MStorageContext::findTrack (uint64 identity)
{
	for (FUnknown* held : rememberedTracks)
		if ((uint64)(uintptr_t)held == identity)
			return held;
	return nullptr;
}

void MStorageContext::forgetTracks ()
{
	// Swapping first leaves the shared list empty before any release runs, so a release that comes
	// back here cannot disturb the loop.
	std::vector<FUnknown*> tracks;
	tracks.swap (rememberedTracks);
	for (FUnknown* track : tracks)
		track->release ();
}

MStorageContextScope::MStorageContextScope (uint32 excludeMask, uint32 level, uint32 mode) : saved (context)
{
	context.excludeMask = excludeMask;
	context.level = level;
	context.mode = mode;
}

MStorageContextScope::~MStorageContextScope ()
{
	context = saved;
	// The restored mode is tested, so a scope nested in a duplicating one keeps the tracks its
	// outer scope still needs.
	if ((context.mode & MStorageContext::kDuplicating) == 0)
		MStorageContext::forgetTracks ();
}
