#include "plugins/builtin/ptrackmixerwindow.h"

#include "plugins/builtin/ptrackmixerdevice.h"

#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "devices/mixer/pmixerchannel.h"
#include "devices/studio/pstudio.h"
#include "editors/mixerstrip/kpxchannelstrip.h"
#include "editors/transport/transportwindowcontroller.h"
#include "framework/actions/gaction.h"
#include "framework/commands/gcommandmanager.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "objects/cmarray.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fsimplearchive.h"
#include "transport/solo/psolomanager.h"
#include "ui/app/ualert.h"
#include "ui/app/ucontroller.h"
#include "ui/base/ukeycode.h"
#include "ui/controllers/iviewstorage.h"
#include "ui/controllers/ucommandcontainer.h"
#include "ui/controllers/uvaluecontainer.h"
#include "ui/controls/ucontrol.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/menus/umenu.h"
#include "ui/menus/upresetlistvalue.h"
#include "ui/platform/iplatformwindow.h"
#include "ui/skins/uidescription.h"
#include "ui/skins/uiwizard.h"
#include "ui/views/urowcolumn.h"
#include "ui/views/uscrollview.h"
#include "ui/windowmanager/uwindowfactory.h"
#include "values/ustringvalue.h"

#include <algorithm>
#include <utility>
#include <chrono>
#include <cstring>
#include <limits>
#include <string>

MetaClass UExtendedValue::metaClass (
    "UExtendedValue", [] () -> FUnknown* { return static_cast<FObject*> (new UExtendedValue); }, nullptr,
    &UIntValue::metaClass, 0);
MetaClass PTrackMixerChannelStrip::metaClass (
    "PTrackMixerChannelStrip", [] () -> FUnknown* { return static_cast<FObject*> (new PTrackMixerChannelStrip); },
    nullptr, &PChannelStrip::metaClass, 0);
DEFINE_FCLASS (PTrackMixerWindow, &PMixerWindow::metaClass, 0);
MetaClass PTrackMixerControlStrip::metaClass ("PTrackMixerControlStrip", nullptr, nullptr, &CmObject::metaClass, 0);
DEFINE_UVALUE_CLASS (PTrackMixerChannelMenu, &UMenuValue::metaClass, 0);
DEFINE_UVALUE_CLASS (PTrackMixerViewTypeMenu, &UMenuValue::metaClass, 0);

namespace {

using Set = PTrackMixerAttributesSet;

constexpr const char8* kUpdateView = "Update View";
constexpr const char8* kCheckView = "Check View";
constexpr const char8* kFitStrips = "Fit Strips";
/** The strips' "Update View" messages that wait in the messenger (main
 * thread): the last one delivered fits its window. */
int32 pendingStripUpdates = 0;
constexpr const char8* kShowSelected = "Show Selected Channel";
constexpr const char8* kRemoveChannel = "Remove Channel";
/** The section view kinds a channel makes. */
constexpr int32 kRoutingNarrow = 0x1002, kRoutingWide = 0x1003;
constexpr int32 kExtendedWide = 0x1081, kExtendedNarrow = 0x1180;
constexpr int32 kFaderNarrow = 0x1000, kFaderWide = 0x1001;

bool is (const ConstString& text, const char8* literal)
{
	return text.compare (ConstString (literal)) == 0;
}

void post (CmObject* target, const char8* id, bool unique = true)
{
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->post (static_cast<FObject*> (target), new FMessage (id), unique);
}

void dropPosted (CmObject* target)
{
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->removeMessages (static_cast<FObject*> (target));
}

/** Stacks a view below the ones before it. */
void stack (UView* parent, CmObject* made, int32& y)
{
	auto* view = dynamic_cast<UView*> (made);
	if (!view)
	{
		if (made)
			made->release ();
		return;
	}
	if (y != 0)
	{
		URect frame (view->getFrame ());
		frame.moveTo (Point (0, y));
		view->setFrame (frame, true);
	}
	parent->addView (view);
	y += view->getFrame ().getHeight ();
}

/** Stops watching the value and drops the reference held to it. */
template <class V> void releaseWatched (V*& value, CmObject* watcher)
{
	if (!value)
		return;
	value->removeDependent (watcher);
	value->release ();
	value = nullptr;
}

/** Every subview removed and released. */
void removeAllSubviews (UView* view)
{
	while (view->countChildren () > 0)
	{
		UView* child = view->getChildren ().back ();
		view->removeView (child);
		child->release ();
	}
}

const char8* const kViewTypeNames[] = {"Empty",     "Inserts", "EQs",   "EQs Curve", "Sends",        "Sends 1-4",
                                       "Sends 5-8", "Panner",  "Meter", "Overview",  "Studio Sends", "Direct Routing"};

} // namespace

//------------------------------------------------------------------------
// UExtendedValue
//------------------------------------------------------------------------

void UExtendedValue::toString (String& text)
{
	const char8* names[] = {"Normal", "Expanded", "Expanded + Show I/O", "Show I/O"};
	const int32 v = getValue ();
	if (v >= 0 && v <= 3)
		text.assign (getTranslatedLiteral (names[v]));
	else
		UIntValue::toString (text);
}

//------------------------------------------------------------------------
// PTrackMixerChannelMenu
//------------------------------------------------------------------------

namespace {

template <class V> V* held (V* value)
{
	if (value)
		value->addRef ();
	return value;
}

template <class V> void drop (V*& value)
{
	if (value)
		value->release ();
	value = nullptr;
}

} // namespace

PTrackMixerChannelMenu::PTrackMixerChannelMenu (UValue* width, UStringListValue* viewType, UValue* canHide)
: UMenuValue (nullptr, kTagMode), width (held (width)), viewType (held (viewType)), canHide (held (canHide))
{
	setValue (-1);
}

PTrackMixerChannelMenu::PTrackMixerChannelMenu (const PTrackMixerChannelMenu& other)
: UMenuValue (other), width (held (other.width)), viewType (held (other.viewType)), canHide (held (other.canHide))
{
}

PTrackMixerChannelMenu::~PTrackMixerChannelMenu ()
{
	drop (width);
	drop (viewType);
	drop (canHide);
}

void PTrackMixerChannelMenu::buildMenu ()
{
	UMenu* shown = getMenu ();
	shown->removeAll ();
	if (viewType)
		for (int32 i = 0; i <= viewType->getMax (); i++)
		{
			const char16* text = viewType->getStringAt (i);
			if (!text || !*text)
				continue;
			if (UMenuItem* item = shown->appendItem (text, i, nullptr))
				item->setChecked (i == viewType->getValue ());
		}
	shown->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
	if (UMenuItem* item = shown->appendItem (getTranslatedLiteral ("Can Hide"), kCanHideTag, nullptr))
		item->setChecked (canHide && canHide->getValue () != 0);
	setTagMode (true);
	updateRange ();
}

void PTrackMixerChannelMenu::beforePopup ()
{
	buildMenu ();
	UMenuValue::beforePopup ();
}

void PTrackMixerChannelMenu::toString (String& text)
{
	if (viewType && viewType->getMax () >= 0)
		viewType->toString (text);
	else
		text.assign (getTranslatedLiteral ("View"));
}

void PTrackMixerChannelMenu::fromString (const char16* text)
{
	if (viewType)
		viewType->fromString (text);
}

//------------------------------------------------------------------------
// PTrackMixerViewTypeMenu
//------------------------------------------------------------------------

PTrackMixerViewTypeMenu::PTrackMixerViewTypeMenu (UValue* viewMode, UValue* viewType14, UValue* displayFilter)
: UMenuValue (nullptr, kTagMode), viewMode (held (viewMode)), viewType14 (held (viewType14)),
  displayFilter (held (displayFilter))
{
	setValue (-1);
}

PTrackMixerViewTypeMenu::PTrackMixerViewTypeMenu (const PTrackMixerViewTypeMenu& other)
: UMenuValue (other), viewMode (held (other.viewMode)), viewType14 (held (other.viewType14)),
  displayFilter (held (other.displayFilter))
{
}

PTrackMixerViewTypeMenu::~PTrackMixerViewTypeMenu ()
{
	drop (viewMode);
	drop (viewType14);
	drop (displayFilter);
}

void PTrackMixerViewTypeMenu::buildMenu ()
{
	UMenu* shown = getMenu ();
	shown->removeAll ();
	const int32 mode = viewMode ? viewMode->getValue () : 0;
	if (mode == 1 || mode == 2)
		for (int32 i = 0; i < int32 (std::size (kViewTypeNames)); i++)
		{
			shown->appendItem (getTranslatedLiteral (kViewTypeNames[i]), 1102 + i, nullptr);
			if (i == 0)
				shown->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
		}
	if (shown->countItems () > 0)
		shown->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
	const struct
	{
		const char8* title;
		int32 tag;
	} kinds[] = {{"Disk", 1200},   {"Groups", 1201}, {"FX", 1205},      {"KPXi", 1202},
	             {"Tether", 1203}, {"MIDI", 1204},   {"Can Hide", 1206}};
	const int32 bits = displayFilter ? displayFilter->getValue () : 0;
	for (const auto& kind : kinds)
		if (UMenuItem* item = shown->appendItem (getTranslatedLiteral (kind.title), kind.tag, nullptr))
			item->setChecked (((bits >> (kind.tag - 1200)) & 1) != 0);
	setTagMode (true);
	updateRange ();
}

void PTrackMixerViewTypeMenu::beforePopup ()
{
	buildMenu ();
	UMenuValue::beforePopup ();
}

void PTrackMixerViewTypeMenu::toString (String& text)
{
	text.assign (getTranslatedLiteral ("View"));
}

//------------------------------------------------------------------------
// PTrackMixerChannelStrip
//------------------------------------------------------------------------

PTrackMixerChannelStrip::PTrackMixerChannelStrip (PMixerChannel* channel, PTrackMixerAttributesSet* set,
                                                  UValue* mode, const char16* defaultViewType)
: PChannelStrip (URect (), channel ? channel->getDisplayName ().text16 () : nullptr), attributes (set),
  extendedMode (mode)
{
	if (extendedMode)
	{
		extendedMode->addRef ();
		extendedMode->addDependent (this);
	}
	if (auto* kpx = dynamic_cast<KPXChannel*> (channel))
	{
		viewType = kpx->getStripSectionNames (1);
		width = kpx->getStripSectionNames (0);
	}
	if (viewType)
	{
		viewType->setTarget (this, kViewTag, false);
		viewTypeMax = viewType->getMax ();
	}
	if (width)
		width->setTarget (this, kSizeTag, false);
	canHide = new UIntValue (0, 1);
	canHide->setTarget (this, kHideTag, false);
	replaceChannel (channel);
	if (width)
		width->setValue (1);
	if (viewType)
		viewType->setValue (1);
	canHide->setValue (0);
	if (attributes && channel)
	{
		attributes->find (channel, true);
		if (width)
			width->setValue (int32 (attributes->getInt (channel, Set::kStripSize, 1)));
		if (viewType)
		{
			if (attributes->hasInt (channel, Set::kViewType))
				viewType->setValue (int32 (attributes->getInt (channel, Set::kViewType, 1)));
			else if (defaultViewType && *defaultViewType)
			{
				const int32 at = viewType->indexOf (defaultViewType);
				if (at >= 0)
					viewType->setValue (at);
			}
		}
		canHide->setValue (int32 (attributes->getInt (channel, Set::kCanHide, 0)));
		storeEntry ();
	}
	channelMenu = new PTrackMixerChannelMenu (width, viewType, canHide);
	channelMenu->setTarget (this, kMenuTag, false);
	relayout ();
	const int32 m = extendedModeValue ();
	if (m != 1 && m != 2 && viewType)
		viewType->setMax (-1);
	// Watched only now: the first values above are no changes to store.
	for (UValue* value : {static_cast<UValue*> (viewType), static_cast<UValue*> (width), canHide,
	                      static_cast<UValue*> (channelMenu)})
		if (value)
			value->addDependent (this);
}

PTrackMixerChannelStrip::PTrackMixerChannelStrip (const PTrackMixerChannelStrip& other)
: PChannelStrip (other), attributes (other.attributes), viewTypeMax (other.viewTypeMax)
{
	// A copy of a view shows nothing and watches nothing.
}

PTrackMixerChannelStrip::~PTrackMixerChannelStrip ()
{
	dropPostedMessages ();
	releaseWatched (channelMenu, this);
	releaseWatched (viewType, this);
	releaseWatched (canHide, this);
	releaseWatched (width, this);
	releaseWatched (extendedMode, this);
}

int32 PTrackMixerChannelStrip::extendedModeValue () const
{
	return extendedMode ? extendedMode->getValue () : 0;
}

bool PTrackMixerChannelStrip::isNarrow () const
{
	return width && width->getValue () == 0;
}

void PTrackMixerChannelStrip::storeEntry ()
{
	auto* mixerChannel = FCast<PMixerChannel> (static_cast<FObject*> (getChannel ()));
	if (!attributes || !mixerChannel)
		return;
	if (viewType && viewType->getValue () >= 0)
		attributes->setInt (mixerChannel, Set::kViewType, viewType->getValue ());
	if (width)
		attributes->setInt (mixerChannel, Set::kStripSize, width->getValue ());
}

void PTrackMixerChannelStrip::setChannel (PDeviceNode* newChannel)
{
	if (replaceChannel (newChannel))
		relayout ();
}

void PTrackMixerChannelStrip::relayout ()
{
	removeAllSubviews (this);
	PDeviceNode* node = getChannel ();
	if (!node)
	{
		setFrame (URect (0, 0, 0, 0), false);
		return;
	}
	const bool narrow = isNarrow ();
	const int32 mode = extendedModeValue ();
	int32 y = 0;
	if (mode == 2 || mode == 3)
		stack (this, node->createView (narrow ? kRoutingNarrow : kRoutingWide), y);
	int32 extendedKind = 0;
	if (mode == 1 || mode == 2)
	{
		const int32 offset = viewType ? viewType->getValue () - viewType->getMin () : 0;
		extendedKind = (narrow ? kExtendedNarrow : kExtendedWide) + offset;
		stack (this, node->createView (extendedKind), y);
	}
	stack (this,
	       UIWizard::current ().createTemplateView (narrow ? "KPXChannelMenuStripSmall" : "KPXChannelMenuStrip",
	                                                static_cast<IController*> (this)),
	       y);
	// The fader section leaves out what the extended section above shows.
	CmObject* fader = node->createView (narrow ? kFaderNarrow : kFaderWide);
	if (auto* strip = dynamic_cast<KPXChannelStrip*> (fader))
		strip->setSectionAbove (extendedKind);
	const int32 faderTop = y;
	stack (this, fader, y);
	int32 right = 0;
	for (UView* child : getChildren ())
		right = std::max (right, int32 (child->getFrame ().right));
	URect frame (getFrame ());
	frame.right = frame.left + right;
	frame.bottom = frame.top + y;
	setFrame (frame, true);
	naturalHeight = y;
	naturalFaderHeight = y - faderTop;
	shortenedBy = 0;
	growth = 0;
	if (UIDescription* skin = UIWizard::current ().getDescription ())
		skin->getDefine (kGrowthDefine, growth);
	growth = std::max (growth, 0);
}

namespace {

/** The meter and fader part of a fader section (the skin's
 * "KPXChannelMeterStrip"), or null. */
UView* meterSectionIn (UView* view)
{
	// The wide strip's meter section, or the narrow strip whole: its meter
	// and fader attached to both edges, its name to the foot.
	if (auto* base = dynamic_cast<UBaseView*> (view);
	    base && (base->getTemplateName () == "KPXChannelMeterStrip" || base->getTemplateName () == "KPXChannelStripSmall"))
		return view;
	for (UView* child : view->getChildren ())
		if (UView* found = meterSectionIn (child))
			return found;
	return nullptr;
}

} // namespace

UView* PTrackMixerChannelStrip::meterSection () const
{
	UView* fader = countChildren () > 0 ? getChildren ().back () : nullptr;
	return fader && naturalFaderHeight > 0 ? meterSectionIn (fader) : nullptr;
}

int32 PTrackMixerChannelStrip::getTallestHeight () const
{
	return naturalHeight + (meterSection () ? growth : 0);
}

int32 PTrackMixerChannelStrip::getMeterHeight () const
{
	UView* meter = meterSection ();
	return meter ? int32 (meter->getFrame ().getHeight ()) : 0;
}

int32 PTrackMixerChannelStrip::fitHeight (int32 height, bool grow)
{
	UView* fader = countChildren () > 0 ? getChildren ().back () : nullptr;
	UView* meter = meterSection ();
	if (!meter)
		return getFrame ().getHeight ();
	// The fader section's meter part, as tall as it was stacked (a section
	// built again since takes its natural height).
	const int32 shown = fader->getFrame ().getHeight ();
	const int32 meterNatural = meter->getFrame ().getHeight () + (naturalFaderHeight - shown);
	// Less than 0: longer than the skin lays it out, in a taller window.
	const int32 shorter =
	    std::clamp (naturalHeight - height, grow ? -growth : 0, std::max (0, meterNatural - kMinimumMeterSection));
	URect frame (getFrame ());
	frame.bottom = frame.top + naturalHeight - shorter;
	setFrame (frame, true);
	// The section's parts attached to its foot (the value box, the name)
	// follow it; the meter and the fader are attached to both edges.
	URect section (fader->getFrame ());
	section.bottom = section.top + naturalFaderHeight - shorter;
	fader->setFrame (section, true);
	shortenedBy = shorter;
	return frame.getHeight ();
}

bool PTrackMixerChannelStrip::setViewTypeByName (const ConstString& name)
{
	auto* mixerChannel = FCast<PMixerChannel> (static_cast<FObject*> (getChannel ()));
	if (!mixerChannel || !viewType)
		return false;
	String translated (name);
	const int32 at = viewType->indexOf (translated.text16 ());
	if (viewType->getMax () >= 0)
	{
		if (at >= 0 && at != viewType->getValue ())
			viewType->setValueAndNotify (at);
		return at >= 0;
	}
	if (at < 0 || at > viewTypeMax)
		return false;
	if (attributes)
		attributes->setInt (mixerChannel, Set::kViewType, at);
	return true;
}

FIntIDAttributeList* PTrackMixerChannelStrip::getChannelAttributes (bool create)
{
	auto* mixerChannel = FCast<PMixerChannel> (static_cast<FObject*> (getChannel ()));
	return attributes && mixerChannel ? attributes->find (mixerChannel, create) : nullptr;
}

int32 PTrackMixerChannelStrip::getStoredViewType ()
{
	auto* mixerChannel = FCast<PMixerChannel> (static_cast<FObject*> (getChannel ()));
	return attributes && mixerChannel ? int32 (attributes->getInt (mixerChannel, Set::kViewType, -1)) : -1;
}

UValue* PTrackMixerChannelStrip::findValue (const char8* name)
{
	if (name && std::strcmp (name, "viewType") == 0)
		return channelMenu;
	if (name && std::strcmp (name, "viewType2") == 0)
		return viewType;
	if (name && std::strcmp (name, "viewWidth") == 0)
		return width;
	if (name && std::strcmp (name, "viewCanHide") == 0)
		return canHide;
	return PChannelStrip::findValue (name);
}

bool PTrackMixerChannelStrip::hasFeature (const char8* name)
{
	const int32 mode = extendedModeValue ();
	if (name && std::strcmp (name, "extended") == 0)
		return mode == 1;
	if (name && std::strcmp (name, "extendedView") == 0)
		return mode == 1 || mode == 2;
	if (name && std::strcmp (name, "narrow") == 0)
		return isNarrow ();
	return PChannelStrip::hasFeature (name);
}

void PTrackMixerChannelStrip::updateFrom (CmObject* sender, int32 message)
{
	if (message != kChanged || !sender)
		return;
	auto* mixerChannel = FCast<PMixerChannel> (static_cast<FObject*> (getChannel ()));
	if (sender == extendedMode)
	{
		if (viewType)
		{
			const int32 mode = extendedModeValue ();
			if (mode == 1 || mode == 2)
			{
				viewType->setMax (viewTypeMax);
				const int32 stored = getStoredViewType ();
				if (stored >= 0)
					viewType->setValue (stored);
			}
			else
				viewType->setMax (-1);
		}
		postUpdateView ();
		return;
	}
	if (sender == channelMenu)
	{
		const int32 v = channelMenu->getValue ();
		if (v < 0)
			return;
		// Back to no choice at once, so the same item chosen again acts again.
		channelMenu->setValue (-1);
		if (viewType && v <= viewType->getMax ())
			viewType->setValueAndNotify (v);
		else if (v == PTrackMixerChannelMenu::kCanHideTag)
			canHide->setValueAndNotify (canHide->getValue () ? 0 : 1);
		return;
	}
	if (sender == viewType || sender == width)
	{
		storeEntry ();
		postUpdateView ();
		return;
	}
	if (sender == canHide && attributes && mixerChannel)
	{
		attributes->setInt (mixerChannel, Set::kCanHide, canHide->getValue ());
		if (canHide->getValue ())
			for (UView* up = getParent (); up; up = up->getParent ())
				if (auto* window = dynamic_cast<PTrackMixerWindow*> (up))
				{
					auto* message = new FMessage (kRemoveChannel);
					message->setObject ("Channel", static_cast<FObject*> (mixerChannel));
					if (FMessenger* messenger = FMessenger::instance ())
						messenger->post (static_cast<FObject*> (window), message);
					else
						message->release ();
					break;
				}
	}
}

int32 PTrackMixerChannelStrip::handleMessage (FMessage* message)
{
	if (!message)
		return 0;
	if (message->hasId (kUpdateView))
	{
		updateDone ();
		UWindow* window = getWindow ();
		const bool collecting = window && window->isCollectingUpdates ();
		if (window && !collecting)
			window->collectUpdates (true);
		relayout ();
		for (UView* up = getParent (); up; up = up->getParent ())
			if (auto* mixer = dynamic_cast<PTrackMixerWindow*> (up))
			{
				mixer->stripLaidOut ();
				break;
			}
		if (window && !collecting)
			window->collectUpdates (false);
		return 1;
	}
	if (message->hasId (kCheckView))
	{
		withdrawUpdate ();
		auto* mixerChannel = FCast<PMixerChannel> (static_cast<FObject*> (getChannel ()));
		bool changed = false;
		if (attributes && mixerChannel)
		{
			if (viewType && attributes->hasInt (mixerChannel, Set::kViewType))
			{
				const int32 stored = int32 (attributes->getInt (mixerChannel, Set::kViewType, 0));
				if (stored != viewType->getValue ())
				{
					viewType->setValue (stored);
					changed = true;
				}
			}
			if (width && attributes->hasInt (mixerChannel, Set::kStripSize))
			{
				const int32 stored = int32 (attributes->getInt (mixerChannel, Set::kStripSize, 1));
				if (stored != width->getValue ())
				{
					width->setValue (stored);
					changed = true;
				}
			}
		}
		if (changed)
			postUpdateView ();
		return 1;
	}
	return PChannelStrip::handleMessage (message);
}

/** Whether a strip's "Update View" still waits in the messenger: shared by
 * the strip and its message, settled once when the message is delivered or
 * goes undelivered (withdrawn by the strip or by whoever holds the strip,
 * released with the messenger), so the strip's mark never outlives its
 * message, and the strips' pending count goes with it. Main thread. */
struct PTrackMixerUpdateTicket
{
	bool waiting = true;

	/** No longer waiting; the strips' pending updates one less. Once. */
	void settle ()
	{
		if (!std::exchange (waiting, false))
			return;
		pendingStripUpdates--;
	}
};

namespace {

/** A strip's "Update View", which settles its ticket as it goes, delivered
 * or not. */
class StripUpdateMessage : public FMessage
{
public:
	explicit StripUpdateMessage (std::shared_ptr<PTrackMixerUpdateTicket> ticket)
	: FMessage (kUpdateView), ticket (std::move (ticket))
	{
	}
	~StripUpdateMessage () override { ticket->settle (); }

private:
	std::shared_ptr<PTrackMixerUpdateTicket> ticket;
};

} // namespace

bool PTrackMixerChannelStrip::isUpdateWaiting () const
{
	return update && update->waiting;
}

void PTrackMixerChannelStrip::postUpdateView ()
{
	// One waiting lays the strip out from its values as they are then. The
	// strip knows whether one waits: neither a search of the messenger's
	// queue for a duplicate nor a withdrawal (each a walk of the whole
	// queue, where every strip of a large window waits). The message itself
	// settles the mark when it goes undelivered, whoever withdraws it.
	FMessenger* messenger = FMessenger::instance ();
	if (!messenger || isUpdateWaiting ())
		return;
	update = std::make_shared<PTrackMixerUpdateTicket> ();
	pendingStripUpdates++;
	messenger->post (static_cast<FObject*> (this), new StripUpdateMessage (update));
}

void PTrackMixerChannelStrip::withdrawUpdate ()
{
	if (!isUpdateWaiting ())
		return;
	if (FMessenger* messenger = FMessenger::instance ())
	{
		auto filter = adoptPtr (new FMessage (kUpdateView));
		messenger->removeMessages (static_cast<FObject*> (this), filter.get ());
	}
	updateDone ();
}

void PTrackMixerChannelStrip::dropPostedMessages ()
{
	dropPosted (this);
	updateDone ();
}

void PTrackMixerChannelStrip::updateDone ()
{
	if (update)
		update->settle ();
}

//------------------------------------------------------------------------
// PTrackMixerControlStrip
//------------------------------------------------------------------------

namespace {

struct ControlRow
{
	const char8* name;
	int32 tag;
	const char8* command;
};

const ControlRow kWidthAndViewRows[] = {
    {"windowExtViewNarrowType", 1100, "Width: Narrow"},
    {"windowExtViewWideType", 1101, "Width: Wide"},
    {"windowExtViewEmptyType", 1102, "Views: Empty"},
    {"windowExtViewInsertType", 1103, "Views: Inserts"},
    {"windowExtViewEQType", 1104, "Views: EQs"},
    {"windowExtViewEQ2Type", 1105, "Views: EQs Curve"},
    {"windowExtViewSendType", 1106, "Views: Sends"},
    {"windowExtViewSend2Type", 1107, "Views: Sends 1-4"},
    {"windowExtViewSend3Type", 1108, "Views: Sends 5-8"},
    {"windowExtViewMeterType", 1110, "Views: Meter"},
    {"windowExtViewOviewType", 1111, "Views: Overview"},
    {"windowExtViewFoldBType", 1112, "Views: Studio Sends"},
    {"windowExtViewDirectRoutingType", 1113, "Views: Direct Routing"},
};
const ControlRow kFilterRows[] = {
    {"displayFilterDisk", 1200, "Hide: Audio"},        {"displayFilterGroup", 1201, "Hide: Groups"},
    {"displayFilterFxReturn", 1205, "Hide: Returns"},  {"displayFilterKPXi", 1202, "Hide: Instruments"},
    {"displayFilterTether", 1203, "Hide: Tether"},     {"displayFilterMIDI", 1204, "Hide: MIDI"},
    {"displayFilterHidden", 1206, "Hide: Can Hide"},   {"displayFilterReveal", 1207, "Hide: Reveal All"},
};
constexpr int32 kPresetStoreTag = 0x6D707374;  // 'mpst'
constexpr int32 kPresetRemoveTag = 0x6D707265; // 'mpre'
const ControlRow kPresetRows[] = {
    {"mixerPresetStore", kPresetStoreTag, "Presets: Store"},
    {"mixerPresetRemove", kPresetRemoveTag, "Presets: Remove"},
};
const ControlRow kTargetRows[] = {
    {"channelCanHideSet", 1208, "Channels: Can Hide: Set"},
    {"channelCanHideClear", 1209, "Channels: Can Hide: Clear"},
    {"channelCanHideReset", 1210, "Channels: Can Hide: Reset All"},
    {"targetAll", 1211, "Command Target: All Channels"},
    {"targetSelected", 1212, "Command Target: Selected Only"},
    {"targetExOutput", 1214, "Command Target: Exclude Outputs"},
};

} // namespace

PTrackMixerControlStrip::PTrackMixerControlStrip (PTrackMixerDevice* device, UValue* mode, UPresetListValue* presets,
                                                  PTrackMixerWindow* window)
: device (device), window (window), presetValue (presets)
{
	values = new UValueContainer;
	commands = new UCommandContainer;
	if (presetValue)
		presetValue->addRef ();
	viewType14 = new UStringListValue;
	viewType14->appendString (getTranslatedLiteral ("Narrow"));
	viewType14->appendString (getTranslatedLiteral ("Wide"));
	for (const char8* name : kViewTypeNames)
		viewType14->appendString (getTranslatedLiteral (name));
	viewType14->setValue (4);
	viewType14->setTarget (this, 1004, false);
	viewType14->addDependent (this);
	auto bind = [this] (const ControlRow& row) {
		UValue* value = values->addBoolValue (this, row.tag, row.name);
		value->addDependent (this);
		commands->addCommandValue (value, "Mixer", row.command, 0);
	};
	for (const ControlRow& row : kWidthAndViewRows)
		bind (row);
	if (mode)
	{
		viewMode = mode;
		viewMode->addRef ();
	}
	else
	{
		auto* own = new UStringListValue;
		own->appendString (getTranslatedLiteral ("Normal"));
		own->appendString (getTranslatedLiteral ("Extended"));
		own->setTarget (this, 1003, false);
		viewMode = own;
	}
	viewMode->addDependent (this);
	for (const ControlRow& row : kFilterRows)
		bind (row);
	if (window)
	{
		window->getInputsShown ()->addRef ();
		commands->addCommandValue (values->addObject (window->getInputsShown (), "viewInputs"), "Mixer", "Hide: Inputs", 0);
		window->getOutputsShown ()->addRef ();
		commands->addCommandValue (values->addObject (window->getOutputsShown (), "viewOutputs"), "Mixer", "Hide: Outputs", 0);
	}
	hideType = values->addIntValue (0, 3, this, 1005, "windowHideType");
	hideType->addDependent (this);
	for (const ControlRow& row : kTargetRows)
		bind (row);
	if (presetValue)
	{
		for (const ControlRow& row : kPresetRows)
			bind (row);
		presetValue->addRef ();
		values->addObject (presetValue, "mixerPreset");
		// Removed from it with the container's values at the end.
		presetValue->addDependent (this);
		updatePresetRemove ();
	}
	UValue* filter = values->addIntValue (0, 0x7FFFFFFF, this, kDisplayFilterTag, "displayFilter");
	filter->setValue (0x7FFFFFFF);
	filter->addDependent (this);
	viewMenu = new PTrackMixerViewTypeMenu (viewMode, viewType14, filter);
	viewMenu->setTarget (this, PTrackMixerChannelStrip::kMenuTag, false);
	viewMenu->addDependent (this);
	syncFilterButtons ();
	handleMessage (new FMessage ("Command Mode Changed"));
	host = new UBaseView (URect (0, 0, 82, 288), 0, nullptr);
	host->setController (this);
	rebuildView ();
}

PTrackMixerControlStrip::~PTrackMixerControlStrip ()
{
	dropPosted (this);
	if (!values)
		return;
	if (host)
	{
		host->setController (nullptr);
		host->release ();
	}
	for (int32 i = 0; i < values->getCount (); i++)
		values->getValueAt (i)->removeDependent (this);
	releaseWatched (viewMenu, this);
	releaseWatched (viewType14, this);
	releaseWatched (viewMode, this);
	if (presetValue)
		presetValue->release ();
	commands->release ();
	values->release ();
}

bool PTrackMixerControlStrip::hasTemplate ()
{
	UIDescription* skin = UIWizard::current ().getDescription ();
	return skin && skin->findTemplate (kTemplateName);
}

tresult PTrackMixerControlStrip::queryInterface (const TUID _iid, void** obj)
{
	if (IController::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IController*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

UValue* PTrackMixerControlStrip::getDisplayFilter () const
{
	return values->findValue ("displayFilter");
}

void PTrackMixerControlStrip::syncFilterButtons ()
{
	UValue* filter = getDisplayFilter ();
	for (int32 i = 0; filter && i <= 6; i++)
		if (UValue* button = values->findValueByTag (1200 + i))
			button->setValue ((filter->getValue () >> i) & 1);
}

void PTrackMixerControlStrip::updatePresetRemove ()
{
	// Clicked with "No Preset" it did nothing and told nothing.
	if (UValue* remove = values->findValueByTag (kPresetRemoveTag))
		remove->setEnabled (presetValue && presetValue->getValue () >= 0 && presetValue->isPresetWritable ());
}

void PTrackMixerControlStrip::detach ()
{
	if (!host)
		return;
	removeAllSubviews (host);
	host->setController (nullptr);
}

void PTrackMixerControlStrip::rebuildView ()
{
	if (!host)
		return;
	removeAllSubviews (host);
	if (UBaseView* view = UIWizard::current ().createTemplateView (kTemplateName, this))
	{
		naturalHeight = view->getFrame ().getHeight ();
		naturalFrames.clear ();
		for (UView* child : view->getChildren ())
			naturalFrames.push_back (child->getFrame ());
		host->addView (view);
		host->setFrame (URect (0, 0, view->getFrame ().getWidth (), naturalHeight), false);
	}
}

namespace {

constexpr int32 kControlFootMargin = 4; ///< below the last box
constexpr int32 kControlGapMinimum = 2; ///< what a shrunk space between rows keeps

/** The control strip template's boxes (children of view, at the natural
 * frames) placed for a strip of that height: where their foot lies lower,
 * every space between one row of boxes and the next shrinks by its share
 * (never below kControlGapMinimum), so the rows keep their order and the
 * last shows whole. A ground as tall as the template stays. Answers the
 * height the boxes take. */
int32 packControlBoxes (UView* view, const std::vector<Rect>& natural, int32 naturalHeight, int32 height,
                        bool place = true)
{
	if (!view || int32 (natural.size ()) != view->countChildren ())
		return height;
	auto isGround = [naturalHeight] (const Rect& r) { return r.top <= 0 && r.bottom >= naturalHeight; };
	std::vector<size_t> order;
	int32 foot = 0;
	for (size_t i = 0; i < natural.size (); i++)
		if (!isGround (natural[i]))
		{
			order.push_back (i);
			foot = std::max (foot, int32 (natural[i].bottom));
		}
	std::stable_sort (order.begin (), order.end (), [&] (size_t a, size_t b) { return natural[a].top < natural[b].top; });
	foot += kControlFootMargin;
	// The spaces above each row that may shrink, in all.
	int64 reducible = 0;
	int32 below = 0;
	for (size_t i : order)
	{
		if (natural[i].top >= below)
			reducible += std::max (0, int32 (natural[i].top) - below - kControlGapMinimum);
		below = std::max (below, int32 (natural[i].bottom));
	}
	const int64 take = std::clamp (int64 (foot) - height, int64 (0), reducible);
	int64 passed = 0;
	int32 bottom = 0, shift = 0;
	for (size_t i : order)
	{
		if (natural[i].top >= bottom)
		{
			passed += std::max (0, int32 (natural[i].top) - bottom - kControlGapMinimum);
			shift = reducible > 0 ? int32 ((passed * take + reducible / 2) / reducible) : 0;
		}
		bottom = std::max (bottom, int32 (natural[i].bottom));
		URect frame (natural[i]);
		frame.top -= shift;
		frame.bottom -= shift;
		if (UView* child = place ? view->getChildAt (int32 (i)) : nullptr; child && !(child->getFrame () == frame))
			child->setFrame (frame, true);
	}
	return foot - int32 (take);
}

} // namespace

void PTrackMixerControlStrip::fitHeight (int32 height)
{
	if (!host)
		return;
	UView* content = host->countChildren () > 0 ? host->getChildAt (0) : nullptr;
	height = std::max (height, packControlBoxes (content, naturalFrames, naturalHeight, height));
	URect frame (host->getFrame ());
	if (frame.getHeight () == height)
		return;
	frame.bottom = frame.top + height;
	host->setFrame (frame, true);
	// The template's view follows: its ground is attached top and bottom.
	for (int32 i = 0; i < host->countChildren (); i++)
		if (UView* view = host->getChildAt (i))
		{
			URect inner (view->getFrame ());
			inner.bottom = inner.top + height;
			view->setFrame (inner, true);
		}
}

int32 PTrackMixerControlStrip::getShortestHeight () const
{
	UView* content = host && host->countChildren () > 0 ? host->getChildAt (0) : nullptr;
	return content ? packControlBoxes (content, naturalFrames, naturalHeight, 0, false) : 0;
}

UValue* PTrackMixerControlStrip::findValue (const char8* name)
{
	if (!name)
		return nullptr;
	if (UValue* value = values->findValue (name))
		return value;
	if (std::strcmp (name, "windowViewMenu") == 0)
		return viewMenu;
	if (std::strcmp (name, "windowViewType") == 0)
		return viewMode;
	if (std::strcmp (name, "windowExtViewType") == 0)
		return viewType14;
	// The meters' hold, which a click on a meter turns on: its box shows
	// it (held, a click on a meter resets the meters instead).
	if (std::strcmp (name, "meterHold") == 0)
		if (KPXMixerDevice* mixer = KPXMixerDevice::getInstance ())
			return mixer->getValueByPath (name);
	return device ? device->getValueByPath (name) : nullptr;
}

bool PTrackMixerControlStrip::testCondition (const char8* name)
{
	return device && device->queryFeature (name);
}

void PTrackMixerControlStrip::postToWindow (const char8* id)
{
	if (window)
		post (window, id, true);
}

namespace {

/** What the command-target button of the tag (1211 "All", 1212 "Selected",
 * 1214 "No Outputs") shows for the current mode. */
int32 targetButtonState (int32 tag)
{
	const int32 mode = PTrackMixerDevice::getCommandTargetMode ();
	switch (tag)
	{
		case 1211: return mode == PTrackMixerDevice::kTargetAll ? 1 : 0;
		case 1212: return (mode & PTrackMixerDevice::kTargetSelected) ? 1 : 0;
		case 1213: return (mode & PTrackMixerDevice::kTargetInputs) ? 0 : 1;
		case 1214: return (mode & PTrackMixerDevice::kTargetOutputs) ? 0 : 1;
		default: return 0;
	}
}

} // namespace

void PTrackMixerControlStrip::updateFrom (CmObject* sender, int32 message)
{
	auto* value = FCast<UValue> (sender);
	if (!value || message != kChanged || busy)
		return;
	busy = true;
	const int32 tag = value->getTag ();
	UValue* filter = getDisplayFilter ();
	if (value == viewMenu)
	{
		const int32 chosen = viewMenu->getValue ();
		viewMenu->setValue (-1); // the same item chosen again acts again
		busy = false;
		applyViewMenuTag (chosen);
		return;
	}
	if (value == presetValue)
		updatePresetRemove ();
	else if (value == viewType14)
		postToWindow ("Change Channel Style");
	else if (value == hideType)
		postToWindow ("Change Channel Hide");
	else if (tag >= 1100 && tag <= 1113 && value->getValue ())
	{
		viewType14->setValueAndNotify (tag - 1100);
		value->setValue (0);
	}
	else if (tag >= 1200 && tag <= 1206)
	{
		const int32 bit = 1 << (tag - 1200);
		const int32 bits = value->getValue () ? (filter->getValue () | bit) : (filter->getValue () & ~bit);
		filter->setValueAndNotify (bits);
	}
	else if (tag == 1207 && value->getValue ())
	{
		filter->setValueAndNotify (0x7FFFFFFF);
		value->setValue (0);
	}
	else if (tag >= 1208 && tag <= 1210 && value->getValue ())
	{
		hideType->setValueAndNotify (tag - 1208);
		value->setValue (0);
	}
	else if (tag >= 1211 && tag <= 1214 && window && value->getValue () != targetButtonState (tag))
	{
		// A click: the button differs from the mode. The buttons' own
		// change after the mode moved ("Command Mode Changed" sets them)
		// comes back here later, deferred, and already shows the mode; taken
		// as a click it toggled the mode back, and so on for ever.
		String category, name;
		if (commands->getCommandOf (value, category, name))
		{
			auto* action = new GAction (FString (category).text8 (), FString (name).text8 ());
			auto* interpret = new FMessage ("Interpret");
			interpret->setObject ("Action", action);
			action->release ();
			window->handleMessage (interpret);
			interpret->release ();
		}
	}
	else if (value == filter)
		syncFilterButtons ();
	else if ((tag == kPresetStoreTag || tag == kPresetRemoveTag) && value->getValue ())
	{
		value->setValue (0);
		if (presetValue)
			tag == kPresetStoreTag ? presetValue->storePreset () : presetValue->removePreset ();
		updatePresetRemove (); // its change came while this was busy
	}
	busy = false;
}

void PTrackMixerControlStrip::applyViewMenuTag (int32 tag)
{
	UValue* filter = getDisplayFilter ();
	const int32 mode = viewMode->getValue ();
	if (tag == 1000)
		viewMode->setValueAndNotify (0);
	else if (tag == 1001)
		viewMode->setValueAndNotify (mode == 1 ? 0 : mode == 2 ? 3 : mode == 3 ? 2 : 1);
	else if (tag == 1002)
		viewMode->setValueAndNotify (mode == 1 ? 2 : mode == 2 ? 1 : mode == 3 ? 0 : 3);
	else if (tag >= 1100 && tag <= 1199)
		viewType14->setValueAndNotify (tag - 1100);
	else if (tag >= 1200 && tag <= 1206 && filter)
		filter->setValueAndNotify (filter->getValue () ^ (1 << (tag - 1200)));
}

int32 PTrackMixerControlStrip::handleMessage (FMessage* message)
{
	if (!message)
		return 0;
	if (message->hasId ("Command Mode Changed"))
	{
		busy = true;
		for (int32 tag : {1211, 1212, 1214})
			values->setIntValue (tag, targetButtonState (tag));
		busy = false;
		message->release ();
		return 1;
	}
	if (message->hasId ("Interpret"))
	{
		GAction* action = FCast<GAction> (message->getCmObject ("Action"));
		if (!action)
			return 1;
		const ConstString& category = action->getCategory ();
		if (!is (category, "Mixer*") && !is (category, "Mixer"))
			return 0;
		FString name (action->getName ());
		// Command-target buttons tell the window; it changes the mode.
		int32 flags = 0;
		UValue* bound = commands->findCommandValue ("Mixer", name.text8 (), &flags);
		if (bound && bound->getTag () >= 1211 && bound->getTag () <= 1214)
			return 0;
		if (commands->interpret ("Mixer", name.text8 ()))
			return 1;
		return 0;
	}
	return 0;
}

//------------------------------------------------------------------------
// The window's content controller
//------------------------------------------------------------------------

class PTrackMixerWindowController : public CmObject, public IController, public IViewStorage
{
public:
	explicit PTrackMixerWindowController (PTrackMixerWindow* window) : window (window) {}
	tresult queryInterface (const TUID _iid, void** obj) override
	{
		if (IController::iid.equals (_iid))
		{
			addRef ();
			*obj = static_cast<IController*> (this);
			return kResultOk;
		}
		if (IViewStorage::iid.equals (_iid))
		{
			addRef ();
			*obj = static_cast<IViewStorage*> (this);
			return kResultOk;
		}
		return CmObject::queryInterface (_iid, obj);
	}
	//--- IViewStorage: the window's own state.
	void saveViewState (UView*, FAttributes& state) override
	{
		if (window)
			window->storeViewState (state);
	}
	void restoreViewState (UView*, FAttributes& state) override
	{
		if (window)
			window->restoreViewState (state);
	}
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }
	int32 handleMessage (FMessage* message) override
	{
		if (!message || !window)
			return 0;
		if (message->hasId ("ContextMenu"))
			return 0;
		if (message->hasId ("Before Close"))
			return 1;
		return window->handleMessage (message);
	}
	UValue* findValue (const char8*) override { return nullptr; }
	bool testCondition (const char8*) override { return false; }
	FUnknown* getObject (const char8*) override { return nullptr; }
	bool setObject (FUnknown*, const char8*, bool) override { return false; }
	CmObject* createView (CmObject*, CmObject*) override { return nullptr; }
	CmObject* viewCreated (CmObject* view, CmObject*) override { return view; }
	void notify (CmObject*, CmObject*) override {}
	void forget () { window = nullptr; }

private:
	PTrackMixerWindow* window;
};

//------------------------------------------------------------------------
// PTrackMixerWindowCommandHandler
//------------------------------------------------------------------------

PTrackMixerWindowCommandHandler::PTrackMixerWindowCommandHandler (PTrackMixerWindow* window) : window (window)
{
	GCommandManager::instance ().addHandler (this);
}

PTrackMixerWindowCommandHandler::~PTrackMixerWindowCommandHandler ()
{
	GCommandManager::instance ().removeHandler (this);
}

int32 PTrackMixerWindowCommandHandler::handleMessage (FMessage* message)
{
	if (!window || !message || (!message->hasId ("Interpret") && !message->hasId ("CanInterpret")))
		return 0;
	GAction* action = FCast<GAction> (message->getCmObject ("Action"));
	if (!action)
		return -1;
	if (!is (action->getCategory (), "Track Mixer Window"))
		return 0;
	const std::string name = FString (action->getName ()).text8 () ? FString (action->getName ()).text8 () : "";
	constexpr const char8* kPrefix = "Show Ext Strip";
	if (name.compare (0, std::strlen (kPrefix), kPrefix) != 0)
		return -1;
	if (message->hasId ("CanInterpret"))
		return 1;
	// "Show Ext Strip <view> ID <path>": the view from index 15 up to the
	// first " ID", the path from three characters after the first "ID".
	const size_t viewEnd = name.find (" ID");
	const size_t id = name.find ("ID");
	if (viewEnd == std::string::npos || id == std::string::npos || viewEnd < 15 || id + 3 > name.size ())
		return 1;
	const std::string view = name.substr (15, viewEnd - 15);
	const std::string path = name.substr (id + 3);
	PStudio* studio = PStudio::current ();
	auto* channel = studio ? FCast<PMixerChannel> (static_cast<FObject*> (studio->findDeviceNode (path.c_str ()))) : nullptr;
	if (PTrackMixerChannelStrip* strip = channel ? window->findChannelStrip (channel) : nullptr)
		strip->setViewTypeByName (ConstString (String (getTranslatedLiteral (view.c_str ()))));
	return 1;
}

//------------------------------------------------------------------------
// PTrackMixerWindow
//------------------------------------------------------------------------

namespace {

/** The first height: the strips' (the skin's mixer strip height). */
constexpr int32 kFirstHeight = 788;

} // namespace

PTrackMixerWindow::PTrackMixerWindow (PTrackMixerDevice* theDevice, PTrackMixerAttributesSet* set, int32 theIndex)
: PMixerWindow (URect (100, 100, 756, 100 + kFirstHeight), kPanel, theDevice, true), device (theDevice),
  attributes (set), index (theIndex)
{
	setWindowStyle (0x31F5); // sizable, maximisable, remembering its place and size
	if (!device || !attributes)
		return;
	attributes->addRef ();
	inputsShown = new UIntValue (0, 1);
	inputsShown->setTarget (this, 0, false);
	outputsShown = new UIntValue (0, 1);
	outputsShown->setTarget (this, 0, false);
	attributes->addDependent (this);
	presetValue = attributes->getPresetValue ();
	if (presetValue)
		presetValue->addRef ();
	windowController = new PTrackMixerWindowController (this);
	setController (windowController);
	setName (device->getDisplayName ().text16 ());
	setSettingsName ("mixer");
	selectionValue = device->getSelectedChannelValue ();
	if (selectionValue)
		selectionValue->addDependent (this);

	CmObject* key = static_cast<CmObject*> (device);
	attributes->find (key, true);
	extendedMode = new UExtendedValue (0, 3);
	extendedMode->setTarget (this, kExtendedModeTag, false);
	int32 stored = int32 (attributes->getInt (key, Set::kExtendedMode, 0));
	extendedMode->setValue (stored == 1 || stored == 2 ? 0 : stored);

	if (PTrackMixerControlStrip::hasTemplate ())
	{
		controlStrip = new PTrackMixerControlStrip (device, extendedMode, presetValue, this);
		if (index == 0)
			commandHandler = new PTrackMixerWindowCommandHandler (this);
		displayFilter = controlStrip->getDisplayFilter ();
		displayFilter->addRef ();
	}
	else
		displayFilter = new UIntValue (0, 0x7FFFFFFF);
	displayFilter->setValue (int32 (attributes->getInt (key, Set::kDisplayFilter, 0x7FFFFFFF)));
	if (controlStrip)
		controlStrip->syncFilterButtons ();
	displayFilter->addDependent (this);
	extendedMode->addDependent (this);

	filter = new PTrackMixerChannelFilter (attributes, displayFilter->getValue ());
	setChannelFilter (filter);

	UScrollView* scroller = getScrollView ();
	if (controlStrip)
	{
		UBaseView* strip = controlStrip->getHost ();
		const int32 stripWidth = strip->getFrame ().getWidth ();
		const int32 stripHeight = strip->getFrame ().getHeight ();
		URect frame (getFrame ());
		frame.bottom = frame.top + stripHeight;
		setFrame (frame, false);
		strip->addRef ();
		insertView (0, strip);
		if (scroller)
		{
			scroller->setFrame (URect (stripWidth, 0, getFrame ().getWidth (), stripHeight), false);
			scroller->setScrollStep (41, 0);
		}
	}
	rebuildStrips ();
	fitSizeLimits ();
	outputsShown->setValue (int32 (attributes->getInt (key, Set::kOutputsShown, 1)));
	inputsShown->setValue (int32 (attributes->getInt (key, Set::kInputsShown, 1)));
	inputsShown->addDependent (this);
	outputsShown->addDependent (this);
	if (scroller && scroller->getHorizontalValue ())
		scroller->getHorizontalValue ()->setValue (int32 (attributes->getInt (key, Set::kScrollPos, 0)));
}

PTrackMixerWindow::PTrackMixerWindow (const PTrackMixerWindow& other) : PMixerWindow (other), index (other.index)
{
	// A copy of a view has no strips and watches nothing.
}

PTrackMixerWindow::~PTrackMixerWindow ()
{
	dropPosted (this);
	if (commandHandler)
	{
		commandHandler->forgetWindow ();
		commandHandler->release ();
		commandHandler = nullptr;
	}
	if (windowController)
	{
		windowController->forget ();
		setController (nullptr);
		windowController->release ();
	}
	if (attributes)
	{
		storeLayout ();
		attributes->removeDependent (this);
	}
	setChannelFilter (nullptr);
	removeAllStrips ();
	if (controlStrip)
	{
		// The host holds the strip as its controller: that link goes first.
		controlStrip->forgetWindow ();
		controlStrip->detach ();
		controlStrip->release ();
	}
	releaseWatched (extendedMode, this);
	releaseWatched (displayFilter, this);
	if (selectionValue)
		selectionValue->removeDependent (this);
	if (presetValue)
		presetValue->release ();
	delete filter;
	releaseWatched (inputsShown, this);
	releaseWatched (outputsShown, this);
	if (attributes)
		attributes->release ();
}

void PTrackMixerWindow::collectOpen (std::vector<PTrackMixerWindow*>& out)
{
	UDesktop* desktop = UDesktop::instance ();
	for (int32 i = 0; desktop && i < desktop->countWindows (); i++)
		if (UWindow* window = desktop->getWindowAt (i))
		{
			CmArray found;
			window->collectViewsOfClass ("PTrackMixerWindow", found, true);
			for (int32 j = 0; j < found.size (); j++)
				out.push_back (static_cast<PTrackMixerWindow*> (found.at (j)));
		}
}

PTrackMixerWindow* PTrackMixerWindow::current ()
{
	std::vector<PTrackMixerWindow*> open;
	collectOpen (open);
	return open.empty () ? nullptr : open.front ();
}

UWindow* PTrackMixerWindow::openWindow (int32 windowType)
{
	if (PTrackMixerWindow* shown = current ())
		if (UWindow* window = shown->getWindow ())
		{
			// Hidden by its close box (Ctrl+W): the platform shows it where
			// it was left; there it keeps clear of the transport bar and to
			// the room below it, fitted once the window system tells its
			// frame.
			// Placed before it maps, so it shows only where it stays.
			const bool hidden = !window->isShown () && window == shown->getOwnWindow ();
			if (hidden)
			{
				window->holdShow ();
				window->open ();
				shown->placeAsLeft ();
				window->showHeld ();
				shown->moveMessagesClear ();
				shown->placedTop = window->getFrame ().top;
			}
			window->bringForward ();
			return window;
		}
	PTrackMixerDevice* device = PTrackMixerDevice::current ();
	CmObject* made = device ? device->createView (0) : nullptr;
	auto* view = dynamic_cast<PTrackMixerWindow*> (made);
	if (!view)
	{
		if (made)
			made->release ();
		return nullptr;
	}
	// The window type the user left it in ("Always on Top" from its context
	// menu), else a document window of its own: beside the project's window,
	// not kept above it, minimised alone. A layout's type keeps the
	// context menu's switch.
	if (windowType != UBaseView::kDocument && windowType != UBaseView::kPanel)
		windowType = UBaseView::kRemembered;
	else
		view->setBaseFlag (UBaseView::kSwitchable, true);
	// Opened with its platform window unmapped until its width and place
	// are chosen: shown at once, it was seen a moment at its first frame
	// (narrower, centred), then widened and moved.
	UWindow* window = view->setWindowType (windowType, true, false);
	if (window)
	{
		window->setTitle (view->getName ().text16 ());
		window->holdShow ();
		window->open ();
		view->fitOpeningWidth ();
		view->placeAtOpening ();
		window->showHeld ();
		view->moveMessagesClear ();
		view->placedTop = window->getFrame ().top;
	}
	view->release (); // the window holds the view
	return window;
}

void PTrackMixerWindow::fitOpeningWidth ()
{
	UWindow* window = getOwnWindow ();
	if (!window)
		return;
	// As wide as the strips laid out now (the row itself may be stretched
	// over the window's first frame), the control strip and, where a low
	// screen cuts them short, the vertical bar beside them; within the
	// first monitor's work area (less the frame's sides, the window
	// system's usual pixel each) and the size limits. A stored size (left
	// on a larger screen, or wider than the strips then) gives no width.
	int32 width = 0;
	if (URowColumn* row = getStripRow (); row && row->countChildren () > 0)
	{
		row->layout ();
		UScrollView* scroller = getScrollView ();
		const int32 bar = scroller && scroller->hasStyle (UScrollView::kVScroll) ? scroller->scrollBarWidth () : 0;
		width = stripsWidth () + bar + (controlStrip ? controlStrip->getHost ()->getFrame ().getWidth () : 0);
	}
	if (Rect work; UDesktop::instance () && UDesktop::instance ()->getMonitorRect (0, true, work))
		width = std::min (width, int32 (work.getWidth ()) - 2);
	width = std::max (width, int32 (getSizeLimits ().left));
	window->setSize (UPoint (width, getFrame ().getHeight ()));
	// It follows its strips when they change width (Narrow, Wide) or come
	// later, while it keeps this width.
	fittedWidth = getFrame ().getWidth ();
}

namespace {

/** The project window's transport bar and its position clock on the
 * screen (the views a TransportWindowController runs), in any shown
 * window but the one given; false when none shows. The clock is empty
 * where the bar has none. */
bool findTransportBar (UWindow* except, Rect& bar, Rect& clock)
{
	UDesktop* desktop = UDesktop::instance ();
	auto onScreen = [] (UView* view) {
		UPoint corner;
		view->frameToScreen (corner);
		return Rect (corner.x, corner.y, corner.x + view->getFrame ().getWidth (),
		             corner.y + view->getFrame ().getHeight ());
	};
	for (int32 i = 0; desktop && i < desktop->countWindows (); i++)
	{
		UWindow* window = desktop->getWindowAt (i);
		if (!window || window == except || !window->isOpen ())
			continue;
		CmArray views;
		window->collectViewsOfClass ("UBaseView", views, true);
		for (int32 j = 0; j < views.size (); j++)
		{
			auto* view = static_cast<UBaseView*> (views.at (j));
			auto* controller = dynamic_cast<TransportWindowController*> (view->getController ());
			if (!controller || !view->isShown ())
				continue;
			bar = onScreen (view);
			clock = Rect ();
			UValue* time = controller->findValue ("time");
			CmArray controls;
			view->collectViewsOfClass ("UControl", controls, true);
			for (int32 k = 0; time && k < controls.size (); k++)
				if (auto* control = static_cast<UControl*> (controls.at (k)); control->getValue () == time)
				{
					clock = onScreen (control);
					break;
				}
			return true;
		}
	}
	return false;
}

} // namespace

void PTrackMixerWindow::placeAtOpening ()
{
	UWindow* window = getOwnWindow ();
	UDesktop* desktop = UDesktop::instance ();
	Rect work;
	if (!window || !desktop || !desktop->getMonitorRect (0, true, work))
		return;
	// The place the user left it at (the platform kept it on the screen).
	if (FDefaults* remembered =
	        FDefaultPool::instance ().findGroup (window->getDefaultsName ().text8 (), window->getDefaultsVersion (), false);
	    remembered && remembered->getObject ("Location", "UPoint"))
	{
		const Point* location = FCast<UPoint> (remembered->getObject ("Location", "UPoint"));
		placeAsLeft (location);
		return;
	}
	placeClearOfBar ();
}

void PTrackMixerWindow::placeAsLeft (const Point* leftAt)
{
	// Where the window lies now, as the user left it, kept: the place the
	// user chose wins, also over the transport bar. Only where the platform
	// moved a window left clear of the bar up over it (to keep a taller
	// window on a lower screen) is it put clear of the bar as at its first
	// opening. Below the bar it keeps to the room there, its strips' foot
	// first. Set again, so that a window shown again comes back there.
	UWindow* window = getOwnWindow ();
	if (!window)
		return;
	const URect frame = window->getFrame ();
	Rect bar, clock;
	const bool found = findTransportBar (window, bar, clock) && !bar.isEmpty ();
	auto overBar = [&] (int32 left, int32 top) {
		return found && left < bar.right && left + frame.getWidth () > bar.left && top < bar.bottom &&
		       top + frame.getHeight () > bar.top;
	};
	const Point chosen = leftAt ? *leftAt : Point (frame.left, frame.top);
	if (overBar (frame.left, frame.top) && !overBar (chosen.x, chosen.y))
	{
		placeClearOfBar ();
		return;
	}
	// At the chosen place it keeps to the room below it (over the bar too,
	// so the platform need not move it up to keep its foot on the screen).
	if (found)
	{
		roomTop = chosen.y;
		openingBelow = true;
		fitSizeLimits ();
		openingBelow = false;
		if (chosen.y >= bar.bottom)
		{
			footFirst = true;
			openedFootFirst = true;
			footShown = -1;
			showFootFirst ();
		}
	}
	window->setPosition (UPoint (chosen.x, chosen.y));
}

void PTrackMixerWindow::placeClearOfBar ()
{
	UWindow* window = getOwnWindow ();
	UDesktop* desktop = UDesktop::instance ();
	Rect work;
	if (!window || !desktop || !desktop->getMonitorRect (0, true, work))
		return;
	const URect& frame = window->getFrame ();
	const int32 width = frame.getWidth ();
	const int32 height = frame.getHeight ();
	const int32 across = int32 (work.left) + std::max (0, (int32 (work.getWidth ()) - width) / 2);
	// Opened over the project window it would hide the transport bar and
	// its clock: below the bar where the work area has room for its
	// minimum height, else beside the clock (at the work area's left, or
	// its right).
	const int32 top = std::max (int32 (work.top), std::min (int32 (frame.top), int32 (work.bottom) - height));
	if (Rect bar, clock; findTransportBar (window, bar, clock))
	{
		// Below the bar, as tall as the room there holds (on a laptop's
		// screen its faders shorten and the rest scrolls up and down), so
		// that Record and Stop stay in reach; it keeps to that room while
		// it lies below the bar (availableHeight).
		if (width <= work.getWidth () && bar.bottom >= work.top &&
		    roomBelow (int32 (bar.bottom)) >= std::min (int32 (window->getClientRect ().getHeight ()), kMinimumHeight))
		{
			// Made as low first: a window taller than the room would be
			// kept on the screen above the bar's foot.
			roomTop = int32 (bar.bottom);
			openingBelow = true;
			fitSizeLimits ();
			openingBelow = false;
			window->setPosition (UPoint (across, bar.bottom));
			footFirst = true;
			openedFootFirst = true;
			footShown = -1;
			showFootFirst ();
			return;
		}
		if (!clock.isEmpty () && width <= clock.left - work.left)
		{
			window->setPosition (UPoint (work.left, top));
			return;
		}
		if (!clock.isEmpty () && width <= work.right - clock.right)
		{
			window->setPosition (UPoint (work.right - width, top));
			return;
		}
	}
	// Centred across at its opening width (the desktop centred its first
	// frame); a window as tall as a low screen at the top.
	const bool low = getSizeLimits ().top + kFrameAllowance >= work.getHeight ();
	window->setPosition (UPoint (across, low ? int32 (work.top) : top));
}

void PTrackMixerWindow::moveMessagesClear ()
{
	// A transient message (the tracks a new project leaves without an
	// output, told for 8 s) that opened before the window took its place
	// moved clear of where the window first lay, or stays over its strips:
	// moved clear of it now. On a low screen the window fills the room
	// below the transport bar, so the message goes above it, over the bar:
	// then above the bar, its Record button in sight.
	UWindow* window = getOwnWindow ();
	UDesktop* desktop = UDesktop::instance ();
	if (!window || !desktop || !window->isShown ())
		return;
	desktop->moveMessagesClearOf (*window);
	Rect bar, clock, work;
	if (!findTransportBar (window, bar, clock) || bar.isEmpty () || !desktop->getMonitorRect (0, true, work))
		return;
	constexpr int32 kGap = 2;
	for (int32 i = 0; i < desktop->countWindows (); i++)
	{
		UWindow* message = desktop->getWindowAt (i);
		if (!message || message == window || !message->hasAttribute (UDesktop::kMessagePopupAttribute))
			continue;
		const Rect frame (message->getFrame ());
		const int32 top = int32 (bar.top) - kGap - int32 (frame.getHeight ());
		if (frame.intersects (bar) && top >= work.top)
			message->setPosition (UPoint (frame.left, top));
	}
}

//------------------------------------------------------------------------
// The first window in window layouts
//------------------------------------------------------------------------
namespace {

/** The track mixer's first window for the window manager: a project saved
 * with its mixer open keeps the window's place, size, type and view state
 * in its layout, and opening the project opens the mixer so again. */
class PTrackMixerWindowFactory : public UWindowFactory
{
public:
	const char8* getFactoryID () override { return PTrackMixerWindow::kFactoryId; }
	bool ownsWindow (CmObject* window) override { return firstWindowIn (window) != nullptr; }
	/** A project whose layout has no mixer closes the one open. */
	bool mayCloseWindow (UWindow*, CmObject*) override { return true; }
	UWindow* newWindow (CmObject* context) override
	{
		return showsProject (context) ? PTrackMixerWindow::openWindow () : nullptr;
	}
	/** Opened in the stored window type, then placed and sized by the state
	 * and its view state read back (the base's restore). */
	UWindow* createWindow (FAttributes* state, CmObject* context) override
	{
		if (!showsProject (context))
			return nullptr;
		int32 type = UBaseView::kRemembered;
		if (state)
			state->getInt32 (PTrackMixerWindow::kWindowTypeKey, type);
		UWindow* window = PTrackMixerWindow::openWindow (type);
		if (!window)
			return nullptr;
		// Saved below the transport bar, lower than its strips: it keeps
		// that room, or the work area would move it up over the bar.
		if (UPoint saved, size; state && state->loadObject ("Position", &saved) && state->loadObject ("Size", &size))
			if (PTrackMixerWindow* view = firstWindowIn (window))
				view->keepRoomBelow (saved.y, size.y);
		restoreWindow (window, state);
		return window;
	}
	bool storeWindowState (UWindow* window, FAttributes* state, CmObject* context) override
	{
		// Its close box only hides it: a hidden mixer is a closed one.
		PTrackMixerWindow* view = firstWindowIn (window);
		if (!view || !state || !window->isShown () || !showsProject (context))
			return false;
		state->setInt (PTrackMixerWindow::kWindowTypeKey, view->getWindowType ());
		return UWindowFactory::storeWindowState (window, state, context);
	}

private:
	/** The track mixer's first window (index 0) the window holds, or null. */
	static PTrackMixerWindow* firstWindowIn (CmObject* object)
	{
		auto* window = FCast<UWindow> (object);
		if (!window)
			return nullptr;
		CmArray found;
		window->collectViewsOfClass ("PTrackMixerWindow", found, true);
		for (int32 i = 0; i < found.size (); i++)
			if (auto* view = static_cast<PTrackMixerWindow*> (found.at (i)); view->getIndex () == 0)
				return view;
		return nullptr;
	}
	/** The mixer shows the active project: no other project's layout keeps
	 * or opens it (null: the active one). */
	static bool showsProject (CmObject* context)
	{
		if (!context)
			return true;
		MProject* open = MProject::instance ();
		return open && open->getRoot () && FCast<MRoot> (context) == open->getRoot ();
	}
};

// Registered with the window manager as the program starts (as the project
// window's factories are).
PTrackMixerWindowFactory trackMixerWindowFactory;

} // namespace

void PTrackMixerWindow::closeAll ()
{
	std::vector<PTrackMixerWindow*> open;
	collectOpen (open);
	for (PTrackMixerWindow* view : open)
		if (UWindow* window = view->getOwnWindow ())
		{
			auto keep = sharePtr (window);
			window->doClose ();
		}
}

PChannelStrip* PTrackMixerWindow::createStrip (PMixerChannel* channel)
{
	String text;
	if (controlStrip)
		controlStrip->getViewType14 ()->toString (text);
	return new PTrackMixerChannelStrip (channel, attributes, extendedMode, text.isEmpty () ? nullptr : text.text16 ());
}

void PTrackMixerWindow::syncStrips ()
{
	if (!device || !getStripRow ())
		return;
	std::vector<PMixerChannel*> wanted;
	for (int32 i = 0; i < device->countChannels (); i++)
		if (PMixerChannel* channel = device->getChannel (i); channel && filter->accepts (channel))
			wanted.push_back (channel);
	std::vector<PMixerChannel*> current;
	for (int32 i = 0; i < countShownChannels (); i++)
		current.push_back (getShownChannel (i));
	if (current == wanted)
		return;
	UWindow* window = getWindow ();
	const bool collecting = window && window->isCollectingUpdates ();
	if (window && !collecting)
		window->collectUpdates (true);
	std::vector<PMixerChannel*> sortedWanted (wanted);
	std::sort (sortedWanted.begin (), sortedWanted.end ());
	for (PMixerChannel* channel : current)
		if (!std::binary_search (sortedWanted.begin (), sortedWanted.end (), channel))
			removeStrip (channel);
	std::vector<PMixerChannel*> kept;
	for (int32 i = 0; i < countShownChannels (); i++)
		kept.push_back (getShownChannel (i));
	std::sort (kept.begin (), kept.end ());
	for (PMixerChannel* channel : wanted)
		if (!std::binary_search (kept.begin (), kept.end (), channel))
			addStrip (channel);
	// The strips go in by the channels' order: a list in another order
	// (a moved channel) is built again as a whole.
	bool same = countShownChannels () == int32 (wanted.size ());
	for (int32 i = 0; same && i < countShownChannels (); i++)
		same = getShownChannel (i) == wanted[size_t (i)];
	if (!same)
		rebuildStrips ();
	fitSizeLimits ();
	if (window && !collecting)
		window->collectUpdates (false);
}

int32 PTrackMixerWindow::fitStrips (int32 room, bool grow)
{
	URowColumn* row = getStripRow ();
	if (!row)
		return 0;
	for (UView* child : row->getChildren ())
		if (auto* strip = dynamic_cast<PTrackMixerChannelStrip*> (child))
			strip->fitHeight (room, grow);
	row->layout ();
	if (row->countChildren () == 0)
		return 0;
	row->sizeToFit (0, 0);
	return int32 (row->getFrame ().getHeight ()) + horizontalBar ();
}

void PTrackMixerWindow::stripLaidOut ()
{
	if (pendingStripUpdates <= 0)
	{
		fitSizeLimits ();
		return;
	}
	// The fit waits for the last of them; one of another window's strips
	// may be the last: then the message fits this window a pass later.
	if (!fitWanted)
		post (this, kFitStrips);
	fitWanted = true;
}

void PTrackMixerWindow::fitSizeLimits ()
{
	fitWanted = false;
	fits++;
	URowColumn* row = getStripRow ();
	// On a screen too low for the strips their faders shorten first, so
	// each strip's value box and name show above the horizontal bar;
	// only strips still too tall then scroll up and down.
	int32 strips = fitStrips (availableHeight () - horizontalBar (), false);
	if (!controlStrip)
	{
		PMixerWindow::fitSizeLimits ();
		return;
	}
	const bool wasFitting = fitting;
	fitting = true;
	const int32 stripWidth = controlStrip->getHost ()->getFrame ().getWidth ();
	// Strips an extended section makes taller than the control strip make
	// the window as tall, the horizontal bar below them: their faders and
	// names are never cut off. On a screen too low for that the window
	// takes the work area's height; strips whose faders are as short as
	// they go then scroll up and down (the scroller's vertical bar shows).
	const int32 top = controlStrip->getHost ()->getFrame ().top;
	int32 height = std::max (top + controlStrip->getNaturalHeight (), strips);
	// Read before the bars change: a scroller without its vertical bar
	// stretches the row to its own width.
	const int32 across = stripWidth + (row ? int32 (row->getFrame ().getWidth ()) : 0);
	height = std::min (height, availableHeight ());
	// The height a low screen leaves is the window's size, no limit: the
	// user makes it taller by its edge or by maximising, up to the strips'
	// height with their faders as long as the skin lets them grow, within
	// the work area; lower, down to the control strip's boxes packed (at
	// least kMinimumHeight), the faders shortening and then the strips
	// scrolling.
	int32 tallestStrips = 0;
	if (row && row->countChildren () > 0)
	{
		for (UView* child : row->getChildren ())
			if (auto* strip = dynamic_cast<PTrackMixerChannelStrip*> (child))
				tallestStrips = std::max (tallestStrips, strip->getTallestHeight ());
			else
				tallestStrips = std::max (tallestStrips, int32 (child->getFrame ().getHeight ()));
		tallestStrips += horizontalBar ();
	}
	const int32 tallest = std::max (height, std::min (std::max (height, tallestStrips), wholeRoom ()));
	const int32 lowest = std::min (height, std::max (kMinimumHeight, top + controlStrip->getShortestHeight ()));
	// A shown window keeps the height the user gave it (its edge, the
	// window manager's maximise); one still at the height it was last
	// fitted to follows the fit. The strips' faders follow that height.
	UWindow* window = getOwnWindow ();
	int32 shown = height;
	if (window && window->isShown () && !openingBelow && fittedHeight > 0 &&
	    window->getClientRect ().getHeight () != fittedHeight)
		shown = std::clamp (int32 (window->getClientRect ().getHeight ()), lowest, tallest);
	if (shown != height)
		strips = fitStrips (shown - horizontalBar (), true);
	const bool cutShort = shown < strips;
	if (UScrollView* scroller = getScrollView ())
	{
		// The vertical bar only where the screen cut the strips short (it
		// shows while they are taller than the scroller's container). The
		// wheel then scrolls them up and down as well (Shift+wheel across);
		// with all of their height shown it scrolls across.
		if (cutShort)
		{
			scroller->setStyle (UScrollView::kAutoHideVertical);
			scroller->clearStyle (UScrollView::kScrollWheelHorizontal);
		}
		else
		{
			if (scroller->hasStyle (UScrollView::kAutoHideVertical | UScrollView::kVScroll))
				scroller->clearStyle (UScrollView::kAutoHideVertical | UScrollView::kVScroll);
			scroller->setStyle (UScrollView::kScrollWheelHorizontal);
		}
	}
	controlStrip->fitHeight (shown - top);
	// The desktop's width: the widest right edge of its monitors.
	int32 desktopWidth = 0;
	UDesktop* desktop = UDesktop::instance ();
	for (int32 i = 0; desktop && i < desktop->countMonitors (); i++)
		if (Rect monitor; desktop->getMonitorRect (i, false, monitor))
			desktopWidth = std::max (desktopWidth, int32 (monitor.right));
	setSizeLimits (URect (4 * stripWidth, lowest, std::max (desktopWidth, 4 * stripWidth), tallest));
	if (window && window->getClientRect ().getHeight () != shown)
	{
		heightBefore = window->getClientRect ().getHeight ();
		askedHeight = shown;
		askedAgain = false;
		askedAt = std::chrono::steady_clock::now ();
		window->setSize (UPoint (window->getClientRect ().getWidth (), shown));
	}
	else if (!window && getFrame ().getHeight () != shown)
	{
		// The window made for it later opens at this height.
		URect frame (getFrame ());
		frame.bottom = frame.top + shown;
		setFrame (frame, false);
	}
	if (window && shown == height)
		fittedHeight = height;
	keepFootOnScreen (shown);
	keepStripsAcross (across, cutShort);
	fitRowToScroller ();
	showFootFirst ();
	fitting = wasFitting;
}

int32 PTrackMixerWindow::horizontalBar () const
{
	UScrollView* scroller = getScrollView ();
	return scroller && scroller->hasStyle (UScrollView::kHScroll) ? scroller->scrollBarWidth () : 0;
}

void PTrackMixerWindow::keepStripsAcross (int32 strips, bool cutShort)
{
	// The vertical bar takes its width from the strips: a window that showed
	// them all across grows by it (the last strip is not cut at the right)
	// and gives it back when the bar goes.
	UWindow* window = getOwnWindow ();
	UScrollView* scroller = getScrollView ();
	UDesktop* desktop = UDesktop::instance ();
	Rect work;
	if (!window || !window->getPlatformWindow () || !scroller || !desktop || !desktop->getMonitorRect (0, true, work))
		return;
	// A window fitted before follows its strips when they change width
	// (Narrow, Wide): no empty stretch beside them, none cut off.
	const int32 bar = scroller->scrollBarWidth ();
	const int32 width = getFrame ().getWidth ();
	const bool followed = (width >= strips && width <= strips + bar) || (fittedWidth > 0 && width == fittedWidth);
	const int32 wanted = std::max (std::min (strips + (cutShort ? bar : 0), int32 (work.getWidth ()) - 2),
	                               int32 (getSizeLimits ().left));
	if (!followed)
		return; // narrower or wider as the user made it
	fittedWidth = wanted;
	if (wanted != width)
		window->setSize (UPoint (wanted, getFrame ().getHeight ()));
}

void PTrackMixerWindow::keepFootOnScreen (int32 height)
{
	// A window grown (its strips' extended section shown) past the work
	// area's foot moves up: its faders stay on the screen.
	UWindow* window = getOwnWindow ();
	UDesktop* desktop = UDesktop::instance ();
	Rect work;
	if (!window || !window->getPlatformWindow () || !desktop || !desktop->getMonitorRect (0, true, work))
		return;
	const URect& frame = window->getFrame ();
	const int32 decoration = std::max (0, int32 (frame.getHeight () - window->getClientRect ().getHeight ()));
	if (frame.top + decoration + height > work.bottom)
		window->setPosition (UPoint (frame.left, std::max (int32 (work.top), int32 (work.bottom - decoration - height))));
}

int32 PTrackMixerWindow::availableHeight () const
{
	// Opened below the transport bar (or put below a row by a window
	// layout) and still there: the room below it, else the work area's.
	UWindow* window = getOwnWindow ();
	const bool belowBar = roomTop != kNoRoomTop && window && (openingBelow || window->getFrame ().top >= roomTop);
	return std::max (roomBelow (belowBar ? roomTop : std::numeric_limits<int32>::min ()), kMinimumHeight);
}

int32 PTrackMixerWindow::wholeRoom () const
{
	return std::max (roomBelow (std::numeric_limits<int32>::min ()), kMinimumHeight);
}

void PTrackMixerWindow::clientSizeChanged (const URect& oldClient)
{
	PMixerWindow::clientSizeChanged (oldClient);
	UWindow* window = getOwnWindow ();
	const int32 height = getFrame ().getHeight ();
	if (!fitting && window && window->isShown () && oldClient.getHeight () != height)
	{
		if (askedHeight > 0 && height == heightBefore && height != askedHeight &&
		    int32 (window->getFrame ().top) == placedTop && std::chrono::steady_clock::now () - askedAt < kLateAnswer)
		{
			// The window system telling the height it had before the one
			// asked for, soon after, the window still where it was placed
			// (the opening frame's answer arriving late): not the user's,
			// who maximises it or drags its edge to a height of their own.
			// Asked for once more, held by the size limits until the window
			// system has it.
			if (!askedAgain)
			{
				// The strips' foot first sees the range the late answer
				// gave (it took their position away, the user did not).
				showFootFirst ();
				askedAgain = true;
				fitting = true;
				const URect limits (getSizeLimits ());
				setSizeLimits (URect (limits.left, askedHeight, limits.right, askedHeight));
				// The width as fitted last (the late answer tells the old one too).
				const int32 width = fittedWidth > 0 ? fittedWidth : int32 (window->getClientRect ().getWidth ());
				window->setSize (UPoint (width, askedHeight));
				fitting = false;
			}
		}
		else
		{
			const bool held = askedHeight > 0 && askedAgain;
			const bool answered = askedHeight > 0 && height == askedHeight;
			askedHeight = 0;
			// Made taller or lower by the user (its edge, maximised,
			// restored): the faders follow its height. The height asked
			// for, come at last, frees the limits again.
			if (!answered || held)
				fitSizeLimits ();
		}
	}
	showFootFirst ();
}

void PTrackMixerWindow::showFootFirst ()
{
	// The window system gives the window its size after it opened, and
	// Expanded grows the strips: each new range is followed to its end
	// while the position is still the one set here.
	UScrollView* scroller = getScrollView ();
	UValue* vertical = scroller ? scroller->getVerticalValue () : nullptr;
	if (!footFirst || !vertical)
		return;
	// A position the range took away (the scroller's size passing
	// through 0 while the window system sizes it) is not the user's.
	if (footShown >= 0 && vertical->getValue () != footShown && footShown <= vertical->getMax ())
	{
		footFirst = false; // the user scrolled
		return;
	}
	// With the routing section ("Show I/O") on top the strips show their
	// top instead: the inputs and outputs the user asked to see (the
	// faders are a scroll away).
	const int32 wanted = routingShown () ? 0 : vertical->getMax ();
	if ((wanted == 0 || vertical->getMax () > 0) && vertical->getValue () != wanted)
		vertical->setValueAndNotify (wanted);
	footShown = vertical->getValue ();
}

bool PTrackMixerWindow::routingShown () const
{
	const int32 mode = extendedMode ? extendedMode->getValue () : 0;
	return mode == 2 || mode == 3;
}

void PTrackMixerWindow::keepRoomBelow (int32 top, int32 height)
{
	if (roomBelow (top) >= height)
		roomTop = top;
}

int32 PTrackMixerWindow::roomBelow (int32 top) const
{
	UDesktop* desktop = UDesktop::instance ();
	Rect work;
	if (!desktop || !desktop->getMonitorRect (0, true, work) || work.getHeight () <= 0)
		return std::numeric_limits<int32>::max ();
	work.top = std::max (int32 (work.top), std::min (top, int32 (work.bottom)));
	// The window's frame and title take their part: as the window system
	// tells once the window is shown, else a title bar's usual height.
	Point size (work.getWidth (), work.getHeight ());
	UWindow* window = getOwnWindow ();
	if (IPlatformWindow* platform = window ? window->getPlatformWindow () : nullptr)
		platform->frameToContent (window->getWindowType (), size);
	if (size.y == work.getHeight ())
		size.y -= kFrameAllowance;
	return std::max (size.y, 0);
}

void PTrackMixerWindow::removeAllStrips ()
{
	for (int32 i = countShownChannels () - 1; i >= 0; i--)
		removeStrip (getShownChannel (i));
}

void PTrackMixerWindow::storeLayout ()
{
	if (!attributes || !device)
		return;
	CmObject* key = static_cast<CmObject*> (device);
	if (UScrollView* scroller = getScrollView (); scroller && scroller->getHorizontalValue ())
		attributes->setInt (key, Set::kScrollPos, scroller->getHorizontalValue ()->getValue ());
}

bool PTrackMixerWindow::storeViewState (FAttributes& state)
{
	if (!attributes)
		return true;
	storeLayout ();
	if (device)
	{
		CmObject* key = static_cast<CmObject*> (device);
		if (attributes->find (key, false))
		{
			if (!attributes->hasInt (key, Set::kDisplayFilter))
				attributes->setInt (key, Set::kDisplayFilter, displayFilter->getValue ());
			if (!attributes->hasInt (key, Set::kExtendedMode))
				attributes->setInt (key, Set::kExtendedMode, extendedMode->getValue ());
		}
	}
	state.storeObject ("ChannelData", attributes);
	return true;
}

bool PTrackMixerWindow::restoreViewState (FAttributes& state)
{
	if (!attributes)
		return false;
	if (state.getSubAttributes ("ChannelData") && state.loadObject ("ChannelData", attributes))
	{
		attributes->notifyChanged (kChanged);
		return true;
	}
	if (IPtr<CmObject> older = IPtr<CmObject>::adopt (state.getObject ("channel attributes")))
		if (auto* stream = FCast<FMemoryStream> (older.get ()))
		{
			stream->rewind ();
			FSimpleArchive reader (stream, false);
			if (attributes->load (reader))
				attributes->notifyChanged (kChanged);
			return true;
		}
	int32 number = 0;
	if (state.getInt32 ("extended", number))
		extendedMode->setValueAndNotify (number == 1 || number == 2 ? 0 : number);
	if (state.getInt32 ("master", number))
		outputsShown->setValueAndNotify (number);
	if (state.getInt32 ("inputs", number))
		inputsShown->setValueAndNotify (number);
	UpdateHandler::instance ()->flushDeferred (nullptr);
	if (state.getInt32 ("hPos", number))
		if (UScrollView* scroller = getScrollView (); scroller && scroller->getHorizontalValue ())
			scroller->getHorizontalValue ()->setValue (number);
	return true;
}

void PTrackMixerWindow::rebuildSections (int32 what)
{
	// Neither section exists in this edition: removing finds nothing,
	// building makes nothing (buildInputsSection), and the size limits
	// follow the strips.
	if (what == 1 || what == 2)
		if (UView* inputs = buildInputsSection ())
			inputs->release ();
	fitSizeLimits ();
}

void PTrackMixerWindow::restoreLayout ()
{
	if (!attributes || !device)
		return;
	restoring = true;
	CmObject* key = static_cast<CmObject*> (device);
	if (attributes->find (key, false))
	{
		const int32 bits = int32 (attributes->getInt (key, Set::kDisplayFilter, 0x7FFFFFFF));
		displayFilter->removeDependent (this);
		displayFilter->setValueAndNotify (bits);
		displayFilter->addDependent (this);
		filter->setFlags (bits);
		if (controlStrip)
			controlStrip->syncFilterButtons ();
		if (attributes->hasInt (key, Set::kOutputsShown))
			outputsShown->setValue (int32 (attributes->getInt (key, Set::kOutputsShown, 1)));
		if (attributes->hasInt (key, Set::kInputsShown))
			inputsShown->setValue (int32 (attributes->getInt (key, Set::kInputsShown, 1)));
		if (attributes->hasInt (key, Set::kExtendedMode))
		{
			int32 mode = int32 (attributes->getInt (key, Set::kExtendedMode, 0));
			mode = mode == 1 || mode == 2 ? 0 : mode;
			extendedMode->setValue (mode);
			applyExtendedMode (mode, false);
		}
	}
	if (URowColumn* row = getStripRow ())
		for (UView* child : row->getChildren ())
			if (auto* strip = dynamic_cast<PTrackMixerChannelStrip*> (child))
			{
				auto* check = new FMessage (kCheckView);
				strip->handleMessage (check);
				check->release ();
			}
	syncStrips ();
	if (UScrollView* scroller = getScrollView (); scroller && scroller->getHorizontalValue ())
		scroller->getHorizontalValue ()->setValue (int32 (attributes->getInt (key, Set::kScrollPos, 0)));
	restoring = false;
}

void PTrackMixerWindow::applyExtendedMode (int32 mode, bool byUser)
{
	UWindow* window = getWindow ();
	const bool collecting = window && window->isCollectingUpdates ();
	if (window && !collecting)
		window->collectUpdates (true);
	if (controlStrip)
		controlStrip->rebuildView ();
	fitSizeLimits ();
	if (window && !collecting)
		window->collectUpdates (false);
	if (attributes && device)
		attributes->setInt (static_cast<CmObject*> (device), Set::kExtendedMode, mode);
	// Sections chosen in a window opened foot first: what they put in
	// sight comes into view (the routing section on top, else the foot
	// again), also after the user had scrolled.
	if (byUser && openedFootFirst)
	{
		footFirst = true;
		footShown = -1;
		showFootFirst ();
	}
}

PTrackMixerChannelStrip* PTrackMixerWindow::findChannelStrip (PMixerChannel* channel) const
{
	CmArray strips;
	collectViewsOfClass ("PTrackMixerChannelStrip", strips, true);
	for (int32 i = 0; i < strips.size (); i++)
		if (auto* strip = static_cast<PTrackMixerChannelStrip*> (strips.at (i)); strip->getChannel () == channel)
			return strip;
	return nullptr;
}

//------------------------------------------------------------------------
// Command targets
//------------------------------------------------------------------------

bool PTrackMixerWindow::collectTargetChannels (std::vector<PMixerChannel*>& list, int32 mode)
{
	auto selectedOk = [mode] (PMixerChannel* channel) {
		return !(mode & PTrackMixerDevice::kTargetSelected) || channel->getParameterIntValue (4000) != 0;
	};
	if (device && (mode & PTrackMixerDevice::kTargetOwn))
		for (int32 i = 0; i < device->countChannels (); i++)
			if (PMixerChannel* channel = device->getChannel (i); channel && filter->accepts (channel) && selectedOk (channel))
				list.push_back (channel);
	if (KPXMixerDevice* mixer = KPXMixerDevice::getInstance ())
		for (int32 i = 0; i < mixer->countChannels (); i++)
		{
			PMixerChannel* channel = mixer->getChannel (i);
			auto* kpx = dynamic_cast<KPXChannel*> (channel);
			if (!kpx || !selectedOk (channel))
				continue;
			if (((mode & PTrackMixerDevice::kTargetInputs) && kpx->getKind () == KPXChannel::kInputChannel) ||
			    ((mode & PTrackMixerDevice::kTargetOutputs) && kpx->getKind () == KPXChannel::kOutputChannel))
				list.push_back (channel);
		}
	return !list.empty ();
}

bool PTrackMixerWindow::collectTargetStrips (std::vector<PTrackMixerChannelStrip*>& list, int32 mode)
{
	std::vector<PMixerChannel*> channels;
	if (!collectTargetChannels (channels, mode))
		return false;
	CmArray strips;
	collectViewsOfClass ("PTrackMixerChannelStrip", strips, true);
	for (int32 i = 0; i < strips.size (); i++)
	{
		auto* strip = static_cast<PTrackMixerChannelStrip*> (strips.at (i));
		if (std::find (channels.begin (), channels.end (), strip->getChannel ()) != channels.end ())
			list.push_back (strip);
	}
	return !list.empty ();
}

int32 PTrackMixerWindow::getTargetValue (int32 mode, const char8* name)
{
	std::vector<PTrackMixerChannelStrip*> strips;
	collectTargetStrips (strips, mode);
	for (PTrackMixerChannelStrip* strip : strips)
		if (UValue* value = strip->findValue (name))
			return value->getValue ();
	return 0;
}

int32 PTrackMixerWindow::askAllChannels ()
{
	const int32 answer = runAlert (getTranslatedLiteral ("The current Command Target mode does not affect any channels. "
	                                                     "Maybe you have none selected. Should the mode be changed to "
	                                                     "'All Channels'?"),
	                               1, getTranslatedLiteral ("All Channels"), getTranslatedLiteral ("Cancel"));
	if (answer == 1)
		PTrackMixerDevice::setCommandTargetMode (PTrackMixerDevice::kTargetAll, false);
	return answer;
}

void PTrackMixerWindow::setTargetValue (int32 mode, const char8* name, int32 value, bool notify)
{
	std::vector<PTrackMixerChannelStrip*> strips;
	if (!collectTargetStrips (strips, mode))
	{
		askAllChannels ();
		return;
	}
	for (PTrackMixerChannelStrip* strip : strips)
		if (UValue* target = strip->findValue (name); target && target->getValue () != value)
			notify ? target->setValueAndNotify (value) : target->setValue (value);
}

void PTrackMixerWindow::setTargetText (int32 mode, const char8* name, const char16* text)
{
	std::vector<PTrackMixerChannelStrip*> strips;
	if (!collectTargetStrips (strips, mode))
	{
		askAllChannels ();
		return;
	}
	for (PTrackMixerChannelStrip* strip : strips)
		if (auto* target = dynamic_cast<UStringListValue*> (strip->findValue (name)))
		{
			const int32 at = target->indexOf (text);
			if (at >= 0 && at != target->getValue () && at <= target->getMax ())
				target->setValueAndNotify (at);
		}
}

//------------------------------------------------------------------------
// Keys
//------------------------------------------------------------------------

void PTrackMixerWindow::selectByKey (int32 key, int32 modifiers)
{
	const int32 mode = (modifiers & kShiftModifier) ? 2 : (modifiers & kCommandModifier) ? 3 : 1;
	PMixerChannel* pick = nullptr;
	if (key == kVKeyEnd || key == kVKeyHome)
		pick = getShownChannel (key == kVKeyEnd ? countShownChannels () - 1 : 0);
	else if (device)
	{
		auto shown = [this] (PMixerChannel* channel) {
			for (int32 i = 0; i < countShownChannels (); i++)
				if (getShownChannel (i) == channel)
					return true;
			return false;
		};
		const int32 count = device->countChannels ();
		const bool left = key == kVKeyLeft;
		PMixerChannel* lastUnselected = nullptr;
		PMixerChannel* lastShown = nullptr;
		bool metSelected = false;
		for (int32 n = 0; n < count; n++)
		{
			PMixerChannel* channel = device->getChannel (left ? n : count - 1 - n);
			if (!channel || !shown (channel))
				continue;
			lastShown = channel;
			if (channel->isSelected ())
			{
				pick = lastUnselected ? lastUnselected : channel;
				metSelected = true;
				break;
			}
			lastUnselected = channel;
		}
		if (!metSelected)
		{
			// Nothing selected: Left takes the last shown channel, Right the
			// first.
			pick = lastShown;
		}
	}
	if (!pick)
		return;
	if (key == kVKeyEnd || key == kVKeyHome)
	{
		if (pick->isSelected ())
			return;
	}
	selectMixerChannel (pick, true, mode, device);
	// The key's choice comes into view whatever "Scroll to selected ..."
	// says: the device's selected index is not yet the pick's when the
	// message arrives.
	keyChoice = device->indexOfChannel (pick);
	post (this, kShowSelected);
}

void PTrackMixerWindow::changeVolume (int32 direction)
{
	if (!device)
		return;
	UController* controller = UController::instance ();
	const int32 before = controller ? controller->getModifiers () : 0;
	if (controller)
		controller->setModifiers (before | 2);
	for (int32 n = 0; PMixerChannel* channel = device->getSelectedChannel (n); n++)
		if (UValue* volume = channel->getParameterValue (PDeviceNode::kVolumeTag))
		{
			const int32 step = (volume->getMax () - volume->getMin ()) / 128;
			volume->beginEdit ();
			volume->setValueAndNotify (volume->getValue () + direction * step);
			volume->endEdit (true);
		}
	if (controller)
		controller->setModifiers (before);
}

bool PTrackMixerWindow::onKeyDown (const UKeyCode& key)
{
	switch (key.virtualKey)
	{
		case kVKeyEnd:
		case kVKeyHome:
		case kVKeyLeft:
		case kVKeyRight: selectByKey (key.virtualKey, key.modifiers); return true;
		case kVKeyUp: changeVolume (1); return true;
		case kVKeyDown: changeVolume (-1); return true;
		default: return PMixerWindow::onKeyDown (key);
	}
}

void PTrackMixerWindow::showSelectedChannel ()
{
	const int32 chosen = std::exchange (keyChoice, -1);
	PMixerChannel* channel =
	    device ? device->getChannel (chosen >= 0 ? chosen : device->getSelectedChannelValue ()->getValue ()) : nullptr;
	PTrackMixerChannelStrip* strip = channel ? findChannelStrip (channel) : nullptr;
	if (!strip || !getStripRow ())
		return;
	URect frame (strip->getFrame ());
	frame.right = frame.left + (frame.right - frame.left) * 3 / 2;
	if (UScrollView* scroller = getScrollView ())
		scroller->makeVisible (frame, 0);
}

//------------------------------------------------------------------------
// Notifications
//------------------------------------------------------------------------

void PTrackMixerWindow::updateFrom (CmObject* sender, int32 message)
{
	if (!sender || !device)
		return;
	if (device->isSuspended () && (sender == static_cast<CmObject*> (device) || sender == attributes))
	{
		removeAllStrips ();
		return;
	}
	if (sender == attributes)
	{
		if (message == kChanged)
			restoreLayout ();
		else if (message == Set::kStoreLayout)
			storeLayout ();
		return;
	}
	if (message == kChanged && !restoring)
	{
		CmObject* key = static_cast<CmObject*> (device);
		if (sender == inputsShown)
		{
			attributes->setInt (key, Set::kInputsShown, inputsShown->getValue ());
			rebuildSections (inputsShown->getValue () ? 1 : 0);
			return;
		}
		if (sender == outputsShown)
		{
			if (!outputsShown->getValue ())
				storeLayout ();
			attributes->setInt (key, Set::kOutputsShown, outputsShown->getValue ());
			rebuildSections (outputsShown->getValue () ? 4 : 3);
			return;
		}
		if (sender == extendedMode)
		{
			applyExtendedMode (extendedMode->getValue (), true);
			return;
		}
		if (sender == displayFilter)
		{
			filter->setFlags (displayFilter->getValue ());
			storeLayout ();
			attributes->setInt (key, Set::kDisplayFilter, displayFilter->getValue ());
			// Every window of the set reads its layout again.
			attributes->notifyChanged (kChanged);
			return;
		}
		if (sender == selectionValue)
		{
			if (scrollsToSelectedChannel ())
				post (this, kShowSelected);
			return;
		}
	}
	if (sender == static_cast<CmObject*> (device) && message == kChanged)
	{
		storeLayout ();
		syncStrips ();
		return;
	}
	PMixerWindow::updateFrom (sender, message);
}

//------------------------------------------------------------------------
// Messages and commands
//------------------------------------------------------------------------

void PTrackMixerWindow::toggleOnSelected (int32 tag)
{
	std::vector<std::pair<PMixerChannel*, int32>> changes;
	for (int32 i = 0; i < device->countChannels (); i++)
		if (PMixerChannel* channel = device->getChannel (i); channel && channel->getParameterIntValue (4000) != 0)
			changes.emplace_back (channel, channel->getParameterIntValue (tag) < 1 ? 1 : 0);
	for (auto& [channel, state] : changes)
		if (channel->getParameterIntValue (tag) != state)
			channel->setParameterValueAndNotify (tag, state);
}

int32 PTrackMixerWindow::interpretCommand (FMessage* message, bool query)
{
	GAction* action = FCast<GAction> (message->getCmObject ("Action"));
	if (!action)
		return 1;
	const ConstString& category = action->getCategory ();
	FString name (action->getName ());
	const int32 mode = PTrackMixerDevice::getCommandTargetMode ();
	if (is (category, "Mixer*") || is (category, "Mixer"))
	{
		if (is (category, "Mixer*") && !query && controlStrip && controlStrip->handleMessage (message) == 1)
			return 1;
		const ConstString text (name.text8 ());
		auto targetMode = [&] (int32 newMode) {
			if (!query)
			{
				PTrackMixerDevice::setCommandTargetMode (newMode, true);
				if (controlStrip)
					controlStrip->handleMessage (new FMessage ("Command Mode Changed"));
			}
			return 1;
		};
		if (is (text, "Command Target: All Channels"))
			return targetMode (PTrackMixerDevice::kTargetAll);
		if (is (text, "Command Target: Selected Only"))
			return targetMode (mode ^ PTrackMixerDevice::kTargetSelected);
		if (is (text, "Command Target: Exclude Inputs"))
			return targetMode (mode ^ PTrackMixerDevice::kTargetInputs);
		if (is (text, "Command Target: Exclude Outputs"))
			return targetMode (mode ^ PTrackMixerDevice::kTargetOutputs);
		if (is (text, "Command Target: Specific Color Only"))
			return 1;
		if (!is (category, "Mixer*"))
			return PMixerWindow::handleMessage (message);
		if (query)
			return 1;
		if (is (text, "Width: Narrow") || is (text, "Width: Wide"))
			setTargetValue (mode, "viewWidth", is (text, "Width: Wide") ? 1 : 0, true);
		else if (std::strncmp (name.text8 (), "Views: ", 7) == 0)
		{
			String view (getTranslatedLiteral (name.text8 () + 7));
			setTargetText (mode, "viewType2", view.text16 ());
		}
		else if (is (text, "Channels: Can Hide: Set") || is (text, "Channels: Can Hide: Clear"))
			setTargetValue (mode, "viewCanHide", is (text, "Channels: Can Hide: Set") ? 1 : 0, true);
		else if (is (text, "Channels: Can Hide: Reset All"))
			setTargetValue (PTrackMixerDevice::kTargetAll, "viewCanHide", 0, true);
		else
			return PMixerWindow::handleMessage (message);
		return 1;
	}
	if (is (category, "Edit") && device)
	{
		const struct
		{
			const char8* name;
			int32 tag;
		} toggles[] = {{"Solo", 1028}, {"Solo Defeat", 1033}, {"Mute", 1027}, {"Record Enable", 4002}};
		for (const auto& row : toggles)
			if (is (action->getName (), row.name))
			{
				if (!device->getSelectedChannel (0))
					break;
				if (!query)
				{
					if (row.tag == 1028)
						PSoloManager::instance ()->setSoloMode (1);
					toggleOnSelected (row.tag);
				}
				return 1;
			}
	}
	return PMixerWindow::handleMessage (message);
}

void PTrackMixerWindow::addContextMenu (UMenu* menu)
{
	auto tr = [] (const char8* text) { return getTranslatedLiteral (text); };
	const int32 mode = PTrackMixerDevice::getCommandTargetMode ();
	menu->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
	if (PTrackMixerDevice::getSupportedMixerWindowCount () >= 2)
	{
		auto* windows = new UMenu (tr ("Window"));
		std::vector<PTrackMixerWindow*> open;
		collectOpen (open);
		if (open.size () >= 2)
			windows->appendCommandItem ("Mixer", "Windows: Close All", tr ("Close All"));
		windows->appendCommandItem ("Mixer", "Windows: Next Mixer", tr ("Next Mixer"));
		menu->appendItem (windows);
	}
	auto* targets = new UMenu (tr ("Command Target"));
	if (auto* item = targets->appendCommandItem ("Mixer", "Command Target: All Channels", tr ("All Channels")))
		item->setChecked (mode == PTrackMixerDevice::kTargetAll);
	targets->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
	if (auto* item = targets->appendCommandItem ("Mixer", "Command Target: Selected Only", tr ("Selected Only")))
		item->setChecked ((mode & PTrackMixerDevice::kTargetSelected) != 0);
	if (auto* item = targets->appendCommandItem ("Mixer", "Command Target: Exclude Outputs", tr ("Exclude Outputs")))
		item->setChecked ((mode & PTrackMixerDevice::kTargetOutputs) == 0);
	menu->appendItem (targets);
	menu->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
	auto* visibility = new UMenu (tr ("Channel Visibility"));
	if (auto* item = visibility->appendItem (tr ("<<for Command Targets>>"), 0, nullptr))
		item->setEnabled (false);
	visibility->appendCommandItem ("Mixer", "Channels: Can Hide: Set", tr ("Can Hide: Set"));
	visibility->appendCommandItem ("Mixer", "Channels: Can Hide: Clear", tr ("Can Hide: Clear"));
	visibility->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
	visibility->appendCommandItem ("Mixer", "Channels: Can Hide: Reset All", tr ("Reset All"));
	menu->appendItem (visibility);
	menu->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
	menu->appendCommandItem ("Mixer", "Link Channels", tr ("Link Channels"));
	menu->appendCommandItem ("Mixer", "Unlink Channels", tr ("Unlink Channels"));
	menu->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
	menu->appendCommandItem ("Mixer", "File: Save Selected Channels", tr ("Save Selected Channels"));
	menu->appendCommandItem ("Mixer", "File: Load Selected Channels", tr ("Load Selected Channels"));
	menu->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
	menu->appendCommandItem ("Mixer", "File: Save All Mixer Settings", tr ("Save All Mixer Settings"));
	menu->appendCommandItem ("Mixer", "File: Load All Mixer Settings", tr ("Load All Mixer Settings"));
}

int32 PTrackMixerWindow::handleMessage (FMessage* message)
{
	if (!message)
		return 0;
	if (message->hasId ("Interpret") || message->hasId ("CanInterpret"))
		return interpretCommand (message, message->hasId ("CanInterpret"));
	if (message->hasId ("Inputs Change") || message->hasId ("Outputs Change"))
	{
		UWindow* window = getWindow ();
		const bool collecting = window && window->isCollectingUpdates ();
		if (window && !collecting)
			window->collectUpdates (true);
		rebuildSections (message->hasId ("Inputs Change") ? 2 : 5);
		if (window && !collecting)
			window->collectUpdates (false);
		return 1;
	}
	if (message->hasId ("ContextMenu"))
	{
		PMixerWindow::handleMessage (message);
		if (auto* menu = FCast<UMenu> (message->getCmObject ("Menu")))
		{
			addContextMenu (menu);
			return 2;
		}
		return 0;
	}
	if (message->hasId (kShowSelected))
	{
		showSelectedChannel ();
		return 1;
	}
	if (message->hasId (kFitStrips))
	{
		if (fitWanted)
		{
			UWindow* window = getWindow ();
			const bool collecting = window && window->isCollectingUpdates ();
			if (window && !collecting)
				window->collectUpdates (true);
			fitSizeLimits ();
			if (window && !collecting)
				window->collectUpdates (false);
		}
		return 1;
	}
	if (message->hasId ("Change Channel Style") && controlStrip)
	{
		String text;
		controlStrip->getViewType14 ()->toString (text);
		const int32 mode = PTrackMixerDevice::getCommandTargetMode ();
		const int32 choice = controlStrip->getViewType14 ()->getValue ();
		if (choice <= 1)
			setTargetValue (mode, "viewWidth", choice, true);
		else
			setTargetText (mode, "viewType2", text.text16 ());
		return 1;
	}
	if (message->hasId ("Change Channel Hide") && controlStrip)
	{
		const int32 hide = controlStrip->getValues ()->getIntValueByName ("windowHideType");
		const int32 mode = PTrackMixerDevice::getCommandTargetMode ();
		if (hide == 2)
			setTargetValue (PTrackMixerDevice::kTargetAll, "viewCanHide", 0, true);
		else
			setTargetValue (mode, "viewCanHide", hide == 1 ? 0 : 1, true);
		return 1;
	}
	if (message->hasId (kRemoveChannel))
	{
		syncStrips ();
		return 1;
	}
	if (message->hasId ("ModelCompare"))
	{
		CmObject* model = message->getCmObject ("Model");
		return model == static_cast<CmObject*> (PTrackMixerDevice::current ()) ? 1 : 0;
	}
	return PMixerWindow::handleMessage (message);
}
