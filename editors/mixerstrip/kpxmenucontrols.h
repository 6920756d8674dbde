// The strip's menu controls: text fields that pop up a menu when clicked.
// KPXMenuControl shows its value's text over an optional background bitmap
// and pops up one entry per integer of the value's range; the channel bus
// menu (skin class "KpxChannelBusMenuControl") pops up the bus menu of its
// KPXBusValue, or with Command held (unless its style says "noSelectBus")
// selects the channel on the other end of the bus; the effect-type menu
// (skin classes "KpxFxTypeMenu" and "KpxFxTypeMenuWithFirst") pops up the
// menu of its menu value, rebuilt before and emptied after each popup. The
// wheel never steps any of them. An effect-type menu of an insert slot draws
// its text in the scheme's inactive label colour while the slot's insert is
// bypassed or the slot is disabled (deactivated, unloaded, frozen), so the
// strip shows what the inserts' list says in words.
//
// Threads: main thread only.
#pragma once

#include "ui/controls/ucontrol.h"
#include "ui/graphics/ufont.h"

#include "core/fstring.h"

class APluginSlot;
class UBitmap;
class UMenuValue;
class KPXBusValue;

/** Registers the skin classes of the menu controls (start-up hook
 * "KPXMenuControls"). True. */
bool registerMenuControlClasses ();

//------------------------------------------------------------------------
class KPXMenuControl : public UControl
{
public:
	DECLARE_CMCLASS (KPXMenuControl, UControl)

	/** displayWidth -1: the control's width. The bitmap is borrowed. */
	KPXMenuControl (const URect& size, UValue* value, UBitmap* background, const UPoint& offset,
	                int32 justification, int32 displayWidth);

	void setFont (const UFont& value) { font = value; }
	const UFont& getFont () const { return font; }
	void setTitle (const String& text, const URect& rect);
	void setTextHidden (bool hidden) { textHidden = hidden; }
	bool isTextHidden () const { return textHidden; }
	void setShowAtMinimum (bool show) { showAtMinimum = show; }
	bool getShowAtMinimum () const { return showAtMinimum; }
	/** The text drawn now (empty while hidden or at the minimum unshown). */
	String getShownText ();

	void draw (const URect& area) override;
	/** One entry per integer of the range, the current one checked; the
	 * chosen one set as the user's edit. */
	bool onMouseDown (const UPoint& where) override;
	/** "Wheel" is swallowed. */
	int32 handleMessage (FMessage* message) override;
	bool canProvideValue () const override { return false; }
	/** A text drawn shortened tells itself whole in the tip, before the
	 * control's own tip ("Not Connected - Output"). */
	bool hasTooltip () const override;
	void getTooltip (String& text, const UPoint& where) override;
	using UControl::getTooltip;
	/** The text as it was before the last drawing shortened it; empty when
	 * it was drawn whole (or not at all). */
	const String& getCutText () const { return cutText; }

protected:
	UBitmap* background;
	UPoint offset;
	UFont font;
	String title;
	URect titleRect;
	bool hasTitle = false;
	int32 justification;
	bool textHidden = false;
	bool showAtMinimum = true;
	int32 displayWidth;
	String cutText;

	/** The value itself or the source behind its proxy. */
	UValue* sourceValue () const;
	/** Drawn in the inactive label colour (the scheme's 21). */
	virtual bool isDimmed () { return false; }
	/** How a text too wide for the field shortens (a UShortenMode): by
	 * letters, as narrow menu buttons do. */
	virtual int32 shortenMode () const;
};

//------------------------------------------------------------------------
class KPXChannelBusMenuControl : public KPXMenuControl
{
public:
	DECLARE_CMCLASS (KPXChannelBusMenuControl, KPXMenuControl)

	/** Shows no text at the minimum when the value is a send's bus (kind
	 * 10003): a send without destination shows none, unless the skin's
	 * style word "showNoBus" asks for the value's "No Bus". */
	KPXChannelBusMenuControl (const URect& size, UValue* value, UBitmap* background, const UPoint& offset,
	                          int32 justification, int32 displayWidth, bool noChannelSelection);

	/** With Command held (and channel selection allowed) the channel on the
	 * other end of the value's bus is selected ("Change Selection Channel"
	 * posted to the mixer); otherwise the bus menu, the current bus marked. */
	bool onMouseDown (const UPoint& where) override;
	KPXBusValue* getBusValue () const;

protected:
	/** A port's full name ("system:playback_1") drops its client part
	 * before a letter of the port's own name, whose number stays. */
	int32 shortenMode () const override;

private:
	bool noChannelSelection;
};

//------------------------------------------------------------------------
class KpxFxTypeMenu : public KPXMenuControl
{
public:
	DECLARE_CMCLASS (KpxFxTypeMenu, KPXMenuControl)

	/** A value whose target is an insert slot has the menu follow the
	 * slot's "bypass" and "tempDisabled" values too. */
	KpxFxTypeMenu (const URect& size, UValue* value, UBitmap* background, const UPoint& offset,
	               int32 justification, int32 displayWidth, bool showFirst);
	~KpxFxTypeMenu () override;

	/** A disabled value consumes the click; the menu value prepares its
	 * menu, which pops up with the current entry marked; a chosen tag above
	 * the maximum raises it. The menu is emptied afterwards. */
	bool onMouseDown (const UPoint& where) override;
	UMenuValue* getMenuValue () const;
	/** The insert slot behind the value (its target), or null. */
	APluginSlot* getSlot () const;
	/** The slot's insert bypassed or switched off (its "on" off, which
	 * the inserts' list tells as "Disable") or the slot disabled while it
	 * holds a plug-in, or the value itself disabled: the text is drawn
	 * dimmed. */
	bool isDimmed () override;
	/** The slot's bypass or enable state changed: redraw; one going is let
	 * go of. The rest as the control. */
	void updateFrom (CmObject* sender, int32 message) override;

private:
	/** The slot's "bypass", "tempDisabled" and "on" values, held and
	 * followed. */
	UValue* slotStates[3] = {nullptr, nullptr, nullptr};
};
