/*
 * Stands in for a plug-in by treating its state as opaque bytes: component and controller each
 * copy the incoming stream into a memory stream of their own and write it out again on request.
 * Registration ties a class ID to factories for these two objects and writes a marker into the
 * class's subcategories. That marker is read again later, by the component factory to choose
 * between effect and instrument, and by the clean-up that removes placeholders once a real class
 * has the same ID.
 */
#include "plugins/builtin/kpxplugmissing.h"

#include "components/fcomponentregistry.h"
#include "core/classfactory.h"
#include "core/fstring.h"
#include "plugins/hosting/plugininstance.h"
#include "storage/fmemorystream.h"

#include <cstring>

namespace Kpx {

DEFINE_ABSTRACT_FCLASS (KpxPlugMissing, &AudioEffect::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (KpxPlugCtrlerMissing, &EditController::metaClass, 1);

namespace {

constexpr SpeakerArrangement kMissingStereo = 0x3;
// Bits 0 to 30, one per channel, so the first 31 channels count as silent.
constexpr uint64 kMissingAllSilent = 0x7fffffff;

/** Keeps every byte from the stream's position to its end in kept. */
tresult missingKeepState (IBStream* stream, FMemoryStream& kept)
{
	if (!stream)
		return kInvalidArgument;
	int64 start = 0, end = 0, back = 0;
	// The length is measured by going to the end and back, so the stream must be able to seek. On
	// a failure here the state kept before stays as it was.
	if (stream->tell (&start) != kResultOk || stream->seek (0, IBStream::kSeekEnd, &end) != kResultOk ||
	    stream->seek (start, IBStream::kSeekSet, &back) != kResultOk || end < start)
		return kResultFalse;
	// The bytes are collected in a separate stream first, so a failed write does not damage the
	// state already kept.
	FMemoryStream fresh;
	char piece[8192];
	for (int64 left = end - start; left > 0;)
	{
		int32 got = 0;
		// The comparison is made in 64 bits before narrowing, so a long stream cannot overflow the
		// count. 20000 bytes are read as 8192, 8192 and 3616.
		stream->read (piece, left < (int64)sizeof (piece) ? (int32)left : (int32)sizeof (piece), &got);
		// A read that delivers nothing has to end the loop, because left would no longer shrink.
		if (got <= 0)
			break;
		fresh.writeRaw (piece, got);
		left -= got;
	}
	if (!fresh.isOk ())
		return kResultFalse;
	kept = fresh;
	kept.rewind ();
	return kResultOk;
}

// Succeeds when a single write takes all the bytes; a partial write counts as a failure. With
// nothing kept it answers kResultOk without touching the stream.
tresult missingGiveState (IBStream* stream, FMemoryStream& kept)
{
	if (!stream)
		return kInvalidArgument;
	int64 size = kept.getSize ();
	if (size <= 0)
		return kResultOk;
	int32 done = 0;
	return stream->write (kept.getData (), (int32)size, &done) == kResultOk && done == (int32)size ? kResultOk
	                                                                                              : kResultFalse;
}

FUnknown* createMissingComponent (FUnknown*, FComponentDescription* description, int64)
{
	// The word comes from registerMissingPluginClass, which marks the class "Missing|Instrument"
	// or "Missing|Fx". Without a description the placeholder is an effect.
	bool instrument = description && description->subCategories.find (0, "Instrument") >= 0;
	return wrapPluginObject (new KpxPlugMissing (instrument));
}

FUnknown* createMissingController (FUnknown*, FComponentDescription*, int64)
{
	return wrapPluginObject (new KpxPlugCtrlerMissing);
}

} // namespace

//------------------------------------------------------------------------
KpxPlugMissing::KpxPlugMissing (bool instrument)
: keptState (IPtr<FMemoryStream>::adopt (new FMemoryStream)), instrument (instrument)
{
	// Leads the host from this component to the placeholder controller, which is registered under
	// the same ID.
	setControllerClass (kMissingControllerClassId);
}

KpxPlugMissing::~KpxPlugMissing () = default;

tresult KpxPlugMissing::queryInterface (const TUID iid, void** obj)
{
	if (answerInterface<IMissingSetup> (this, iid, obj) || answerInterface<IAudioProcessor> (this, iid, obj))
		return kResultOk;
	return Component::queryInterface (iid, obj);
}

tresult KpxPlugMissing::initialize (FUnknown* context)
{
	// These two buses last until the first call of setBusArrangements, which removes them.
	addAudioInput (u"Stereo In", kMissingStereo, 0, 1);
	addAudioOutput (u"Stereo Out", kMissingStereo, 0, 1);
	return Component::initialize (context);
}

tresult KpxPlugMissing::setState (IBStream* state)
{
	return missingKeepState (state, *keptState);
}

tresult KpxPlugMissing::getState (IBStream* state)
{
	return missingGiveState (state, *keptState);
}

tresult KpxPlugMissing::setBusArrangements (SpeakerArrangement* inputs, int32 inputCount,
                                            SpeakerArrangement* outputs, int32 outputCount)
{
	// Checked before any bus is removed, so a bad call changes nothing. A count of 0 may come with
	// a null pointer and means no buses on that side.
	if (inputCount < 0 || outputCount < 0 || (inputCount > 0 && !inputs) || (outputCount > 0 && !outputs))
		return kInvalidArgument;
	if (!customBuses)
	{
		audioInputs.removeAll ();
		audioOutputs.removeAll ();
		for (int32 i = 0; i < inputCount; i++)
			addAudioInput (u"In", inputs[i], 0, 1);
		for (int32 i = 0; i < outputCount; i++)
			addAudioOutput (u"Out", outputs[i], 0, 1);
		// Nothing sets this back, so the first arrangements stay for the life of the object. The
		// call answers kResultFalse although it took them; the same call made again answers
		// kResultOk.
		customBuses = true;
		return kResultFalse;
	}
	if (audioInputs.count () != inputCount || audioOutputs.count () != outputCount)
		return kResultFalse;
	// The counts were found equal above, so the index is valid for both the bus list and the
	// array.
	for (int32 i = 0; i < inputCount; i++)
		if (getAudioInput (i)->arrangement != inputs[i])
			return kResultFalse;
	for (int32 i = 0; i < outputCount; i++)
		if (getAudioOutput (i)->arrangement != outputs[i])
			return kResultFalse;
	return kResultOk;
}

tresult KpxPlugMissing::process (ProcessData& data)
{
	// The count is widened before the multiplication, so a large block cannot overflow 32 bits.
	size_t length = data.numSamples > 0 ? (size_t)data.numSamples * sizeof (float) : 0;
	for (int32 b = 0; b < data.numOutputs && data.outputs; b++)
	{
		AudioBusBuffers& out = data.outputs[b];
		// Null for an instrument, and for an output bus with no input bus at the same index; such
		// a bus is cleared and marked silent below.
		const AudioBusBuffers* in = !instrument && data.inputs && b < data.numInputs ? &data.inputs[b] : nullptr;
		int32 passed = 0;
		if (in && out.channelBuffers32 && in->channelBuffers32)
		{
			// Stereo into six channels passes 2 and leaves channels 2 to 5 to the clearing loop.
			passed = in->numChannels < out.numChannels ? in->numChannels : out.numChannels;
			for (int32 c = 0; c < passed; c++)
			{
				float* target = out.channelBuffers32[c];
				const float* source = in->channelBuffers32[c];
				// A host may process in place with one buffer for both sides; the data is then
				// already right, and memcpy must not be given overlapping memory.
				if (target && source && target != source)
					std::memcpy (target, source, length);
			}
		}
		else if (in)
			passed = 0;
		for (int32 c = passed; c < out.numChannels && out.channelBuffers32; c++)
			if (float* target = out.channelBuffers32[c])
				std::memset (target, 0, length);
		if (!in)
			out.silenceFlags = kMissingAllSilent;
	}
	return kResultOk;
}

tresult KpxPlugMissing::setupMissing (int32 inputCount, const String128* inputNames, int32 outputCount,
                                      const String128* outputNames)
{
	// Both lists are emptied first, so a repeated call replaces the buses instead of adding to
	// them.
	eventInputs.removeAll ();
	eventOutputs.removeAll ();
	for (int32 i = 0; i < inputCount && inputNames; i++)
	{
		// The name is copied so that the terminator can be forced into its last unit without
		// writing to the caller's memory.
		String128 name;
		std::memcpy (name, inputNames[i], sizeof (name));
		name[127] = 0;
		addEventInput (name, 16, 0, 1);
	}
	for (int32 i = 0; i < outputCount && outputNames; i++)
	{
		String128 name;
		std::memcpy (name, outputNames[i], sizeof (name));
		name[127] = 0;
		addEventOutput (name, 16, 0, 1);
	}
	return kResultOk;
}

//------------------------------------------------------------------------
KpxPlugCtrlerMissing::KpxPlugCtrlerMissing () : keptState (IPtr<FMemoryStream>::adopt (new FMemoryStream)) {}

KpxPlugCtrlerMissing::~KpxPlugCtrlerMissing () = default;

tresult KpxPlugCtrlerMissing::setState (IBStream* state)
{
	return missingKeepState (state, *keptState);
}

tresult KpxPlugCtrlerMissing::getState (IBStream* state)
{
	return missingGiveState (state, *keptState);
}

} // namespace Kpx

//------------------------------------------------------------------------
bool isMissingPluginDescription (const FComponentDescription* description)
{
	// The marker has to stand at the very start; the same text further on does not count.
	return description && description->subCategories.find (0, "Missing|") == 0;
}

bool registerMissingPluginClass (const String& name, const FUID& classId, bool instrument, const char16* sdkVersion)
{
	FComponentRegistry* registry = FComponentRegistry::instance ();
	registry->registerClass ("Audio Module Class", name.text8 (), FComponentDescription::kManyInstances,
	                         Kpx::createMissingComponent, classId.toTUID ());
	registry->registerClass ("Component Controller Class", name.text8 (), FComponentDescription::kManyInstances,
	                         Kpx::createMissingController, Kpx::kMissingControllerClassId.toTUID ());
	// The marker goes on the description just registered, because createMissingComponent and
	// isMissingPluginDescription both decide by it.
	FComponentDescription* description = registry->findById (classId.toTUID ());
	if (!description)
		return true;
	description->subCategories = instrument ? "Missing|Instrument" : "Missing|Fx";
	description->getRuntimeNumber ();
	if (sdkVersion)
		description->sdkVersion = sdkVersion;
	return true;
}

int32 removeShadowingMissingClasses (FComponentRegistry& registry)
{
	// A placeholder registered before the plug-in's module was found would
	// keep answering the class's ID ahead of the real class: drop it.
	int32 removed = 0;
	for (int32 i = 0; i < registry.countDescriptions ();)
	{
		FComponentDescription* placeholder = registry.getDescription (i);
		bool shadows = false;
		if (isMissingPluginDescription (placeholder))
			for (int32 j = 0; j < registry.countDescriptions () && !shadows; j++)
			{
				FComponentDescription* other = registry.getDescription (j);
				// A real class has the same ID, is an audio module and does not carry the marker.
				// Placeholders of the same ID do not shadow one another.
				shadows = other != placeholder && !isMissingPluginDescription (other) &&
				          std::strcmp (other->getCategory (), "Audio Module Class") == 0 &&
				          other->getClassId () == placeholder->getClassId ();
			}
		if (!shadows)
		{
			i++;
			continue;
		}
		// removeById drops the first description of an ID: take every
		// description of the ID out and put the real one back.
		FComponentDescription* real = nullptr;
		for (int32 j = 0; j < registry.countDescriptions (); j++)
			if (FComponentDescription* other = registry.getDescription (j))
				if (other != placeholder && !isMissingPluginDescription (other) &&
				    other->getClassId () == placeholder->getClassId ())
					real = other;
		// Cannot be null, since the scan above found at least one match. The extra reference keeps
		// the description alive while the loop below takes it out of the registry.
		real->addRef ();
		// Copied first, because the placeholder may be gone after the first removal.
		FUID id = placeholder->getClassId ();
		while (registry.findById (id.toTUID ()))
			registry.removeById (id.toTUID ());
		registry.addDescription (real);
		removed++;
		// The list has changed, so its indexes no longer hold and the scan starts over. It ends
		// because each round takes out a placeholder.
		i = 0;
	}
	return removed;
}
