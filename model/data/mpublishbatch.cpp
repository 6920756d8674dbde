#include "model/data/mpublishbatch.h"

#include "core/fobject.h"
#include "core/iptr.h"

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

namespace
{

struct Deferred
{
	IPtr<FObject> object;
	MPublishBatch::PublishFunction publish = nullptr;
};

// The depth and the owner are read by any thread; the list only by the
// owner (the main thread).
std::atomic<int32> batchDepth {0};
std::atomic<std::thread::id> batchOwner {};
std::vector<Deferred>& deferredList ()
{
	static std::vector<Deferred> list;
	return list;
}

} // namespace

MPublishBatch::MPublishBatch ()
{
	if (batchDepth.load (std::memory_order_relaxed) == 0)
		batchOwner.store (std::this_thread::get_id (), std::memory_order_relaxed);
	batchDepth.fetch_add (1, std::memory_order_relaxed);
}

MPublishBatch::~MPublishBatch ()
{
	if (batchDepth.fetch_sub (1, std::memory_order_relaxed) != 1)
		return;
	batchOwner.store (std::thread::id (), std::memory_order_relaxed);
	// A publication may defer nothing more (no batch is open), but take the
	// list first all the same: the functions run with it empty.
	std::vector<Deferred> due = std::move (deferredList ());
	deferredList ().clear ();
	for (Deferred& entry : due)
		entry.publish (entry.object.get ());
}

bool MPublishBatch::isOpenOnThisThread ()
{
	return batchDepth.load (std::memory_order_relaxed) > 0 &&
	       batchOwner.load (std::memory_order_relaxed) == std::this_thread::get_id ();
}

void MPublishBatch::defer (FObject* object, PublishFunction publish)
{
	if (object && publish)
		deferredList ().push_back ({IPtr<FObject>::share (object), publish});
}
