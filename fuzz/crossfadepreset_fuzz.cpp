// The stored crossfade preset from outside bytes: a crossfade settings set
// ("FadeOut" and "FadeIn" sub-sets with "Curve", "Splice" and "Length",
// "Symmetric", "PointOffset") as the settings store holds it, in its XML or
// binary attribute form. What was read is used as the program uses it: the
// default crossfade length and curves, and the set applied to a crossfade
// of two audio events (and undone). The preset the process had is put back.
//
// Input: one mode byte (bit 0 big-endian; bit 1 XML), then the bytes.
#include "attributesetinput.h"
#include "fuzzobjects.h"

#include "audio/clips/maudioeditmethods.h"
#include "audio/clips/paudioclip.h"
#include "audio/events/maudioevent.h"
#include "audio/streams/audiomemorystream.h"
#include "components/fdefaults.h"
#include "core/iptr.h"
#include "model/commands/mcommand.h"
#include "model/context/meditcontext.h"
#include "model/math/minterpolator.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtracklist.h"
#include "storage/fattributes.h"

#include <vector>

namespace crossfadepreset_fuzz {

constexpr const char8* kRoot = "Crossfade Preset";

/** Puts the process's preset back after an input. */
struct PresetScope
{
	IPtr<FAttributes> saved;
	PresetScope ()
	{
		if (FAttributes* preset = MAudioEditMethods::getCrossfadePreset ())
			saved = IPtr<FAttributes>::adopt (new FAttributes (*preset));
	}
	~PresetScope ()
	{
		FDefaultPool::instance ().removeGroup (MAudioEditMethods::kCrossfadeGroup, 0);
		if (saved)
			MAudioEditMethods::setCrossfadePreset (saved.get ());
	}
};

void applyToCrossfade (FAttributes& settings)
{
	auto root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	auto node = IPtr<MListNode>::adopt (new MListNode (u"A"));
	auto record = IPtr<MTrack>::adopt (new MTrack (root.get (), MTrackConnection ()));
	auto* track = new MTrackEvent (node.get (), record.get ());
	if (!root->getTrackList ()->insertChild (track))
	{
		track->release ();
		return;
	}
	auto memory = IPtr<AudioMemoryStream>::adopt (new AudioMemoryStream);
	memory->setSampleRate (44100.f);
	std::vector<int16> frames (3 * 44100, 1);
	memory->write ((int32)frames.size (), frames.data ());
	auto clip = IPtr<PAudioClip>::adopt (new PAudioClip (memory.get ()));
	auto* left = new MAudioEvent (clip.get ());
	left->setStart (0.5);
	left->setLength (44100.);
	left->setOffset (22050.);
	auto* right = new MAudioEvent (clip.get ());
	right->setStart (1.25);
	right->setLength (44100.);
	right->setOffset (22050.);
	node->insertChild (left);
	node->insertChild (right);
	left->linkCrossfadePartner (right);
	left->setFadeOutLength (11025.);
	right->setFadeInLength (11025.);
	IPtr<MEditContext> context = IPtr<MEditContext>::adopt (root->createEditContext (track, false));
	if (!context)
		return;
	for (bool defaults : {false, true})
		if (MMacroCommand* macro = MAudioEditMethods::applyCrossfadeSettings (&settings, *context, left, right, defaults))
		{
			context->getGlobalEnd (left);
			context->getGlobalStart (right);
			macro->unexecute ();
			macro->release ();
		}
	IPtr<FAttributes> taken = IPtr<FAttributes>::adopt (MAudioEditMethods::crossfadeSettingsFromEvents (*context, left, right));
	context = nullptr;
	left->linkCrossfadePartner (nullptr);
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	FAttributes set;
	vdfuzz::readModeSet (in, kRoot, set);
	PresetScope scope;
	MAudioEditMethods::setCrossfadePreset (&set);
	MAudioEditMethods::getDefaultCrossfadeLength ();
	for (MInterpolator* curve : {MAudioEditMethods::getDefaultCrossfadeInCurve (), MAudioEditMethods::getDefaultCrossfadeOutCurve ()})
		if (curve)
		{
			for (double x : {0., 0.5, 1.})
				curve->evaluate (x);
			curve->release ();
		}
	if (FAttributes* preset = MAudioEditMethods::getCrossfadePreset ())
		applyToCrossfade (*preset);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	// A preset as the program takes it from a crossfade: equal-power fades,
	// an off-centre splice, asymmetric.
	auto settings = IPtr<FAttributes>::adopt (new FAttributes);
	auto out = IPtr<FAttributes>::adopt (new FAttributes);
	out->setObject ("Curve", new MEqualPowerInterpolator, true);
	out->setFloat ("Splice", 0.25);
	out->setFloat ("Length", 0.2);
	auto in = IPtr<FAttributes>::adopt (new FAttributes);
	in->setObject ("Curve", new MEqualPowerInterpolator, true);
	in->setFloat ("Splice", 0.5);
	in->setFloat ("Length", 0.1);
	settings->setObject ("FadeOut", out.detach (), true);
	settings->setObject ("FadeIn", in.detach (), true);
	settings->setInt ("Symmetric", 0);
	settings->setFloat ("PointOffset", 0.05);
	for (uint8_t mode : {0, 1, 2, 3})
		seeds.push_back (vdfuzz::modeSetSeed (mode, kRoot, *settings));
}

} // namespace crossfadepreset_fuzz

VD_FUZZ_TARGET (crossfadepreset, crossfadepreset_fuzz::fuzzOne, crossfadepreset_fuzz::writeSeeds)
