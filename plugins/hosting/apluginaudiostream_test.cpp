#include "plugins/hosting/apluginaudiostream.h"

#include "audioformats/streams/audioaccessor.h"
#include "core/classfactory.h"
#include "plugins/sdk/kpxcomponent.h"
#include "storage/fattributes.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A plug-in's source of a ramp of 16-bit frames.
class StreamTestSource : public FObject, public Kpx::IPluginAudioSource
{
public:
	class Access : public FObject, public Kpx::IPluginAudioAccess
	{
	public:
		tresult queryInterface (const TUID iid, void** obj) override
		{
			if (Kpx::answerInterface<Kpx::IPluginAudioAccess> (this, iid, obj))
				return kResultOk;
			return FObject::queryInterface (iid, obj);
		}
		KPX_FOBJECT_FUNKNOWN
		int32 readFrames (int32 count, void* buffer) override
		{
			auto* frames = static_cast<int16*> (buffer);
			for (int32 i = 0; i < count; i++)
				frames[i] = (int16)(position + i);
			position += count;
			return count + 5; // claims more than asked: the host takes count
		}
		int32 writeFrames (int32, const void*) override { return -1; }
		int64 setPosition (int64 frame) override { return position = frame; }
		int64 getPosition () override { return position; }
		tresult getStatus () override { return kResultOk; }
		int64 position = 0;
	};

	tresult queryInterface (const TUID iid, void** obj) override
	{
		if (Kpx::answerInterface<Kpx::IPluginAudioSource> (this, iid, obj))
			return kResultOk;
		return FObject::queryInterface (iid, obj);
	}
	KPX_FOBJECT_FUNKNOWN
	Kpx::IPluginAudioAccess* openAccess (Kpx::TBool writable) override
	{
		opened++;
		return new Access;
	}
	int32 opened = 0;
};

int32 streamTestCount (FObject* object)
{
	object->addRef ();
	return (int32)object->release ();
}

} // namespace

TEST (APluginAudioStream, EmptyStreamFromTheCreatorIdAnswersDefaults)
{
	FUnknown* made = ClassFactory::instance ()->createInstance (Kpx::IPlugAudioStreamCreator::iid.toTUID ());
	ASSERT_TRUE (made);
	Kpx::IPlugAudioStreamCreator* creator = nullptr;
	ASSERT_EQ (made->queryInterface (Kpx::IPlugAudioStreamCreator::iid.toTUID (), (void**)&creator), kResultOk);
	made->release ();
	auto* stream = static_cast<APluginAudioStream*> (creator);
	EXPECT_EQ (stream->getFrameSize (), 2);
	EXPECT_EQ (stream->getChannelCount (), 1);
	EXPECT_EQ (stream->getSampleRate (), 1.f);
	EXPECT_EQ (stream->getSampleSize (), 16);
	EXPECT_EQ (stream->openSampleStream (1), nullptr);
	auto set = IPtr<FAttributes>::adopt (new FAttributes);
	EXPECT_FALSE (stream->storeAttributes (*set)); // never stored
	creator->release ();
}

TEST (APluginAudioStream, SourcesAreCountedAndReadThroughAccessStreams)
{
	auto source = IPtr<StreamTestSource>::adopt (new StreamTestSource);
	FUnknown* wrapped = APluginAudioStream::wrapPluginAudioSource (static_cast<Kpx::IPluginAudioSource*> (source.get ()));
	ASSERT_TRUE (wrapped);
	auto* stream = static_cast<APluginAudioStream*> (static_cast<CmObject*> (wrapped));
	EXPECT_EQ (streamTestCount (source.get ()), 2);
	auto notASource = IPtr<FAttributes>::adopt (new FAttributes);
	EXPECT_EQ (APluginAudioStream::wrapPluginAudioSource (static_cast<CmObject*> (notASource.get ())), nullptr);

	AudioAccessStream* access = stream->openSampleStream (2 | 8);
	ASSERT_TRUE (access);
	int16 frames[4] = {};
	EXPECT_EQ (access->read (4, frames), 4);
	EXPECT_EQ (frames[3], 3);
	EXPECT_EQ (access->tell (), 4);
	EXPECT_TRUE (static_cast<PlugAudioAccessStream*> (access)->isWorking ());
	access->release ();

	// A copy and its original go in either order, each with its own count.
	auto* copy = stream->clone ();
	EXPECT_EQ (streamTestCount (source.get ()), 3);
	stream->release ();
	EXPECT_EQ (streamTestCount (source.get ()), 2);

	// Taking a source for an accessor counts it and lets the previous go.
	auto other = IPtr<StreamTestSource>::adopt (new StreamTestSource);
	FUnknown* accessor = copy->createAccessor (other.get ());
	ASSERT_TRUE (accessor);
	EXPECT_EQ (streamTestCount (source.get ()), 1);
	EXPECT_EQ (streamTestCount (other.get ()), 2);
	EXPECT_EQ (other->opened, 1);
	accessor->release ();
	copy->release ();
	EXPECT_EQ (streamTestCount (other.get ()), 1);
}
