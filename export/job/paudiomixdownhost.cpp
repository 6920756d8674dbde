/*
 * Drives an offline or real-time render of one channel and passes its blocks on to the caller's
 * accessor. The setters only collect arguments; run resolves the channel, fixes the accessor's
 * sample layout and hands this object to a KpxChannelExporter as its processor. The blocks then
 * arrive in processBlock on the export thread, which uses the same output, so the arguments must
 * not change during a run.
 */
#include "export/job/paudiomixdownhost.h"

#include "export/bus/kpxopexportbus.h"
#include "export/render/kpxexporter.h"

#include "engine/bus/kpxopbus.h"
#include "engine/channel/kpxprocesschannel.h"
#include "mixer/kpxchannel.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "audioformats/streams/audioaccessor.h"
#include "core/fobject.h"
#include "core/fstring.h"
#include "core/classfactory.h"
#include "core/queryface.h"

#include <algorithm>

// Carries no creation function; the entry below, keyed by the interface's ID, has the one that
// makes the object.
MetaClass PAudioMixdownHost::metaClass ("PAudioMixdownHost", nullptr, nullptr, &CmObject::metaClass, 0);

namespace {

// Creatable by the interface's ID alone: hands out the interface.
MetaClass mixdownByID (
    nullptr, [] () -> FUnknown* { return static_cast<IMixdown*> (new PAudioMixdownHost); }, IMixdown::kClassID,
    nullptr, 0);

// Replaces a counted reference. The new value is counted before the old one is released, so
// setting the same object again takes its count from 1 to 2 and back instead of destroying it.
template <class T> void hold (T*& field, T* value)
{
	if (value)
		value->addRef ();
	if (field)
		field->release ();
	field = value;
}

} // namespace

PAudioMixdownHost::~PAudioMixdownHost ()
{
	// The template argument is spelled out because T cannot be deduced from nullptr.
	hold<FUnknown> (source, nullptr);
	hold<FUnknown> (provider, nullptr);
}

tresult PAudioMixdownHost::queryInterface (const TUID iid, void** obj)
{
	if (answerFace<IMixdown> (this, iid, obj))
		return kResultOk;
	return CmObject::queryInterface (iid, obj);
}

tresult PAudioMixdownHost::setSource (FUnknown* newSource, int64 newItem)
{
	// A refused call leaves the earlier source or provider in place.
	if (!newSource || !newItem)
		return kResultFalse;
	hold (source, newSource);
	item = newItem;
	// Source and provider exclude each other. With the provider gone findChannel yields null, and
	// run then returns kResultFalse.
	hold<FUnknown> (provider, nullptr);
	return kResultOk;
}

tresult PAudioMixdownHost::setChannelProvider (FUnknown* newProvider)
{
	if (!newProvider)
		return kResultFalse;
	hold<FUnknown> (source, nullptr);
	item = 0;
	hold (provider, newProvider);
	return kResultOk;
}

tresult PAudioMixdownHost::setRange (double startSeconds, double lengthSeconds)
{
	// Stored unchecked; run turns down a length of zero or less.
	start = startSeconds;
	length = lengthSeconds;
	return kResultOk;
}

tresult PAudioMixdownHost::setOutput (IAudioStreamAccessor* newOutput)
{
	if (!newOutput)
		return kResultFalse;
	// No reference is taken: the accessor must live until the run is over.
	output = newOutput;
	return kResultOk;
}

KPXChannel* PAudioMixdownHost::findChannel () const
{
	// A project source reaches its channel through the track's device, which
	// the model does not hand out here: only a provider names a channel.
	if (!provider)
		return nullptr;
	FObject* object = nullptr;
	if (provider->queryInterface (FObject::iid, reinterpret_cast<void**> (&object)) != kResultOk || !object)
		return nullptr;
	// The query's reference is returned at once, so the channel is borrowed and the mixer or
	// provider must keep it alive.
	object->release ();
	return FCast<KPXChannel> (object);
}

tresult PAudioMixdownHost::run (bool realTime, bool updateDisplay)
{
	// Cleared first, so a run that stops early does not report the previous one's success.
	succeeded = false;
	KPXChannel* channel = findChannel ();
	if (!channel || !output || !channel->getOutputBus () || length <= 0)
		return kResultFalse;
	ASpeakerArrangement arrangement;
	channel->getOutputArrangement (arrangement);
	// An arrangement without speakers still gets one channel.
	const int32 n = std::max (arrangement.countSpeakers (), 1);
	output->setByteOrder (0); // native order
	output->setSampleFormat (2);
	output->setBitsPerSample (32);
	output->setChannelCount (static_cast<int16> (n));
	// Four bytes per 32-bit sample: a stereo frame takes 8.
	output->setFrameSize (static_cast<int16> (4 * n));
	output->setFrameFormat (0);
	// The exporter takes an end, not a length: start 2.0 and length 3.5 render up to 5.5 seconds.
	KpxChannelExporter exporter (this, {channel}, nullptr, start, start + length, realTime, updateDisplay);
	succeeded = exporter.run ();
	return kResultOk;
}

bool PAudioMixdownHost::processBlock (int64 blockStart, int64 blockEnd, float** channels, int32 frameCount,
                                      KpxOpExportBus* bus)
{
	// Export thread.
	if (frameCount <= 0)
		return true;
	// The width comes from the bus here, but from the channel's arrangement in run; the two must
	// agree for the frame size to fit.
	const int32 n = bus->getOutputChannels ();
	if (!output || n <= 0)
		return false;
	// A single channel is already in stream order and needs no copy.
	if (n == 1)
		return output->writeFrames (frameCount, channels[0], false) == frameCount;
	// Widened before multiplying, so the product is not computed in 32 bits. The buffer is a
	// member and is reused by later blocks.
	interleaved.resize (size_t (frameCount) * size_t (n));
	// With two channels, frame 3 of channel 1 lands at index 7.
	for (int32 f = 0; f < frameCount; f++)
		for (int32 c = 0; c < n; c++)
			interleaved[size_t (f) * size_t (n) + size_t (c)] = channels[c][f];
	// A short write counts as a failure.
	return output->writeFrames (frameCount, interleaved.data (), false) == frameCount;
}

void PAudioMixdownHost::getProgressTexts (String& title, String& message)
{
	title.assign ("QBI Mixdown");
	message.assign ("QBI Properties");
}
