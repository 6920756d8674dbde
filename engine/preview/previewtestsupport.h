// Test support for previews: a stepped dummy device with two outputs behind
// a device-layer manager, WAVE files of known frames, a clip as the
// previewer sees one (IAudioClip over a file: the audio model's clip lives
// above the engine), and the frames a preview puts into the device's outputs
// block by block.
#pragma once

#include "engine/devicelayer/tiroxpin.h"
#include "engine/preview/kpxpreviewer.h"
#include "engine/testsupport/dummydevicerig.h"

#include "audioformats/files/wavefiletestsupport.h"
#include "audioformats/streams/iaudioclip.h"
#include "core/fmessenger.h"
#include "objects/cmobject.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace previewtest {

/** The 24-bit sample of channel c at frame i of the test files. */
inline int32 sample24 (int32 c, int64 i)
{
	return int32 (((i * 7919 + c * 100003) % 8000000) - 4000000);
}

/** A clip's face over one file, as the previewer asks a medium for its
 * stream; the rest of the face answers nothing. */
class FileClip : public CmObject, public IAudioClip
{
public:
	explicit FileClip (FNPath* path) : file (adoptPtr (new AudioFile (path))) {}

	tresult queryInterface (const TUID iid, void** obj) override
	{
		if (IAudioClip::iid.equals (iid))
		{
			addRef ();
			*obj = static_cast<IAudioClip*> (this);
			return kResultOk;
		}
		return CmObject::queryInterface (iid, obj);
	}
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	IAudioStream* getAudioStream () override { return file.get (); }
	bool replaceStream (FUnknown*) override { return false; }
	FUnknown* getImage () override { return nullptr; }
	double getTempo () override { return 0; }
	void reservedA () override {}
	tresult getSignature (int32&, int32&) override { return kResultFalse; }
	void reservedB () override {}
	tresult replaceAudio (FUnknown*, int32, int64, int64, FUnknown*) override { return kResultFalse; }

private:
	IPtr<AudioFile> file;
};

/** Two outputs of 64 frames at 48 kHz, stepped, opened and started; the
 * settings groups and the real-time switch put back afterwards. */
struct PreviewRig
{
	static constexpr int32 kBlock = 64;
	cliptest::ClipFiles files;
	EngineTest::DummyDeviceRig dummy;
	IPtr<PTiroxManager>& manager = dummy.manager;
	Tirox::IDummyControl*& steps = dummy.steps;

	explicit PreviewRig (int32 outputs = 2)
	: dummy ({.inputs = 0, .outputs = outputs, .blockSize = kBlock, .sampleRate = 48000, .start = true})
	{
	}
	PreviewRig (const PreviewRig&) = delete;
	PreviewRig& operator= (const PreviewRig&) = delete;

	Tirox::Layer* layer () const { return dummy.layer (); }

	/** A stereo 24-bit 48 kHz clip of sample24 frames (its file's face). */
	IPtr<FileClip> stereoClip (const char* name, int32 frames)
	{
		return adoptPtr (new FileClip (stereoFile (name, frames).get ()));
	}

	/** A stereo 24-bit 48 kHz WAVE file of sample24 frames. */
	IPtr<FNPath> stereoFile (const char* name, int32 frames)
	{
		auto path = cliptest::nativePath (files.pathOf (name));
		{
			auto file = adoptPtr (new AudioFile (path.get (), true));
			file->setChannelCount (2);
			file->setSampleSize (24);
			file->setSampleRate (48000.f);
			AudioAccessStream* stream = file->createSampleStream (kAudioOpenReadWrite);
			std::vector<uint8> bytes (size_t (frames) * 6);
			for (int32 i = 0; i < frames; i++)
				for (int32 c = 0; c < 2; c++)
				{
					const auto value = uint32 (sample24 (c, i));
					for (int32 b = 0; b < 3; b++)
						bytes[size_t (i) * 6 + size_t (c) * 3 + size_t (b)] = uint8 (value >> (8 * b));
				}
			stream->write (frames, bytes.data ());
			stream->close ();
			stream->release ();
		}
		return path;
	}

	/** One block; the outputs' frames appended to out[pin]. */
	void step (std::vector<std::vector<float>>& out)
	{
		ASSERT_TRUE (steps && steps->step (1));
		Tirox::LayerDevice* device = layer ()->getDevice ();
		out.resize (size_t (device->countPins (Tirox::kPlayback)));
		for (size_t pin = 0; pin < out.size (); pin++)
		{
			const float* buffer = device->pinAt (Tirox::kPlayback, int32 (pin))->getBuffer ();
			out[pin].insert (out[pin].end (), buffer, buffer + kBlock);
		}
	}

	/** Blocks until every output holds frames; each block waits (up to 5 s)
	 * until the preview read a block ahead or played out, so a busy machine
	 * never starves it. */
	std::vector<std::vector<float>> play (KPXPreviewer& previewer, int64 frames)
	{
		std::vector<std::vector<float>> out;
		while (out.empty () || int64 (out[0].size ()) < frames)
		{
			const auto limit = std::chrono::steady_clock::now () + std::chrono::seconds (5);
			while (!previewer.isReadAhead (kBlock) && std::chrono::steady_clock::now () < limit)
				std::this_thread::sleep_for (std::chrono::microseconds (200));
			step (out);
			if (testing::Test::HasFatalFailure ())
				break;
		}
		return out;
	}

	/** Delivers posted messages until the previewer stops (up to 5 s). */
	static bool waitForStop (KPXPreviewer& previewer)
	{
		const auto limit = std::chrono::steady_clock::now () + std::chrono::seconds (5);
		while (previewer.getState () & IAudioPreviewer2::kPlaying)
		{
			if (std::chrono::steady_clock::now () > limit)
				return false;
			FMessenger::instance ()->dispatchPending ();
			std::this_thread::sleep_for (std::chrono::milliseconds (1));
		}
		return true;
	}
};

} // namespace previewtest
