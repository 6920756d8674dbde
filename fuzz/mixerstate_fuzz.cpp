// The mixer's state stored with a project read from crafted bytes: the
// attribute set (input and output channels, defaults, rack, send mute) read
// into a mixer with two stereo inputs and outputs, an audio channel and a
// group, its channels' processing run, and the state stored again.
//
// Input: one mode byte (bit 0 big-endian, bit 1 the XML form under the root
// "Mixer", else the binary top-level set; bit 2 with the binary form: read
// straight from the bytes, readStreamedState), then the set.
#include "attributesetinput.h"

#include "engine/bus/kpxopbus.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxchannelvalues.h"
#include "mixer/kpxmixerdevice.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "objects/cmuid.h"
#include "optimaudio/primitivemodules.h"
#include "optimaudio/staticaudioprimitives.h"
#include "storage/fattributereader.h"
#include "storage/fattributes.h"
#include "storage/fattrlist.h"

#include <vector>

namespace mixerstate_fuzz {

/** The scene; everything process-wide it moves is put back when it goes. */
struct MixerScene
{
	const int32 counter = KpxOpBus::getBusIdCounter ();
	const bool madePrimitives = !StaticOptAudioPrimitives::sAudioPrimitives && startPrimitiveModules ();
	KpxProcessRoot* root = new KpxProcessRoot;
	KPXMixerDevice* mixer = new KPXMixerDevice (root);

	MixerScene ()
	{
		for (int32 i = 0; i < 2; i++)
		{
			mixer->createInputBusOfType (u"In", ASpeakerArrangement::kStereo, false);
			mixer->createOutputBusOfType (u"Out", ASpeakerArrangement::kStereo, false);
		}
		mixer->createChannel (1, KPXChannel::kAudioChannel);
		mixer->createChannel (1, KPXChannel::kGroupChannel);
		root->resumeAllPending ();
		// As a project's read leaves it: a mixer made turns its panners on
		// as it first reads a state, its own as well. The state read back
		// names what a channel keeps while a state leaves it out (a read
		// changes only what it names): each stage's settings (kept for the
		// device that is not made here) and the panner's identity, so that
		// an input bringing them is put back too.
		FAttributes set;
		mixer->storeAttributes (set);
		nameWhatChannelsKeep (set);
		made = vdfuzz::modeSetSeed (0, "Mixer", set);
		readBack ();
		made = storedState ();
	}
	/** Adds, to every input and output channel of the set, the keys it
	 * stores only when they were read: empty stage settings, an empty
	 * panner identity. */
	static void nameWhatChannelsKeep (FAttributes& set)
	{
		for (const char8* list : {"Input Channels", "Output Channels"})
		{
			FStringIDAttribute* entry = set.findEntry (list);
			auto* channels = entry ? FCast<FSubList> (entry->getObjectValue ()) : nullptr;
			for (int32 i = 0; channels && i < channels->count (); i++)
			{
				FAttributes* channel = channels->at (i);
				for (const char8* stage : {"InputFilter", "EQ", "Compressor"})
					if (!channel->getSubAttributes (stage))
						channel->setObject (stage, new FAttributes, true);
				if (FAttributes* panner = channel->getSubAttributes (KPXChannel::kPannerSettingsKey))
					if (!panner->hasAttribute ("IDString"))
						panner->setString ("IDString", ConstString (""));
			}
		}
	}
	/** The mixer's state in the binary form. */
	vdfuzz::Bytes storedState () const
	{
		FAttributes set;
		mixer->storeAttributes (set);
		return vdfuzz::modeSetSeed (0, "Mixer", set);
	}
	void readBack ()
	{
		vdfuzz::ModeStream in (made.data (), made.size ());
		FAttributes set;
		vdfuzz::readModeSet (in, "Mixer", set);
		mixer->loadAttributes (set);
		root->resumeAllPending ();
	}
	/** The state as made read back (as a project's read would); false where
	 * the mixer then stores another state than it was made with. */
	bool putBack ()
	{
		if (storedState () == made)
			return true;
		readBack ();
		return storedState () == made;
	}
	~MixerScene ()
	{
		mixer->release ();
		root->release ();
		FMessenger::instance ()->dispatchPending ();
		KpxOpBus::setBusIdCounter (counter);
		if (madePrimitives)
			stopPrimitiveModules ();
	}
	MixerScene (const MixerScene&) = delete;
	MixerScene& operator= (const MixerScene&) = delete;

	vdfuzz::Bytes made; ///< the state as made
};

// Making and tearing down the mixer took nine tenths of an input's time:
// the scene is kept from one input to the next, its state read back after
// each, and made afresh where that state does not come back. A read leaves
// what the state does not name as it is, so the state read back names
// all a channel keeps (MixerScene::nameWhatChannelsKeep): an input with a
// stage's settings or a panner's identity once made the scene afresh.
int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	MixerScene& scene = vdfuzz::KeptScene<MixerScene>::get ();
	if ((in.mode & 6) == 4)
	{
		// The binary set read straight by the mixer, as a project's read
		// hands it the bytes it kept (after the check that keeps them).
		const auto* bytes = reinterpret_cast<const uint8*> (in.stream.getData ());
		const int64 length = in.stream.getSize ();
		FAttributeReader::plainSetLength (bytes, length, in.stream.swapsBytes ());
		FAttributeReader reader (bytes, length, in.stream.swapsBytes ());
		scene.mixer->readStreamedState (reader);
	}
	else
	{
		FAttributes set;
		vdfuzz::readModeSet (in, "Mixer", set);
		scene.mixer->loadAttributes (set);
	}
	scene.root->resumeAllPending ();
	FAttributes stored;
	scene.mixer->storeAttributes (stored);
	if (!scene.putBack ())
		vdfuzz::KeptScene<MixerScene>::drop ();
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	MixerScene scene;
	scene.mixer->getOutputChannel (1)->getVolumeValue ().setGain (0.5f);
	scene.mixer->setDefaultOutputBus (scene.mixer->getOutputChannel (1)->getInputBus ());
	FAttributes set;
	scene.mixer->storeAttributes (set);
	for (uint8_t mode : {0, 1, 2, 4, 5})
		seeds.push_back (vdfuzz::modeSetSeed (mode, "Mixer", set));
	// A channel holding what the program's channels hold besides: a stage's
	// settings with an object's record, one under the older key, the older
	// gain and phase pair, a panner's settings (each read as a tree).
	if (FStringIDAttribute* entry = set.findEntry ("Input Channels"))
		if (auto* channels = FCast<FSubList> (entry->getObjectValue ()); channels && channels->count () > 0)
		{
			FAttributes* channel = channels->at (0);
			auto filter = adoptPtr (new FAttributes);
			filter->setObject ("Plugin UID", new CmUID (1, 2, 3, 4), true);
			filter->setInt ("Active", 1);
			channel->setObject ("InputFilter", filter.detach (), true);
			auto older = adoptPtr (new FAttributes);
			older->setInt ("Band", 2);
			channel->setObject ("EqualizerStage", older.detach (), true);
			auto gain = adoptPtr (new FAttributes);
			gain->setFloat ("Value", 0.25);
			channel->setObject ("InputGain", gain.detach (), true);
			channel->setInt ("InputPhase", 1);
			auto panner = adoptPtr (new FAttributes);
			panner->setInt ("Mode", 1);
			channel->setObject (KPXChannel::kPannerSettingsKey, panner.detach (), true);
			for (uint8_t mode : {0, 4})
				seeds.push_back (vdfuzz::modeSetSeed (mode, "Mixer", set));
		}
	scene.root->resumeAllPending ();
}

} // namespace mixerstate_fuzz

VD_FUZZ_TARGET (mixerstate, mixerstate_fuzz::fuzzOne, mixerstate_fuzz::writeSeeds)
