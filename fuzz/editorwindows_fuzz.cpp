// The stored sets of event editor windows from crafted bytes: the
// "ContextList" sets (each an "EventID" and an optional "ParentID") are
// rebuilt into edit contexts of a project with two tracks, verified and as
// a layout takes them, and the contexts found are stored again.
//
// Input: one mode byte (bit 0 big-endian, bit 1 the XML form), then the bytes.
#include "attributesetinput.h"
#include "fuzzobjects.h"

#include "core/iptr.h"
#include "editors/eventedit/peventeditor.h"
#include "model/context/meditcontext.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtracklist.h"
#include "storage/fattributes.h"

namespace editorwindows_fuzz {

constexpr const char8* kEditorWindowRoot = "EditorWindow";

/** A project root with two tracks whose IDs are handed out. */
struct EditorScene
{
	IPtr<MRoot> root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	std::vector<MTrackEvent*> tracks;

	EditorScene ()
	{
		for (const char16* name : {u"A", u"B"})
		{
			auto node = IPtr<MListNode>::adopt (new MListNode (name));
			auto record = IPtr<MTrack>::adopt (new MTrack (root.get (), MTrackConnection ()));
			auto* track = new MTrackEvent (node.get (), record.get ());
			if (root->getTrackList ()->insertChild (track))
				tracks.push_back (track);
			else
				track->release ();
		}
	}
	std::vector<MEditContext*> contexts (std::vector<IPtr<MEditContext>>& held)
	{
		std::vector<MEditContext*> out;
		for (auto& context : held)
			out.push_back (context.get ());
		return out;
	}
};

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	auto stored = IPtr<FAttributes>::adopt (new FAttributes);
	vdfuzz::readModeSet (in, kEditorWindowRoot, *stored);
	EditorScene scene;
	for (MTrackEvent* track : scene.tracks)
		scene.root->assignEventId (track);
	for (const bool verify : {true, false})
	{
		std::vector<IPtr<MEditContext>> held = restoreEditorContexts (scene.root.get (), *stored, verify);
		FAttributes again;
		storeEditorContexts (scene.root.get (), scene.contexts (held), again);
		vdfuzz::exerciseSet (again);
	}
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	EditorScene scene;
	std::vector<IPtr<MEditContext>> held;
	for (MTrackEvent* track : scene.tracks)
		held.push_back (IPtr<MEditContext>::adopt (scene.root->createEditContext (track, false)));
	FAttributes state;
	storeEditorContexts (scene.root.get (), scene.contexts (held), state);
	auto* extra = new FAttributes;
	extra->setInt ("EventID", 2);
	extra->setInt ("ParentID", 1);
	state.addSubAttributes ("ContextList", extra);
	for (uint8_t mode : {0, 1, 2})
		seeds.push_back (vdfuzz::modeSetSeed (mode, kEditorWindowRoot, state));
}

} // namespace editorwindows_fuzz

VD_FUZZ_TARGET (editorwindows, editorwindows_fuzz::fuzzOne, editorwindows_fuzz::writeSeeds)
