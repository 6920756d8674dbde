/*
 * Supplies the base archive's shared-object shortcuts, its error record and the process-wide list
 * of hooks. Errors from any source pass through recordError, which keeps the latest code until a
 * stream failure fixes the result.
 */
#include "storage/farchive.h"

#include "objects/tlinkedlist.h"
#include "storage/fstream.h"

FArchive::FArchive (FStream* stream, bool writing, IArchiveErrorHook* hook)
: stream (stream), streamer (stream), writing (writing), hook (hook)
{
}

FArchive::~FArchive () = default;

CmObject* FArchive::readObject (const char* className)
{
	return readObjectEx (className, true);
}

int32 FArchive::readObjects (const char* className, int32 count, TakeObject take, void* context)
{
	int32 handed = 0;
	while (handed < count)
	{
		// Counted before take answers, so the refused record is included: if take stops at the
		// second of five, 2 is returned.
		handed++;
		if (!take (context, readObjectEx (className, true)))
			break;
	}
	return handed;
}

bool FArchive::writeObject (CmObject* object)
{
	return writeObjectEx (object, true);
}

void FArchive::recordError (int32 code, const char* className)
{
	if (hook)
		hook->onArchiveError (code, className);
	if (result != kStreamFailure)
		result = code;
	// Each code is listed once, though the hook hears of every repeat.
	if (errors.indexOf (code) < 0)
		errors.add (code);
}

int32 FArchive::checkStreamStatus ()
{
	// The first test keeps a broken stream from being reported again on each check.
	if (result != kStreamFailure && stream && !stream->isOk ())
		recordError (kStreamFailure, nullptr);
	return result;
}

namespace {

using ArchiveHook = void (*) ();

TLinkedList<ArchiveHook>& archiveHooks ()
{
	// Created on first use, so hooks can register during static initialisation.
	static TLinkedList<ArchiveHook> hooks;
	return hooks;
}

} // namespace

void registerArchiveHook (void (*hook) ())
{
	if (hook)
		archiveHooks ().add (hook);
}

void runArchiveHooks ()
{
	TIterator<ArchiveHook>* iterator = archiveHooks ().newIterator ();
	if (!iterator)
		return;
	while (!iterator->done ())
		iterator->next () ();
	delete iterator;
}
