#include "editors/timeedit/ptimeedit.h"

#include "components/fdefaults.h"
#include "framework/actions/gactionprocessor.h"
#include "model/context/meditcontext.h"
#include "model/root/mroot.h"
#include "ui/base/ugeometry.h"
#include "ui/desktop/uwindow.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"
#include "ui/values/uintvalue.h"

#include <algorithm>
#include <cmath>

DEFINE_FCLASS (PTimeScale, &CmObject::metaClass, 1);
DEFINE_FCLASS (PSnapper, &CmObject::metaClass, 1);
DEFINE_FCLASS (PRangeSelectTool, &GTool::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (PEditUnitController, &GEditUnitController::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (MEditUnitController, &PEditUnitController::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (PTimeEditController, &GEditController::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (MTimeEditController, &PTimeEditController::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (PTimeEditFrame, &UView::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (PTimeView, &UView::metaClass, 1);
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
PTimeScale::PTimeScale (const PTimeScale& other)
: CmObject (other), start (other.start), end (other.end), zoom (other.zoom), leftOffset (other.leftOffset),
  flags (other.flags), displayFormat (other.displayFormat)
{
}

PTimeScale::~PTimeScale ()
{
	if (gridType)
		gridType->release ();
	if (zoomValue)
	{
		zoomValue->setTarget (nullptr, 0, false);
		zoomValue->release ();
	}
}

void PTimeScale::setRange (double newStart, double newEnd)
{
	if (!std::isfinite (newStart) || !std::isfinite (newEnd))
		return;
	start = newStart;
	end = std::max (newStart, newEnd);
}

void PTimeScale::setZoom (double value)
{
	if (std::isfinite (value) && value > 0.)
		zoom = value;
}

UValue* PTimeScale::getGridType (bool create)
{
	if (!gridType && create)
		gridType = new UIntValue (0, 7);
	return gridType;
}

UValue* PTimeScale::getZoomValue ()
{
	if (!zoomValue)
		zoomValue = new UIntValue (1, 100000);
	zoomValue->setValue ((int32)std::lround (zoom * 100.));
	return zoomValue;
}

//------------------------------------------------------------------------
PSnapper::PSnapper (GEditUnitController* unit) : unit (unit), modeValue (new UIntValue (0, 5))
{
}

PSnapper::PSnapper (const PSnapper& other) : CmObject (other), unit (other.unit), modeValue (new UIntValue (0, 5))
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
PTimeEditController::PTimeEditController () : timeScale (new PTimeScale)
{
}

PTimeEditController::~PTimeEditController ()
{
	setSnapper (nullptr);
	setActionProcessor (nullptr);
	timeScale->release ();
}

void PTimeEditController::setActionProcessor (GActionProcessor* processor)
{
	if (processor)
		processor->addRef ();
	if (actionProcessor)
		actionProcessor->release ();
	actionProcessor = processor;
}

void PTimeEditController::setSnapper (PSnapper* value)
{
	if (value)
		value->addRef ();
	if (snapper)
		snapper->release ();
	snapper = value;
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
	return makeSwitch (snapOnOff, "Snap State", 0, true);
}

void MTimeEditController::refreshTimeRange ()
{
	if (root)
		timeScale->setRange (0., root->getLength ());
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
		return GEditController::updateFrom (sender, message);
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
PTimeView::PTimeView (const URect& rect, PTimeScale* scale) : UView (rect), timeScale (scale)
{
	if (timeScale)
		timeScale->addRef ();
}

PTimeView::~PTimeView ()
{
	if (timeScale)
		timeScale->release ();
}

//------------------------------------------------------------------------
PTimeOverview::PTimeOverview (const URect& rect, PTimeEditController* editController, PTimeScale* scale)
: PTimeView (rect, scale), editController (editController)
{
}

MRoot* PTimeOverview::getProjectRoot () const
{
	auto* timeEdit = FCast<MTimeEditController> (static_cast<FObject*> (editController));
	return timeEdit ? timeEdit->getRoot () : nullptr;
}

void PTimeOverview::fitToProject ()
{
	if (MRoot* root = getProjectRoot (); root && timeScale)
		timeScale->setRange (0., root->getLength ());
}

UValue* getSnapToZeroCrossing ()
{
	static IPtr<UValue> value = IPtr<UValue>::adopt (new UIntValue (0, 1));
	return value.get ();
}

bool& autoSelectEventsUnderCursor ()
{
	static bool on = false;
	return on;
}
