#include "editors/timeedit/ptimeedit.h"

#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "editors/timeedit/pnudgecontroller.h"
#include "core/updatehandler.h"
#include "framework/actions/gaction.h"
#include "framework/actions/gactionprocessor.h"
#include "model/context/meditcontext.h"
#include "model/root/mroot.h"
#include "ui/base/ugeometry.h"
#include "ui/desktop/uwindow.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"
#include "ui/translation/utranslator.h"
#include "transport/tgtransport.h"
#include "transport/time/ttimevalue.h"
#include "ui/app/ucontroller.h"
#include "ui/values/uintvalue.h"
#include "ui/values/uscrollvalue.h"
#include "ui/views/uscrollview.h"
#include "editors/timeedit/ptimescaleview.h"
#include "ui/controls/ucontrol.h"
#include "ui/controls/uscale.h"
#include "ui/graphics/uscheme.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/uskinelement.h"

#include <algorithm>
#include <cmath>

DEFINE_ABSTRACT_FCLASS (PEditUnitController, &GEditUnitController::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (MEditUnitController, &PEditUnitController::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (MTimeEditController, &PTimeEditController::metaClass, 1);


//------------------------------------------------------------------------
MEditUnitController::MEditUnitController (MEditContext* context)
{
	addEditContext (context);
}

MEditUnitController::MEditUnitController (const MEditUnitController& other)
: PEditUnitController (other), contexts (other.contexts)
{
	for (MEditContext* context : contexts)
		context->addRef ();
}

MEditUnitController::~MEditUnitController ()
{
	for (MEditContext* context : contexts)
		context->release ();
}

void MEditUnitController::addEditContext (MEditContext* context)
{
	if (!context)
		return;
	context->addRef ();
	contexts.push_back (context);
}

MEditContext* MEditUnitController::getEditContext (int32 index) const
{
	return index >= 0 && index < countEditContexts () ? contexts[(size_t)index] : nullptr;
}

MRoot* MEditUnitController::getContextRoot () const
{
	MEditContext* context = getEditContext (0);
	return context ? FCast<MRoot> (context->getRoot ()) : nullptr;
}

//------------------------------------------------------------------------
// PEditUnitController
//------------------------------------------------------------------------
namespace {

PTimeEditController* ptimeeditOwner (const GEditUnitController* unit)
{
	return FCast<PTimeEditController> (static_cast<FObject*> (unit->getEditController ()));
}

/** Every time view the unit watches. */
template <class F> void ptimeeditEachTimeView (const GEditUnitController* unit, F f)
{
	for (int32 i = 0; i < unit->countViews (); i++)
		if (auto* view = FCast<PTimeView> (unit->getView (i)))
			f (view);
}

} // namespace

PEditUnitController::PEditUnitController () : editingMode (new UIntValue (0, 1))
{
	editingMode->setTarget (this, kEditingModeTag, false);
}

PEditUnitController::PEditUnitController (const PEditUnitController& other)
: GEditUnitController (other), unitFlags (other.unitFlags), editMode (other.editMode), editingMode (other.editingMode)
{
	editingMode->addRef ();
}

PEditUnitController::~PEditUnitController ()
{
	if (editingMode->getTargetObject () == this)
		editingMode->setTarget (nullptr, 0, false);
	editingMode->release ();
}

int32 PEditUnitController::handleControllerMessage (FMessage* message)
{
	if (message && message->hasId ("Editor Broadcast"))
		return 2;
	return 0;
}

int32 PEditUnitController::handleMessage (FMessage* message)
{
	// "Editor Broadcast": handled, the editor offers it to its other units;
	// the unit's views never hear it.
	if (message && message->hasId ("Editor Broadcast"))
		return 2;
	return GEditUnitController::handleMessage (message);
}

void PEditUnitController::updateFrom (CmObject* sender, int32 message)
{
	if (FCast<PTimeScale> (sender))
	{
		ptimeeditEachTimeView (this, [&] (PTimeView* view) {
			view->updateFrom (sender, message);
			view->invalidate ();
		});
		return;
	}
	if (auto* value = FCast<UValue> (sender); value && value->getTag () == kEditingModeTag)
	{
		setEditMode (value->getValue ());
		return;
	}
	GEditUnitController::updateFrom (sender, message);
}

UValue* PEditUnitController::findValue (const char8* name)
{
	if (name && String (name) == String ("editingMode"))
		return editingMode;
	return GEditUnitController::findValue (name);
}

FUnknown* PEditUnitController::getObject (const char8* name)
{
	// The process-wide nudge controller behind the skin's nudge buttons.
	if (name && String (name) == String ("nudge"))
		return static_cast<FObject*> (PNudgeController::instance ());
	return GEditUnitController::getObject (name);
}

bool PEditUnitController::activate ()
{
	return canActivate () && GEditUnitController::activate ();
}

UView* PEditUnitController::createCustomView (const char8* name, CmObject* element)
{
	if (!name || String (name) != String ("TimeScale"))
		return GEditUnitController::createCustomView (name, element);
	PTimeEditController* owner = ptimeeditOwner (this);
	auto* node = dynamic_cast<FViewNode*> (USkinElement::nodeOf (element));
	if (!owner || !node)
		return nullptr;
	const struct
	{
		const char8* property;
		bool fallback;
		int32 flag;
	} rows[] = {{"frame", true, 1},          {"menu", true, 2},      {"grid", true, 4},
	            {"transparent", false, 8},   {"bitmapfonts", false, 16}, {"useAlternatives", false, 32},
	            {"noscreencopy", false, 64}};
	int32 flags = 0;
	for (const auto& row : rows)
		if (node->getPropertyBool (row.property, row.fallback))
			flags |= row.flag;
	int32 edges[4];
	node->getRect (edges);
	UView* container = owner->createRuler (URect (edges[0], edges[1], edges[2], edges[3]), flags);
	if (PTimeScaleView* ruler = owner->getRuler ())
	{
		addView (ruler);
		if (node->getPropertyBool ("noRightMouse", false))
			ruler->setFlag (PTimeScaleView::kNoFormatMenu, true);
		if (const int32 offset = node->getPropertyInt ("pixelOffset", 0))
			owner->getTimeScale ()->setPixelOffset (offset);
	}
	return container;
}

void PEditUnitController::shiftWorkArea (int32 left, int32 right)
{
	UView* frame = getView ();
	if (!frame)
		return;
	UScrollView* area = nullptr;
	for (UView* child = frame->getFirstChild (); child && !area; child = frame->getNextChild (child))
		if (auto* scroller = FCast<UScrollView> (child); scroller && FCast<PTimeView> (scroller->getClientView ()))
			area = scroller;
	if (!area)
		return;
	const int32 l = area->getFrame ().left;
	const int32 r = area->getFrame ().right;
	for (UView* child = frame->getFirstChild (); child; child = frame->getNextChild (child))
	{
		URect rect = child->getFrame ();
		if (rect.right <= l)
		{
			rect.right += left;
			if (!(child->getSizeMode () & UView::kAttachLeft))
				rect.left += left;
		}
		else if (rect.left >= r)
		{
			rect.left -= right;
			if (!(child->getSizeMode () & UView::kAttachRight))
				rect.right -= right;
		}
		else if (rect.left == l)
		{
			rect.left += left;
			rect.right -= right;
		}
		else
			continue;
		child->setFrame (rect, true);
	}
}

bool PEditUnitController::getContentStart (TTime& time)
{
	time.setValue (0.);
	return false;
}

bool PEditUnitController::getContentEnd (TTime& time)
{
	time.setValue (10.);
	return false;
}

bool PEditUnitController::toUnitTime (const TTime& time, TTime& out)
{
	out.assign (time);
	return true;
}

bool PEditUnitController::fromUnitTime (const TTime& time, TTime& out)
{
	out.assign (time);
	return true;
}

void PEditUnitController::addView (UView* view)
{
	if (!view)
		return;
	GEditUnitController::addView (view);
	if (auto* viewer = FCast<GViewer> (view); viewer && viewer->getEditController () != this)
		addViewer (viewer);
	auto* timeView = FCast<PTimeView> (view);
	PTimeEditController* owner = ptimeeditOwner (this);
	if (!timeView || !owner)
		return;
	timeView->fitScaleToWidth ();
	timeView->setCursorPixel (owner->getCursorPixel (), false);
	timeView->setMouseLinePixel (owner->getMouseLinePixel (), false);
	timeView->showCursor (true);
}

void PEditUnitController::placeCursors (int32 x, bool redraw)
{
	ptimeeditEachTimeView (this, [&] (PTimeView* view) { view->setCursorPixel (x, redraw); });
}

void PEditUnitController::placeMouseLines (int32 x, bool redraw)
{
	ptimeeditEachTimeView (this, [&] (PTimeView* view) { view->setMouseLinePixel (x, redraw); });
}

void PEditUnitController::showMouseLines (bool show)
{
	if (ptimeeditOwner (this))
		ptimeeditEachTimeView (this, [&] (PTimeView* view) { view->showMouseLine (show); });
}

void PEditUnitController::updateCursors (bool redraw)
{
	PTimeEditController* owner = ptimeeditOwner (this);
	ptimeeditEachTimeView (this, [&] (PTimeView* view) {
		if (!view->fitScaleToWidth () || !owner)
			return;
		view->setCursorPixel (owner->getCursorPixel (), false);
		view->setMouseLinePixel (owner->getMouseLinePixel (), false);
		if (redraw)
			view->invalidate ();
	});
}

void PEditUnitController::updateTimes ()
{
	PTimeEditController* owner = ptimeeditOwner (this);
	auto message = adoptPtr (new FMessage ("Update Times"));
	for (int32 i = 0; i < countViews (); i++)
	{
		UView* view = getView (i);
		if (!view)
			continue;
		if (auto* timeView = FCast<PTimeView> (view); timeView && owner)
			timeView->setCursorPixel (owner->getCursorPixel (), false);
		view->handleMessage (message.get ());
		view->invalidate ();
	}
}

void PEditUnitController::notifyTimeViews (int32 now)
{
	ptimeeditEachTimeView (this, [&] (PTimeView* view) { view->desktopNotify (now); });
}

UScrollView* PEditUnitController::addTimeView (UView* frame, PTimeView* timeView, const URect& rectIn, int32 flags)
{
	if (!frame || !timeView)
		return nullptr;
	URect rect (rectIn);
	const URect& client = frame->getClientRect ();
	const URect bounds (0, 0, client.getWidth (), client.getHeight ());
	if (rect.left < bounds.left || rect.top < bounds.top || rect.right > bounds.right || rect.bottom > bounds.bottom)
		rect = URect (std::max (rect.left, bounds.left), std::max (rect.top, bounds.top),
		              std::min (rect.right, bounds.right), std::min (rect.bottom, bounds.bottom));
	const int32 length = (flags & kShortZoom) ? 40 : 80;
	const int32 metric = PTimeEditController::schemeMetric ();
	UScheme* scheme = UScheme::getCurrent () ? UScheme::getCurrent () : UScheme::getDefault ();
	UControl* zoom = nullptr;
	if ((flags & kVerticalZoom) && scheme && timeView->getVerticalZoomValue ())
	{
		const bool inside = (flags & kVerticalBar) != 0;
		URect strip (rect.right - metric, rect.bottom - length - 1, rect.right, rect.bottom - 1);
		if (!inside)
			rect.right -= metric;
		zoom = scheme->createControl (5, strip, 514, timeView->getVerticalZoomValue (), nullptr);
		if (zoom)
			zoom->setSizeMode (0xC00);
	}
	uint64 style = UScrollView::kTransparent;
	if (flags & kVerticalBar)
		style |= UScrollView::kVScroll;
	if (flags & kNoScreenCopy)
		style |= UScrollView::kNoScreenCopy;
	auto* scroller = new UScrollView (rect, style, timeView, 0);
	scroller->setSizeMode ((flags & kFixedSize) ? 0x500 : 0xF00);
	if (zoom && (flags & kVerticalBar))
	{
		if (UView* bar = scroller->getVerticalBar ())
		{
			URect barFrame = bar->getFrame ();
			barFrame.bottom -= length;
			bar->setFrame (barFrame, false);
			zoom->setFrame (URect (barFrame.left, barFrame.bottom, barFrame.right, barFrame.bottom + length), false);
			scroller->addView (zoom);
			zoom = nullptr;
		}
	}
	if (zoom)
		frame->addView (zoom);
	URect target = timeView->getFrame ();
	target.right = target.left + std::max (target.getWidth (), scroller->getVisibleWidth ());
	target.bottom = target.top + std::max (target.getHeight (), scroller->getVisibleHeight ());
	timeView->setFrame (target, false);
	frame->addView (scroller);
	if (PTimeEditController* owner = ptimeeditOwner (this))
	{
		timeView->setTimeScale (owner->getTimeScale ());
		if (owner->getRuler ())
			scroller->setStyle (UScrollView::kSlaveTargetHorizontal);
		scroller->setHorizontalValue (owner->getHorizontalScrollValue ());
	}
	addView (timeView);
	return scroller;
}

//------------------------------------------------------------------------
// MTimeEditController
//------------------------------------------------------------------------
MTimeEditController::MTimeEditController (MRoot* root) : root (root)
{
	// The project window keeps the zoom itself ("DataZoom").
	controllerFlags |= kNoZoomMemory;
	updateScaleRange ();
}

MTimeEditController::~MTimeEditController ()
{
	if (snapOnOff)
	{
		snapOnOff->setTarget (nullptr, 0, false);
		snapOnOff->release ();
	}
}

FDefaults* MTimeEditController::getEditorSettings ()
{
	GEditUnitController* main = getMainUnitController ();
	return main ? main->getSettings () : nullptr;
}

UValue* MTimeEditController::getSnapOnOff ()
{
	if (snapOnOff)
		return snapOnOff;
	snapOnOff = makeVisibility (snapOnOff, "Snap State", kSnapTag, 1);
	setSnapSwitch (snapOnOff);
	return snapOnOff;
}

void MTimeEditController::updateScaleRange ()
{
	if (root)
	{
		timeScale->setStart (TTime (secondsDomain, 0.));
		timeScale->setEnd (TTime (secondsDomain, std::max (0., root->getLength ())));
	}
	timeScale->timeToPixel (cursorTime, cursorPixel);
	timeScale->timeToPixel (mouseTime->getTime (), mouseLinePixel);
}

UWindow* MTimeEditController::buildDocumentWindow (const URect& rect)
{
	GEditUnitController* main = getMainUnitController ();
	if (!main)
		return nullptr;
	UWindow* built = GEditController::buildDocumentWindow (rect);
	if (!built)
		return nullptr;
	UView* content = built->getFirstChild ();
	int32 top = 0;
	int32 bottom = rect.getHeight ();
	if (getShowStatus ()->getValue () != 0)
		if (UView* status = main->createStatusView ())
		{
			const int32 height = status->getFrame ().getHeight ();
			status->setFrame (URect (0, 0, rect.getWidth (), height), false);
			status->setSizeMode (0x700);
			built->addView (status);
			statusView = status;
			top = height;
		}
	const int32 overviewHeight = PTimeEditController::skinDefine ("overview.h", 38);
	if (getShowOverview ()->getValue () != 0)
		if (UView* overview = main->createOverview (URect (0, bottom - overviewHeight, rect.getWidth (), bottom)))
		{
			overview->setSizeMode (0xD00);
			built->addView (overview);
			overviewView = overview;
			bottom -= overviewHeight;
		}
	if (content && content != statusView.get () && content != overviewView.get ())
		content->setFrame (URect (0, top, rect.getWidth (), bottom), false);
	return built;
}

void MTimeEditController::updateFrom (CmObject* sender, int32 message)
{
	// The switches remember their state in the main unit's settings group.
	auto* value = FCast<UValue> (sender);
	const char8* key = nullptr;
	if (value && value == showInfo)
		key = "Show Info";
	else if (value && value == showStatus)
		key = "Show Status";
	else if (value && value == showOverview)
		key = "Show Overview";
	else if (value && value == autoScroll)
		key = "Auto Scroll OnOff";
	else if (value && value == snapOnOff)
		key = "Snap State";
	if (key)
		if (FDefaults* group = getEditorSettings ())
			group->setInt (key, value->getValue ());
	PTimeEditController::updateFrom (sender, message);
}

UValue* getSnapToZeroCrossing ()
{
	static IPtr<UValue> value = IPtr<UValue>::adopt (new UIntValue (0, 1));
	return value.get ();
}
