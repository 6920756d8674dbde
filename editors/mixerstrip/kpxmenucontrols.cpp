/*
 * Draws a value's text in a strip field and turns a click into a popup menu whose chosen entry
 * becomes the value. The base control supplies the drawing, the shortened-text tip and a plain
 * menu over an integer range; the bus and effect-type menus replace the click handling and look
 * behind a proxy for the kind of value they need. Drawing records the text it had to shorten, and
 * the tip methods read that record, so the tip reflects the last draw. The functions at the end
 * build the controls from skin nodes, and a start-up hook registers them by class name.
 */
#include "editors/mixerstrip/kpxmenucontrols.h"

#include "editors/mixerstrip/afolderlistcontrol.h"

// kpxchannel.h (through the strip node) holds its bus by counted reference.
#include "engine/bus/kpxopbus.h"
#include "editors/mixerstrip/kpxstripnode.h"
#include "mixer/aslotfolder.h"
#include "mixer/kpxbusvalue.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"

#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "ui/app/ucontroller.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/uscheme.h"
#include "ui/graphics/utextshortening.h"
#include "ui/menus/umenu.h"
#include "ui/menus/umenuvalue.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiregistries.h"
#include "values/uvalueproxy.h"

// None of the three classes has a default constructor; the skin functions at the end of the file
// create the two derived ones with their full arguments.
DEFINE_ABSTRACT_FCLASS (KPXMenuControl, &UControl::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (KPXChannelBusMenuControl, &KPXMenuControl::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (KpxFxTypeMenu, &KPXMenuControl::metaClass, 0);

namespace {

/** Command held (the controller's modifier bit 0x4). */
constexpr int32 kMenuControlCommandKey = 0x4;
/** The scheme's label font and colour. */
constexpr int32 kMenuControlLabelFont = 1;
constexpr int32 kMenuControlLabelColor = 20;
constexpr int32 kMenuControlInactiveColor = 21;

// Null passes through as null, and a value that is no proxy comes back unchanged, so callers need
// a null check but no proxy check.
UValue* menuControlSource (UValue* value)
{
	if (auto* proxy = value ? FCast<UValueProxy> (value) : nullptr)
		return proxy->getFinalSourceValue ();
	return value;
}

} // namespace

//------------------------------------------------------------------------
// KPXMenuControl
//------------------------------------------------------------------------

KPXMenuControl::KPXMenuControl (const URect& size, UValue* value, UBitmap* bitmap, const UPoint& bitmapOffset,
                                int32 just, int32 width)
: UControl (size, u"", value, 0), background (bitmap), offset (bitmapOffset), justification (just), displayWidth (width)
{
}

void KPXMenuControl::setTitle (const String& text, const URect& rect)
{
	title.assign (text);
	titleRect = rect;
	// An empty text switches the title off, so draw skips it whatever the rectangle.
	hasTitle = !text.isEmpty ();
}

UValue* KPXMenuControl::sourceValue () const
{
	return menuControlSource (getValue ());
}

String KPXMenuControl::getShownText ()
{
	String text;
	UValue* value = getValue ();
	// With showAtMinimum off, a value of range 0 to 5 standing at 0 gives an empty text, and at 1
	// its own text. A missing value also gives an empty text.
	if (textHidden || !value || (!showAtMinimum && value->getValue () == value->getMin ()))
		return text;
	value->toString (text);
	return text;
}

void KPXMenuControl::draw (const URect& area)
{
	UDrawPort port (this);
	const URect client = getClientRect ();
	if (background)
	{
		// The control shows a window of its own size cut from the bitmap at the offset: a 60 by 16
		// control with offset (120, 0) copies the area (120, 0, 180, 16).
		const URect source (offset.x, offset.y, offset.x + client.getWidth (), offset.y + client.getHeight ());
		port.drawBitmapRect (background, source, client, 0);
	}
	// A copy takes the inactive colour, so the stored font keeps its own colour for the time the
	// control is no longer dimmed.
	UFont shown (font);
	if (isDimmed ())
		if (UScheme* scheme = UScheme::getDefault ())
			shown.setColor (scheme->getColor (kMenuControlInactiveColor));
	port.setFont (shown);
	if (hasTitle)
		port.drawString (title.text16 (), titleRect, 0, 0);
	String text = getShownText ();
	// Cleared before the early return, otherwise a field that has become empty would still show
	// the earlier text in its tip.
	cutText = String ();
	if (text.isEmpty ())
		return;
	const URect box (0, 0, displayWidth < 0 ? client.getWidth () : displayWidth, client.getHeight ());
	// shortenText changes the text in place, so the whole text is kept aside to tell whether
	// anything was cut and to serve the tip.
	const String whole (text);
	shortenText (port, text, box, shortenMode ());
	if (!(text == whole))
		cutText = whole;
	port.drawString (text.text16 (), box, justification, 0);
}

bool KPXMenuControl::hasTooltip () const
{
	return !cutText.isEmpty () || UControl::hasTooltip ();
}

void KPXMenuControl::getTooltip (String& text, const UPoint& where)
{
	// The control's own tip is fetched first, because it is both the result when nothing was cut
	// and the part appended after the cut text otherwise.
	UControl::getTooltip (text, where);
	if (cutText.isEmpty ())
		return;
	String both (cutText);
	if (!text.isEmpty ())
		both.append (u" - ").append (text);
	text = both;
}

int32 KPXMenuControl::shortenMode () const
{
	return kShortenLetters;
}

// The value itself supplies the entry texts: it is stepped through its range and asked for its
// text at each step. Only the final choice goes through setValueAndNotify.
bool KPXMenuControl::onMouseDown (const UPoint& where)
{
	UValue* value = getValue ();
	if (!value)
		return false;
	const int32 current = value->getValue ();
	auto menu = adoptPtr (new UMenu);
	for (int32 v = value->getMin (); v <= value->getMax (); ++v)
	{
		value->setValue (v);
		String text;
		value->toString (text);
		UCommandMenuItem* item = menu->appendItem (text.text16 (), v, nullptr);
		if (item && v == current)
			item->setChecked (true);
	}
	// The loop leaves the value at its maximum, so it is put back before the menu opens.
	value->setValue (current);
	UPoint at (0, 0);
	localToScreen (at);
	const int32 chosen = menu->popup (at, -1, nullptr, UMenu::kNoMark, nullptr, this);
	// A negative result means nothing was chosen. Otherwise the result counts entries from 0, so
	// the minimum is added: in a range of 3 to 7, result 2 sets 5.
	if (chosen < 0)
		value->setValue (current);
	else
		value->setValueAndNotify (value->getMin () + chosen);
	return true;
}

int32 KPXMenuControl::handleMessage (FMessage* message)
{
	// Answering 1 here keeps the message from UControl's own handling.
	if (message && message->hasId ("Wheel"))
		return 1;
	return UControl::handleMessage (message);
}

//------------------------------------------------------------------------
// KPXChannelBusMenuControl
//------------------------------------------------------------------------

KPXChannelBusMenuControl::KPXChannelBusMenuControl (const URect& size, UValue* value, UBitmap* bitmap,
                                                    const UPoint& bitmapOffset, int32 just, int32 width,
                                                    bool noSelection)
: KPXMenuControl (size, value, bitmap, bitmapOffset, just, width), noChannelSelection (noSelection)
{
	// A value that is not a bus value keeps its text at the minimum. This is only the default; the
	// skin function may change it after construction.
	KPXBusValue* bus = getBusValue ();
	setShowAtMinimum (!(bus && bus->getCode () == KPXBusValue::kSendTarget));
}

int32 KPXChannelBusMenuControl::shortenMode () const
{
	return kShortenPortName;
}

KPXBusValue* KPXChannelBusMenuControl::getBusValue () const
{
	UValue* source = sourceValue ();
	return source ? FCast<KPXBusValue> (source) : nullptr;
}

bool KPXChannelBusMenuControl::onMouseDown (const UPoint& where)
{
	// The menu opens at the field's lower edge, leaving the text visible, while the base control's
	// opens at its top left corner.
	UPoint at (0, getClientRect ().getHeight ());
	localToScreen (at);
	KPXBusValue* bus = getBusValue ();
	UController* controller = UController::instance ();
	if (!noChannelSelection && controller && (controller->getModifiers () & kMenuControlCommandKey) && bus)
	{
		KpxOpBus* target = bus->getBus ();
		KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
		// The second argument is false only for a track input, and true for the other kinds of bus
		// value. When no bus, mixer or channel is found, the click goes on to the ordinary menu
		// even with Command held.
		KPXChannel* channel = target && mixer ? mixer->findChannelByBus (target, bus->getCode () != KPXBusValue::kTrackInput) : nullptr;
		if (channel)
		{
			auto message = adoptPtr (new FMessage ("Change Selection Channel"));
			message->setObject ("KPXChannel", static_cast<CmObject*> (channel), false);
			FMessenger::instance ()->post (static_cast<FObject*> (mixer), message.get ());
			return true;
		}
	}
	// The click counts as handled although there is no menu to open.
	if (!bus)
		return true;
	auto menu = adoptPtr (new UMenu (nullptr, 1024));
	bus->buildMenu (menu.get (), -1, true);
	int32 tag = 0;
	UMenuItem* chosen = nullptr;
	menu->popup (at, -1, &tag, bus->getValue (), &chosen, this);
	// The chosen item's tag is itself the new value, unlike the base control's menu, where the
	// result is a position. A dismissed menu leaves chosen null and the value untouched.
	if (chosen)
		bus->setValueAndNotify (chosen->getTag ());
	return true;
}

//------------------------------------------------------------------------
// KpxFxTypeMenu
//------------------------------------------------------------------------

KpxFxTypeMenu::KpxFxTypeMenu (const URect& size, UValue* value, UBitmap* bitmap, const UPoint& bitmapOffset,
                              int32 just, int32 width, bool showFirst)
: KPXMenuControl (size, value, bitmap, bitmapOffset, just, width)
{
	setShowAtMinimum (showFirst);
	if (APluginSlot* slot = getSlot ())
	{
		// The order fixes the indices that isDimmed relies on: 0 bypass, 1 temporarily disabled, 2
		// on. An entry stays null when the slot has no such value.
		const int32 tags[3] = {APluginSlot::kBypassTag, APluginSlot::kTempDisabledTag, APluginSlot::kOnTag};
		for (int32 i = 0; i < 3; ++i)
			if ((slotStates[i] = slot->getParameterValue (tags[i])) != nullptr)
			{
				// The reference keeps the value alive while this control is its dependent;
				// letGoOfValue ends the arrangement.
				slotStates[i]->addRef ();
				slotStates[i]->addDependent (this);
			}
	}
}

KpxFxTypeMenu::~KpxFxTypeMenu ()
{
	// The last argument is true only in updateFrom, when the value itself announces its
	// destruction.
	for (UValue*& state : slotStates)
		letGoOfValue (state, this, false);
}

APluginSlot* KpxFxTypeMenu::getSlot () const
{
	// The slot is found through the source, as the target object is asked of the real value and
	// not of a proxy. Any missing link, or a target of another class, gives null.
	UValue* source = sourceValue ();
	CmObject* target = source ? source->getTargetObject () : nullptr;
	return target ? FCast<APluginSlot> (target) : nullptr;
}

bool KpxFxTypeMenu::isDimmed ()
{
	if (UValue* shown = getValue (); shown && !shown->isEnabled ())
		return true;
	// An empty slot keeps its bypass switch; its "No Effect" reads as any.
	APluginSlot* slot = getSlot ();
	if (!slot || !slot->isAssigned ())
		return false;
	// These two dim the text when they are not 0, while the third works the other way round and
	// dims at 0. With bypass 0, disabled 0 and on 0, the text is dimmed; a state that is null
	// never dims.
	for (UValue* state : {slotStates[0], slotStates[1]})
		if (state && state->getValue () != 0)
			return true;
	// Switched off from its editor's "On": it passes the signal untouched.
	return slotStates[2] && slotStates[2]->getValue () == 0;
}

void KpxFxTypeMenu::updateFrom (CmObject* sender, int32 message)
{
	// The sender is tested for null first, since an unfilled entry would otherwise match a null
	// sender.
	for (UValue*& state : slotStates)
		if (sender && sender == static_cast<CmObject*> (state))
		{
			if (message == kDestroyed)
				letGoOfValue (state, this, true);
			else
				invalidateRect (URect (0, 0, getWidth (), getHeight ()));
			return;
		}
	KPXMenuControl::updateFrom (sender, message);
}

UMenuValue* KpxFxTypeMenu::getMenuValue () const
{
	UValue* source = sourceValue ();
	return source ? FCast<UMenuValue> (source) : nullptr;
}

bool KpxFxTypeMenu::onMouseDown (const UPoint& where)
{
	UPoint at (0, getClientRect ().getHeight ());
	localToScreen (at);
	UValue* value = getValue ();
	if (value && !value->isEnabled ())
		return true;
	UMenuValue* menuValue = getMenuValue ();
	if (!menuValue || !menuValue->getMenu ())
		return false;
	// The menu is prepared anew for each click, which is why it can be emptied at the end.
	menuValue->beforePopup ();
	UMenu* menu = menuValue->getMenu ();
	menu->setFlags (4, true);
	UMenuItem* chosen = nullptr;
	menu->popup (at, -1, nullptr, menuValue->getValue (), &chosen, this);
	if (chosen)
	{
		// The chosen item belongs to the menu, so its tag is read and applied before removeAll.
		const int32 tag = chosen->getTag ();
		// The maximum is raised first so that the tag lies within the range when it is set: with a
		// maximum of 12, choosing tag 40 makes the maximum 40. Nothing here lowers it again.
		if (tag > menuValue->getMax ())
			menuValue->setMax (tag);
		menuValue->setValueAndNotify (tag);
	}
	menu->removeAll ();
	return true;
}

//------------------------------------------------------------------------
// Skin classes
//------------------------------------------------------------------------

namespace {

int32 menuControlJustification (FControlNode* node)
{
	// Without a node or a justification attribute the result is 0.
	uint64 bits = 0;
	return node && node->getJustification (bits) ? int32 (bits) : 0;
}

/** The font of the skin around the control; without one the default
 * scheme's label font in its label colour (a default font draws dark on
 * the strip). */
UFont menuControlFont (FControlNode* node)
{
	UFont font;
	if (UIDescription::findEnclosingFont (node, font))
		return font;
	if (UScheme* scheme = UScheme::getDefault ())
	{
		font = scheme->getFont (kMenuControlLabelFont);
		font.setColor (scheme->getColor (kMenuControlLabelColor));
	}
	return font;
}

int32 menuControlDisplayWidth (FControlNode* node)
{
	// The answer -1 makes draw use the control's full width.
	int32 width = -1;
	return node && node->getAttributeInt ("displaywidth", width) ? width : -1;
}

UView* menuMakeBusControl (FControlNode* node, IController* controller)
{
	KpxStripNode in (node, controller);
	auto* control = new KPXChannelBusMenuControl (in.rect, in.value ().get (), in.bitmap ("bitmap"), in.offset,
	                                              menuControlJustification (node), menuControlDisplayWidth (node),
	                                              in.styleHas ("noSelectBus"));
	// The style words are applied after construction because the constructor has already chosen
	// whether the minimum shows; "showNoBus" must come later to override it.
	control->setTextHidden (in.styleHas ("textinvisible"));
	// "showNoBus": a send without destination reads "No Bus" in words
	// instead of an empty field (the inspector's and the strips' sends).
	if (in.styleHas ("showNoBus"))
		control->setShowAtMinimum (true);
	control->setFont (menuControlFont (node));
	return control;
}

UView* menuMakeFxType (FControlNode* node, IController* controller, bool showFirst)
{
	KpxStripNode in (node, controller);
	// The display width is fixed at -1, so an effect-type field uses its full width and a
	// "displaywidth" attribute has no effect on it.
	auto* control = new KpxFxTypeMenu (in.rect, in.value ().get (), in.bitmap ("bitmap"), in.offset,
	                                   menuControlJustification (node), -1, showFirst);
	control->setTextHidden (in.styleHas ("invisible"));
	control->setFont (menuControlFont (node));
	return control;
}

UView* menuMakeFxTypePlain (FControlNode* node, IController* controller)
{
	// With false, a value at its minimum leaves the field empty; the variant below shows that
	// first entry's text.
	return menuMakeFxType (node, controller, false);
}

UView* menuMakeFxTypeWithFirst (FControlNode* node, IController* controller)
{
	return menuMakeFxType (node, controller, true);
}

OneTimeProcedure menuControlsHook (true, [] () { return registerMenuControlClasses (); }, "KPXMenuControls", 50);

} // namespace

bool registerMenuControlClasses ()
{
	// These names are the ones skins refer to, so changing one breaks the skins that use it.
	registerControlClass ("KpxChannelBusMenuControl", menuMakeBusControl);
	registerControlClass ("KpxFxTypeMenu", menuMakeFxTypePlain);
	registerControlClass ("KpxFxTypeMenuWithFirst", menuMakeFxTypeWithFirst);
	registerFolderListControl ();
	return true;
}
