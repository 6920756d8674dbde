/*
 * Turns skin template nodes into the controls of a mixer strip and keeps them in step with the
 * values they show. A factory wraps its node in a KpxStripNode, looks up values and bitmaps
 * through it, and returns a control, or null when something it requires is absent. Controls with a
 * second value become its dependent through stripWatch; their updateFrom asks stripWatchedMessage
 * first and hands unrelated messages to the base class. AudioFaderLabelView differs: it takes a
 * counted reference to its volume and draws from tables shared by all its instances.
 */
#include "editors/mixerstrip/kpxstripcontrols.h"
#include "editors/mixerstrip/kpxstripnode.h"

#include "mixer/kpxmixerdevice.h"
#include "engine/signal/volumehelper.h"

#include "core/fstring.h"
#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "ui/app/ucontroller.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/upen.h"
#include "ui/graphics/upolygon.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiregistries.h"
#include "ui/skins/uiwizard.h"
#include "values/uvalue.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

// The second argument repeats the C++ base class, so the two must change together. KPXInputGain
// has no entry here and therefore reports the class name of its base, UBitmapKnob.
DEFINE_ABSTRACT_FCLASS (KPXSoloControl, &USwitch::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (KpxTalkbackControl, &USwitch::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (KpxChanRemotedControl, &USwitchBase::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (KpxChanFaderControl, &UBitmapSlider::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (KpxChannelFaderMinor, &UControl::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (AudioFaderLabelView, &UView::metaClass, 1);

namespace
{

/** Switch style 257: on/off, acting at once. */
constexpr uint32 kStripSwitchStyle = USwitchBase::kOnOff | USwitchBase::kImmediate;

/** Watches a further value: a dependent of it while it lives. */
void stripWatch (UValue* value, CmObject* watcher)
{
	if (value)
		value->addDependent (watcher);
}

// Takes the pointer by reference so that it is null afterwards. A second call, such as the
// destructor's after the value has already gone, then does nothing.
void stripUnwatch (UValue*& value, CmObject* watcher)
{
	if (value)
		value->removeDependent (watcher);
	value = nullptr;
}

/** Whether the message comes from the watched value; a value that goes is
 * dropped, a change (1) sets changed. */
bool stripWatchedMessage (CmObject* sender, int32 message, UValue*& watched, CmObject* watcher, bool& changed)
{
	// Cleared before the first return, so a caller can read it whatever the result is.
	changed = false;
	if (!sender || sender != watched)
		return false;
	// The watcher took no reference of its own, so the pointer has to be given up here, while the
	// sender is still delivering its message.
	if (message == 2 || message == 3)
		stripUnwatch (watched, watcher);
	else
		changed = message == 1;
	// True means the message is dealt with and the caller must not pass it on, even when changed
	// stays false.
	return true;
}

} // namespace

//------------------------------------------------------------------------
// KPXSoloControl
//------------------------------------------------------------------------

KPXSoloControl::KPXSoloControl (const URect& size, UValue* value, UBitmap* bitmap, UValue* defeat)
: USwitch (size, value, bitmap, kStripSwitchStyle), soloDefeat (defeat)
{
	stripWatch (soloDefeat, this);
}

KPXSoloControl::~KPXSoloControl ()
{
	stripUnwatch (soloDefeat, this);
}

void KPXSoloControl::draw (const URect& area)
{
	// The pressed flag is worked out again at each draw and must be set before the base class
	// paints. With no solo defeat value, or one that has gone, the button is drawn unpressed.
	setFlag (kPressed, soloDefeat && soloDefeat->getValue () != 0);
	USwitch::draw (area);
}

void KPXSoloControl::updateFrom (CmObject* sender, int32 message)
{
	if (bool changed = false; stripWatchedMessage (sender, message, soloDefeat, this, changed))
	{
		// Repaints on any message from the solo defeat, including its going, because draw then has
		// to clear the pressed look.
		invalidate ();
		return;
	}
	USwitch::updateFrom (sender, message);
}

//------------------------------------------------------------------------
// KpxTalkbackControl
//------------------------------------------------------------------------

KpxTalkbackControl::KpxTalkbackControl (const URect& size, UValue* value, UBitmap* bitmap)
: USwitch (size, value, bitmap, kStripSwitchStyle)
{
}

void KpxTalkbackControl::beginPress (uint32 now)
{
	// Must run before the switch toggles, since it records the value as it was before the press. A
	// press that starts with the value on stores -1, so the click that turns talkback off is never
	// treated as a held one. The 64-bit type keeps -1 distinct from every 32-bit tick count.
	pressTime = getValue () && getValue ()->getValue () == 0 ? static_cast<int64> (now) : -1;
}

void KpxTalkbackControl::endPress (uint32 now)
{
	UValue* value = getValue ();
	// The comparison is strict: pressed at 1000 and released at 1500 gives 500, which leaves
	// talkback latched, while a release at 1700 gives 700 and switches it off. The value is
	// checked again because it may have been turned off during the press.
	if (pressTime >= 0 && value && static_cast<int64> (now) - pressTime > kHoldMs && value->getValue () != 0)
		value->setValueAndNotify (value->getMin ());
	// Forgetting the press makes a further endPress harmless, which matters because both
	// onMouseDown and onMouseUp can call it for one click.
	pressTime = -1;
}

bool KpxTalkbackControl::onMouseDown (const UPoint& where)
{
	// Comes before the base class call, which toggles the value at once; afterwards the value
	// would already read as on and the press would not be remembered.
	beginPress (UController::getTickCount ());
	const bool handled = USwitch::onMouseDown (where);
	// The switch acts at once; a press still held ends at its release.
	if (getMouseButtons () == 0)
		endPress (UController::getTickCount ());
	return handled;
}

bool KpxTalkbackControl::onMouseUp (const UPoint& where)
{
	endPress (UController::getTickCount ());
	return USwitch::onMouseUp (where);
}

//------------------------------------------------------------------------
// KpxChanRemotedControl
//------------------------------------------------------------------------

KpxChanRemotedControl::KpxChanRemotedControl (const URect& size, UValue* value)
: USwitchBase (size, value, nullptr, USwitchBase::kOnOff)
{
}

bool KpxChanRemotedControl::paints () const
{
	return getValue () && getValue ()->getValue () != 0;
}

void KpxChanRemotedControl::draw (const URect& area)
{
	if (!paints ())
		return;
	UDrawPort port (this);
	const URect& client = getClientRect ();
	port.setBrush (UBrush (UColor ("KPXChanFillColor", UColor (0xFF3C5A78u))));
	port.drawRect (client);
	port.setPen (UPen (UColor ("trackListLine", UColor (0xFF000000u))));
	port.moveTo (UPoint (client.getWidth () - 1, client.top));
	port.lineTo (UPoint (client.getWidth () - 1, client.bottom));
}

//------------------------------------------------------------------------
// KpxChanFaderControl
//------------------------------------------------------------------------

KpxChanFaderControl::KpxChanFaderControl (const URect& rect, uint32 style, UValue* value, UBitmap* handle,
                                          UBitmap* background, const UPoint& offset, UBitmap* alt, UValue* state)
: UBitmapSlider (rect, style, value, handle, background, offset),
  normal (handle),
  alternative (alt),
  current (handle),
  handleState (state)
{
	// The control keeps its own reference to both handles, because the base class has just one of
	// them installed at a time and the other must survive until the next swap.
	for (UBitmap* bitmap : {normal, alternative})
		if (bitmap)
			bitmap->addRef ();
	stripWatch (handleState, this);
	chooseHandle ();
}

KpxChanFaderControl::~KpxChanFaderControl ()
{
	stripUnwatch (handleState, this);
	// Gives back just the two references taken in the constructor. The one that goes with
	// handleBitmap is separate, and current is not counted at all.
	for (UBitmap* bitmap : {normal, alternative})
		if (bitmap)
			bitmap->release ();
}

void KpxChanFaderControl::chooseHandle ()
{
	// A missing state value counts as off. If the state is on but there is no alternative bitmap,
	// chosen is null and the present handle stays.
	UBitmap* chosen = handleState && handleState->getValue () != 0 ? alternative : normal;
	if (!chosen || !handleBitmap || chosen == handleBitmap)
		return;
	// Moves the base class's reference from the old handle to the new one. The new bitmap is
	// counted before the pointer changes, so handleBitmap always refers to a counted bitmap.
	chosen->addRef ();
	handleBitmap->release ();
	handleBitmap = chosen;
	current = chosen;
	invalidate ();
}

void KpxChanFaderControl::updateFrom (CmObject* sender, int32 message)
{
	if (bool changed = false; stripWatchedMessage (sender, message, handleState, this, changed))
	{
		if (changed)
			chooseHandle ();
		return;
	}
	UBitmapSlider::updateFrom (sender, message);
}

//------------------------------------------------------------------------
// KpxChannelFaderMinor
//------------------------------------------------------------------------

KpxChannelFaderMinor::KpxChannelFaderMinor (const URect& size, UValue* value, UValue* theOffset)
: UControl (size, u"Fader Indicator", value, 0), offset (theOffset)
{
	stripWatch (offset, this);
}

KpxChannelFaderMinor::~KpxChannelFaderMinor ()
{
	stripUnwatch (offset, this);
}

void KpxChannelFaderMinor::getMarkers (int32& faderY, int32& offsetY)
{
	// The markers are 10 pixels high and placed by their top edge, so the travel is the height
	// less 10. In a client 210 high the travel is 200: a normalized value of 0.75 gives faderY 50,
	// and an offset of 0.25 gives offsetY 200 * (1 - 0.5) = 100.
	const int32 h = getClientRect ().getHeight () - 10;
	UValue* value = getValue ();
	const float v = value ? value->getNormalized () : 0.f;
	faderY = static_cast<int32> ((1.f - v) * static_cast<float> (h));
	offsetY = -1;
	const float o = offset ? offset->getFloatValue () : 0.f;
	if (o != 0.f)
		offsetY = static_cast<int32> (static_cast<float> (h) * (1.f - (v - o)));
}

void KpxChannelFaderMinor::draw (const URect& area)
{
	if (!getValue ())
		return;
	int32 faderY = 0, offsetY = -1;
	getMarkers (faderY, offsetY);
	UDrawPort port (this);
	const int32 width = getClientRect ().getWidth ();
	// Draws a triangle 10 high whose tip points left and whose flat side lies at the right edge.
	// The tip is 5 below y, level with the position being marked.
	auto marker = [&] (int32 y, const UColor& fill) {
		UPolygon triangle;
		triangle.setStart (5, 0);
		triangle.addPoint (5, 10);
		triangle.addPoint (0, 5);
		triangle.offset (width - 6, y);
		port.setBrush (UBrush (fill));
		port.fillPolygon (triangle);
		port.setPen (UPen (UColor (32)));
		port.framePolygon (triangle);
	};
	// The bar and the offset marker come first so that the fader's marker, painted last, stays on
	// top where they overlap. With markers at 50 and 100 the bar spans 56 to 104, just inside the
	// two tips.
	if (offsetY >= 0)
	{
		port.setBrush (UBrush (UColor (0x96EC8888u)));
		port.drawRect (URect (width - 3, std::min (offsetY, faderY) + 6, width - 1, std::max (offsetY, faderY) + 4));
		marker (offsetY, UColor (13));
	}
	marker (faderY, UColor (7));
}

void KpxChannelFaderMinor::updateFrom (CmObject* sender, int32 message)
{
	if (bool changed = false; stripWatchedMessage (sender, message, offset, this, changed))
	{
		if (changed)
			invalidate ();
		return;
	}
	UControl::updateFrom (sender, message);
}

//------------------------------------------------------------------------
// KPXInputGain
//------------------------------------------------------------------------

KPXInputGain::KPXInputGain (const URect& rect, UValue* value, UBitmap* handle, UBitmap* background,
                            const UPoint& offset)
: UBitmapKnob (rect, 0, value, handle, background, offset)
{
}

bool KPXInputGain::onMouseDown (const UPoint& where)
{
	UController* controller = UController::instance ();
	// Shift, Option or Command: the knob turns; a plain click is ignored.
	if (!controller || (controller->getModifiers () & (1 | 2 | 4)) == 0)
		return true;
	return UBitmapKnob::onMouseDown (where);
}

//------------------------------------------------------------------------
// AudioFaderLabelView
//------------------------------------------------------------------------

namespace
{

/** The two label tables (the powers of ten in single precision). */
struct AudioFaderTables
{
	// Gains are linear and follow 10^(dB/20), so the label 50 stands at 10^-2.5. The entries rise
	// from silence to the top gain, and the unity entry must be exactly 1.f because computeTicks
	// finds it by equality.
	AudioFaderLabelView::Entry six[10];
	AudioFaderLabelView::Entry twelve[11];

	AudioFaderTables ()
	: six {{0.f, "oo"},
	       {std::pow (10.f, -2.5f), "50"},
	       {std::pow (10.f, -2.f), "40"},
	       {std::pow (10.f, -1.5f), "30"},
	       {0.1f, "20"},
	       {std::pow (10.f, -0.75f), "15"},
	       {std::pow (10.f, -0.5f), "10"},
	       {std::pow (10.f, -0.25f), "5"},
	       {1.f, "0"},
	       {2.f, "6"}},
	  twelve {{0.f, "oo"},
	          {std::pow (10.f, -3.f), "60"},
	          {std::pow (10.f, -2.f), "40"},
	          {std::pow (10.f, -1.5f), "30"},
	          {0.1f, "20"},
	          {std::pow (10.f, -0.75f), "15"},
	          {std::pow (10.f, -0.5f), "10"},
	          {std::pow (10.f, -0.25f), "5"},
	          {1.f, "0"},
	          {std::pow (10.f, 0.3f), "6"},
	          {4.f, "12"}}
	{
	}
};

const AudioFaderTables& audioFaderTables ()
{
	// Built on first use and kept until the program ends, so the entry pointers held by the views
	// stay valid.
	static const AudioFaderTables tables;
	return tables;
}

constexpr uint32 kAudioFaderTextColor = 0xFF9696A0u;

} // namespace

AudioFaderLabelView::AudioFaderLabelView (const URect& size, UValue* theVolume) : UView (size), volume (theVolume)
{
	// Unlike the controls above, this view holds a reference, so the volume cannot be destroyed
	// while the view lists itself as a dependent.
	if (volume)
	{
		volume->addRef ();
		volume->addDependent (this);
	}
	chooseTable ();
}

AudioFaderLabelView::~AudioFaderLabelView ()
{
	if (volume)
	{
		// The dependent is removed before the release, since that release may be the one that
		// destroys the volume.
		volume->removeDependent (this);
		volume->release ();
	}
}

void AudioFaderLabelView::chooseTable ()
{
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	if (!mixer)
		return;
	const double top = mixer->getMaximumFaderGain ();
	const AudioFaderTables& tables = audioFaderTables ();
	// Exact comparison works because 2.0 and 4.0 have exact binary forms. Table, count and curve
	// mode are set together and must stay matched: the count bounds the loop in computeTicks, and
	// the mode tells the helper which curve places the gains.
	if (top == 2.0)
	{
		entries = tables.six;
		entryCount = 10;
		curveMode = 0;
	}
	else if (top == 4.0)
	{
		entries = tables.twelve;
		entryCount = 11;
		curveMode = 1;
	}
}

void AudioFaderLabelView::updateFrom (CmObject* sender, int32 message)
{
	if (sender && sender == volume && message == KPXMixerDevice::kFaderRangeChanged)
	{
		chooseTable ();
		invalidate ();
		return;
	}
	UView::updateFrom (sender, message);
}

void AudioFaderLabelView::computeTicks (const URect& client, std::vector<Tick>& out) const
{
	out.clear ();
	VolumeHelper* helper = VolumeHelper::getInstance (false);
	// Until a table has been chosen the list stays empty, and draw then paints nothing.
	if (!helper || !entries)
		return;
	// A margin of 5 pixels at both ends leaves room for half a label's height. In a client 400
	// high the scale spans 390, so position 1 lands at y 5 and position 0 at y 395.
	const int32 top = client.top + 5;
	const int32 height = client.getHeight () - 10;
	const bool labels = client.getWidth () > 15 && height > 180;
	for (int32 i = 0; i < entryCount; i++)
	{
		const Entry& entry = entries[i];
		const double position = helper->gainToFader (curveMode, true, entry.gain);
		Tick tick;
		tick.y = static_cast<int32> (std::floor ((1.0 - position) * height + 0.5)) + top;
		tick.unity = entry.gain == 1.f;
		// Without labels the unity tick is drawn twice as long, so that 0 dB can still be found.
		tick.length = labels || !tick.unity ? 5 : 10;
		tick.label = labels ? entry.label : nullptr;
		out.push_back (tick);
	}
}

void AudioFaderLabelView::draw (const URect& area)
{
	std::vector<Tick> ticks;
	const URect& client = getClientRect ();
	computeTicks (client, ticks);
	if (ticks.empty ())
		return;
	UDrawPort port (this);
	port.setFont (UFont (1, 9));
	for (const Tick& tick : ticks)
	{
		if (tick.label)
		{
			port.setPen (UPen (UColor (kAudioFaderTextColor)));
			// The text box reaches 5 pixels above and below the tick and starts at 9, clear of the
			// 5-pixel line.
			port.drawString (String (tick.label).text16 (), URect (client.left + 9, tick.y - 5, client.right, tick.y + 5),
			                 kTextLeft, 0);
		}
		port.setPen (UPen (tick.unity ? UColor (12) : UColor (kAudioFaderTextColor)));
		port.moveTo (UPoint (client.left, tick.y));
		port.lineTo (UPoint (client.left + tick.length, tick.y));
	}
}

//------------------------------------------------------------------------
// KpxStripNode
//------------------------------------------------------------------------

KpxStripNode::KpxStripNode (FControlNode* theNode, IController* theController)
: node (theNode), controller (theController)
{
	int32 r[4] = {};
	node->getRect (r);
	rect = URect (r[0], r[1], r[2], r[3]);
	// The result is ignored on purpose: an absent or malformed attribute leaves the offset as it
	// was.
	parseOffset (node->getAttribute ("offset"), offset);
}

bool KpxStripNode::parseOffset (const char8* text, UPoint& offset)
{
	if (!text || !*text)
		return false;
	char8* end = nullptr;
	const long x = std::strtol (text, &end, 10);
	// The comma must follow the first number directly, so "12,-3" gives (12, -3) but "12 ,3"
	// fails. The offset is written after both numbers have been read, so a failure never leaves it
	// half changed.
	if (end == text || *end != ',')
		return false;
	const char8* second = end + 1;
	const long y = std::strtol (second, &end, 10);
	if (end == second)
		return false;
	// Limits both parts to the 16-bit range: "40000,5" becomes (32767, 5).
	offset = UPoint (static_cast<int32> (std::clamp (x, -32768L, 32767L)), static_cast<int32> (std::clamp (y, -32768L, 32767L)));
	return true;
}

IPtr<UValue> KpxStripNode::value (const char8* name) const
{
	// A null name means the node's own name. The adopted reference ends with the returned pointer,
	// so a control must take its own hold while it is being constructed.
	return IPtr<UValue>::adopt (UIWizard::current ().findValue (name ? name : node->name.c_str (), controller));
}

UBitmap* KpxStripNode::bitmap (const char8* attribute) const
{
	const char8* name = node->getAttribute (attribute);
	UIDescription* skin = UIWizard::current ().getDescription ();
	return skin && name && *name ? skin->getBitmap (name) : nullptr;
}

bool KpxStripNode::styleHas (const char8* word) const
{
	const char8* style = node->getAttribute ("style");
	// This is a plain substring search, so the word is also found inside a longer one.
	return style && std::strstr (style, word) != nullptr;
}

//------------------------------------------------------------------------
// Skin control classes
//------------------------------------------------------------------------

namespace
{

using StripNode = KpxStripNode;

UView* stripMakeSolo (FControlNode* node, IController* controller)
{
	StripNode in (node, controller);
	UBitmap* bitmap = in.bitmap ("bitmap");
	IPtr<UValue> defeat = in.value ("soloDefeat");
	if (!bitmap || !defeat)
		return nullptr;
	return new KPXSoloControl (in.rect, in.value ().get (), bitmap, defeat.get ());
}

UView* stripMakeTalkback (FControlNode* node, IController* controller)
{
	StripNode in (node, controller);
	UBitmap* bitmap = in.bitmap ("bitmap");
	return bitmap ? new KpxTalkbackControl (in.rect, in.value ().get (), bitmap) : nullptr;
}

UView* stripMakeRemoted (FControlNode* node, IController* controller)
{
	StripNode in (node, controller);
	auto* control = new KpxChanRemotedControl (in.rect, in.value ().get ());
	control->setSizeMode (node->attach);
	return control;
}

UView* stripMakeInputGain (FControlNode* node, IController* controller)
{
	StripNode in (node, controller);
	UBitmap* handle = in.bitmap ("handle");
	UBitmap* background = in.bitmap ("background");
	if (!handle || !background)
		return nullptr;
	return new KPXInputGain (in.rect, in.value ().get (), handle, background, in.offset);
}

UView* stripMakeStudioFader (FControlNode* node, IController* controller)
{
	StripNode in (node, controller);
	UBitmap* handle = in.bitmap ("bitmap");
	IPtr<UValue> value = in.value ();
	if (!handle || !value)
		return nullptr;
	UBitmap* background = in.bitmap ("background");
	// Without a background of its own the fader borrows a named bitmap from the skin; if the skin
	// lacks that too, a null background is passed on.
	if (!background)
		if (UIDescription* skin = UIWizard::current ().getDescription ())
			background = skin->getBitmap ("bmFaderNoBackgroundFaker");
	return new UBitmapSlider (in.rect, in.styleHas ("horizontal") ? 8u : 1u, value.get (), handle, background,
	                          in.offset);
}

UView* stripMakeFaderMinor (FControlNode* node, IController* controller)
{
	if (!node || !controller)
		return nullptr;
	StripNode in (node, controller);
	const char8* offsetName = node->getAttribute ("auto-offset");
	// The test for a name is needed because value() given null would look up the node's own name,
	// and the fader's value would then serve as its own offset.
	IPtr<UValue> offset = offsetName && *offsetName ? in.value (offsetName) : IPtr<UValue> ();
	return new KpxChannelFaderMinor (in.rect, in.value ().get (), offset.get ());
}

OneTimeProcedure stripControlsHook (true, [] () { return registerStripControlClasses (); }, "KPXControls", 50);

} // namespace

// The strings are the class names that skin templates use, and they need not match the C++ names:
// KpxChannelFaderQMR makes a KpxChannelFaderMinor, and KpxStudioFaderControl a plain
// UBitmapSlider.
bool registerStripControlClasses ()
{
	registerControlClass ("KpxSoloControl", stripMakeSolo);
	registerControlClass ("KpxInputGain", stripMakeInputGain);
	registerControlClass ("KpxStudioFaderControl", stripMakeStudioFader);
	registerControlClass ("KpxChanRemotedControl", stripMakeRemoted);
	registerControlClass ("KpxChannelFaderQMR", stripMakeFaderMinor);
	registerControlClass ("KpxTalkbackControl", stripMakeTalkback);
	return true;
}
