// The equaliser display's figures. Redrawing a display whose curve changed
// (1,000 redraws of a 540 x 300 display with margins): through its cached
// scale layer, which only the curve layer is drawn anew for, against
// drawing grid, labels and curve with direct Cairo each time. And 1,000
// drag steps on a band (the display's drag handler: mode, inside test,
// gain and frequency through their values) against setting the same band
// values directly.
//
// The small curve of a strip (KpxEqDisplay, 120 x 70, the strips' and the
// inspector's): 1,000 curve changes each fetched and redrawn (line and
// fill) against the same curve fetched, filled and stroked with direct
// Cairo on a surface of the same size. Ratio: display / Cairo.
#include "plugins/builtin/equipmentdisplay.h"

#include "plugins/builtin/kpxctrleq.h"
#include "plugins/builtin/kpxeqdisplay.h"

#include "core/fstring.h"
#include "core/iptr.h"
#include "devices/ports/pdevicenode.h"
#include "platform/headless/headlesseventhandler.h"
#include "ui/app/ucontroller.h"
#include "ui/graphics/ubitmap.h"
#include "values/ufloatvalue.h"
#include "ui/views/ubaseview.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32 kWidth = 540;
constexpr int32 kHeight = 300;
// Shared by the curve source's getDisplayPointCount and the direct Cairo drawing. Change it here
// only, or the two sides no longer work from the same number of points.
constexpr int32 kPoints = 512;

/** Four bands of values, as the EQ device names them. */
class BenchEqDevice : public PDeviceNode
{
public:
	DECLARE_CMCLASS (BenchEqDevice, PDeviceNode)
	BenchEqDevice () : PDeviceNode ("EQ")
	{
		for (int32 b = 0; b < 4; b++)
			for (int32 k = 0; k < 4; k++)
			{
				// The index k picks the range: 0 is 0 to 32767, 2 is 20 to 20000, 1 and 3 are 0 to
				// 1. Everything starts at half its range except k = 3, which starts at 1.
				values[b][k] = adoptPtr (new UFloatValue (k == 2 ? 20.f : 0.f, k == 2 ? 20000.f : k == 0 ? 32767.f : 1.f));
				values[b][k]->setNormalized (k == 3 ? 1.f : 0.5f);
			}
	}
	BenchEqDevice (const BenchEqDevice& other) : PDeviceNode (other) {}
	// Paths count bands from 1, so "band1:gain" gives values[0][1]. A path that matches nothing
	// gives null. The pointer is borrowed: the device keeps the reference.
	UValue* getValueByPath (const char8* path) override
	{
		// The order must match the index k in the constructor, or a path would reach a value with
		// another kind's range.
		const char8* kinds[4] = {"q", "gain", "freq", "on"};
		for (int32 b = 0; b < 4; b++)
			for (int32 k = 0; k < 4; k++)
				if (("band" + std::to_string (b + 1) + ":" + kinds[k]) == path)
					return values[b][k].get ();
		return nullptr;
	}
	IPtr<UFloatValue> values[4][4];
};
DEFINE_DEVICE_CLASS (BenchEqDevice, &PDeviceNode::metaClass, 0);

/** A curve source of four bell bands whose gain the benchmark moves. */
class BenchCurve : public CmObject, public IKPXEQGraphic2
{
public:
	// These three send calls that arrive through either base to CmObject, so the object has a
	// single reference count.
	tresult queryInterface (const TUID iid, void** obj) override { return CmObject::queryInterface (iid, obj); }
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }
	tresult getDisplayPointCount (int32& count) override { return count = kPoints, 0; }
	tresult getGainRange (float& min, float& max) override { return min = -24, max = 24, 0; }
	tresult getFrequencyRange (float& min, float& max) override { return min = 20, max = 20000, 0; }
	tresult getQRange (float& min, float& max) override { return min = 0.3f, max = 12, 0; }
	// Adds four bells centred at 0.15, 0.38, 0.61 and 0.84 of the width. The factor 12 makes a
	// bell fall to 1/e a twelfth of the width from its centre, so neighbours hardly overlap.
	// Results are fractions of the 24 dB range, not dB, and a count of 0 writes nothing.
	tresult getCurve (int32 count, float* values) override
	{
		for (int32 i = 0; i < count; i++)
		{
			double v = 0;
			for (int32 b = 0; b < 4; b++)
			{
				const double d = (double (i) / count - (0.15 + 0.23 * b)) * 12;
				v += gains[b] * std::exp (-d * d);
			}
			values[i] = float (v);
		}
		return 0;
	}
	tresult getBandCount (int32& count) override { return count = 4, 0; }
	tresult getBandFrequencyRange (int32, float& min, float& max) override { return min = 20, max = 20000, 0; }
	tresult querySupportA () override { return 1; }
	tresult getBandPoint (int32 band, float& frequency, float& gain) override
	{
		if (band < 0 || band > 3)
			return 1;
		// The bell's centre on a logarithmic axis from 20 to 20000 Hz, with the same 0.15 + 0.23 *
		// band as getCurve so that point and peak coincide. Band 0 gives about 56 Hz, band 3 about
		// 6.6 kHz.
		frequency = float (20 * std::pow (1000.0, 0.15 + 0.23 * band));
		// From fraction to dB: 0.2 becomes 4.8 dB.
		gain = gains[band] * 24;
		return 0;
	}
	tresult mapBandIndex (int32 index, int32& out) override { return out = index, 0; }
	// The band is ignored: each band's curve is the whole sum.
	tresult getBandCurve (int32 band, int32 count, float* values) override { return getCurve (count, values); }
	tresult querySupportB () override { return 1; }
	float gains[4] = {0.2f, -0.1f, 0.25f, -0.05f};
};

/** The display in a parent whose drawing goes to a bitmap. */
struct DisplayRig
{
	// The order of the members matters: the display's initialiser reads device and curve, so both
	// come first. Release runs in reverse, so the parent goes before the device and curve its
	// display was given.
	IPtr<BenchEqDevice> device = adoptPtr (new BenchEqDevice);
	IPtr<BenchCurve> curve = adoptPtr (new BenchCurve);
	IPtr<UBaseView> parent = adoptPtr (new UBaseView (URect (0, 0, kWidth, kHeight), 0, nullptr));
	EqualizerDisplay* display = new EqualizerDisplay (URect (0, 0, kWidth, kHeight), device.get (), curve.get (), curve.get ());
	IPtr<UBitmap> target = adoptPtr (new UBitmap (UPoint (kWidth, kHeight), 1));
	DisplayRig () { parent->addView (display); }
	void redraw ()
	{
		// This local hides the member of the same name. It has to stay alive until paint returns,
		// as it directs the parent's drawing to the bitmap.
		auto device = adoptPtr (new UOffscreen (target.get (), parent.get ()));
		URect area (0, 0, kWidth, kHeight);
		display->paint (area);
	}
};

void BM_DisplayRedrawCachedScale (benchmark::State& state)
{
	HeadlessEventHandler::instance ().reset ();
	DisplayRig rig;
	// One redraw before timing, so that the first building of the layers is not measured.
	rig.redraw ();
	int32 step = 0;
	for (auto _ : state)
	{
		for (int32 i = 0; i < 1000; i++)
		{
			// The mask walks through bands 0 to 3. Each band gains 0.25 per 1,000 redraws, and the
			// gains carry over from one iteration to the next.
			rig.curve->gains[step++ & 3] += 0.001f;
			rig.display->updateFrom (rig.curve.get (), 1); // the curve changed
			rig.redraw ();
		}
	}
	// Shows whether the cache held: the count should stay small while the redraws run into the
	// thousands.
	state.counters["scaleLayers"] = double (rig.display->countLayerBuilds (EquipmentDisplayBase::kScaleDirty));
	state.SetItemsProcessed (state.iterations () * 1000);
}

void BM_DisplayRedrawDirectCairo (benchmark::State& state)
{
	cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, kWidth, kHeight);
	BenchCurve curve;
	std::vector<float> values (kPoints);
	// A margin of 20 pixels on each side leaves a plot of 500 x 260.
	const int32 w = kWidth - 40, h = kHeight - 40;
	const int32 decades[] = {20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000};
	int32 step = 0;
	for (auto _ : state)
	{
		for (int32 i = 0; i < 1000; i++)
		{
			curve.gains[step++ & 3] += 0.001f;
			cairo_t* cr = cairo_create (surface);
			// Wipes the last frame, since the surface is kept between redraws. The operator must
			// go back to OVER afterwards, or the strokes below would erase instead of draw.
			cairo_set_operator (cr, CAIRO_OPERATOR_CLEAR);
			cairo_paint (cr);
			cairo_set_operator (cr, CAIRO_OPERATOR_OVER);
			cairo_set_line_width (cr, 1);
			cairo_select_font_face (cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
			cairo_set_font_size (cr, 10);
			char text[16];
			for (int32 f : decades)
			{
				// Three decades, 20 to 20000 Hz, spread over w - 1 pixels: 200 Hz is a third of
				// the way, at about 186.8. The added 0.5 puts the two outermost one-pixel lines on
				// pixel centres, 20.5 and 519.5.
				const double x = 20 + std::log10 (f / 20.0) / 3.0 * (w - 1) + 0.5;
				cairo_set_source_rgba (cr, 0.5, 0.6, 0.5, 0.4);
				cairo_move_to (cr, x, 20);
				cairo_line_to (cr, x, 20 + h);
				cairo_stroke (cr);
				std::snprintf (text, sizeof (text), f >= 1000 ? "%d k" : "%d", f >= 1000 ? f / 1000 : f);
				cairo_move_to (cr, x - 8, kHeight - 6);
				cairo_show_text (cr, text);
			}
			for (int32 g = 24; g >= -24; g -= 6)
			{
				// +24 dB lands on y = 20, 0 dB on 150 and -24 dB on 280.
				const double y = 20 + h * (1 - (g + 24) / 48.0);
				cairo_set_source_rgba (cr, 0.5, 0.6, 0.5, 0.4);
				cairo_move_to (cr, 20, y);
				cairo_line_to (cr, 20 + w, y);
				cairo_stroke (cr);
				std::snprintf (text, sizeof (text), g > 0 ? "+%d" : "%d", g);
				cairo_move_to (cr, 2, y + 4);
				cairo_show_text (cr, text);
			}
			curve.getCurve (kPoints, values.data ());
			const double c = h / 2;
			cairo_move_to (cr, 18, 20 + c);
			for (int32 j = 0; j < kPoints; j++)
				cairo_line_to (cr, 20 + double (w) * j / kPoints, 20 + c - c * values[size_t (j)]);
			cairo_line_to (cr, 22 + w, 20 + c);
			cairo_close_path (cr);
			cairo_set_source_rgba (cr, 0.94, 0.7, 0.3, 0.25);
			// Preserves the path, which the stroke below uses again.
			cairo_fill_preserve (cr);
			cairo_set_source_rgb (cr, 0.94, 0.7, 0.3);
			cairo_stroke (cr);
			cairo_destroy (cr);
		}
	}
	cairo_surface_destroy (surface);
	state.SetItemsProcessed (state.iterations () * 1000);
}

/** One step across the plot: its x, frequency text and normalized gain. */
struct BandStep
{
	// x runs from 50 to 449 and repeats after 400 steps; gain runs from 0.5 to 0.745. Step 0 gives
	// x = 50, gain 0.5 and about 39.9 Hz.
	explicit BandStep (int32 step) : x (50 + step % 400), gain (0.5f + float (x % 50) / 200.f)
	{
		frequency.fromFloat (20 * std::pow (1000.0, x / 500.0));
	}
	// Must stay declared before gain, whose initialiser reads it.
	int32 x;
	float gain;
	String frequency;
};

void BM_BandDragSteps (benchmark::State& state)
{
	HeadlessEventHandler& platform = HeadlessEventHandler::instance ();
	platform.reset ();
	UController controller {1};
	// The left button held, as while a band is dragged.
	HeadlessEvent press;
	press.kind = HeadlessEvent::kMouseDown;
	press.where = Point (100, 100);
	platform.postEvent (press);
	platform.advance (1);
	auto device = adoptPtr (new BenchEqDevice);
	auto drag = adoptPtr (new EqualizerDisplay::MouseEditHandler);
	drag->begin (UPoint (100, 100), device.get (), 0);
	// 500 wide, as BandStep's frequency formula assumes. Its x values and the fixed y of 100 all
	// lie inside, so no step leaves the plot.
	const URect plot (0, 0, 500, 260);
	int32 step = 0;
	for (auto _ : state)
	{
		for (int32 i = 0; i < 1000; i++)
		{
			// Built inside the timed loop here and in BM_BandValuesDirect, so its cost, power and
			// text conversion included, weighs on both.
			const BandStep next (step++);
			drag->drag (UPoint (next.x, 100), plot, next.frequency, next.gain);
		}
	}
	state.counters["mode"] = drag->getMode ();
	state.SetItemsProcessed (state.iterations () * 1000);
	// The handler is let go while the button is still down. The release posted next leaves the
	// shared platform without a held button for the benchmarks that follow.
	drag = nullptr;
	HeadlessEvent release = press;
	release.kind = HeadlessEvent::kMouseUp;
	platform.postEvent (release);
	platform.advance (1);
}

void BM_BandValuesDirect (benchmark::State& state)
{
	auto device = adoptPtr (new BenchEqDevice);
	// Looked up once, outside the loop, so the path search is not timed. This is the band the drag
	// edits as index 0.
	UValue* gain = device->getValueByPath ("band1:gain");
	UValue* freq = device->getValueByPath ("band1:freq");
	int32 step = 0;
	for (auto _ : state)
	{
		for (int32 i = 0; i < 1000; i++)
		{
			const BandStep next (step++);
			gain->setNormalizedAndNotify (next.gain, true);
			freq->setText (next.frequency.text16 (), true);
		}
	}
	state.SetItemsProcessed (state.iterations () * 1000);
}

constexpr int32 kSmallWidth = 120;
constexpr int32 kSmallHeight = 70;

/** The EQ's values and its curve, as a channel's EQ device answers them. */
class BenchEqCurveDevice : public BenchEqDevice
{
public:
	IPtr<BenchCurve> curve = adoptPtr (new BenchCurve);
	tresult queryInterface (const TUID iid, void** obj) override
	{
		// Answers with the separate curve object, adding the reference the caller will release.
		// Further queries on that pointer go to the curve, not to this device.
		if (IKPXEQGraphic2::iid.equals (iid))
		{
			curve->addRef ();
			*obj = static_cast<IKPXEQGraphic2*> (curve.get ());
			return kResultOk;
		}
		return BenchEqDevice::queryInterface (iid, obj);
	}
};

void BM_EqCurveRedraw (benchmark::State& state)
{
	HeadlessEventHandler::instance ().reset ();
	auto device = adoptPtr (new BenchEqCurveDevice);
	auto parent = adoptPtr (new UBaseView (URect (0, 0, kSmallWidth, kSmallHeight), 0, nullptr));
	auto* display = new KpxEqDisplay (URect (0, 0, kSmallWidth, kSmallHeight), nullptr, nullptr, UPoint (), 4, device.get (),
	                                  KpxEqDisplay::kNoHandles);
	parent->addView (display);
	auto target = adoptPtr (new UBitmap (UPoint (kSmallWidth, kSmallHeight), 1));
	const URect area (0, 0, kSmallWidth, kSmallHeight);
	int32 step = 0;
	for (auto _ : state)
	{
		for (int32 i = 0; i < 1000; i++)
		{
			device->curve->gains[step++ & 3] += 0.001f;
			display->updateCurve ();
			auto port = adoptPtr (new UOffscreen (target.get (), parent.get ()));
			display->paint (area);
		}
	}
	// For comparison with the direct drawing, which uses 120 - 22 = 98 columns.
	state.counters["columns"] = display->getColumns ();
	state.SetItemsProcessed (state.iterations () * 1000);
}

void BM_EqCurveRedrawDirectCairo (benchmark::State& state)
{
	cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, kSmallWidth, kSmallHeight);
	BenchCurve curve;
	// The display's margins and rows: 11 pixels each side, +-24 dB 5 pixels
	// inside the band around the centre.
	const int32 left = 11, columns = kSmallWidth - 22;
	const double centre = kSmallHeight / 2;
	std::vector<float> values (static_cast<size_t> (columns));
	int32 step = 0;
	for (auto _ : state)
	{
		for (int32 i = 0; i < 1000; i++)
		{
			curve.gains[step++ & 3] += 0.001f;
			// One value per pixel column, fetched inside the loop because the display's side
			// fetches its curve at each change too.
			curve.getCurve (columns, values.data ());
			cairo_t* cr = cairo_create (surface);
			cairo_set_operator (cr, CAIRO_OPERATOR_CLEAR);
			cairo_paint (cr);
			cairo_set_operator (cr, CAIRO_OPERATOR_OVER);
			cairo_move_to (cr, left + 1, centre);
			// The centre is 35 and full scale reaches 30 pixels from it: a value of 0.2 gives row
			// 29, -0.1 gives row 38. Rows are cut to whole pixels.
			for (int32 j = 0; j < columns; j++)
				cairo_line_to (cr, left + j, int32 (centre - values[size_t (j)] * (centre - 5)));
			cairo_line_to (cr, left + columns - 1, centre);
			cairo_close_path (cr);
			cairo_set_source_rgba (cr, 0.94, 0.7, 0.3, 0.25);
			cairo_fill (cr);
			// The fill has used up its path, so the line is traced afresh, this time open and
			// without the run along the centre.
			cairo_move_to (cr, left, int32 (centre - values[0] * (centre - 5)));
			for (int32 j = 1; j < columns; j++)
				cairo_line_to (cr, left + j, int32 (centre - values[size_t (j)] * (centre - 5)));
			cairo_set_line_width (cr, 2);
			cairo_set_source_rgb (cr, 0.7, 0.52, 0.22);
			cairo_stroke (cr);
			cairo_destroy (cr);
		}
	}
	cairo_surface_destroy (surface);
	state.SetItemsProcessed (state.iterations () * 1000);
}

} // namespace

// An iteration is 1,000 redraws or steps, so a figure in milliseconds reads directly as
// microseconds for one.
BENCHMARK (BM_EqCurveRedraw)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EqCurveRedrawDirectCairo)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_DisplayRedrawCachedScale)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_DisplayRedrawDirectCairo)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_BandDragSteps)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_BandValuesDirect)->Unit (benchmark::kMillisecond);
