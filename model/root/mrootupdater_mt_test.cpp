// The recording path queues changed nodes and opens and hands back the
// recording macro on its own thread while the main thread delivers passes
// and records on "Idle".
#include "model/root/mrootupdater.h"

#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/updatehandler.h"
#include "framework/actions/gactionprocessor.h"
#include "model/commands/mcommand.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtracklist.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

// Queueing and recording run against delivery for 2000 rounds; the checks come after the join,
// when only the main thread still touches the root.
TEST (MRootUpdaterThreads, TheRecordingPathQueuesWhileTheMainThreadDelivers)
{
	UpdateHandler::instance ();
	auto root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	std::vector<MDataNode*> nodes;
	for (int32 i = 0; i < 8; i++)
	{
		auto node = IPtr<MListNode>::adopt (new MListNode (u"T"));
		auto record = IPtr<MTrack>::adopt (new MTrack (root.get (), MTrackConnection ()));
		root->getTrackList ()->insertChild (new MTrackEvent (node.get (), record.get ()));
		// Borrowed pointers: the local reference ends with each iteration, so the nodes live on
		// through the track events in the root's list, and the root must outlast the recorder
		// thread.
		nodes.push_back (node.get ());
	}
	ASSERT_TRUE (root->activate ());
	UpdateHandler::instance ()->flushDeferred (nullptr);

	std::atomic<bool> done {false};
	std::thread recorder ([&] {
		for (int32 round = 0; round < 2000; round++)
		{
			// With eight nodes, round 9 queues nodes[1] again, often while its earlier change
			// still waits.
			root->queueNodeUpdate (nodes[round % nodes.size ()]);
			MMacroCommand* macro = root->getRecordMacro (true);
			root->releaseRecordMacro (macro);
		}
		done = true;
	});
	IPtr<FMessage> idle = IPtr<FMessage>::adopt (new FMessage ("Idle"));
	// The flag can be seen while the last round's node and messages still wait, so one more
	// dispatch and flush follow the join, when nothing new can arrive.
	while (!done)
	{
		UpdateHandler::instance ()->flushDeferred (nullptr);
		root->handleMessage (idle.get ());
		FMessenger::instance ()->dispatchPending ();
	}
	recorder.join ();
	FMessenger::instance ()->dispatchPending ();
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_FALSE (root->hasPendingUpdates ());
	EXPECT_FALSE (root->getActionProcessor ()->isBusy ()) << "every busy mark taken back on the main thread";
	EXPECT_EQ (root->getActionProcessor ()->getUndoAction (), nullptr) << "empty macros record nothing";
	root->deactivate ();
}
