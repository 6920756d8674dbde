#include "ui/controls/uswitch.h"
#include "ui/controls/uswitchvariants.h"

#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "platform/graphics/igraphics.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uiservices.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/upen.h"
#include "ui/graphics/uscheme.h"
#include "ui/menus/umenu.h"
#include "ui/menus/umenuvalue.h"
#include "ui/skins/uieventhandlers.h"
#include "values/uvalue.h"

#include <algorithm>
#include <cstdlib>

DEFINE_FCLASS (USwitchBase, &UControl::metaClass, 1);
MetaClass USwitch::metaClass (
    "USwitch", [] () -> FUnknown* { return static_cast<FObject*> (new USwitch); }, nullptr, &USwitchBase::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (USwitch::BlendData, &CmObject::metaClass, 1);

namespace {

constexpr int32 kSwitchReturnKey = 4;
constexpr int32 kSwitchEnterKey = 19;
constexpr int32 kNoPreselection = (int32)0xFA0A1F01u;

// Replaces a counted bitmap pointer.
void assignBitmap (UBitmap*& slot, UBitmap* bitmap)
{
	if (slot == bitmap)
		return;
	if (bitmap)
		bitmap->addRef ();
	if (slot)
		slot->release ();
	slot = bitmap;
}

UController* controller ()
{
	return UController::instance ();
}

} // namespace

//------------------------------------------------------------------------
// popupValueMenu
//------------------------------------------------------------------------

int32 popupValueMenu (const UPoint& where, UValue* value, int32 columns, bool commandMenu)
{
	if (!value)
		return -1;
	UMenuValue* menuValue = asMenuValue (value);
	const bool byTag = menuValue && menuValue->isTagMode ();
	MenuValuePopupGuard guard (menuValue);
	IPtr<UMenu> menu = IPtr<UMenu>::adopt (makeValueMenu (value, nullptr, columns, commandMenu));
	if (!menu)
		return -1;
	const int32 marked = byTag && !commandMenu ? value->getValue () : kNoPreselection;
	int32 chosenTag = 0;
	const int32 chosen = menu->popup (where, -1, &chosenTag, marked);
	if (chosen < 0)
		return -1;
	if (byTag)
	{
		value->beginEdit ();
		value->setValueAndNotify (chosenTag);
		value->endEdit (true);
	}
	else
	{
		value->enableUpdates (false);
		const int32 minimum = value->getMin ();
		value->enableUpdates (true);
		value->beginEdit ();
		value->setValueAndNotify (chosen + minimum);
		value->endEdit (true);
	}
	return chosen;
}

//------------------------------------------------------------------------
// USwitchBase
//------------------------------------------------------------------------

USwitchBase::USwitchBase () = default;

USwitchBase::USwitchBase (const URect& size, UValue* value, UBitmap* bitmap, uint32 style)
: UControl (size, nullptr, nullptr, style)
{
	if (value)
		setValue (value);
	else
	{
		IPtr<UValue> own = adoptPtr (new UValue);
		setValue (own.get ());
	}
	assignBitmap (this->bitmap, bitmap);
}

USwitchBase::USwitchBase (const URect& size, UBitmap* bitmap, uint32 style) : USwitchBase (size, nullptr, bitmap, style) {}

USwitchBase::USwitchBase (const USwitchBase& other) : UControl (other)
{
	assignBitmap (bitmap, other.bitmap);
	assignBitmap (dimmed, other.dimmed);
}

USwitchBase::~USwitchBase ()
{
	assignBitmap (dimmed, nullptr);
	assignBitmap (bitmap, nullptr);
}

void USwitchBase::setBitmap (UBitmap* newBitmap)
{
	if (newBitmap == bitmap)
		return;
	assignBitmap (dimmed, nullptr);
	assignBitmap (bitmap, newBitmap);
	invalidate ();
}

void USwitchBase::keepDimmed (UBitmap* newDimmed)
{
	assignBitmap (dimmed, newDimmed);
}

void USwitchBase::setOpacity (int32 alpha)
{
	if (!bitmap)
		return;
	IPtr<UBitmap> copy = adoptPtr (new UBitmap (*bitmap));
	copy->setOpacity (std::clamp (alpha, 0, 255) / 255.0);
	setBitmap (copy.get ());
}

void USwitchBase::updateFrom (CmObject* sender, int32 message)
{
	if ((style & kFireCommand) != 0 && sender == value && message == 1)
	{
		if (value->getValue () != 0)
		{
			String category, name;
			if (getCommand (category, name) && uiServices ().runCommand)
				uiServices ().runCommand (category.text8 (), name.text8 (), true);
		}
		if (value->getValue () != 0)
			value->setValue (0);
	}
	UControl::updateFrom (sender, message);
}

void USwitchBase::setMouseOver (bool state)
{
	if (mouseOver == state)
		return;
	mouseOver = state;
	invalidate ();
}

bool USwitchBase::onMouseEnter (const UPoint& where)
{
	if ((style & kRollover) == 0)
		return false;
	setMouseOver (true);
	return true;
}

bool USwitchBase::onMouseLeave (const UPoint& where)
{
	if ((style & kRollover) != 0)
		setMouseOver (false);
	return true;
}

void USwitchBase::setPressedAndRedraw (bool state)
{
	setFlag (kPressed, state);
	invalidate ();
}

void USwitchBase::waitForRelease ()
{
	UController* c = controller ();
	while (getMouseButtons () != 0)
		if (!c || !c->trackStep ())
			break;
}

bool USwitchBase::sendSwitchMessage (bool post)
{
	CmObject* target = value->getTargetObject ();
	if (!target || !value->isEnabled ())
		return false;
	IPtr<FMessage> message = adoptPtr (new FMessage (kSwitchMessage));
	message->setInt ("Tag", value->getTag ());
	message->setObject ("Value", value, false);
	message->setObject ("Control", this, false);
	if (post)
	{
		FMessenger::instance ()->post (target, message.detach ());
		return true;
	}
	return target->handleMessage (message.get ()) != 0;
}

void USwitchBase::maximumOrStep (bool toMaximum)
{
	const int32 m = value->getMax (), n = value->getMin ();
	if (toMaximum)
		value->setValueAndNotify (m);
	else if (value->getValue () == m)
		value->setValueAndNotify (n);
	else
		value->setValueAndNotify (value->getValue () + 1);
}

void USwitchBase::returnToMinimum ()
{
	if (getMode () == kButton)
		value->setValue (value->getMin ());
	else
		value->setValueAndNotify (value->getMin ());
}

void USwitchBase::toggle (bool edits, bool byKey)
{
	notifyModifierHandler ();
	if (edits)
		value->beginEdit ();
	const int32 m = value->getMax (), n = value->getMin ();
	const bool on = value->getValue () == n;
	if (!byKey)
		UIEventCollection::instance ().fire (this, on ? UIEventCollection::kSwitchOn : UIEventCollection::kSwitchOff);
	value->setValueAndNotify (on ? m : n);
	if (edits)
	{
		invalidate ();
		if (!byKey)
			waitForRelease ();
		else if (UController* c = controller ())
			c->sleep (kKeyPressMs);
		value->endEdit (true);
	}
}

bool USwitchBase::onMouseDown (const UPoint& where)
{
	auto keep = sharePtr (this);
	if (!value->isEnabled ())
		return true;
	UController* c = controller ();
	if ((style & kModifiedClick) != 0 && (!c || c->getModifiers () == 0))
		return false;
	if ((style & kDragTransparent) != 0 && c && c->detectDrag ())
		return false;
	if (getPopupTemplateName ())
	{
		setPressedAndRedraw (true);
		const bool opened = openPopupTemplate ();
		setPressedAndRedraw (false);
		return opened;
	}
	const uint32 mode = getMode ();
	const bool edits = value->getFlag2000 ();
	const bool tracks = (style & (kImmediate | kClickThrough)) == 0 && !edits && mode != kMenu &&
	                    mode != kCommandMenu && mode != kOff && mode != kRepeat && mode != kNotify &&
	                    mode != kPostMessage;
	if (tracks)
	{
		setPressedAndRedraw (true);
		bool inside = true;
		while (getMouseButtons () != 0)
		{
			UPoint mouse;
			if (getMousePosition (mouse))
				inside = hitTest (mouse);
			if (inside != hasFlag (kPressed))
				setPressedAndRedraw (inside);
			if (!c || !c->trackStep ())
				break;
		}
		setFlag (kPressed, false);
		if (!inside)
		{
			invalidate ();
			return true;
		}
	}
	const int32 m = value->getMax (), n = value->getMin ();
	switch (mode)
	{
	case kOff:
		notifyModifierHandler ();
		UIEventCollection::instance ().fire (this, UIEventCollection::kSwitchOff);
		value->setValueAndNotify (n);
		invalidate ();
		break;
	case kOn:
		notifyModifierHandler ();
		UIEventCollection::instance ().fire (this, UIEventCollection::kSwitchOn);
		value->setValueAndNotify (m);
		invalidate ();
		break;
	case kOnOff:
		toggle (edits, false);
		break;
	case kMenu:
	case kCommandMenu:
	{
		setPressedAndRedraw (true);
		notifyModifierHandler ();
		UPoint corner (0, getHeight ());
		localToScreen (corner);
		popupValueMenu (corner, value, 1, mode == kCommandMenu);
		invalidate ();
		if (mode == kCommandMenu)
			value->setValue (0);
		setPressedAndRedraw (false);
		break;
	}
	case kNotify:
	case kPostMessage:
		setPressedAndRedraw (true);
		notifyModifierHandler ();
		sendSwitchMessage (mode == kPostMessage);
		waitForRelease ();
		setPressedAndRedraw (false);
		break;
	default: // push, button, increment, repeat, multiple
	{
		setPressedAndRedraw (true);
		notifyModifierHandler ();
		if (edits)
			value->beginEdit ();
		const int32 range = m - n;
		const bool toMaximum = (mode == kRepeat || range < 2) && !(mode == kIncrement && range > 0);
		maximumOrStep (toMaximum);
		if (!tracks)
		{
			uint32 last = UController::getTickCount ();
			uint32 delay = kRepeatFirstMs;
			while (getMouseButtons () != 0)
			{
				if (mode == kRepeat)
				{
					const uint32 now = UController::getTickCount ();
					if (now - last > delay)
					{
						value->setValueAndNotify (m);
						last = now;
						delay = kRepeatNextMs;
					}
				}
				if (!c || !c->trackStep ())
					break;
			}
		}
		if ((mode == kRepeat || range < 2) && (mode != kIncrement || range < 1) && (style & kFireCommand) == 0)
			returnToMinimum ();
		if (edits)
			value->endEdit (true);
		setPressedAndRedraw (false);
		break;
	}
	}
	return !((style & kClickThrough) != 0 && (style & kModifiedClick) == 0);
}

bool USwitchBase::onKeyDown (const UKeyCode& key)
{
	if (key.virtualKey != kSwitchReturnKey && key.virtualKey != kSwitchEnterKey)
		return false;
	auto keep = sharePtr (this);
	if (!value->isEnabled ())
		return true;
	if (getPopupTemplateName ())
		return openPopupTemplate ();
	UController* c = controller ();
	const bool edits = value->getFlag2000 ();
	const int32 m = value->getMax (), n = value->getMin ();
	const int32 range = m - n;
	switch (const uint32 mode = getMode ())
	{
	case kPush:
	case kButton:
	case kRepeat:
	case kOn: // grouped with push: the maximum, then back below a range of 2
		setPressedAndRedraw (true);
		if (edits)
			value->beginEdit ();
		maximumOrStep (mode == kRepeat || range < 2);
		if (c)
			c->sleep (kKeyPressMs);
		if (mode == kRepeat || range < 2)
			returnToMinimum ();
		if (edits)
			value->endEdit (true);
		setPressedAndRedraw (false);
		break;
	case kOnOff:
		toggle (edits, true);
		break;
	case kNotify:
	case kPostMessage:
	{
		setPressedAndRedraw (true);
		const uint32 start = UController::getTickCount ();
		sendSwitchMessage (mode == kPostMessage);
		const int32 spent = (int32)(UController::getTickCount () - start);
		if (c && spent < kKeyPressMs)
			c->sleep (kKeyPressMs - spent);
		setPressedAndRedraw (false);
		break;
	}
	default: break;
	}
	return true;
}

void USwitchBase::drawFocus (bool focused)
{
	if (!value->isEnabled ())
		return;
	if (!focused)
	{
		invalidate ();
		return;
	}
	UDrawPort port (this);
	port.setPen (UScheme::focusPen (getScheme ()));
	const int32 w = getWidth (), h = getHeight ();
	const bool down = hasFlag (kPressed) || value->getValue () != 0;
	const int32 a = down ? 4 : 3, b = down ? 3 : 4;
	port.moveTo (UPoint (a, a));
	port.lineTo (UPoint (w - b, a));
	port.lineTo (UPoint (w - b, h - b));
	port.lineTo (UPoint (a, h - b));
	port.lineTo (UPoint (a, a));
}

bool USwitchBase::detached (UView* oldParent)
{
	if ((style & kRollover) != 0)
		mouseOver = false;
	if ((style & kOffOnRemove) != 0)
		setIntValue (getMin ());
	return UControl::detached (oldParent);
}

bool USwitchBase::mapPlugValue (const UPoint& where, bool interactiveOnly, CmObject*& value, String& valueName)
{
	if ((style & kDragTransparent) != 0)
		return false;
	return UControl::mapPlugValue (where, interactiveOnly, value, valueName);
}

//------------------------------------------------------------------------
// USwitch
//------------------------------------------------------------------------

USwitch::BlendData::~BlendData ()
{
	releaseImages ();
}

void USwitch::BlendData::releaseImages ()
{
	assignBitmap (from, nullptr);
	assignBitmap (result, nullptr);
	assignBitmap (to, nullptr);
}

// Records the shown frame before a change and starts a cross-fade to the
// frame after it when the two differ ("blend" only).
class USwitch::BlendScope
{
public:
	BlendScope (USwitch& owner, bool pointer) : owner (owner)
	{
		if ((owner.style & kBlend) == 0)
			return;
		if (!owner.blend)
			owner.blend = new BlendData;
		if (pointer)
			owner.blend->currentFrame = owner.getFrameIndex ();
		before = owner.blend->currentFrame;
	}
	~BlendScope ()
	{
		BlendData* data = owner.blend;
		if (!data || (owner.style & kBlend) == 0)
			return;
		const int32 after = owner.getFrameIndex ();
		if (after == before)
			return;
		data->currentFrame = after;
		if (before < 0)
			return; // nothing was shown yet: no fade
		IPtr<UBitmap> fromImage = IPtr<UBitmap>::adopt (owner.copyFrame (before));
		IPtr<UBitmap> toImage = IPtr<UBitmap>::adopt (owner.copyFrame (after));
		if (!fromImage || !toImage)
			return;
		if (data->result)
			fromImage->copyFrom (data->result, URect (0, 0, data->result->getWidth (), data->result->getHeight ()),
			                     URect (0, 0, data->result->getWidth (), data->result->getHeight ()), 0);
		else
		{
			IPtr<UBitmap> result = adoptPtr (new UBitmap (*fromImage));
			assignBitmap (data->result, result.get ());
		}
		assignBitmap (data->from, fromImage.get ());
		assignBitmap (data->to, toImage.get ());
		data->drawnBlendValue = -1;
		UAnimator::removeAnimations (&owner);
		IValueAnimationTarget* target = &owner;
		if (after > before)
			UAnimator::animateQuadratic (target, kBlendAnimationId, 200, &owner, 0, 192, 255);
		else
			UAnimator::animateSigmoid (target, kBlendAnimationId, 800, &owner, 0, 255);
	}

private:
	USwitch& owner;
	int32 before = -1;
};

USwitch::USwitch () = default;

USwitch::USwitch (const URect& size, UValue* value, UBitmap* bitmap, uint32 style)
: USwitchBase (size, value, bitmap, style)
{
	applySizeRule ();
}

USwitch::USwitch (const URect& size, UBitmap* bitmap, uint32 style) : USwitchBase (size, nullptr, bitmap, style)
{
	applySizeRule ();
}

USwitch::USwitch (const USwitch& other) : USwitchBase (other), blend (other.blend)
{
	if (blend)
		blend->addRef ();
}

USwitch::~USwitch ()
{
	UAnimator::removeAnimations (this);
	if (blend)
		blend->release ();
}

void USwitch::applySizeRule ()
{
	if (bitmap)
	{
		frame.right = frame.left + bitmap->getWidth ();
		frame.bottom = frame.top + getFrameHeight ();
		updateClientRect ();
	}
	else if (frame.isEmpty ())
	{
		UScheme* scheme = getScheme ();
		if (!scheme)
			scheme = UScheme::getDefault ();
		if (scheme)
		{
			frame.right = frame.left + scheme->getSize (2);
			frame.bottom = frame.top + scheme->getSize (1);
			updateClientRect ();
		}
	}
}

tresult USwitch::queryInterface (const TUID _iid, void** obj)
{
	if (IValueAnimationTarget::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IValueAnimationTarget*> (this);
		return kResultOk;
	}
	return USwitchBase::queryInterface (_iid, obj);
}

int32 USwitch::getStateCount () const
{
	switch (getMode ())
	{
	case kOnOff:
	case kOn:
	case kMenu:
	case kCommandMenu: return 2;
	case kMultiple: return std::max (1, value->getMax ());
	default: return 1;
	}
}

int32 USwitch::getFrameHeight () const
{
	if (!bitmap)
		return 0;
	return bitmap->getHeight () / (getRowsPerState () * getStateCount ());
}

int32 USwitchBase::getPhase () const
{
	const uint32 mode = getMode ();
	if (hasFlag (kPressed))
		return 1;
	if ((mode == kPush || mode == kOff || mode == kMenu) && value->getValue () > value->getMin ())
		return 1;
	if ((style & kRollover) != 0 && mouseOver)
		return 2;
	return 0;
}

int32 USwitch::getStateIndex () const
{
	if (!value->isEnabled ())
		return 0;
	const uint32 mode = getMode ();
	int32 index = 0;
	if (mode == kOnOff || mode == kOn)
		index = value->getValue () != value->getMin () ? 1 : 0;
	else if (mode == kMultiple)
		index = value->getValue ();
	if ((style & kInvert) == 0)
		return index;
	if (mode == kOnOff || mode == kOn || mode == kMenu || mode == kCommandMenu)
		return 1 - index;
	if (mode == kMultiple)
		return value->getMax () - 1 - index;
	return 0;
}

int32 USwitch::getFrameIndex () const
{
	return getPhase () + getRowsPerState () * getStateIndex ();
}

bool USwitch::drawStateBitmap (UDrawPort& port, int32 flags)
{
	if (!bitmap)
		return false;
	const int32 w = getWidth (), h = getHeight ();
	const int32 top = getFrameHeight () * getFrameIndex ();
	const URect source (0, top, w, top + h);
	const URect destination (0, 0, w, h);
	if ((flags & 5) == 0)
		return port.drawBitmapRect (bitmap, source, destination, 0) == kResultOk;
	if (!dimmed)
	{
		IPtr<UBitmap> copy = IPtr<UBitmap>::adopt (bitmap->desaturated (0.5f, 0.5f));
		keepDimmed (copy.get ());
	}
	if (!dimmed)
		return false;
	return port.drawBitmapRect (dimmed, source, destination, 0) == kResultOk;
}

bool USwitch::hitsShape (const UPoint& where) const
{
	if (!bitmap || !bitmap->getPlatformBitmap ())
		return true;
	const UPoint origin = bitmap->getPixelOrigin ();
	const int32 x = where.x + origin.x;
	const int32 y = where.y + origin.y + getFrameHeight () * getFrameIndex ();
	UBitmapAccess access (bitmap->getPlatformBitmap (), Graphics::kReadPremultiplied);
	if (x < 0 || y < 0 || x >= access.getWidth () || y >= access.getHeight ())
		return true;
	uint8* row = access.getRow (y);
	if (!row)
		return true;
	return row[4 * x + access.alphaIndex] != 0;
}

UBitmap* USwitch::copyFrame (int32 index) const
{
	if (!bitmap)
		return nullptr;
	const int32 w = getWidth (), h = getHeight ();
	if (w < 1 || h < 1)
		return nullptr;
	auto* image = new UBitmap (UPoint (w, h), 0);
	const int32 top = getFrameHeight () * index;
	image->copyFrom (bitmap, URect (0, top, w, top + h), URect (0, 0, w, h), 0);
	return image;
}

void USwitch::composeBlend ()
{
	if (!blend || !blend->from || !blend->to || !blend->result || blend->blendValue == blend->drawnBlendValue)
		return;
	const int32 v = blend->blendValue;
	blend->result->clear ();
	{
		UOffscreen device (blend->result);
		const URect whole (0, 0, blend->result->getWidth (), blend->result->getHeight ());
		device.drawBitmapAlpha (blend->from, whole, whole, (uint8)(255 - v));
		device.drawBitmapAlpha (blend->to, whole, whole, (uint8)v);
	}
	blend->drawnBlendValue = v;
}

bool USwitch::setAnimatedValue (int32 tag, double animated)
{
	if (!blend)
		return true;
	blend->blendValue = std::clamp ((int32)animated, 0, 255);
	if (blend->blendValue >= 255)
	{
		blend->releaseImages ();
		blend->blendValue = 0;
		blend->drawnBlendValue = -1;
	}
	else
	{
		if (blend->blendValue == 0 && !blend->result && blend->from)
		{
			IPtr<UBitmap> result = adoptPtr (new UBitmap (*blend->from));
			assignBitmap (blend->result, result.get ());
		}
		composeBlend ();
	}
	invalidate ();
	return true;
}

void USwitch::updateFrom (CmObject* sender, int32 message)
{
	if (sender == value)
	{
		BlendScope scope (*this, false);
		USwitchBase::updateFrom (sender, message);
		return;
	}
	USwitchBase::updateFrom (sender, message);
}

int32 USwitch::handleMessage (FMessage* message)
{
	if (!message)
		return 0;
	if (message->hasId ("Wheel"))
		return 0;
	if (message->hasId ("GetOpticalClientRect"))
	{
		double threshold = 0;
		message->getFloat ("Threshold", threshold);
		auto* optical = new URect (client);
		if (bitmap && bitmap->getPlatformBitmap ())
		{
			const int32 limit = (int32)(threshold * 255);
			const int32 top = getFrameHeight () * getFrameIndex ();
			UBitmapAccess access (bitmap->getPlatformBitmap (), Graphics::kReadPremultiplied);
			int32 left = INT32_MAX, right = INT32_MIN, upper = INT32_MAX, lower = INT32_MIN;
			for (int32 y = 0; y < getHeight (); y++)
				if (uint8* row = access.getRow (top + y))
					for (int32 x = 0; x < std::min (getWidth (), access.getWidth ()); x++)
						if (row[4 * x + access.alphaIndex] > limit)
						{
							left = std::min (left, x);
							right = std::max (right, x + 1);
							upper = std::min (upper, y);
							lower = std::max (lower, y + 1);
						}
			if (left <= right && upper <= lower)
				*optical = URect (client.left + left, client.top + upper, client.left + right, client.top + lower);
		}
		message->setObject ("OpticalClient", optical, true);
		return 1;
	}
	return UControl::handleMessage (message);
}

void USwitch::draw (const URect& area)
{
	if (!value->isEnabled () && (style & kHideInactive) != 0)
		return;
	UDrawPort port (this);
	if (blend && blend->result)
	{
		composeBlend ();
		port.drawBitmap (blend->result, UPoint (0, 0), 0);
	}
	else
		drawStateBitmap (port, value->isEnabled () ? 0 : 5);
	if (value->isEnabled ())
		if (UWindow* window = getWindow (); window && window->isViewFocused (this))
			USwitchBase::drawFocus (true);
}

bool USwitch::onMouseDown (const UPoint& where)
{
	if (isShaped () && !hitsShape (where))
		return false;
	return USwitchBase::onMouseDown (where);
}

bool USwitch::onMouseMove (const UPoint& where)
{
	if (isShaped () && !hitsShape (where))
	{
		onMouseLeave (where);
		return false;
	}
	return true;
}

bool USwitch::onMouseEnter (const UPoint& where)
{
	if (isShaped () && !hitsShape (where))
		return false;
	BlendScope scope (*this, true);
	if ((style & kRollover) == 0)
		return false;
	setMouseOver (true);
	return true;
}

bool USwitch::onMouseLeave (const UPoint& where)
{
	BlendScope scope (*this, true);
	if ((style & kRollover) != 0)
		setMouseOver (false);
	return true;
}

bool USwitch::hasTooltip () const
{
	if (!value->isEnabled () && (style & kHideInactive) != 0)
		return false;
	return USwitchBase::hasTooltip ();
}

void USwitch::getTooltip (String& text, const UPoint& where)
{
	text.assign (u"");
	if (!value->isEnabled () && (style & kHideInactive) != 0)
		return;
	if (isShaped () && !hitsShape (where))
		return;
	USwitchBase::getTooltip (text, where);
}

bool USwitch::detached (UView* oldParent)
{
	if ((style & kBlend) != 0)
		UAnimator::removeAnimations (this);
	return USwitchBase::detached (oldParent);
}
