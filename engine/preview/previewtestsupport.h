// Test support for previews: a stepped dummy device with two outputs behind
// a device-layer manager, WAVE files of known frames, and the frames a
// preview puts into the device's outputs block by block.
#pragma once

#include "engine/devicelayer/tiroxpin.h"
#include "engine/preview/kpxpreviewer.h"
#include "engine/testsupport/dummydevicerig.h"

#include "audio/clips/cliptestsupport.h"
#include "audio/clips/paudioclip.h"
#include "core/fmessenger.h"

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

	/** A stereo 24-bit 48 kHz clip of sample24 frames. */
	IPtr<PAudioClip> stereoClip (const char* name, int32 frames)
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
		return adoptPtr (new PAudioClip (path.get ()));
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
