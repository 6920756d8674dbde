// A snapshot restored on a worker thread announces its changes through the
// deferred path, so that dependents hear them on the main thread.
#include "ports/pdevicenode.h"

#include "core/iptr.h"
#include "core/updatehandler.h"
#include "storage/fattributes.h"
#include "values/uintvalue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {
/** A node with one parameter (this file stands alone in the concurrency
 * build). */
class SnapshotNode : public PDeviceNode
{
public:
	DECLARE_CMCLASS (SnapshotNode, PDeviceNode)
	using PDeviceNode::PDeviceNode;
	const PParameterTable* getParameterTable () const override
	{
		// The row and the table are static, so the returned pointer stays valid whatever happens
		// to a node. The row names a member, not an object, and so serves all instances; the count
		// below must follow the rows.
		static const PParameterRow rows[] = {parameterRow<&SnapshotNode::volume> (kVolumeTag, "volume")};
		static const PParameterTable table {rows, 1};
		return &table;
	}
	UIntValue volume {0, 100};
};
} // namespace

DEFINE_DEVICE_CLASS (SnapshotNode, &PDeviceNode::metaClass, 0);

TEST (DeviceNodeSnapshotThreads, ARestoreOffTheMainThreadAnnouncesDeferred)
{
	struct Watch : CmObject
	{
		std::vector<std::thread::id> threads;
		void updateFrom (CmObject*, int32 message) override
		{
			// Notes the thread that delivers the change, not the one that made it.
			if (message == UValueFlags::kValueChanged)
				threads.push_back (std::this_thread::get_id ());
		}
	};
	UpdateHandler* handler = UpdateHandler::instance ();
	auto node = IPtr<SnapshotNode>::adopt (new SnapshotNode ("Device"));
	node->volume.setValue (70);
	FAttributes snapshot;
	ASSERT_TRUE (node->storeSnapshot (snapshot, nullptr));
	// Moves the value away from the stored 70; otherwise the restore would change nothing and
	// there would be nothing to announce.
	node->volume.setValue (0);
	UValue* volume = node->getParameterValue (PDeviceNode::kVolumeTag);
	volume->setImmediateChanges (true);
	auto watch = adoptPtr (new Watch);
	volume->addDependent (watch.get ());

	std::thread worker ([&] { EXPECT_TRUE (node->restoreSnapshot (snapshot)); });
	// Read before join, because a joined thread no longer has its id.
	const std::thread::id workerId = worker.get_id ();
	worker.join ();
	EXPECT_EQ (volume->getValue (), 70);
	EXPECT_TRUE (volume->getFlags () & UValueFlags::kImmediateChanges) << "the value's own mode is back";
	// The list may be empty at this point, which is fine: the flush below delivers on the calling
	// thread.
	for (std::thread::id id : watch->threads)
		EXPECT_NE (id, workerId) << "nothing was announced on the worker";

	handler->flushDeferred (nullptr);
	ASSERT_FALSE (watch->threads.empty ());
	EXPECT_EQ (watch->threads.back (), std::this_thread::get_id ());
	volume->removeDependent (watch.get ());
}
