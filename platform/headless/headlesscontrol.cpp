// The headless native widget: a record of what a platform control would
// show (kind, title, enabling, value, rectangle, focus) with a fixed
// preferred size per kind.
#include "platform/headless/headlessplatform.h"
#include "platform/headless/headlessservices.h"

#include "ui/controls/ucontrol.h"
#include "ui/controls/uscrollbar.h"
#include "ui/platform/iplatformcontrol.h"
#include "ui/values/uvalue.h"

#include <algorithm>

namespace
{

struct ControlState
{
	std::vector<HeadlessServices::RecordedControl*> controls; // alive now
	bool available = true;
};

ControlState& controlState ()
{
	static ControlState state;
	return state;
}

struct Kind
{
	const char* className;
	const char* kind;
	Point preferredSize;
};

// In the order the class names are tested.
constexpr Kind kKinds[] = {
    {"UTextEditorView", "texteditor", Point (200, 100)},  {"UScrollBar", "scrollbar", Point (15, 15)},
    {"UTextButton", "button", Point (80, 24)},            {"UPlatformCheckBox", "checkbox", Point (18, 18)},
    {"UPlatformProgressBar", "progressbar", Point (160, 16)}, {"UPlatformRadioButton", "radiobutton", Point (18, 18)},
};
constexpr Kind kPlainKind = {"UPlatformControl", "control", Point (60, 20)};

class HeadlessControl : public CmObject, public IPlatformControl, public IPlatformControlMetrics
{
public:
	DECLARE_ABSTRACT_CMCLASS (HeadlessControl, CmObject)

	HeadlessControl (UControl* control, const Rect& rect, const Kind& kind)
	{
		record.control = control;
		record.kind = kind.kind;
		record.preferredSize = kind.preferredSize;
		record.rect = rect;
		record.title = control->getName ().text16 ();
		controlState ().controls.push_back (&record);
	}
	~HeadlessControl () override
	{
		auto& controls = controlState ().controls;
		controls.erase (std::remove (controls.begin (), controls.end (), &record), controls.end ());
	}

	tresult queryInterface (const TUID _iid, void** obj) override
	{
		if (IPlatformControl::iid.equals (_iid))
		{
			addRef ();
			*obj = static_cast<IPlatformControl*> (this);
			return kResultOk;
		}
		if (IPlatformControlMetrics::iid.equals (_iid))
		{
			addRef ();
			*obj = static_cast<IPlatformControlMetrics*> (this);
			return kResultOk;
		}
		return CmObject::queryInterface (_iid, obj);
	}
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	void setTitle (const char16* title) override
	{
		record.title = title ? title : u"";
		record.log.push_back ("title");
	}
	void setEnabled (bool state) override
	{
		record.enabled = state;
		record.log.push_back (state ? "enable" : "disable");
	}
	void updateValue (UValue* value) override
	{
		record.value = value ? value->getIntValue () : 0;
		record.log.push_back ("value");
		if (record.kind == "scrollbar")
		{
			const UScrollBar::ScrollerState state = static_cast<UScrollBar*> (record.control)->getScrollerState ();
			record.scrollerEnabled = state.enabled;
			record.scrollerPosition = state.position;
			record.scrollerProportion = state.proportion;
		}
	}
	void setRect (const Rect& rect) override
	{
		record.rect = rect;
		record.log.push_back ("rect");
	}
	void invalidateRect (const Rect& rect) override { record.invalidations++; }
	void takeFocus () override
	{
		record.focused = true;
		record.log.push_back ("focus");
	}
	void releaseFocus () override
	{
		record.focused = false;
		record.log.push_back ("unfocus");
	}
	void removeLater () override {}
	/** The kind's fixed preferred size at the widget's place. */
	bool getPreferredRect (Rect& rect) override
	{
		rect = Rect (record.rect.left, record.rect.top, record.rect.left + record.preferredSize.x,
		             record.rect.top + record.preferredSize.y);
		return true;
	}

	HeadlessServices::RecordedControl record;
};

DEFINE_ABSTRACT_FCLASS (HeadlessControl, &CmObject::metaClass, 1);

} // namespace

IPlatformControl* HeadlessPlatform::createPlatformControl (UControl* control, const Rect& windowRect)
{
	if (!control || !controlState ().available)
		return nullptr;
	const Kind* kind = &kPlainKind;
	for (const Kind& candidate : kKinds)
		if (control->isTypeOf (candidate.className, true))
		{
			kind = &candidate;
			break;
		}
	return new HeadlessControl (control, windowRect, *kind);
}

void HeadlessPlatform::resetControls ()
{
	controlState ().available = true;
}

namespace HeadlessServices {

const RecordedControl* findPlatformControl (const UControl* control)
{
	for (RecordedControl* record : controlState ().controls)
		if (record->control == control)
			return record;
	return nullptr;
}

int32 countPlatformControls ()
{
	return (int32)controlState ().controls.size ();
}

void setPlatformControlsAvailable (bool available)
{
	controlState ().available = available;
}

bool clickScroller (const UControl* control, int32 part, double knobPosition)
{
	const RecordedControl* record = findPlatformControl (control);
	if (!record || record->kind != "scrollbar")
		return false;
	return static_cast<UScrollBar*> (record->control)->hitScroller (UScrollBar::ScrollerPart (part), knobPosition);
}

} // namespace HeadlessServices
