// The stored crossfade preset from outside bytes: a crossfade settings set
// ("FadeOut" and "FadeIn" sub-sets with "Curve", "Splice" and "Length",
// "Symmetric", "PointOffset") as the settings store holds it, in its XML or
// binary attribute form. What was read is used as the program uses it: the
// default crossfade length and curves, and the set applied to a crossfade
// of two audio events (and undone). The preset the process had is put back.
// With mode bit 2 the bytes are the fade editor's stored defaults instead: a
// "Fade Out Settings" or (bit 3) "Fade In Settings" group with "Default
// Curve" and "Default Length" under "Values", used as the program uses them:
// the default curve and length read, a new fade of an event given them, the
// fade editor's presets laid on the curve.
//
// Input: one mode byte (bit 0 big-endian; bit 1 XML; bit 2 fade defaults;
// bit 3 the fade-in group), then the bytes.
#include "attributesetinput.h"
#include "fuzzobjects.h"

#include "audio/clips/maudioeditmethods.h"
#include "audio/clips/paudioclip.h"
#include "audio/events/maudioevent.h"
#include "audio/events/mfade.h"
#include "audioformats/streams/audiomemorystream.h"
#include "components/fdefaults.h"
#include "core/iptr.h"
#include "editors/fades/pfadeeditor.h"
#include "model/commands/mcommand.h"
#include "model/context/meditcontext.h"
#include "model/math/minterpolator.h"
#include "model/math/mspline.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtracklist.h"
#include "storage/fattributes.h"

#include <cmath>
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

constexpr const char8* kFadeGroups[] = {"Fade Out Settings", "Fade In Settings"};

/** Puts the process's fade defaults back after an input. */
struct FadeDefaultsScope
{
	IPtr<FAttributes> saved[2];
	FadeDefaultsScope ()
	{
		for (int32 i = 0; i < 2; i++)
			if (FDefaults* group = FDefaultPool::instance ().findGroup (kFadeGroups[i], 0, false))
			{
				saved[i] = IPtr<FAttributes>::adopt (new FAttributes);
				group->storeAttributes (*saved[i]);
			}
	}
	~FadeDefaultsScope ()
	{
		for (int32 i = 0; i < 2; i++)
		{
			FDefaultPool::instance ().removeGroup (kFadeGroups[i], 0);
			if (saved[i])
				if (FDefaults* group = FDefaultPool::instance ().findGroup (kFadeGroups[i], 0, true))
					group->loadAttributes (*saved[i]);
		}
	}
};

void useFadeDefaults (bool fadeIn)
{
	const double length = fadeIn ? MFadeIn::getDefaultLength () : MFadeOut::getDefaultLength ();
	IPtr<MInterpolator> curve = IPtr<MInterpolator>::adopt (fadeIn ? MFadeIn::getDefaultCurve () : MFadeOut::getDefaultCurve ());
	if (curve)
	{
		for (double x : {0., 0.5, 1.})
			curve->evaluate (x);
		IPtr<MInterpolator> preset = IPtr<MInterpolator>::adopt (curve->clone ());
		for (int32 n = 0; n < PFadePresets::kCount; n++)
			PFadePresets::apply (*preset, !fadeIn, n);
		preset->evaluate (50.);
	}
	// A new fade takes the default curve.
	auto memory = IPtr<AudioMemoryStream>::adopt (new AudioMemoryStream);
	memory->setSampleRate (44100.f);
	std::vector<int16> frames (44100, 1);
	memory->write ((int32)frames.size (), frames.data ());
	auto clip = IPtr<PAudioClip>::adopt (new PAudioClip (memory.get ()));
	auto event = IPtr<MAudioEvent>::adopt (new MAudioEvent (clip.get ()));
	event->setLength (44100.);
	const double frames2 = std::isfinite (length) && length > 0 && length < 1 ? length * 44100. : 4410.;
	if (fadeIn)
		event->setFadeInLength (frames2);
	else
		event->setFadeOutLength (frames2);
	if (MInterpolator* made = fadeIn ? event->getFadeInCurve () : event->getFadeOutCurve ())
		made->evaluate (made->getXMin ());
}

int fuzzOne (const uint8_t* data, size_t size)
{
	if (size > 0 && (data[0] & 0x4))
	{
		const bool fadeIn = (data[0] & 0x8) != 0;
		vdfuzz::ModeStream in (data, size);
		FAttributes set;
		vdfuzz::readModeSet (in, kFadeGroups[fadeIn ? 1 : 0], set);
		FadeDefaultsScope scope;
		FDefaultPool::instance ().removeGroup (kFadeGroups[fadeIn ? 1 : 0], 0);
		if (FDefaults* group = FDefaultPool::instance ().findGroup (kFadeGroups[fadeIn ? 1 : 0], 0, true))
			group->loadAttributes (set);
		useFadeDefaults (fadeIn);
		return 0;
	}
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

	// The fade editor's As Default of each kind: a preset's curve and a
	// length, as the defaults group stores them.
	for (bool fadeIn : {false, true})
	{
		FDefaults group (kFadeGroups[fadeIn ? 1 : 0]);
		auto curve = IPtr<MInterpolator>::adopt (new MFramedSpline);
		PFadePresets::apply (*curve, !fadeIn, 4);
		group.setObject ("Default Curve", curve.detach ());
		group.setFloat ("Default Length", 0.25);
		FAttributes stored;
		group.storeAttributes (stored);
		for (uint8_t mode : {4, 6})
			seeds.push_back (vdfuzz::modeSetSeed (uint8_t (mode | (fadeIn ? 8 : 0)), kFadeGroups[fadeIn ? 1 : 0], stored));
	}
}

} // namespace crossfadepreset_fuzz

VD_FUZZ_TARGET (crossfadepreset, crossfadepreset_fuzz::fuzzOne, crossfadepreset_fuzz::writeSeeds)
