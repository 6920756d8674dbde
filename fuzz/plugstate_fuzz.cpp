// Plug-in state read back: stored state bytes handed to a processing half
// through the host's state stream (with the file's path and attributes) and
// the wrapper's state transfer, then written out again and handed back: a
// processor of ours that reads a counted list of values with the stream
// helpers, checking every count, as our built-in processors read theirs.
//
// Input: the state's bytes.
#include "fuzzobjects.h"

#include "core/fstreamer.h"
#include "plugins/hosting/kpxhostobjects.h"
#include "plugins/hosting/plugininstance.h"
#include "plugins/sdk/kpxcomponent.h"
#include "storage/fmemorystream.h"
#include "storage/fnpath.h"

#include <vector>

namespace plugstate_fuzz {

class FuzzStateEffect : public Kpx::AudioEffect
{
public:
	tresult setState (IBStream* state) override
	{
		IBStreamer in (state, kLittleEndian);
		int32 count = 0;
		if (!in.readInt32 (count) || count < 0 || count > 4096)
			return kResultFalse;
		std::vector<float> read ((size_t)count);
		for (float& v : read)
			if (!in.readFloat (v) || !(v >= 0.f && v <= 1.f))
				return kResultFalse;
		values.swap (read);
		Kpx::IStreamAttributes* attributes = nullptr;
		if (state->queryInterface (Kpx::IStreamAttributes::iid.toTUID (), (void**)&attributes) == kResultOk)
		{
			Kpx::String128 name;
			attributes->getFileName (name);
			if (Kpx::IAttributeList* list = attributes->getAttributes ())
			{
				char16 text[256];
				list->getString ("FilePathString", text, sizeof (text));
			}
			attributes->release ();
		}
		return kResultOk;
	}
	tresult getState (IBStream* state) override
	{
		IBStreamer out (state, kLittleEndian);
		if (!out.writeInt32 ((int32)values.size ()))
			return kResultFalse;
		for (float v : values)
			if (!out.writeFloat (v))
				return kResultFalse;
		return kResultOk;
	}
	std::vector<float> values;
};

int fuzzOne (const uint8_t* data, size_t size)
{
	auto* effect = new FuzzStateEffect;
	auto* component = new KpxAudioComponent (static_cast<Kpx::IComponent*> (effect), nullptr);
	auto* bytes = new FMemoryStream;
	int32 written = 0;
	bytes->write (data, (int32)size, &written);
	bytes->seek (0, IBStream::kSeekSet, nullptr);
	auto* path = new FNPath (u"/Presets/Vendor/Plug/Setting.kpxpreset", FPath::kFile);
	auto* attributes = new KpxAttributeList;
	auto* stream = new KpxStream (bytes, path, attributes);
	if (component->setState (stream))
	{
		auto* again = new FMemoryStream;
		component->getState (again);
		again->seek (0, IBStream::kSeekSet, nullptr);
		component->setState (again);
		again->release ();
	}
	stream->release ();
	attributes->release ();
	path->release ();
	bytes->release ();
	component->release ();
	effect->release ();
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	for (int32 count : {0, 1, 4, 64})
	{
		auto* effect = new FuzzStateEffect;
		for (int32 i = 0; i < count; i++)
			effect->values.push_back ((float)i / (count + 1));
		FMemoryStream stream;
		effect->getState (&stream);
		seeds.push_back (vdfuzz::bytesOf (stream));
		effect->release ();
	}
}

} // namespace plugstate_fuzz

VD_FUZZ_TARGET (plugstate, plugstate_fuzz::fuzzOne, plugstate_fuzz::writeSeeds)
