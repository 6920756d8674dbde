// Test helpers of the commands: a project root with two tracks, parts and
// notes, its stored bytes (to check that undo and redo are exact), and a
// command that logs what is asked of it.
#pragma once

#include "core/iptr.h"
#include "model/commands/mcommand.h"
#include "model/commands/mreplacecommand.h"
#include "model/context/meditcontext.h"
#include "model/modeltestsupport.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtracklist.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "ui/app/uitestsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace commandtest {

using Bytes = std::vector<uint8>;

/** The root's binary form (what a project file holds). */
inline Bytes storedBytes (MRoot& root)
{
	FMemoryStream stream;
	{
		FNewArchive writer (&stream, true);
		EXPECT_TRUE (writer.writeObject (&root));
	}
	return Bytes (stream.getData (), stream.getData () + stream.getSize ());
}

/** A part named as given with a content node of its own. */
/** An event whose split hands out one piece, as an audio event cut inside a
 * crossfade drops the part in it: the left piece (dropLeft) or the right. */
template <class Event> class OnePieceSplit : public Event
{
public:
	template <class... Args>
	explicit OnePieceSplit (bool dropLeft, Args&&... args) : Event (std::forward<Args> (args)...), dropLeft (dropLeft)
	{
	}
	bool split (MContext& context, MEvent*& first, MEvent*& second, double time) override
	{
		if (!Event::split (context, first, second, time))
			return false;
		MEvent*& dropped = dropLeft ? first : second;
		dropped->release ();
		dropped = nullptr;
		return true;
	}
	bool dropLeft;
};

inline MTestPart* newPart (double start, double length, const char16* name = nullptr)
{
	IPtr<MPartNode> node = IPtr<MPartNode>::adopt (new MPartNode (name));
	return new MTestPart (start, length, node.get ());
}

/** A project root (not open in the application) with two tracks "A" and "B"
 * whose content lists hold what a test puts there. */
struct Project
{
	uitest::HeadlessScope scope;
	IPtr<MRoot> root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	MTrackEvent* trackA = addTrack (u"A");
	MTrackEvent* trackB = addTrack (u"B");

	Project () { root->setLength (600.); }
	~Project () { MReplaceCommand::flushPending (); }

	MTrackEvent* addTrack (const char16* name)
	{
		auto node = IPtr<MListNode>::adopt (new MListNode (name));
		auto record = IPtr<MTrack>::adopt (new MTrack (root.get (), MTrackConnection ()));
		auto* track = new MTrackEvent (node.get (), record.get ());
		EXPECT_TRUE (root->getTrackList ()->insertChild (track));
		return track;
	}
	MListNode* list (MEvent* container) const { return FCast<MListNode> (container->getChildNode ()); }
	/** Puts the event into the container (the list takes the reference). */
	template <class E> E* put (MEvent* container, E* event)
	{
		EXPECT_TRUE (container->getChildNode ()->insertChild (event));
		return event;
	}
	/** An edit context for the container (a reference of the caller's). */
	IPtr<MEditContext> context (MEvent* container) { return IPtr<MEditContext>::adopt (root->createEditContext (container, false)); }
	Bytes bytes () { return storedBytes (*root); }
	GActionProcessor* history () { return root->getActionProcessor (); }
	/** Lets the merge window pass. */
	void wait (int32 ms = 1000) { scope.platform ().sleep (ms); }

};

/** A reference handed over (to an insertion command) while the test keeps its own. */
template <class T> T* handed (const IPtr<T>& object)
{
	object->addRef ();
	return object.get ();
}

/** The starts of the events of a list, in list order. */
inline std::vector<double> starts (MDataNode* node)
{
	std::vector<double> out;
	for (int32 i = 0; node && i < node->countChildren (); i++)
		out.push_back (node->childAt (i)->getStart ());
	return out;
}

/** A command without model that logs "<name>.<op>" and fails, stays void
 * or merges as told. */
struct LogCommand : MCommand
{
	std::vector<std::string>* log = nullptr;
	std::string name;
	bool failDo = false, failUndo = false, failRedo = false, silent = false, merges = false;

	LogCommand (std::vector<std::string>* log = nullptr, const char* name = "") : log (log), name (name) {}
	bool note (const char* op, bool ok)
	{
		if (log)
			log->push_back (name + "." + op);
		return ok;
	}
	bool doIt () override
	{
		if (silent)
			setState (GActionState::kSilent);
		return note ("do", !failDo);
	}
	bool undoIt () override { return note ("undo", !failUndo); }
	bool redoIt () override { return note ("redo", !failRedo); }
	bool mergeWithCommand (MCommand* newer) override { return note ("merge", merges); }
	void unmergeCommand (MCommand* newer) override { note ("unmerge", true); }
	void collectAffected (CmContainer*, CmContainer*) override {}
	LogCommand* clone () const override { return new LogCommand (*this); }
};

/** Start and end of every child of the node, in list order. */
using Spans = std::vector<std::pair<double, double>>;
inline Spans spans (MDataNode* node)
{
	Spans out;
	for (int32 i = 0; i < node->countChildren (); i++)
		out.emplace_back (node->childAt (i)->getStart (), node->childAt (i)->getEnd ());
	return out;
}

} // namespace commandtest
