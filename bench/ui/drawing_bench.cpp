// Drawing through the framework's layers against the back end alone: 100
// filled rectangles drawn by a view through a draw port onto an offscreen
// device (port construction, mapping and clipping included) against the same
// 100 rectangles handed straight to the back end's device on the same pixels
// (what a user would pick instead). Text widths measured with a font that
// keeps its cached face against a face made for every measurement.
#include "core/iptr.h"
#include "platform/graphics/igraphics.h"
#include "ui/graphics/graphicsfactory.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/udrawport.h"
#include "ui/views/uview.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kRects = 100;

URect rectOf (int i)
{
	return URect ((i * 7) % 200, (i * 13) % 200, (i * 7) % 200 + 20, (i * 13) % 200 + 12);
}

void BM_RectsThroughPort (benchmark::State& state)
{
	auto bitmap = IPtr<UBitmap>::adopt (new UBitmap (UPoint (256, 256), 0));
	auto device = IPtr<UOffscreen>::adopt (new UOffscreen (bitmap.get ()));
	auto root = IPtr<UView>::adopt (new UView (URect (0, 0, 256, 256)));
	UView* child = new UView (URect (10, 10, 240, 240));
	root->addView (child);
	root->setDrawDevice (device.get ());
	device->setBrushColor (12);
	for (auto _ : state)
	{
		UDrawPort port (child);
		for (int i = 0; i < kRects; i++)
			port.drawRect (rectOf (i));
	}
	root->setDrawDevice (nullptr);
	state.SetItemsProcessed (state.iterations () * kRects);
}
BENCHMARK (BM_RectsThroughPort);

void BM_RectsOnTheBackEnd (benchmark::State& state)
{
	auto bitmap = IPtr<UBitmap>::adopt (new UBitmap (UPoint (256, 256), 0));
	auto device = IPtr<Graphics::IDrawDevice>::adopt (
	    getGraphicsFactory (true)->createOffscreenDevice (bitmap->getPlatformBitmap ()));
	device->setFillColor (0xFFFF0000);
	for (auto _ : state)
	{
		device->setClipRect (Graphics::RectD {10, 10, 230, 230});
		for (int i = 0; i < kRects; i++)
		{
			URect r = rectOf (i);
			device->drawRect (Graphics::RectD {r.left + 10.0, r.top + 10.0, double (r.getWidth ()), double (r.getHeight ())},
			                  Graphics::kDrawFill);
		}
	}
	state.SetItemsProcessed (state.iterations () * kRects);
}
BENCHMARK (BM_RectsOnTheBackEnd);

const char16* kText = u"Master Bus Output 1/2";

void BM_TextWidthCachedFace (benchmark::State& state)
{
	UFont font (u"DejaVu Sans", 11);
	for (auto _ : state)
		benchmark::DoNotOptimize (font.getStringWidth (kText));
}
BENCHMARK (BM_TextWidthCachedFace);

void BM_TextWidthFreshFace (benchmark::State& state)
{
	Graphics::IFontDescription* description =
	    getGraphicsFactory (true)->getFontCollection ()->findByName (u"DejaVu Sans");
	for (auto _ : state)
	{
		auto face = IPtr<Graphics::IFontFace>::adopt (description->createFont (0, 11.0));
		double width = 0;
		face->measureString (kText, width);
		benchmark::DoNotOptimize (width);
	}
}
BENCHMARK (BM_TextWidthFreshFace);

} // namespace
