#include "editors/timeedit/ptimeedit.h"

#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/updatehandler.h"
#include "framework/actions/gaction.h"
#include "framework/actions/gactionprocessor.h"
#include "model/context/meditcontext.h"
#include "model/root/mroot.h"
#include "ui/base/ugeometry.h"
#include "ui/desktop/uwindow.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"
#include "transport/tgtransport.h"
#include "transport/time/ttimevalue.h"
#include "ui/app/ucontroller.h"
#include "ui/values/uintvalue.h"
#include "ui/values/uscrollvalue.h"
#include "ui/views/uscrollview.h"

#include <algorithm>
#include <cmath>

DEFINE_FCLASS (PSnapper, &PTimeSnapper::metaClass, 1);
DEFINE_FCLASS (PRangeSelectTool, &GTool::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (PEditUnitController, &GEditUnitController::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (MEditUnitController, &PEditUnitController::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (PTimeEditController, &GEditController::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (MTimeEditController, &PTimeEditController::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (PTimeEditFrame, &UView::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (PTimeOverview, &PTimeView::metaClass, 1);

namespace {

/** A skin define, else the default. */
int32 ptimeeditDefine (const char8* name, int32 fallback)
{
	int32 value = fallback;
	if (UIDescription* skin = UIWizard::current ().getDescription ())
		skin->getDefine (name, value);
	return value;
}

} // namespace

//------------------------------------------------------------------------
PSnapper::PSnapper (GEditUnitController* unit) : PTimeSnapper (unit), modeValue (new UIntValue (0, 5))
{
}

PSnapper::PSnapper (const PSnapper& other) : PTimeSnapper (other), modeValue (new UIntValue (0, 5))
{
	modeValue->setValue (other.modeValue->getValue ());
}

PSnapper::~PSnapper ()
{
	modeValue->release ();
}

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
	GEditUnitController::updateFrom (sender, message);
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

//------------------------------------------------------------------------
// PTimeEditController
//------------------------------------------------------------------------
namespace {

/** The tick of the last zoom or range change, for the whole program. */
uint32& ptimeeditLastZoomTick ()
{
	static uint32 tick = 0;
	return tick;
}

uint32 ptimeeditNow ()
{
	return UController::getTickCount ();
}

/** The deferred change notifications, delivered now. */
void ptimeeditFlushChanges ()
{
	if (UpdateHandler::current ())
		UpdateHandler::instance ()->flushDeferred (nullptr);
}

} // namespace

PTimeEditController::PTimeEditController ()
{
	timeScale = new PTimeScale (this);
	timeScale->setFlag (PTimeScale::kGridSnap, true);
	timeScale->addDependent (this);
	mouseTime = new TTimeValue (secondsDomain);
	mouseTime->setEnabled (false);
	mouseTime->setTarget (this, kMouseTimeTag, false);
	horizontalScroll = new UScrollValue ();
	horizontalScroll->setMax (1000000);
	horizontalScroll->setTarget (this, kHorizontalScrollTag, false);
	if (UController* controller = UController::instance ())
	{
		controller->addIdleClient (this);
		idleClient = true;
	}
}

PTimeEditController::~PTimeEditController ()
{
	if (idleClient)
		if (UController* controller = UController::instance ())
			controller->removeIdleClient (this);
	setSnapper (nullptr);
	setSnapSwitch (nullptr);
	setActionProcessor (nullptr);
	timeScale->setController (nullptr);
	timeScale->removeDependent (this);
	timeScale->release ();
	mouseTime->setTarget (nullptr, 0, false);
	mouseTime->release ();
	horizontalScroll->setTarget (nullptr, 0, false);
	horizontalScroll->release ();
}

void PTimeEditController::setActionProcessor (GActionProcessor* processor)
{
	if (processor)
		processor->addRef ();
	if (actionProcessor)
		actionProcessor->release ();
	actionProcessor = processor;
}

void PTimeEditController::setSnapper (PTimeSnapper* value)
{
	if (value)
		value->addRef ();
	if (snapper)
		snapper->release ();
	snapper = value;
}

void PTimeEditController::setSnapSwitch (UValue* value)
{
	if (value)
		value->addRef ();
	if (snapSwitch)
		snapSwitch->release ();
	snapSwitch = value;
}

bool PTimeEditController::isSnapOn () const
{
	return snapSwitch && snapSwitch->getValue () != 0;
}

template <class F> void PTimeEditController::forEachUnit (F f) const
{
	for (int32 i = 0; i < countUnitControllers (); i++)
		if (auto* unit = FCast<PEditUnitController> (getUnitController (i)))
			f (unit);
}

bool PTimeEditController::beginCollecting ()
{
	UWindow* window = getWindow ();
	if (!window || window->isCollectingUpdates ())
		return false;
	window->collectUpdates (true);
	return true;
}

void PTimeEditController::endCollecting (bool started, bool redraw)
{
	UWindow* window = getWindow ();
	if (!started || !window)
		return;
	window->collectUpdates (false);
	if (redraw)
		window->invalidate ();
}

UScrollView* PTimeEditController::findScrollView () const
{
	if (UView* main = mainView.get ())
		if (auto* scroller = FCast<UScrollView> (main->findScrollView (3)))
			return scroller;
	for (int32 i = 0; i < countUnitControllers (); i++)
	{
		GEditUnitController* unit = getUnitController (i);
		for (int32 k = 0; unit && k < unit->countViews (); k++)
			if (UView* view = unit->getView (k))
				if (auto* scroller = FCast<UScrollView> (view->findScrollView (3)))
					return scroller;
	}
	return nullptr;
}

namespace {

int32 ptimeeditVisibleWidth (UScrollView* scroller)
{
	return scroller->getVisibleWidth ();
}

} // namespace

bool PTimeEditController::getVisibleRange (TTime& left, TTime& right)
{
	UScrollView* scroller = findScrollView ();
	if (!scroller)
		return false;
	const int32 position = horizontalScroll->getValue ();
	timeScale->pixelToTime (position, left);
	timeScale->pixelToTime (position + ptimeeditVisibleWidth (scroller), right);
	return true;
}

bool PTimeEditController::setVisibleRange (const TTime& leftTime, const TTime& rightTime, bool notify, bool addMargin,
                                           int32 hookMode)
{
	TTime left (leftTime), right (rightTime);
	if (!std::isfinite (left.getValue ()) || !std::isfinite (right.getValue ()))
		return false;
	if (addMargin && left.getDomain ().sameUnit (right.getDomain ()))
	{
		const double margin = (right.getValue () - left.getValue ()) / 20.;
		left.setValue (left.getValue () - margin);
		right.setValue (right.getValue () + margin);
	}
	if (left.isLess (timeScale->getStart ()))
		left.assign (timeScale->getStart ());
	if (right.isGreater (timeScale->getEnd ()))
		right.assign (timeScale->getEnd ());
	UScrollView* scroller = findScrollView ();
	if (!scroller)
		return false;
	controllerFlags |= kBusy;
	const int32 width = ptimeeditVisibleWidth (scroller);
	const TTimeDomain& zoom = timeScale->getZoomDomain ();
	const double span = right.valueIn (zoom) - left.valueIn (zoom);
	if (!(span > 0.) || width < 1)
	{
		controllerFlags &= ~kBusy;
		return false;
	}
	const bool started = beginCollecting ();
	timeScale->setUnitsPerPixel (span / width);
	layoutChanged (notify);
	int32 x = 0;
	timeScale->timeToPixel (left, x);
	horizontalScroll->setValue (std::max (0, x));
	finishZoom (started, notify);
	return true;
}

bool PTimeEditController::zoomAround (const TTime& anchorTime, bool notify, bool centre, bool hookFlag, bool keepAnchor,
                                      double unitsPerPixel)
{
	if (!std::isfinite (unitsPerPixel) || !std::isfinite (anchorTime.getValue ()))
		return false;
	controllerFlags |= kBusy;
	TTime anchor (anchorTime);
	TTime left (timeScale->getTimeDomain (), 0.), right (timeScale->getTimeDomain (), 0.);
	const bool visible = getVisibleRange (left, right);
	if (!keepAnchor && visible && (anchor.isLess (left) || anchor.isGreater (right)))
		anchor.setValue (TTimeDomain::convert (left.getDomain (), anchor.getDomain (),
		                                        (left.getValue () + right.getValue ()) / 2.));
	const bool started = beginCollecting ();
	int32 anchorX = 0, leftX = 0;
	timeScale->timeToPixel (anchor, anchorX);
	timeScale->timeToPixel (left, leftX);
	const int32 offset = visible ? anchorX - leftX : anchorX - horizontalScroll->getValue ();
	timeScale->setUnitsPerPixel (unitsPerPixel);
	layoutChanged (notify);
	timeScale->timeToPixel (anchor, anchorX);
	if (centre && visible)
	{
		int32 l = 0, r = 0;
		timeScale->timeToPixel (left, l);
		timeScale->timeToPixel (right, r);
		horizontalScroll->setValue (std::max (0, anchorX - (r - l) / 2));
	}
	else
		horizontalScroll->setValue (std::max (0, anchorX - offset));
	finishZoom (started, notify);
	return true;
}

void PTimeEditController::finishZoom (bool started, bool notify)
{
	if (notify)
		ptimeeditFlushChanges ();
	endCollecting (started, notify);
	controllerFlags &= ~kBusy;
	ptimeeditLastZoomTick () = ptimeeditNow ();
}

bool PTimeEditController::zoomAroundByFactor (const TTime& anchor, bool notify, bool centre, bool hookFlag,
                                              double factor)
{
	return zoomAround (anchor, notify, centre, hookFlag, false, factor * timeScale->getUnitsPerPixel ());
}

bool PTimeEditController::zoomTo (bool notify, int32 hookFlag, double unitsPerPixel)
{
	TTime anchor (cursorTime);
	bool chosen = false;
	if (isMouseTimeEnabled ())
	{
		getMouseTime (anchor);
		chosen = true;
	}
	for (int32 i = 0; !chosen && i < countUnitControllers (); i++)
		if (auto* unit = FCast<PEditUnitController> (getUnitController (i)))
			chosen = unit->getFocusTime (anchor);
	return zoomAround (anchor, notify, true, hookFlag != 0, false, unitsPerPixel);
}

void PTimeEditController::refreshUnits ()
{
	for (int32 i = 0; i < countUnitControllers (); i++)
		if (GEditUnitController* unit = getUnitController (i))
			unit->invalidateViewers ();
	if (GEditUnitController* first = getUnitController (0))
		if (UWindow* window = first->getWindow ())
			window->invalidate ();
}

void PTimeEditController::setZooming (bool on)
{
	if (on)
	{
		controllerFlags |= kZoomGesture;
		ptimeeditLastZoomTick () = ptimeeditNow ();
		return;
	}
	controllerFlags &= ~kZoomGesture;
	if (controllerFlags & kRefreshDuringZoom)
	{
		controllerFlags &= ~kRefreshDuringZoom;
		refreshUnits ();
	}
}

bool PTimeEditController::isZooming () const
{
	return (controllerFlags & kZoomGesture) ? true : (controllerFlags & kBusy) != 0;
}

void PTimeEditController::requestRefresh ()
{
	controllerFlags |= (controllerFlags & kZoomGesture) ? kRefreshDuringZoom : kRefreshAfterZoom;
}

void PTimeEditController::layoutChanged (bool notify)
{
	refreshTimeRange ();
	timeScale->timeToPixel (cursorTime, cursorPixel);
	TTime mouse;
	getMouseTime (mouse);
	timeScale->timeToPixel (mouse, mouseLinePixel);
	forEachUnit ([&] (PEditUnitController* unit) { unit->updateCursors (notify); });
}

void PTimeEditController::updateAllUnits ()
{
	const bool started = beginCollecting ();
	layoutChanged (true);
	for (int32 i = 0; i < countUnitControllers (); i++)
	{
		GEditUnitController* unit = getUnitController (i);
		if (auto* timeUnit = FCast<PEditUnitController> (unit))
			timeUnit->updateTimes ();
		else if (unit)
			unit->invalidateViewers ();
	}
	endCollecting (started, true);
}

bool PTimeEditController::isMouseTimeEnabled () const
{
	return mouseTime->isEnabled ();
}

void PTimeEditController::getMouseTime (TTime& time) const
{
	time.assign (mouseTime->getTime ());
}

void PTimeEditController::setMouseTime (const TTime& time)
{
	int32 x = 0;
	if (!timeScale->timeToPixel (time, x) || x == mouseLinePixel)
		return;
	if (mainView)
	{
		URect visible;
		mainView->getVisibleRect (visible);
		if ((x < visible.left && visible.left > 0) || x > visible.right)
			mainView->makePointVisible (UPoint (x, visible.top), 0);
	}
	mouseTime->assignTime (time);
	forEachUnit ([&] (PEditUnitController* unit) { unit->placeMouseLines (x, true); });
	mouseLinePixel = x;
}

void PTimeEditController::setPosition (const TTime& time, bool force)
{
	if (!std::isfinite (time.getValue ()))
		return;
	int32 x = 0;
	timeScale->timeToPixel (time, x);
	cursorTime = time;
	if (x == cursorPixel && !force)
		return;
	const bool redraw = getWindow () != nullptr;
	forEachUnit ([&] (PEditUnitController* unit) { unit->placeCursors (x, redraw); });
	cursorPixel = x;
}

void PTimeEditController::idle (int32 now)
{
	forEachUnit ([&] (PEditUnitController* unit) { unit->notifyTimeViews (now); });
	const int32 since = int32 (uint32 (now) - ptimeeditLastZoomTick ());
	if ((controllerFlags & kZoomGesture) && (controllerFlags & kRefreshDuringZoom) && since > 300)
	{
		controllerFlags &= ~(kRefreshDuringZoom | kZoomGesture);
		refreshUnits ();
		controllerFlags |= kZoomGesture;
		ptimeeditLastZoomTick () = uint32 (now);
	}
	else if ((controllerFlags & kRefreshAfterZoom) && since > 200)
	{
		controllerFlags &= ~kRefreshAfterZoom;
		refreshUnits ();
	}
	// The transport moves the cursor of an editor that follows it.
	if (!isTransportIndependent () && !timeScale->isSuspended ())
		if (TGTransport* transport = TGTransport::current ())
			setPosition (transport->getPosition (), false);
}

int32 PTimeEditController::handleMessage (FMessage* message)
{
	if (message && message->hasId ("Idle"))
	{
		idle (int32 (ptimeeditNow ()));
		return GEditController::handleMessage (message);
	}
	return GEditController::handleMessage (message);
}

void PTimeEditController::updateFrom (CmObject* sender, int32 message)
{
	if (sender == static_cast<CmObject*> (timeScale))
	{
		if (!(controllerFlags & kBusy) && countUnitControllers () > 0)
		{
			if (timeScale->getFlags () & PTimeScale::kDisplayChanged)
				mouseTime->setDomain (timeScale->getTimeDomain ());
			layoutChanged (false);
		}
		forEachUnit ([&] (PEditUnitController* unit) { unit->updateFrom (sender, message); });
		return;
	}
	if (sender == static_cast<CmObject*> (horizontalScroll))
	{
		forEachUnit ([&] (PEditUnitController* unit) { unit->invalidateViewers (); });
		return;
	}
	GEditController::updateFrom (sender, message);
}

UView* PTimeEditController::createRulerArea (const URect& rect, int32 options)
{
	auto* ruler = new UView (rect, u"Ruler");
	if (!mainView)
		mainView = ruler;
	return ruler;
}

UView* PTimeEditController::createScrollStrip (const URect& rect)
{
	return new UView (rect, u"ScrollStrip");
}

//------------------------------------------------------------------------
MTimeEditController::MTimeEditController (MRoot* root) : root (root)
{
	refreshTimeRange ();
}

MTimeEditController::~MTimeEditController ()
{
	for (UValue** slot : {&showInfo, &showStatus, &showOverview, &autoScroll, &snapOnOff})
		if (*slot)
		{
			(*slot)->setTarget (nullptr, 0, false);
			(*slot)->release ();
		}
}

UValue* MTimeEditController::makeSwitch (UValue*& slot, const char8* key, int32 tag, bool defaultOn)
{
	if (slot)
		return slot;
	slot = new UIntValue (0, 1);
	int32 state = defaultOn ? 1 : 0;
	if (GEditUnitController* main = getMainUnitController ())
		if (FDefaults* group = main->getSettings ())
			group->getInt (key, state);
	slot->setValue (state != 0 ? 1 : 0);
	slot->setTarget (this, tag, false);
	return slot;
}

UValue* MTimeEditController::getShowInfo ()
{
	return makeSwitch (showInfo, "Show Info", kShowInfoTag, true);
}

UValue* MTimeEditController::getShowStatus ()
{
	return makeSwitch (showStatus, "Show Status", kShowStatusTag, false);
}

UValue* MTimeEditController::getShowOverview ()
{
	return makeSwitch (showOverview, "Show Overview", kShowOverviewTag, false);
}

UValue* MTimeEditController::getAutoScroll ()
{
	return makeSwitch (autoScroll, "Auto Scroll OnOff", 0, true);
}

UValue* MTimeEditController::getSnapOnOff ()
{
	const bool made = snapOnOff == nullptr;
	makeSwitch (snapOnOff, "Snap State", 0, true);
	if (made)
		setSnapSwitch (snapOnOff);
	return snapOnOff;
}

void MTimeEditController::refreshTimeRange ()
{
	if (!root)
		return;
	timeScale->setStart (TTime (secondsDomain, 0.));
	timeScale->setEnd (TTime (secondsDomain, std::max (0., root->getLength ())));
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
	const int32 overviewHeight = ptimeeditDefine ("overview.h", 38);
	if (getShowOverview ()->getValue () != 0)
		if (UView* overview = main->createOverview (URect (0, bottom - overviewHeight, rect.getWidth (), bottom)))
		{
			overview->setSizeMode (0xD00);
			built->addView (overview);
			overviewFrame = overview;
			bottom -= overviewHeight;
		}
	if (content && content != statusView.get () && content != overviewFrame.get ())
		content->setFrame (URect (0, top, rect.getWidth (), bottom), false);
	return built;
}

UValue* MTimeEditController::findValue (const char8* name)
{
	if (UValue* value = GEditController::findValue (name))
		return value;
	return nullptr;
}

void MTimeEditController::updateFrom (CmObject* sender, int32 message)
{
	// The switches remember their state in the main unit's settings group.
	auto* value = FCast<UValue> (sender);
	const bool own = value && (value == showInfo || value == showStatus || value == showOverview ||
	                           value == autoScroll || value == snapOnOff);
	GEditUnitController* main = getMainUnitController ();
	FDefaults* group = main && own ? main->getSettings () : nullptr;
	if (!group)
		return PTimeEditController::updateFrom (sender, message);
	if (value == showInfo)
		group->setInt ("Show Info", value->getValue ());
	else if (value == showStatus)
		group->setInt ("Show Status", value->getValue ());
	else if (value == showOverview)
		group->setInt ("Show Overview", value->getValue ());
	else if (value == autoScroll)
		group->setInt ("Auto Scroll OnOff", value->getValue ());
	else if (value == snapOnOff)
		group->setInt ("Snap State", value->getValue ());
}

//------------------------------------------------------------------------
PTimeOverview::PTimeOverview (const URect& rect, PTimeEditController* editController, PTimeScale* scale)
: PTimeView (rect), editController (editController)
{
	setTimeScale (scale);
}

MRoot* PTimeOverview::getProjectRoot () const
{
	auto* timeEdit = FCast<MTimeEditController> (static_cast<FObject*> (editController));
	return timeEdit ? timeEdit->getRoot () : nullptr;
}

void PTimeOverview::fitToProject ()
{
	if (MRoot* root = getProjectRoot (); root && timeScale)
	{
		timeScale->setStart (TTime (secondsDomain, 0.));
		timeScale->setEnd (TTime (secondsDomain, std::max (0., root->getLength ())));
	}
}

UValue* getSnapToZeroCrossing ()
{
	static IPtr<UValue> value = IPtr<UValue>::adopt (new UIntValue (0, 1));
	return value.get ();
}
