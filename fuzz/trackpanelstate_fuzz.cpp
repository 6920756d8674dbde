// The track inspector's stored section states from crafted bytes: the set
// the project window keeps as "InspectorState" (one sub-set per track class
// with 1 or 0 per section, or an older sub-set with "Bitsize" or "Substatus
// 0"), in its XML or binary attribute form. What was read is used as the
// program uses it: an inspector of three sections restores them for one
// track, saves them as another track shows, and the set is stored again.
//
// Input: one mode byte (bit 0 big-endian, bit 1 the XML form), then the bytes.
#include "attributesetinput.h"
#include "fuzzobjects.h"

#include "core/iptr.h"
#include "editors/tracklist/ptrackpanelview.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtracklist.h"
#include "model/nodes/mlistnode.h"
#include "storage/fattributes.h"
#include "ui/skins/uiwizard.h"
#include "ui/views/uview.h"

#include <string>

namespace trackpanelstate_fuzz {

constexpr const char8* kStateRoot = "InspectorState";

/** A skin whose track inspector has the sections Inserts, Sends and EQs,
 * and two tracks of a project. */
struct InspectorScene
{
	UIWizard wizard;
	UIWizard* previous = UIWizard::setCurrent (&wizard);
	IPtr<MRoot> root = adoptPtr (new MRoot (static_cast<IRootDocument*> (nullptr)));
	MTrackEvent* first = addTrack (u"A");
	MTrackEvent* second = addTrack (u"B");
	IPtr<UView> frame = adoptPtr (new UView (URect (0, 0, 200, 400)));

	InspectorScene ()
	{
		std::string skin = R"(<skin><templates><template name="TrackInspector" size="0,0,160,300">)"
		                   R"(<rack style="vertical" size="0,0,160,300">)";
		std::string bodies;
		for (const char* name : {"Inserts", "Sends", "EQs"})
		{
			skin += std::string (R"(<expandable id=")") + name + R"(" base="Head" expandtemplate="Body)" + name +
			        R"(" style="vertical title-expand animationDeny" size="0,0,160,20"/>)";
			bodies += std::string (R"(<template name="Body)") + name + R"(" size="0,0,160,40"><label name=")" +
			          name + R"(" size="4,4,100,16"/></template>)";
		}
		skin += R"(</rack></template><template name="Head" size="0,0,160,20"><label name="H" size="4,2,100,16"/></template>)" +
		        bodies + "</templates></skin>";
		String error, context;
		wizard.loadSkinText (skin.c_str (), int32 (skin.size ()), false, error, context);
		PInspectorInfoView::registerInspectorViews ();
	}
	~InspectorScene ()
	{
		frame = nullptr;
		UIWizard::setCurrent (previous);
	}
	MTrackEvent* addTrack (const char16* name)
	{
		auto node = IPtr<MListNode>::adopt (new MListNode (name));
		auto record = IPtr<MTrack>::adopt (new MTrack (root.get (), MTrackConnection ()));
		auto* track = new MTrackEvent (node.get (), record.get ());
		if (!root->getTrackList ()->insertChild (track))
		{
			track->release ();
			return nullptr;
		}
		return track;
	}
};

void useStates (FAttributes* states, vdfuzz::Bytes* seedOut)
{
	InspectorScene scene;
	auto* inspector = new PInspectorInfoView (URect (0, 0, 160, 400), states);
	scene.frame->addView (inspector);
	inspector->setTrack (scene.first);
	std::vector<UExpandView*> sections;
	inspector->collectSections (sections);
	if (!sections.empty ())
		inspector->openExclusively (sections.back ());
	inspector->setTrack (scene.second);
	inspector->setTrack (scene.first);
	inspector->saveSectionStates ();
	FAttributes again;
	if (FAttributes* kept = inspector->getSectionStates ())
		kept->storeAttributes (again);
	vdfuzz::exerciseSet (again);
	inspector->setTrack (nullptr);
	if (seedOut)
		for (uint8_t mode : {0, 1, 2})
			seedOut[mode] = vdfuzz::modeSetSeed (mode, kStateRoot, again);
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	auto states = IPtr<FAttributes>::adopt (new FAttributes);
	vdfuzz::readModeSet (in, kStateRoot, *states);
	useStates (states.get (), nullptr);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	// The states the inspector itself keeps after showing two tracks, and
	// the two older forms it reads.
	auto fresh = IPtr<FAttributes>::adopt (new FAttributes);
	vdfuzz::Bytes made[3];
	useStates (fresh.get (), made);
	for (const vdfuzz::Bytes& seed : made)
		if (!seed.empty ())
			seeds.push_back (seed);
	FAttributes older;
	auto* bits = new FAttributes;
	bits->setInt ("Bitsize", 3);
	older.setObject ("MTrackEvent", bits, true);
	for (uint8_t mode : {0, 2})
		seeds.push_back (vdfuzz::modeSetSeed (mode, kStateRoot, older));
	FAttributes status;
	auto* sub = new FAttributes;
	sub->setInt ("Substatus 0", 5);
	status.setObject ("MTrackEvent", sub, true);
	for (uint8_t mode : {0, 2})
		seeds.push_back (vdfuzz::modeSetSeed (mode, kStateRoot, status));
}

} // namespace trackpanelstate_fuzz

VD_FUZZ_TARGET (trackpanelstate, trackpanelstate_fuzz::fuzzOne, trackpanelstate_fuzz::writeSeeds)
