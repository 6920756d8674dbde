// The previewer on a mixer with a mono main output (the media play through
// the channel "Preview"): the fixture of the previewer's mixer tests.
// Header only.
#pragma once

#include "engine/preview/kpxpreviewer.h"
#include "mixer/testsupport/audiochannelrig.h"

#include "core/fmessenger.h"

#include <chrono>
#include <thread>
#include <vector>

namespace EngineTest {

/** A mixer with a mono main output and the previewer on it. */
struct MixerPreviewRig : AudioChannelRig
{
	IPtr<KPXPreviewer> previewer = adoptPtr (new KPXPreviewer);

	MixerPreviewRig ()
	{
		EXPECT_TRUE (mixer->createOutputBusOfType (u"Out", ASpeakerArrangement::kMonoType, true));
		root->resumeAllPending ();
	}
	~MixerPreviewRig ()
	{
		previewer->stop ();
		previewer = nullptr;
		FMessenger::instance ()->dispatchPending ();
	}

	/** One block of the main output's pin; first, with waitForReadAhead,
	 * waits (up to 5 s) until the preview read ahead at the frame it hears
	 * next. */
	std::vector<float> block (bool waitForReadAhead = true)
	{
		const auto limit = std::chrono::steady_clock::now () + std::chrono::seconds (5);
		while (waitForReadAhead && !previewer->isReadAhead (64) && std::chrono::steady_clock::now () < limit)
			std::this_thread::sleep_for (std::chrono::microseconds (200));
		step (1);
		const float* samples = driver.getOutputBuffer (0);
		return std::vector<float> (samples, samples + 64);
	}
	/** Blocks of the main output's pin, each once the preview read ahead. */
	std::vector<float> play (int32 blocks)
	{
		std::vector<float> out;
		for (int32 b = 0; b < blocks; b++)
		{
			const std::vector<float> one = block ();
			out.insert (out.end (), one.begin (), one.end ());
		}
		return out;
	}
	/** The transport runs from `frame` (at 48 kHz) at the next block. */
	void locate (int64 frame)
	{
		timer->setReference (double (driver.getDevicePosition ()) / 48000., double (frame) / 48000.);
	}

	/** Delivers posted messages until the preview stops (up to 5 s). */
	bool waitForStop ()
	{
		const auto limit = std::chrono::steady_clock::now () + std::chrono::seconds (5);
		while (previewer->getState () & IAudioPreviewer2::kPlaying)
		{
			if (std::chrono::steady_clock::now () > limit)
				return false;
			FMessenger::instance ()->dispatchPending ();
			std::this_thread::sleep_for (std::chrono::milliseconds (1));
		}
		return true;
	}
};

} // namespace EngineTest
