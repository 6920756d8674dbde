// A meter bridge of bitmap scales for the benchmarks: kBridgeMeters vertical
// scales of kBridgeMeterWidth x kBridgeMeterHeight with peak markers in a
// view drawing into an offscreen bitmap, each redrawn at a new level and
// peak kBridgeFrames times (values set, the deferred changes delivered as the
// main loop's idle step does, every scale drawn). The scales, the values
// and how a level is set are the caller's. Header only.
#pragma once

#include "core/iptr.h"
#include "core/updatehandler.h"
#include "ui/controls/ubitmapdisplay.h"
#include "ui/graphics/ubitmap.h"
#include "ui/views/uview.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace benchbridge {

constexpr int kBridgeMeters = 256;
constexpr int kBridgeFrames = 30;
constexpr int kBridgeMeterWidth = 8;
constexpr int kBridgeMeterHeight = 200;
constexpr int kBridgeMeterStep = 2;
constexpr int kBridgeWidth = kBridgeMeters * kBridgeMeterWidth;

/** Level of meter m in frame f, 0..1: a moving pattern. */
inline float bridgeLevel (int m, int f)
{
	return float ((m * 37 + f * 101) % 1000) / 1000.0f;
}

/** The peak above a level: a third of the way to the top. */
inline float bridgePeak (float level)
{
	return level + (1.0f - level) / 3.0f;
}

/** make (rect, level, peak, on, off) answers a new scale; set (value,
 * level 0..1) sets a value. */
template <class Value, class Make, class Set>
void runBridge (benchmark::State& state, Make make, Set set)
{
	auto canvas = IPtr<UBitmap>::adopt (new UBitmap (UPoint (kBridgeWidth, kBridgeMeterHeight), 0));
	auto device = IPtr<UOffscreen>::adopt (new UOffscreen (canvas.get ()));
	auto root = IPtr<UView>::adopt (new UView (URect (0, 0, kBridgeWidth, kBridgeMeterHeight)));
	root->setDrawDevice (device.get ());
	auto on = IPtr<UBitmap>::adopt (new UBitmap (UPoint (kBridgeMeterWidth, kBridgeMeterHeight), 0));
	on->colorize (UColor (0xFF20E040u), 0);
	auto off = IPtr<UBitmap>::adopt (new UBitmap (UPoint (kBridgeMeterWidth, kBridgeMeterHeight), 0));
	off->colorize (UColor (0xFF103018u), 0);
	std::vector<IPtr<Value>> levels, peaks;
	std::vector<UBitmapScale*> scales;
	for (int m = 0; m < kBridgeMeters; ++m)
	{
		levels.push_back (adoptPtr (new Value ()));
		peaks.push_back (adoptPtr (new Value ()));
		UBitmapScale* scale =
		    make (URect (m * kBridgeMeterWidth, 0, (m + 1) * kBridgeMeterWidth, kBridgeMeterHeight),
		          levels.back ().get (), peaks.back ().get (), on.get (), off.get ());
		scale->setStep (kBridgeMeterStep);
		root->addView (scale);
		scales.push_back (scale);
	}
	const URect all (0, 0, kBridgeMeterWidth, kBridgeMeterHeight);
	for (auto _ : state)
	{
		for (int f = 0; f < kBridgeFrames; ++f)
		{
			for (int m = 0; m < kBridgeMeters; ++m)
			{
				const float level = bridgeLevel (m, f);
				set (*levels[size_t (m)], level);
				set (*peaks[size_t (m)], bridgePeak (level));
			}
			UpdateHandler::instance ()->flushDeferred (nullptr);
			for (UBitmapScale* scale : scales)
				scale->draw (all);
		}
	}
	root->setDrawDevice (nullptr);
	state.SetItemsProcessed (state.iterations () * kBridgeMeters * kBridgeFrames);
}

} // namespace benchbridge
