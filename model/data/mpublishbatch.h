// MPublishBatch: while a batch of commands runs on the main thread, the
// tables that other threads convert through (the tempo map, the signature
// list) are published once when the batch ends instead of after every
// single edit inside it. A read on the batch's own thread publishes first,
// so the main thread never converts through a table older than its edits.
#pragma once

#include "core/ftypes.h"

class FObject;

/** Opened around the execution of a step (nested: the outermost one ends
 * the batch). Main thread, except isOpenOnThisThread (any thread, real-time
 * safe: two atomic loads). */
class MPublishBatch
{
public:
	MPublishBatch ();
	~MPublishBatch ();
	MPublishBatch (const MPublishBatch&) = delete;
	MPublishBatch& operator= (const MPublishBatch&) = delete;

	/** True only on the thread that opened the batch, while it is open. */
	static bool isOpenOnThisThread ();

	using PublishFunction = void (*) (FObject* object);
	/** Keeps a reference on the object and calls the function with it when
	 * the outermost batch ends (with no batch open any more). Main thread,
	 * inside a batch. */
	static void defer (FObject* object, PublishFunction publish);
};
