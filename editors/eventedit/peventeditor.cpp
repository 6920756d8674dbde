#include "editors/eventedit/peventeditor.h"

#include "editors/eventedit/mactivecontextviewer.h"

#include "editors/timeedit/prangeselecttool.h"
#include "editors/timeedit/ptimeedit.h"
#include "ui/base/guardptr.h"
#include "editors/timeedit/ptimescale.h"
#include "editors/timeedit/ptimescaleview.h"
#include "editors/timeviews/paudioeventimage.h"
#include "model/context/meditcontext.h"
#include "model/root/mroot.h"
#include "components/fdefaults.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"
#include "ui/graphics/udrawport.h"
#include "ui/views/uscrollview.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "ui/app/ucontroller.h"
#include "ui/menus/ucustommenubar.h"
#include "ui/menus/umenubar.h"
#include "ui/translation/utranslator.h"
#include "storage/fattributes.h"
#include "model/data/mevent.h"
#include "model/data/mdatanode.h"
#include "framework/edit/geditcontroller.h"
#include "framework/edit/gtool.h"

#include <algorithm>

DEFINE_FCLASS (PEventEditorViewer, &MEventViewer::metaClass, 1);

PEventEditorViewer::PEventEditorViewer (const URect& frame) : MEventViewer (frame)
{
	setOption (kInvertedVertical, true); // the bands run downwards
	setOption (kNudgeEnabled, true);
	setViewFlags (kStacking | kContextBounds);
	// The unit's current tool reaches the viewer as a copy of its own.
	setViewerFlags (getViewerFlags () | kOwnToolCopy);
	setEventImage (new PAudioEventImage (this));
}

PEventEditorViewer::PEventEditorViewer (const PEventEditorViewer& other) : MEventViewer (other)
{
}

PEventEditorViewer::~PEventEditorViewer ()
{
	watchRoot (nullptr);
}

void PEventEditorViewer::watchRoot (MRoot* root)
{
	if (root == watchedRoot.get ())
		return;
	if (watchedRoot)
		watchedRoot->removeDependent (this);
	watchedRoot = sharePtr (root);
	if (watchedRoot)
		watchedRoot->addDependent (this);
}

bool PEventEditorViewer::attached (UView* newParent)
{
	const bool result = MEventViewer::attached (newParent);
	watchRoot (getContextRoot ());
	return result;
}

bool PEventEditorViewer::detached (UView* oldParent)
{
	watchRoot (nullptr);
	return MEventViewer::detached (oldParent);
}

int32 PEventEditorViewer::getRowHeight () const
{
	const int32 rows = std::max (countContexts (), 1);
	return std::max (kRowHeight, getFrame ().getHeight () / rows);
}

int32 PEventEditorViewer::rowOf (MContext* context) const
{
	for (int32 i = 0; i < countContexts (); i++)
		if (getContextAt (i) == context)
			return i;
	return -1;
}

bool PEventEditorViewer::getRowAt (int32 y, int32& row)
{
	if (y < 0 || countContexts () == 0)
		return false;
	row = std::min (y / getRowHeight (), countContexts () - 1);
	return true;
}

bool PEventEditorViewer::getRowTop (int32 row, int32& y)
{
	y = row * getRowHeight ();
	return true;
}

bool PEventEditorViewer::getContextRows (MEditContext* context, int32& first, int32& last)
{
	first = last = rowOf (context);
	if (first >= 0)
		return true;
	first = last = 0;
	return false;
}

bool PEventEditorViewer::getViewContextRect (int32 index, URect& out) const
{
	const int32 rowHeight = getRowHeight ();
	out = URect (0, index * rowHeight, getFrame ().getWidth (), (index + 1) * rowHeight);
	return index >= 0 && index < countContexts ();
}

bool PEventEditorViewer::getEventRect (MEvent* event, MContext* context, URect& out)
{
	const int32 row = rowOf (context);
	if (!event || row < 0 || !getTimeScale ())
		return false;
	const int32 left = pixelAt (context->getGlobalStart (event));
	const int32 right = pixelAt (context->getGlobalEnd (event));
	const int32 rowHeight = getRowHeight ();
	out = URect (left, row * rowHeight + 2, std::max (right, left + 1), (row + 1) * rowHeight - 2);
	return true;
}

void PEventEditorViewer::drawContent (UDrawPort& port, const URect& rect)
{
	MEventViewer::drawContent (port, rect);
	// The bands: the current context's lighter, a line between each.
	const int32 rowHeight = getRowHeight ();
	for (int32 row = 0; row < countContexts (); row++)
	{
		const URect band (rect.left, row * rowHeight, rect.right, (row + 1) * rowHeight);
		if (getContextAt (row) == MEditUnit::getContext ())
		{
			UColor light (1);
			light.alpha = 0x1400;
			port.setBrush (UBrush (light));
			port.drawRect (band);
		}
		port.setPenColor (19);
		port.moveTo (UPoint (rect.left, band.bottom - 1));
		port.lineTo (UPoint (rect.right, band.bottom - 1));
	}
}

//------------------------------------------------------------------------
// The window
//------------------------------------------------------------------------
namespace
{

/** The unit of an event editor: one viewer between the ruler and the zoom
 * strip. */
/** The application's "Audio" menu (the fades, the crossfades, an event's
 * volume), or null when its bar has none. */
UMenu* applicationAudioMenu ()
{
	UController* controller = UController::instance ();
	UMenuBar* bar = controller ? controller->getMenuBar () : nullptr;
	return bar ? bar->findMenuByName (kEventEditorMenu) : nullptr;
}

/** The editor's own bar: a copy of the application's "Audio" menu (a menu
 * belongs to one bar). It follows the application's menu: at a language
 * switch it takes a new copy of the menu as the application has it then
 * (retitled, rebuilt, items added or gone), and its buttons show the
 * titles the live translator gives. While a menu of its own is open, the
 * new copy waits until the popup is over (the popup shows the copy it
 * opened). */
class EventEditorMenuBar : public UCustomMenuBar
{
public:
	static constexpr const char8* kFollowMessage = "FollowApplicationMenu";

	EventEditorMenuBar (const URect& frame, UMenu* audio)
	: UCustomMenuBar (frame, adoptPtr (copyOf (audio)).get (), nullptr, false, 2, true)
	{
	}
	~EventEditorMenuBar () override
	{
		if (FMessenger* messenger = FMessenger::instance ())
			messenger->removeMessages (static_cast<FObject*> (this));
	}

	void languageChanged () override { follow (); }
	int32 handleMessage (FMessage* message) override
	{
		if (!message->hasId (kFollowMessage))
			return UCustomMenuBar::handleMessage (message);
		follow ();
		return 1;
	}

private:
	/** A bar holding a copy of the menu. */
	static UMenuBar* copyOf (UMenu* audio)
	{
		auto* bar = new UMenuBar;
		bar->addMenu (new UMenu (*audio));
		return bar;
	}
	void follow ()
	{
		if (getOpenMenu ())
		{
			if (FMessenger* messenger = FMessenger::instance ())
				messenger->post (static_cast<FObject*> (this), new FMessage (kFollowMessage), true, 1);
			return;
		}
		// An application without the menu now leaves the copy as it is.
		if (UMenu* audio = applicationAudioMenu ())
		{
			setMenuBar (adoptPtr (copyOf (audio)).get ());
			if (getBarFlags () & kWindowMenuBar)
				setWindowMenuBar (true);
		}
		UCustomMenuBar::languageChanged ();
	}
};

class PEventEditorUnit : public MEditUnitController
{
public:
	/** The tools of the project window's event area: select (with the
	 * gestures on events and their handles) and range. */
	/** The ruler, the active-context strip and the zoom strip around the
	 * viewer. */
	static constexpr int32 contextStrip = 18;
	static constexpr int32 stripHeight = 16;
	/** The skin's ruler height, as the project window's: its top quarter
	 * is the range strip a drag sets the locators in. */
	static int32 rulerHeight () { return PTimeEditController::skinDefine ("rulerHeight", 20); }
	/** The editor's own menu bar above the ruler, as high as the main
	 * window's; none while the application has no "Audio" menu. */
	static int32 menuHeight ()
	{
		return applicationAudioMenu () ? PTimeEditController::skinDefine ("menubar.height", 24) : 0;
	}
	static int32 chromeHeight () { return menuHeight () + rulerHeight () + contextStrip + stripHeight; }

	explicit PEventEditorUnit (MEditContext* first) : MEditUnitController (first)
	{
		addTool (new GSelectTool);
		addTool (new PRangeSelectTool);
	}

	UView* createView (const URect& rect) override
	{
		auto* frame = new PTimeEditFrame (URect (0, 0, rect.getWidth (), rect.getHeight ()), this);
		auto* edit = FCast<PTimeEditController> (static_cast<FObject*> (getTimeEditOwner ()));
		const int32 width = rect.getWidth ();
		const int32 menuRow = menuHeight ();
		const int32 rulerRow = menuRow + rulerHeight ();
		// The editor's own menus: the commands of the application's "Audio"
		// menu reach the window in front, so in the editor they act on its
		// takes (the main window's bar brought the main window forward,
		// and the fades acted there). Its keys as a bar's: F10, Alt with
		// a menu's letter.
		if (UMenu* audio = applicationAudioMenu ())
		{
			auto* menus = new EventEditorMenuBar (URect (0, 0, width, menuRow), audio);
			menus->setSizeMode (0x700);
			frame->addView (menus);
			menus->setWindowMenuBar (true);
		}
		if (edit)
			if (UView* ruler = edit->createRuler (URect (0, menuRow, width, rulerRow), 6))
			{
				ruler->setSizeMode (0x700);
				frame->addView (ruler);
				// One of the unit's views, the ruler is refitted to every zoom
				// as the viewer is: left at its first width, its scroll view
				// put the shared scroll range back to that width at the next
				// resize, and the view jumped back there.
				if (PTimeScaleView* scaleView = edit->getRuler ())
					addView (scaleView);
			}
		// The active-context strip: one block per track, a click makes it
		// current.
		// It scrolls with the ruler and the viewer (its blocks stood where
		// they were while the takes scrolled).
		auto* active = new MActiveContextViewer (URect (0, 0, width, contextStrip));
		for (int32 i = 0; i < countContexts (); i++)
			active->appendContext (getContextAt (i));
		if (UScrollView* strip = addTimeView (frame, active, URect (0, rulerRow, width, rulerRow + contextStrip),
		                                      kFixedSize | kNoScreenCopy))
			strip->setSizeMode (0x700);
		else
			active->release ();
		// The viewer scrolls sideways in a scroll view of its own, on the
		// controller's horizontal scroll value as the ruler: the wheel, the
		// scroll bar and a zoom move the takes with the ruler's times. Each
		// step draws the events again (no copied pixels): a take whose
		// start is scrolled off keeps its name at the left edge.
		const URect place (0, rulerRow + contextStrip, width, rect.getHeight () - stripHeight);
		auto* viewer = new PEventEditorViewer (URect (0, 0, place.getWidth (), place.getHeight ()));
		for (int32 i = 0; i < countContexts (); i++)
			viewer->appendContext (getContextAt (i));
		// The rows share the height the window gives: the viewer takes its
		// scroll view's.
		if (UScrollView* scroller = addTimeView (frame, viewer, place, kNoScreenCopy))
			scroller->setStyle (UScrollView::kAdjustTargetHeight);
		else
			viewer->release ();
		shown = viewer;
		// The ruler shows the current context's labels through the viewer.
		if (PTimeScaleView* ruler = edit ? edit->getRuler () : nullptr)
			ruler->setTimeScaleHook (viewer->getTimeScaleHook ());
		if (edit)
			if (UView* strip = edit->createZoomStrip (URect (0, rect.getHeight () - stripHeight, width, rect.getHeight ())))
			{
				strip->setSizeMode (0xD00);
				frame->addView (strip);
			}
		return frame;
	}
	PEventEditorViewer* getViewer () const { return shown.get (); }

private:
	GuardPtr<PEventEditorViewer> shown;
};

} // namespace

UPoint eventEditorSize (int32 rows, const URect& area)
{
	UIDescription* skin = UIWizard::current ().getDescription ();
	int32 width = 900, height = 420;
	if (skin)
	{
		skin->getDefine ("eventeditor.width", width);
		skin->getDefine ("eventeditor.height", height);
	}
	height = std::max (height, std::min (rows, 12) * PEventEditorViewer::kRowHeight + PEventEditorUnit::chromeHeight ());
	if (FDefaults* group = FDefaultPool::instance ().findGroup (kEventEditorSettings, 0, false))
		if (auto* stored = FCast<UPoint> (group->getObject ("Size", "UPoint")); stored && stored->x > 0 && stored->y > 0)
		{
			width = stored->x;
			height = stored->y;
		}
	// Never less than the ruler, one row and the zoom strip, never beyond
	// the work area (a size kept on a larger screen).
	const int32 least = PEventEditorViewer::kRowHeight + PEventEditorUnit::chromeHeight ();
	width = std::clamp (width, 300, std::max (300, area.getWidth () - 2 * kEventEditorLeft));
	height = std::clamp (height, least, std::max (least, area.getHeight () - kEventEditorTop - kEventEditorLeft));
	return UPoint (width, height);
}

UWindow* openEventEditorWindow (MRoot* root, const std::vector<MEditContext*>& contexts)
{
	if (!root || contexts.empty () || !contexts.front ())
		return nullptr;
	auto edit = adoptPtr (new MTimeEditController (root));
	auto unit = adoptPtr (new PEventEditorUnit (contexts.front ()));
	for (size_t i = 1; i < contexts.size (); i++)
		unit->addContext (contexts[i]);
	edit->addUnitController (unit.get ());
	// The scale starts on the contexts' span, ten pixels a second at least.
	PTimeScale* scale = edit->getTimeScale ();
	scale->setEnd (TTime (secondsDomain, std::max (60., root->getLength ())));
	// The size the user left the last editor at, else the skin's default
	// (at least the rows at their least height), within the work area: the
	// rows share the height.
	UDesktop* desktop = UDesktop::instance ();
	URect area = desktop ? URect (desktop->getDefaultWindowArea ()) : URect ();
	if (area.isEmpty ())
		area = URect (0, 0, 1024, 768);
	const UPoint size = eventEditorSize (int32 (contexts.size ()), area);
	const URect placed (area.left + kEventEditorLeft, area.top + kEventEditorTop, area.left + kEventEditorLeft + size.x,
	                    area.top + kEventEditorTop + size.y);
	UWindow* window = edit->buildDocumentWindow (placed);
	if (!window)
		return nullptr;
	String title;
	if (unit->getTitle (title))
		window->setTitle (title.text16 ());
	window->setDefaultsName (kEventEditorSettings);
	window->open ();
	// Its size is kept when it closes (restored above, within the screen).
	window->setStyle (UWindow::kRememberSize, true);
	// The view starts on the current context (the cursor's place in it
	// when the cursor lies further on).
	edit->showContext (-1.);
	return window;
}

MTimeEditController* eventEditorControllerOf (CmObject* window)
{
	auto* asWindow = FCast<UWindow> (window);
	GEditController* edit = asWindow ? GEditController::toEditController (asWindow->getController ()) : nullptr;
	auto* time = FCast<MTimeEditController> (edit);
	if (!time)
		return nullptr;
	for (int32 i = 0; time->getUnitController (i); i++)
		if (dynamic_cast<PEventEditorUnit*> (time->getUnitController (i)))
			return time;
	return nullptr;
}

PEventEditorViewer* eventEditorViewerOf (CmObject* window)
{
	MTimeEditController* edit = eventEditorControllerOf (window);
	for (int32 i = 0; edit && edit->getUnitController (i); i++)
		if (auto* unit = dynamic_cast<PEventEditorUnit*> (edit->getUnitController (i)))
			return unit->getViewer ();
	return nullptr;
}

bool isEventEditorWindow (CmObject* window)
{
	return eventEditorControllerOf (window) != nullptr;
}

bool storeEditorContexts (MRoot* root, const std::vector<MEditContext*>& contexts, FAttributes& state)
{
	if (!root || contexts.empty ())
		return false;
	for (MEditContext* context : contexts)
	{
		MEvent* container = context ? context->getContainer () : nullptr;
		const int32 id = container ? root->assignEventId (container) : 0;
		if (id == 0)
			continue;
		auto* set = new FAttributes;
		set->setInt ("EventID", id);
		MEditContext* parent = context->getParent ();
		MEvent* parentContainer = parent ? parent->getContainer () : nullptr;
		if (parentContainer && !parentContainer->isTrack ())
			if (const int32 parentId = root->assignEventId (parentContainer))
				set->setInt ("ParentID", parentId);
		state.addSubAttributes ("ContextList", set);
	}
	return true;
}

std::vector<IPtr<MEditContext>> restoreEditorContexts (MRoot* root, FAttributes& state, bool verify)
{
	std::vector<IPtr<MEditContext>> out;
	if (!root)
		return out;
	const int32 stored = state.countList ("ContextList");
	for (int32 i = 0; i < stored; i++)
	{
		auto set = IPtr<FAttributes>::adopt (state.nextSubAttributes ("ContextList"));
		if (!set)
			break;
		int32 id = 0;
		if (!set->getInt32 ("EventID", id) || id <= 0)
			continue;
		MEvent* event = root->findEventById (id, verify);
		if (!event || !event->getChildNode () || (event->getFlags () & MEvent::kLocked))
			continue;
		// A stored parent only counts while it still holds the event; the
		// context is built down from the event's own place either way.
		int32 parentId = 0;
		if (set->getInt32 ("ParentID", parentId))
			if (MEvent* parent = root->findEventById (parentId, verify); parent && parent->getChildNode () != event->getParentNode ())
				parentId = 0;
		auto context = IPtr<MEditContext>::adopt (root->createEditContext (event, false));
		if (context && std::none_of (out.begin (), out.end (), [&] (auto& held) { return held->getContainer () == event; }))
			out.push_back (context);
	}
	state.resetList ("ContextList");
	return out;
}
