/*
 * Checks the behaviour AudioStream gives every stream, using a stream that has no path and no
 * samples. BareStream fills in the abstract operations and lets a test set its channel count and
 * read-only state. The opening test follows one sample stream from beginSampleStream to
 * endSampleStream and watches the reference count.
 */
#include "audioformats/streams/audiostream.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "core/iptr.h"

#include <gtest/gtest.h>

namespace {

struct BareStream : AudioStream
{
	int32 channels = 1;
	bool readOnly = false;
	// Counts calls that got as far as openSampleStream, so a test can tell a refusal before
	// opening from a failed open.
	int32 opened = 0;
	BareStream* clone () const override { return new BareStream (*this); }
	AudioAccessStream* createSampleStream (int32) override { return nullptr; }
	AudioAccessStream* openSampleStream (int32 mode) override;
	int32 getChannelCount () override { return channels; }
	bool isReadOnly () const override { return readOnly; }
};

struct NullSampleStream : AudioAccessStream
{
	using AudioAccessStream::AudioAccessStream;
	int32 read (int32, void*) override { return 0; }
	int32 write (int32, const void*) override { return kAudioResultNotImplemented; }
	int64 seek (int64) override { return kAudioResultEnd; }
	int64 tell () override { return 0; }
};

AudioAccessStream* BareStream::openSampleStream (int32 mode)
{
	opened++;
	return new NullSampleStream (this);
}

} // namespace

TEST (AudioStream, BareStreamDefaults)
{
	auto stream = adoptPtr (new BareStream);
	AudioStreamFormat format = stream->getFormat ();
	EXPECT_EQ (format, AudioStreamFormat ());
	// 44100 frames/s * 16 bits * 1 channel = 705600.
	EXPECT_EQ (stream->getBitRate (), 705600.f);
	EXPECT_EQ (stream->getFrameCount (), 0);
	EXPECT_FALSE (stream->isEqual (stream.get ())); // no path
	stream->channels = 0;
	EXPECT_EQ (stream->getSampleSize (), 0);

	IAudioStream* face = nullptr;
	ASSERT_EQ (stream->queryInterface (IAudioStream::iid, (void**)&face), kResultOk);
	EXPECT_EQ (face->getSampleRate (), 44100.f);
	// Gives back the reference queryInterface handed out with the face.
	face->release ();
}

TEST (AudioStream, ArrangementFromChannelCount)
{
	auto stream = adoptPtr (new BareStream);
	struct Case
	{
		int32 channels, type, count;
	} cases[] = {{1, 0, 1}, {2, 1, 2}, {3, 1, 3}, {4, 11, 4}, {5, 14, 5}, {6, 15, 6}, {8, 22, 8}, {7, 18, 7}};
	for (const Case& c : cases)
	{
		stream->channels = c.channels;
		ASpeakerArrangement arrangement;
		EXPECT_TRUE (stream->getSpeakerArrangement (arrangement));
		EXPECT_EQ (arrangement.countSpeakers (), c.count) << c.channels;
		// Three channels are recognised by their third speaker, -3, instead of by getType.
		if (c.channels == 3)
			EXPECT_EQ (arrangement.getSpeakerType (2), -3);
		else
			EXPECT_EQ (arrangement.getType (), c.type) << c.channels;
	}
}

TEST (AudioStream, OpeningRefusesWritesToReadOnlyStreamsAndHoldsAReference)
{
	auto stream = adoptPtr (new BareStream);
	stream->readOnly = true;
	EXPECT_EQ (stream->beginSampleStream (kAudioOpenReadWrite), nullptr);
	// The refusal has to come before openSampleStream is reached.
	EXPECT_EQ (stream->opened, 0);
	AudioAccessStream* sample = stream->beginSampleStream (kAudioOpenRead);
	ASSERT_NE (sample, nullptr);
	// One reference from adoptPtr, one from beginSampleStream, one from this addRef: 3. After
	// endSampleStream the same probe gives 2.
	EXPECT_EQ (stream->addRef (), 3u);
	stream->release ();
	EXPECT_EQ (sample->write (1, nullptr), kAudioResultNotImplemented);
	EXPECT_TRUE (AudioStream::endSampleStream (sample));
	EXPECT_EQ (stream->addRef (), 2u);
	stream->release ();
}
