/*
 * Keeps sets of choices in step, so that choosing one switches the others off, in three forms: a
 * group that adopts the controls added to it, a control that builds a button per entry of its
 * value, and a controller that ties loose values together without views. Each subscribes to its
 * members' values and translates between the member that is on and an index. A member going on
 * sets the index and clears the others; a changed index switches its member on, which then reports
 * back. These echoes die out because a member reporting its minimum is ignored and an index that
 * already matches isn't edited again.
 */
#include "ui/controls/uradiogroup.h"

#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/base/ukeycode.h"
#include "ui/controls/uswitch.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubitmapcollection.h"
#include "ui/graphics/uscheme.h"
#include "ui/platform/iplatformcontrol.h"
#include "values/uintvalue.h"
#include "values/ustringvalue.h"
#include "values/uvalue.h"

#include <algorithm>
#include <cstdlib>
#include <string>

DEFINE_FCLASS (UPlatformRadioButton, &UPlatformControl::metaClass, 1);
DEFINE_FCLASS (URadioGroup, &UControl::metaClass, 1);
DEFINE_FCLASS (URadioGroupControl, &UControl::metaClass, 1);
// Two FUnknown bases: the factory hands out the FObject face.
MetaClass URadioValueGroup::metaClass (
    "URadioValueGroup", [] () -> FUnknown* { return static_cast<FObject*> (new URadioValueGroup); }, nullptr,
    &FController::metaClass, 1);

namespace {

constexpr uint32 kRadioButtonStyle = 0x100;
constexpr int32 kRadioButtonKind = 3;
// Ranges narrower than this move by one step per wheel message, wider ones by a share of the
// range.
constexpr int32 kRadioWheelRange = 150;

/** Switches the value on as the user would: one edit bracket. */
void radioSwitchOn (UValue* value, int32 to)
{
	value->beginEdit ();
	value->setValueAndNotify (to);
	value->endEdit (true);
}

/** The value at its minimum without anyone hearing of it. */
void radioSilentlyOff (UValue* value)
{
	// Remembered so that updates a caller had already turned off aren't turned on again here.
	const bool wasOff = (value->getFlags () & UValueFlags::kUpdatesOff) != 0;
	value->enableUpdates (false);
	value->setValue (value->getMin ());
	value->enableUpdates (!wasOff);
}

} // namespace

//------------------------------------------------------------------------
// UPlatformRadioButton
//------------------------------------------------------------------------

UPlatformRadioButton::UPlatformRadioButton (const URect& size, UValue* value, const char16* title)
: UPlatformControl (size, title, value, kRadioButtonStyle)
{
	// The creator's reference ends with this statement, which leaves the fresh value to the
	// control.
	if (!value)
		setValue (adoptPtr (new UValue).get ());
	setWantsFocus (true);
	sizeToFit (0, 0);
}

bool UPlatformRadioButton::onKeyDown (const UKeyCode& key)
{
	// Space writes the maximum, so pressing it on a chosen button never switches it off. Other
	// keys are returned as unhandled.
	if (!value || key.virtualKey != kVKeySpace)
		return false;
	// A choice disabled while its button has the focus (a device gone from
	// the studio) takes the key and stays off, as a click on it would.
	if (value->isEnabled ())
		value->setValueAndNotify (value->getMax ());
	return true;
}

// The requested size is ignored: the widget says how large it wants to be. The upper left corner
// stays, so a frame of (10, 10, 210, 30) with a preferred size of 90 by 18 becomes (10, 10, 100,
// 28). Without a title, a widget or its metrics interface, the frame is left alone.
void UPlatformRadioButton::sizeToFit (int32, int32)
{
	if (name.isEmpty () || !widget)
		return;
	void* face = nullptr;
	if (widget->queryInterface (IPlatformControlMetrics::iid, &face) != kResultOk || !face)
		return;
	// queryInterface added a reference; adopting it gives it back on each way out below.
	auto metrics = IPtr<IPlatformControlMetrics>::adopt (static_cast<IPlatformControlMetrics*> (face));
	Rect preferred;
	if (!metrics->getPreferredRect (preferred))
		return;
	URect fitted (frame.left, frame.top, frame.left + preferred.getWidth (), frame.top + preferred.getHeight ());
	if (fitted == frame)
		return;
	if (UView* holder = getParent ())
		holder->setChildFrame (this, fitted, isVisible ());
	else
		setFrame (fitted, false);
}

bool UPlatformRadioButton::attached (UView* newParent)
{
	const bool result = UPlatformControl::attached (newParent);
	// Measuring needs the widget, so the constructor's attempt may have found nothing to measure.
	// It is repeated once the base class has attached the control.
	sizeToFit (0, 0);
	return result;
}

//------------------------------------------------------------------------
// URadioGroup
//------------------------------------------------------------------------

URadioGroup::URadioGroup (const URect& size, const char16* name, UValue* value, uint32 style, const URect& itemSize)
: UControl (size, name, value, style), UViewLayouter (int32 (style))
{
	// Both base classes deal with a style, hence the qualified name. The cell size is the extent
	// along the row or column, and an item size of 0 or less keeps the layouter's own.
	const int32 item = (UControl::style & kHorizontal) != 0 ? itemSize.getWidth () : itemSize.getHeight ();
	if (item > 0)
		setCellSize (item);
	// A value nobody targets starts with the range 0..0 and grows as members register. The
	// parameter of the same name hides the member, so this-> is needed.
	if (!this->value->getTargetObject () && (UControl::style & kRespectValue) == 0)
		this->value->setMax (0);
	// Both are what the group last passed on to its members; updateFrom compares against them to
	// tell real changes from mere announcements.
	enabledState = this->value->isEnabled ();
	shownIndex = this->value->getValue ();
	layoutView (this);
}

URadioGroup::URadioGroup (const URadioGroup& other)
: UControl (other), UViewLayouter (other), enabledState (other.enabledState), shownIndex (other.shownIndex)
{
	for (const Member& m : other.members)
		if (m.value)
		{
			// Subscribing here matches the destructor, which withdraws from each entry that has a
			// value.
			members.push_back (m);
			m.value->addDependent (this);
		}
}

URadioGroup::~URadioGroup ()
{
	// A retake message may still be queued, and it must not reach a destroyed group.
	FMessenger::instance ()->removeMessages (this);
	for (const Member& m : members)
		if (m.value)
			m.value->removeDependent (this);
}

void URadioGroup::setMargins (int32 left, int32 top, int32 right, int32 bottom)
{
	// The layouter keeps one margin a direction: the left and top ones.
	UViewLayouter::setMargins (left, top, getSpacingX (), getSpacingY ());
	layoutView (this);
}

void URadioGroup::setSpacing (int32 x, int32 y)
{
	UViewLayouter::setMargins (getMarginX (), getMarginY (), x, y);
	layoutView (this);
}

void URadioGroup::setStyle (uint32 newStyle)
{
	UControl::setStyle (newStyle);
	UViewLayouter::setStyle (int32 (newStyle));
	layoutView (this);
}

int32 URadioGroup::indexOfValue (const CmObject* v) const
{
	// Entries whose value was destroyed hold null until they are retaken; the check keeps a null
	// argument from matching one.
	for (size_t i = 0; i < members.size (); i++)
		if (members[i].value && members[i].value == v)
			return int32 (i);
	return -1;
}

UValue* URadioGroup::getMemberValue (int32 index) const
{
	return index >= 0 && index < countMembers () ? members[size_t (index)].value : nullptr;
}

// Makes an added control a choice. Plain views and controls without a value remain ordinary
// children, and a second control on an already registered value adds no member.
void URadioGroup::registerMember (UControl* control)
{
	if (!control || !control->canProvideValue ())
		return;
	UValue* memberValue = control->getValue ();
	if (!memberValue || indexOfValue (memberValue) >= 0)
		return;
	memberValue->addDependent (this);
	members.push_back ({control, memberValue});
	// The new member's index; the third member gives 2 and raises the maximum to 2 if it was
	// lower.
	const int32 i = countMembers () - 1;
	if ((UControl::style & kRespectValue) == 0 && value->getMax () < i)
		setMax (i);
	// Decides who wins at the start. A value without a target follows a member that is already on.
	// With a target the value is authoritative, and the member is set to match it.
	if (!value->getTargetObject ())
	{
		if (memberValue->getValue () != memberValue->getMin ())
		{
			// Set ahead of the value, so that its announcement finds the members already showing
			// this index.
			shownIndex = i;
			value->setValue (i);
		}
	}
	else
	{
		// Updates are off so that the adjustment isn't mistaken for the user's choice.
		const bool wasOff = (memberValue->getFlags () & UValueFlags::kUpdatesOff) != 0;
		memberValue->enableUpdates (false);
		memberValue->setValue (value->getValue () == i ? memberValue->getMax () : memberValue->getMin ());
		memberValue->enableUpdates (!wasOff);
	}
	// A disabled group disables newcomers, while an enabled one leaves a disabled choice as it is.
	if (!value->isEnabled ())
		memberValue->setEnabled (false);
}

bool URadioGroup::addView (UView* view)
{
	// Null for a view that is no control, which registerMember accepts. Registration waits until
	// the base class has taken the view.
	auto* control = FCast<UControl> (view);
	if (!UControl::addView (view))
		return false;
	registerMember (control);
	if ((UControl::style & (kHorizontal | kVertical)) != 0)
		layoutView (this);
	return true;
}

bool URadioGroup::removeView (UView* view)
{
	// Withdraws before the base class removes the view, as control and value may not outlive that.
	// Erasing invalidates the iterator, so the loop ends there.
	for (auto it = members.begin (); it != members.end (); ++it)
		if (it->control == view)
		{
			if (it->value)
				it->value->removeDependent (this);
			members.erase (it);
			break;
		}
	return UControl::removeView (view);
}

bool URadioGroup::attached (UView* newParent)
{
	// With this style registration leaves the range alone; it is set here from the members
	// present, so four of them give a maximum of 3.
	if ((UControl::style & kRespectValue) != 0)
		setMax (countMembers () - 1);
	return UControl::attached (newParent);
}

// Brings the members in line with an index. One out of range, such as -1, turns all of them off. A
// disabled member isn't switched on, but the others still go off.
void URadioGroup::selectMember (int32 index)
{
	if (index < 0 || index >= countMembers ())
	{
		for (const Member& m : members)
			if (m.value)
				m.value->setValue (m.value->getMin ());
		return;
	}
	UValue* on = members[size_t (index)].value;
	// Its announcement comes back to updateFrom, where the group's value already has this index
	// and so isn't edited a second time.
	if (on && on->isEnabled () && on->getValue () != on->getMax ())
		radioSwitchOn (on, on->getMax ());
	for (size_t i = 0; i < members.size (); i++)
		if (int32 (i) != index && members[i].value)
			radioSilentlyOff (members[i].value);
}

void URadioGroup::followEnabled ()
{
	const bool enabled = value->isEnabled ();
	// The value reports being enabled or disabled with the same message as a value change, so the
	// stored state shows whether anything happened.
	if (enabled == enabledState)
		return;
	enabledState = enabled;
	UView::setEnabled (enabled);
	for (const Member& m : members)
		if (m.value)
			m.value->setEnabled (enabled);
	// A disabled group must not keep the keyboard: focus on the group or anything inside it is
	// dropped.
	if (!enabled)
		if (UDesktop* desktop = UDesktop::instance ())
			if (UView* focus = desktop->getFocusView (); focus && (focus == this || focus->hasAncestor (this)))
				desktop->setFocusView (nullptr);
}

// Fills the gaps left by destroyed values. The entries kept their places meanwhile, so the indices
// of the other members haven't moved.
void URadioGroup::retakeMembers ()
{
	for (Member& m : members)
		if (!m.value && m.control)
		{
			UValue* fresh = m.control->getValue ();
			if (fresh && indexOfValue (fresh) < 0)
			{
				m.value = fresh;
				fresh->addDependent (this);
			}
		}
}

void URadioGroup::updateFrom (CmObject* sender, int32 message)
{
	const int32 member = sender ? indexOfValue (sender) : -1;
	if (member >= 0)
	{
		if (message == kDestroyed)
		{
			// The value goes: forget it, and take the control's fresh value
			// once the control has made it (after this event).
			members[size_t (member)].value = nullptr;
			FMessenger::instance ()->post (this, new FMessage (kRetakeMembers), true);
			return;
		}
		UValue* memberValue = members[size_t (member)].value;
		// A member going off is no choice and leaves the group's value alone.
		if (message != 1 || memberValue->getValue () == memberValue->getMin ())
			return;
		// Recorded before the value changes: otherwise the value's own announcement would look
		// like an outside change and run selectMember.
		shownIndex = member;
		if (value->getValue () != member)
			radioSwitchOn (value, member);
		for (size_t i = 0; i < members.size (); i++)
			if (int32 (i) != member && members[i].value)
				radioSilentlyOff (members[i].value);
		return;
	}
	if (sender == value && message == 1)
	{
		// Range changes announce themselves like value changes: only a
		// value other than the one the members show moves them.
		if (value->getValue () != shownIndex)
		{
			shownIndex = value->getValue ();
			selectMember (shownIndex);
		}
		followEnabled ();
	}
	UControl::updateFrom (sender, message);
}

int32 URadioGroup::handleMessage (FMessage* message)
{
	if (message && message->hasId (kRetakeMembers))
	{
		retakeMembers ();
		return 1;
	}
	if (message && message->hasId ("Wheel"))
	{
		const int64 axis = message->getInt ("Axis");
		// A horizontal group leaves axis 1 to others and a vertical one axis 2, so a surrounding
		// view can still use them.
		if ((axis == 1 && (UControl::style & kHorizontal) != 0) || (axis == 2 && (UControl::style & kVertical) != 0))
			return 0;
		if (value->isEnabled () && value->getKind () != UValueFlags::kKindSwitch)
		{
			value->beginEdit ();
			double distance = message->getFloat ("Distance");
			// Joined by "or": an inverted wheel on a reversed range turns the direction once, not
			// twice.
			if (message->getInt ("Inverted") != 0 || value->getKind () == UValueFlags::kKindReverseRange)
				distance = -distance;
			// Computed in 64 bits because the distance between extreme int32 limits doesn't fit in
			// 32.
			if (value->getFlag8000 () || int64 (value->getMax ()) - value->getMin () < kRadioWheelRange)
			{
				if (distance < 0)
					value->decrement ();
				else if (distance > 0)
					value->increment ();
			}
			else
			{
				UController* c = UController::instance ();
				// A distance of 1 moves by a hundredth of the range, or by a five-hundredth with
				// Shift. On 0..1000 that is 10 or 2.
				const double factor = c && (c->getModifiers () & kShiftModifier) != 0 ? 0.002 : 0.01;
				double position = value->getNormalized () + distance * factor;
				// A wrapping value gets the position beyond its ends, since that is what carries
				// it round.
				if (!value->isWrapping ())
					position = std::clamp (position, 0.0, 1.0);
				value->setNormalizedAndNotify (float (position), true);
			}
			value->endEdit (false);
			return 1;
		}
	}
	return UControl::handleMessage (message);
}

//------------------------------------------------------------------------
// URadioGroupControl
//------------------------------------------------------------------------

URadioGroupControl::URadioGroupControl () : UControl (URect (), nullptr, nullptr, 0) {}

URadioGroupControl::URadioGroupControl (const URect& size, uint32 style, UValue* given, UBitmapCollection* collection)
: UControl (size, nullptr, given ? given : IPtr<UStringListValue>::adopt (new UStringListValue).get (), style),
  bitmaps (collection)
{
	// The substitute value made for a null argument has no entries yet, so there is nothing to
	// build.
	if (given)
		buildButtons ();
}

URadioGroupControl::URadioGroupControl (const URadioGroupControl& other)
: UControl (other), bitmaps (other.bitmaps)
{
	// The copy gets buttons with values of their own, made from its value's entries; sharing the
	// original's would tie the two controls together.
	buildButtons ();
}

URadioGroupControl::~URadioGroupControl ()
{
	for (UControl* b : buttons)
		b->getValue ()->removeDependent (this);
}

UControl* URadioGroupControl::getButton (int32 index) const
{
	return index >= 0 && index < countButtons () ? buttons[size_t (index)] : nullptr;
}

// Creates one button per entry from minimum to maximum, in cells of equal size. Pixels left by the
// division stay unused: a height of 100 for three entries gives cells of 33 and leaves 1.
void URadioGroupControl::buildButtons ()
{
	const int32 last = value->getMax ();
	const int32 n = last - value->getMin () + 1;
	if (n <= 0)
		return;
	const bool side = (style & kSideBySide) != 0;
	const int32 step = side ? frame.getWidth () / n : frame.getHeight () / n;
	const int32 saved = value->getValue ();
	const bool wasOff = (value->getFlags () & UValueFlags::kUpdatesOff) != 0;
	// The value is walked through all its entries below, because it can only spell out its current
	// one. Updates stay off until the old value is back, so nobody hears of the detour.
	value->enableUpdates (false);
	UScheme* scheme = getScheme ();
	for (int32 i = 0; value->getMin () + i <= last; i++)
	{
		value->setValue (value->getMin () + i);
		String text;
		value->toString (text);
		URect r (0, 0, side ? step : frame.getWidth (), side ? frame.getHeight () : step);
		r.moveTo (side ? Point (i * step, 0) : Point (0, i * step));
		UControl* button = nullptr;
		UBitmap* bitmap = bitmaps ? bitmaps->at (i) : nullptr;
		auto own = IPtr<UValue>::adopt (new UValue);
		if (bitmap)
		{
			// A bitmap button takes the bitmap's size and just its corner from the cell.
			URect b (r.left, r.top, r.left + bitmap->getWidth (), r.top + bitmap->getHeight ());
			button = new USwitch (b, own.get (), bitmap, USwitchBase::kOnOff);
		}
		else
		{
			// The scheme has the first say about the look; without one, or if it returns null, the
			// platform's button is used.
			button = scheme ? scheme->createControl (kRadioButtonKind, r, 0, own.get (), text.text16 ()) : nullptr;
			if (!button)
				button = new UPlatformRadioButton (r, own.get (), text.text16 ());
		}
		button->getValue ()->addDependent (this);
		// The position in this list is the entry's offset from the minimum, and all later lookups
		// rely on that.
		buttons.push_back (button);
		addView (button);
	}
	value->setValue (saved);
	value->enableUpdates (!wasOff);
	// The chosen entry's button starts on, unannounced: an announcement
	// delivered later would switch off a button the user chose meanwhile.
	const int32 on = saved - value->getMin ();
	if (UControl* b = getButton (on))
	{
		UValue* v = b->getValue ();
		v->enableUpdates (false);
		v->setValue (v->getMax ());
		v->enableUpdates (true);
	}
}

int32 URadioGroupControl::indexOfButtonValue (const CmObject* v) const
{
	for (size_t i = 0; i < buttons.size (); i++)
		if (buttons[i]->getValue () == v)
			return int32 (i);
	return -1;
}

void URadioGroupControl::updateFrom (CmObject* sender, int32 message)
{
	const int32 index = sender ? indexOfButtonValue (sender) : -1;
	if (index >= 0)
	{
		UControl* button = buttons[size_t (index)];
		if (message == kDestroyed)
		{
			// Without its value the button can't stand for an entry, so it goes too. A successful
			// removeView hands the reference back, which is why a release follows it.
			button->getValue ()->removeDependent (this);
			buttons.erase (buttons.begin () + index);
			if (removeView (button))
				button->release ();
			return;
		}
		UValue* v = button->getValue ();
		if (message != 1 || v->getValue () == v->getMin ())
			return;
		// The buttons going off end at the minimum check above when they report, so they don't
		// start another round.
		for (size_t i = 0; i < buttons.size (); i++)
			if (int32 (i) != index)
				buttons[i]->setIntValue (buttons[i]->getMin ());
		// Index and value differ by the minimum: with entries 5 to 8, button 2 stands for 7.
		if (value->getValue () - value->getMin () != index)
			radioSwitchOn (value, value->getMin () + index);
		return;
	}
	// Switching on the matching button is enough here: its report comes back through the branch
	// above, which clears the others. A value without a button changes nothing.
	if (sender == value && message == 1)
		if (UControl* b = getButton (value->getValue () - value->getMin ()))
			if (b->getValue ()->getValue () == b->getValue ()->getMin ())
				radioSwitchOn (b->getValue (), b->getValue ()->getMax ());
	UControl::updateFrom (sender, message);
}

//------------------------------------------------------------------------
// URadioValueGroup
//------------------------------------------------------------------------

URadioValueGroup::URadioValueGroup ()
{
	indexValue = new UStringListValue;
	// As the target, this object receives the index changes in updateFrom.
	indexValue->setTarget (this, kIndexTag, false);
}

URadioValueGroup::URadioValueGroup (const URadioValueGroup& other) : FController (other)
{
	indexValue = new UStringListValue;
	indexValue->setTarget (this, kIndexTag, false);
	// The copy refers to the same value objects under the same names. Its index is a new value
	// that doesn't take over the original's position.
	for (size_t i = 0; i < other.values.size (); i++)
		addValue (other.values[i], other.indexValue->getStringAt (int32 (i)));
}

URadioValueGroup::~URadioValueGroup ()
{
	for (UValue* v : values)
	{
		v->removeDependent (this);
		v->release ();
	}
	// Someone may still hold the index value after the release, so it must first forget this
	// object.
	indexValue->setTarget (nullptr, 0, false);
	indexValue->release ();
}

// Adds a reference of its own, so the caller keeps the one it has. Value and name are appended
// together because their positions must match. A missing or empty name becomes the position, "2"
// for the third value.
UValue* URadioValueGroup::addValue (UValue* v, const char16* name)
{
	if (!v)
		return nullptr;
	v->addRef ();
	v->addDependent (this);
	values.push_back (v);
	if (name && *name)
		indexValue->appendString (name);
	else
	{
		const std::string number = std::to_string (values.size () - 1);
		String text;
		text.assign (number.c_str ());
		indexValue->appendString (text.text16 ());
	}
	return v;
}

UValue* URadioValueGroup::findValue (const char8* name)
{
	if (!name)
		return nullptr;
	if (std::string (name) == "index")
		return indexValue;
	char* end = nullptr;
	const long index = std::strtol (name, &end, 10);
	// The whole text must be a number: "2" finds the third value, while "2x" and an empty name
	// find nothing.
	if (end == name || *end != 0 || index < 0 || index >= long (values.size ()))
		return nullptr;
	return values[size_t (index)];
}

void URadioValueGroup::updateFrom (CmObject* sender, int32 message)
{
	auto* v = FCast<UValue> (sender);
	if (!v || message != 1)
		return;
	if (v == indexValue)
	{
		const int32 index = indexValue->getValue ();
		// The value switched on reports back to this method, and that second pass clears the
		// others.
		if (index >= 0 && index < int32 (values.size ()))
			radioSwitchOn (values[size_t (index)], values[size_t (index)]->getMax ());
		return;
	}
	const auto it = std::find (values.begin (), values.end (), v);
	// Unknown values and those going off are ignored, which also stops the reports caused by
	// clearing the others below.
	if (it == values.end () || v->getValue () == v->getMin ())
		return;
	for (UValue* other : values)
		if (other != v)
			other->setValue (other->getMin ());
	indexValue->setValue (int32 (it - values.begin ()));
}
