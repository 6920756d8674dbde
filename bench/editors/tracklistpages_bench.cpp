// A project of 1,000 tracks, each with one take: the track list, its header
// column (a name, four switches and a meter bar per header, from a
// template) and its event display built, then scrolled through page by
// page (1,000 pixels a page), each page drawn into an offscreen, against a
// plain loop with Cairo filling the same rectangles (header, switches,
// meter bar, row and take), writing the same names. The name field is styled
// as the shipped skin's header has it (no title beside it, drawn on the
// header's own fill, shortened to fit). Ratio: the build and the pages over
// Cairo's pages.
#include "editors/timeedit/ptimescale.h"
#include "editors/tracklist/ptrackcontrols.h"
#include "editors/tracklist/ptracklist.h"

#include "audio/events/maudioevent.h"
#include "core/iptr.h"
#include "model/context/mcontext.h"
#include "model/context/meditcontext.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtracklist.h"
#include "ui/app/ucontroller.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/udrawport.h"
#include "ui/skins/uiwizard.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <string>
#include <vector>

namespace {

constexpr int kPageTracks = 1000;
constexpr int kPageHeight = 1000;
constexpr int kColumnWidth = 194;
constexpr int kAreaWidth = 1200;

class PagesWindow : public UWindow
{
public:
	PagesWindow () : UWindow (URect (0, 0, kColumnWidth + kAreaWidth, kPageHeight), 0, u"Pages") {}
	int32 getWindowType () const override { return kDocumentWindow; }
};

struct PagesProject
{
	UController controller {1};
	UIWizard wizard;
	UIWizard* previous = UIWizard::setCurrent (&wizard);
	IPtr<MRoot> root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	IPtr<MEditContext> rootContext;
	IPtr<PTimeScale> scale = IPtr<PTimeScale>::adopt (new PTimeScale);
	IPtr<PagesWindow> window = IPtr<PagesWindow>::adopt (new PagesWindow);
	std::vector<std::string> names;

	PagesProject ()
	{
		const std::string text = R"(<skin><templates>
		  <template name="TrackControls" size="0,0,193,35"><text name="name" size="4,2,170,15" style="no-title transparent fit-string"/>
		    <view size="4,18,38,15"/><view size="44,18,38,15"/><view size="84,18,38,15"/><view size="124,18,38,15"/>
		    <view size="166,18,24,15"/>
		  </template>
		</templates></skin>)";
		String error, context;
		wizard.loadSkinText (text.c_str (), (int32)text.size (), false, error, context);
		root->setLength (600.);
		for (int i = 0; i < kPageTracks; i++)
		{
			names.push_back ("Track " + std::to_string (i + 1));
			const std::u16string name (names.back ().begin (), names.back ().end ());
			auto node = IPtr<MListNode>::adopt (new MListNode (name.c_str ()));
			auto record = IPtr<MTrack>::adopt (new MTrack (root.get (), MTrackConnection ()));
			auto* track = new MTrackEvent (node.get (), record.get ());
			root->getTrackList ()->insertChild (track);
			auto* take = new MAudioEvent;
			take->setStart (2. + (i % 7));
			IPtr<MContext> lengths = adoptPtr (MContext::contextForNode (track->getChildNode ()));
			lengths->setEventLengthGlobal (take, 30.);
			track->getChildNode ()->insertChild (take);
		}
		rootContext = adoptPtr (root->createEditContext (root.get (), false));
		scale->setEnd (TTime (secondsDomain, 600.));
		scale->setUnitsPerPixel (0.05); // 20 pixels a second
		window->open ();
	}
	~PagesProject ()
	{
		window->close ();
		UIWizard::setCurrent (previous);
	}
};

PagesProject& pagesProject ()
{
	static PagesProject made;
	return made;
}

/** Builds the list, its column and its event display, then draws every page. */
void BM_TrackListBuildAndPages (benchmark::State& state)
{
	PagesProject& p = pagesProject ();
	auto bitmap = adoptPtr (new UBitmap (UPoint (kColumnWidth + kAreaWidth, kPageHeight), 0));
	auto device = adoptPtr (new UOffscreen (bitmap.get ()));
	int32 pages = 0;
	for (auto _ : state)
	{
		auto holder = adoptPtr (new UView (URect (0, 0, kColumnWidth + kAreaWidth, kPageHeight)));
		auto list = adoptPtr (new PTrackList (p.root.get (), -1));
		auto* column = new PTrackControlList (URect (0, 0, kColumnWidth, list->getRowHeightSum ()), list.get ());
		auto* area = new PTrackViewList (list.get (), p.rootContext.get ());
		area->setTimeScale (p.scale.get ());
		area->setFrame (URect (kColumnWidth, 0, kColumnWidth + kAreaWidth, list->getRowHeightSum ()), false);
		holder->addView (column);
		holder->addView (area);
		p.window->addView (holder.get ());
		holder->setDrawDevice (device.get ());
		const int32 total = list->getRowHeightSum ();
		pages = 0;
		for (int32 top = 0; top < total; top += kPageHeight, pages++)
		{
			column->setFrame (URect (0, -top, kColumnWidth, total - top), false);
			area->setFrame (URect (kColumnWidth, -top, kColumnWidth + kAreaWidth, total - top), false);
			holder->paint (URect (0, 0, kColumnWidth + kAreaWidth, kPageHeight));
		}
		holder->setDrawDevice (nullptr);
		area->setTimeScale (nullptr);
		p.window->removeView (holder.get ());
	}
	state.counters["pages"] = pages;
}
BENCHMARK (BM_TrackListBuildAndPages)->Unit (benchmark::kMillisecond);

/** The same pages with Cairo: header, four switches and a meter bar, the
 * name, the row and the take's rectangle per track. */
void BM_CairoTrackListPages (benchmark::State& state)
{
	PagesProject& p = pagesProject ();
	const int width = kColumnWidth + kAreaWidth;
	cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, width, kPageHeight);
	constexpr int kRowHeight = 36;
	const int total = kPageTracks * kRowHeight;
	for (auto _ : state)
	{
		for (int top = 0; top < total; top += kPageHeight)
		{
			cairo_t* cr = cairo_create (surface);
			cairo_select_font_face (cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
			cairo_set_font_size (cr, 11.);
			cairo_set_source_rgb (cr, 0.1, 0.11, 0.13);
			cairo_paint (cr);
			const int first = top / kRowHeight, last = std::min (kPageTracks, (top + kPageHeight) / kRowHeight + 1);
			for (int t = first; t < last; t++)
			{
				const double y = t * kRowHeight - top;
				cairo_set_source_rgb (cr, 0.2, 0.22, 0.25);
				cairo_rectangle (cr, 0, y, kColumnWidth, kRowHeight - 1);
				cairo_fill (cr);
				cairo_set_source_rgb (cr, 0.3, 0.33, 0.37);
				for (int s = 0; s < 4; s++)
					cairo_rectangle (cr, 4 + 40 * s, y + 18, 38, 15);
				cairo_fill (cr);
				cairo_set_source_rgb (cr, 0.2, 0.8, 0.3);
				cairo_rectangle (cr, 166, y + 18, 24 * ((t % 10) / 10.), 15);
				cairo_fill (cr);
				cairo_set_source_rgb (cr, 0.9, 0.9, 0.9);
				cairo_move_to (cr, 6, y + 13);
				cairo_show_text (cr, p.names[size_t (t)].c_str ());
				cairo_set_source_rgb (cr, 0.14, 0.15, 0.17);
				cairo_rectangle (cr, kColumnWidth, y, kAreaWidth, kRowHeight - 1);
				cairo_fill (cr);
				const double left = kColumnWidth + (2. + (t % 7)) * 20.;
				cairo_set_source_rgb (cr, 0.25, 0.44, 0.62);
				cairo_rectangle (cr, left, y + 1, 30. * 20., kRowHeight - 3);
				cairo_fill (cr);
			}
			cairo_destroy (cr);
			cairo_surface_flush (surface);
		}
	}
	cairo_surface_destroy (surface);
}
BENCHMARK (BM_CairoTrackListPages)->Unit (benchmark::kMillisecond);

} // namespace
