// A plug-in client of a host view drawing 10,000 items (lines, filled
// rectangles and short texts in turn) through the draw context the view
// hands it, against the same items drawn straight on a draw port of the
// same view (what host code draws with). Both draw onto the same kind of
// offscreen device; the difference is the context: the plain-value
// conversion (packed colours, int32 records) and its interface calls, the
// heap context made for every draw call, and the view's own draw call.
#include "core/iptr.h"
#include "headlessbenchscope.h"
#include "ui/graphics/idrawcontext.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/upen.h"
#include "ui/views/uhostview.h"

#include <benchmark/benchmark.h>

namespace
{

constexpr int kItems = 10000;
const char16* const kTexts[] = {u"Gain", u"-12.5 dB", u"Left", u"Output 3"};

Kpx::ViewRect itemRect (int i)
{
	const int32 x = (i * 7) % 200, y = (i * 13) % 200;
	return Kpx::ViewRect{x, y, x + 30, y + 12};
}

class BenchClient : public FObject, public IHostViewClient
{
public:
	tresult queryInterface (const TUID _iid, void** obj) override { return FObject::queryInterface (_iid, obj); }
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	tresult draw (IDrawContext* context, const Kpx::ViewRect*) override
	{
		context->setPen (0xFF204060, 1, 1.f);
		context->setBrush (0xFF608040, 1.f);
		context->setFont (nullptr, 11, 0, 1.f);
		for (int i = 0; i < kItems; i++)
		{
			const Kpx::ViewRect r = itemRect (i);
			switch (i % 3)
			{
			case 0:
			{
				const Kpx::ViewPoint from{r.left, r.top}, to{r.right, r.bottom};
				context->drawLine (&from, &to);
				break;
			}
			case 1:
				context->drawRect (&r, 1);
				break;
			default:
				context->drawString (kTexts[i % 4], &r, 0x01, 0);
				break;
			}
		}
		return kResultOk;
	}
	tresult onMouseDown (int32, int32, int32) override { return kResultFalse; }
};

struct Stage
{
	HeadlessBenchScope scope;
	IPtr<UBitmap> bitmap = IPtr<UBitmap>::adopt (new UBitmap (UPoint (256, 256), 0));
	IPtr<UOffscreen> device = IPtr<UOffscreen>::adopt (new UOffscreen (bitmap.get ()));
	IPtr<UView> root = IPtr<UView>::adopt (new UView (URect (0, 0, 256, 256)));
	UHostView* view = new UHostView;

	Stage ()
	{
		view->setFrame (URect (10, 10, 240, 240), false);
		root->addView (view);
		root->setDrawDevice (device.get ());
		device->setClipRect (URect (0, 0, 256, 256));
	}
	~Stage () { root->setDrawDevice (nullptr); }
};

void BM_ClientThroughDrawContext (benchmark::State& state)
{
	Stage stage;
	auto client = IPtr<BenchClient>::adopt (new BenchClient);
	stage.view->setClient (client.get ());
	const URect area (0, 0, 230, 230);
	for (auto _ : state)
		stage.view->draw (area);
	stage.view->setClient (nullptr);
	state.SetItemsProcessed (state.iterations () * kItems);
}
BENCHMARK (BM_ClientThroughDrawContext)->Unit (benchmark::kMillisecond);

void BM_SameOnThePort (benchmark::State& state)
{
	Stage stage;
	for (auto _ : state)
	{
		UDrawPort port (stage.view);
		port.setPen (UPen (UColor (0xFF204060u)));
		port.setBrush (UBrush (UColor (0xFF608040u)));
		UFont font;
		font.assign (port.getFont ());
		font.setSize (11);
		port.setFont (font);
		for (int i = 0; i < kItems; i++)
		{
			const Kpx::ViewRect v = itemRect (i);
			const URect r (v.left, v.top, v.right, v.bottom);
			switch (i % 3)
			{
			case 0:
				port.moveTo (UPoint (r.left, r.top));
				port.lineTo (UPoint (r.right, r.bottom));
				break;
			case 1:
				port.drawRect (r);
				break;
			default:
				port.drawString (kTexts[i % 4], r, 0x01, 0);
				break;
			}
		}
	}
	state.SetItemsProcessed (state.iterations () * kItems);
}
BENCHMARK (BM_SameOnThePort)->Unit (benchmark::kMillisecond);

} // namespace
