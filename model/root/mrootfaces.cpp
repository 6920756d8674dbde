// The project root's outside faces (IProject2, IProjectPrivate), its
// recording macro and its hook into the history.
#include "model/root/mroot.h"

#include "components/applicationservices.h"
#include "components/hostbehaviour.h"
#include "components/fcomponentregistry.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/systhread.h"
#include "core/updatehandler.h"
#include "framework/actions/gactionprocessor.h"
#include "model/commands/mcommand.h"
#include "model/commands/mreplacecommand.h"
#include "model/commands/pprojectedit.h"
#include "model/context/meditcontext.h"
#include "model/root/mrootservices.h"
#include "model/root/mrootupdater.h"
#include "objects/cmarray.h"
#include "storage/fnpath.h"
#include "transport/tgtransport.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace
{

ITrackCreator* trackCreator = nullptr;

FObject* objectBehind (FUnknown* unknown)
{
	FObject* object = nullptr;
	if (!unknown || unknown->queryInterface (FObject::iid, reinterpret_cast<void**> (&object)) != kResultOk || !object)
		return nullptr;
	object->release (); // the caller's holder keeps it
	return object;
}

/** The project grown to its content by an edit, as a step of that edit's
 * action: undone, the project has its length from before again. The root
 * owns the history that holds the step, so the step borrows it. */
struct RootLengthStep final : GActionTarget
{
	RootLengthStep (MRoot& root, double before, double after) : root (root), before (before), after (after)
	{
		setState (GActionState::kDone);
	}
	bool doIt () override { return redoIt (); }
	bool undoIt () override
	{
		root.setLength (before);
		return true;
	}
	bool redoIt () override
	{
		root.setLength (after);
		return true;
	}

	MRoot& root;
	double before;
	double after;
};

} // namespace

ITrackCreator* ITrackCreator::current ()
{
	return trackCreator;
}

ITrackCreator* ITrackCreator::install (ITrackCreator* creator)
{
	ITrackCreator* previous = trackCreator;
	trackCreator = creator;
	return previous;
}

/** The root's hook into its history: every action offered for recording
 * reaches beforeRecordAction. */
class MRootHistoryHook final : public IActionProcessorHook
{
public:
	explicit MRootHistoryHook (MRoot& root) : root (root) {}
	void recording (GAction* action) override { root.beforeRecordAction (action); }
	void undone (GAction*) override {}
	void redone (GAction*) override {}

private:
	MRoot& root;
};

void MRoot::attachHistoryHook ()
{
	if (!historyHook)
		historyHook = new MRootHistoryHook (*this);
	if (GActionProcessor* processor = getActionProcessor ())
		processor->setHook (historyHook);
}

void MRoot::detachHistoryHook ()
{
	if (GActionProcessor* processor = getActionProcessor ())
		if (processor->getHook () == historyHook)
			processor->setHook (nullptr);
	delete static_cast<MRootHistoryHook*> (historyHook);
	historyHook = nullptr;
}

// ---- FUnknown ----

tresult MRoot::queryInterface (const TUID _iid, void** obj)
{
	if (IProject::iid.equals (_iid) || IProject2::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IProject2*> (this);
		return kResultOk;
	}
	if (IProjectPrivate::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IProjectPrivate*> (this);
		return kResultOk;
	}
	return MGroupEvent::queryInterface (_iid, obj);
}

// ---- IProject2 ----

IPath* MRoot::getWorkingDirectory ()
{
	return workingDirectory ? static_cast<IPath*> (workingDirectory) : nullptr;
}

IPath* MRoot::getProjectPath ()
{
	FString text;
	if (!getProjectPath (text))
		return nullptr;
	// The face handed out stays valid until the next call.
	auto* path = new FNPath (text.text16 (), FPath::kFile);
	if (projectPathFace)
		projectPathFace->release ();
	projectPathFace = static_cast<IPath*> (path);
	return projectPathFace;
}

FUnknown* MRoot::getMarkerTrackInterface ()
{
	return markerTrack ? static_cast<FObject*> (markerTrack) : nullptr;
}

FUnknown* MRoot::getProjectWindow ()
{
	FUnknown* model = document ? document->getWindowModel () : nullptr;
	IHostBehaviour* host = model ? hostBehaviour () : nullptr;
	CmObject* window = host ? host->findWindowShowing (model) : nullptr;
	return window ? static_cast<FObject*> (window) : nullptr;
}

IProjectContext* MRoot::getEditContext (FUnknown* object)
{
	MEvent* event = this;
	if (object)
	{
		event = FCast<MEvent> (objectBehind (object));
		if (!event)
			return nullptr;
	}
	MEditContext* context = createEditContext (event, true);
	return context ? static_cast<IProjectContext*> (context) : nullptr;
}

ITrack3* MRoot::createTrack (const char8* className)
{
	if (!className)
		return nullptr;
	if (ITrackCreator* creator = ITrackCreator::current ())
		return creator->createTrack (className, static_cast<IProject2*> (this));
	FComponentRegistry* registry = FComponentRegistry::instance ();
	FUnknown* made = registry ? registry->createInstance (static_cast<IProject2*> (this), "Track Class", className) : nullptr;
	if (!made)
		return nullptr;
	ITrack3* track = nullptr;
	made->queryInterface (ITrack3::iid, reinterpret_cast<void**> (&track));
	made->release ();
	return track;
}

void MRoot::addStorageNotification (IProjectStorageNotification* listener)
{
	if (listener)
		storageNotifications.push_back (listener);
}

void MRoot::removeStorageNotification (IProjectStorageNotification* listener)
{
	auto found = std::find (storageNotifications.begin (), storageNotifications.end (), listener);
	if (found != storageNotifications.end ())
		storageNotifications.erase (found);
}

// ---- changes ----

void MRoot::updateFrom (CmObject* sender, int32 message)
{
	if (sender && sender == static_cast<CmObject*> (updater))
		applyPendingUpdates ();
}

void MRoot::onChangeDone (int32 message)
{
	MReplaceCommand::flushPending ();
	rootFlags &= ~kChangePending;
	MGroupEvent::onChangeDone (message);
}

// ---- recording ----

MMacroCommand* MRoot::getRecordMacro (bool create)
{
	FGuard guard (recordingLock);
	if (recordMacro)
	{
		recordMacro->addRef ();
		recordMacroHolders++;
		return recordMacro;
	}
	if (!create)
		return nullptr;
	// Published for isBeingRecorded's look without the lock.
	std::atomic_ref (recordMacro).store (new MMacroCommand, std::memory_order_release);
	recordMacroHolders = 1;
	markHistoryBusy (true);
	return recordMacro; // the creator's reference
}

void MRoot::releaseRecordMacro (MMacroCommand* macro)
{
	if (!macro)
		return;
	FGuard guard (recordingLock);
	if (macro != recordMacro)
	{
		macro->release ();
		return;
	}
	if (--recordMacroHolders > 0)
	{
		macro->release ();
		return;
	}
	std::atomic_ref (recordMacro).store (nullptr, std::memory_order_release);
	markHistoryBusy (false);
	if (macro->countCommands () > 0 && updater)
		updater->queueCommand (macro); // the queue takes the last reference
	else
		macro->release ();
}

bool MRoot::isBeingRecorded (MEvent* event)
{
	// Nothing recording (the usual case, asked for every event a hit test
	// finds): answered without the lock. Every change of the macro is
	// published under the lock.
	if (!std::atomic_ref (recordMacro).load (std::memory_order_acquire))
		return false;
	FGuard guard (recordingLock);
	if (!recordMacro)
		return false;
	MWasRecordedFilter filter (event);
	return recordMacro->acceptFilter (&filter, GActionFilterMode::kAsk, nullptr);
}

void MRoot::markHistoryBusy (bool busy)
{
	if (SysThread::threadEqual (SysThread::threadSelf (), homeThread))
	{
		if (GActionProcessor* processor = getActionProcessor ())
			processor->setBusy (busy);
		return;
	}
	if (FMessenger* messenger = FMessenger::instance ())
	{
		auto* message = new FMessage (kHistoryBusy);
		message->setInt ("Busy", busy ? 1 : 0);
		messenger->post (static_cast<FObject*> (static_cast<MGroupEvent*> (this)), message); // takes the reference
	}
}

// ---- the history hook ----

void MRoot::beforeRecordAction (GAction* action)
{
	if (rootFlags & kRecordingQueued)
		return;
	testConstraints (action);
	if (MMacroCommand* followUps = PProjectEdit::collectPostEdits (*this, nullptr))
	{
		if (action)
			action->addTarget (followUps, false); // the action takes the reference
		else
			followUps->release ();
	}
	// A step of attribute values only (a marker's user values) leaves the
	// extent as it was: no walk over every event for it.
	if (!MCommand::actionKeepsEventTimes (action))
	{
		const double before = getLength ();
		updateProjectLength ();
		if (action && getLength () != before)
			action->addTarget (new RootLengthStep (*this, before, getLength ()), false);
	}
}

void MRoot::testConstraints (GAction* action)
{
	IPtr<FMessage> message = IPtr<FMessage>::adopt (new FMessage (kTestConstraints));
	message->setObject ("Action", action, false);
	message->setObject ("Root", static_cast<MGroupEvent*> (this), false);
	std::vector<IPtr<MDataNode>> nodes = updater ? updater->copyPending () : std::vector<IPtr<MDataNode>> ();
	// A root that is not live delivers each change at once and queues no
	// node: the containers the step touched are then the ones its commands
	// name, so a step on such a root is checked all the same.
	if (!isLive () && action)
	{
		CmArray affected (0, 10);
		for (int32 i = 0; i < action->countTargets (); i++)
			if (auto* object = dynamic_cast<CmObject*> (action->getTarget (i)))
				if (auto* command = FCast<MCommand> (object))
					command->collectAffected (&affected, nullptr);
		for (int32 i = 0; i < affected.size (); i++)
			if (auto* node = FCast<MDataNode> (affected.at (i));
			    node && std::none_of (nodes.begin (), nodes.end (), [node] (const IPtr<MDataNode>& n) { return n.get () == node; }))
				nodes.push_back (IPtr<MDataNode>::share (node));
	}
	for (size_t i = 0; i < nodes.size () && i < 1000000; i++)
	{
		MDataNode* node = nodes[i].get ();
		node->handleMessage (message.get ());
		const CmLinkedList& users = node->getUsers ();
		for (int32 u = 0; u < users.size (); u++)
		{
			MEvent* owner = static_cast<MEvent*> (users.at (u));
			if (owner == this || owner->countInstances () == 0 || owner->getChildNode () != node)
				continue;
			owner->handleMessage (message.get ());
			MDataNode* parent = owner->getParentNode ();
			if (!parent || !(parent->getChanges () & (MDataNode::kChildVisible | MDataNode::kChildChanged)))
				continue;
			if (std::none_of (nodes.begin (), nodes.end (), [parent] (const IPtr<MDataNode>& n) { return n.get () == parent; }))
				nodes.push_back (IPtr<MDataNode>::share (parent));
		}
	}
}

// ---- the idle pass ----

int32 MRoot::handleMessage (FMessage* message)
{
	if (message && std::strcmp (message->getId (), kHistoryBusy) == 0)
	{
		int64 busy = 0;
		message->getInt ("Busy", busy);
		markHistoryBusy (busy != 0);
	}
	else if (message && std::strcmp (message->getId (), "Idle") == 0)
	{
		TGTransport* transport = TGTransport::current ();
		if (transport && transport->isRecording ())
		{
			const double position = transport->getPositionSeconds ();
			if (position + kRecordMargin > length)
				setLength (position + kRecordAhead);
		}
		// The macros are recorded without the recording lock: the recording
		// path takes the model lock before it, and the post-edit commands
		// take the model lock here.
		rootFlags |= kRecordingQueued;
		if (updater)
			updater->recordQueuedCommands (*this);
		rootFlags &= ~kRecordingQueued;
	}
	return 1;
}
