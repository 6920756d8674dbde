#include "editors/mixerstrip/kpxchannelstrip.h"

#include "devices/ports/pdevicenode.h"
#include "mixer/kpxchannel.h"

#include "core/onetimeprocedure.h"
#include "ui/skins/uiwizard.h"
#include "values/uvalue.h"

#include <cstring>
#include <string_view>
#include <utility>

// Two FUnknown faces: the record makes the object through its view face.
MetaClass KPXChannelStrip::metaClass (
    "KPXChannelStrip", [] () -> FUnknown* { return static_cast<FObject*> (new KPXChannelStrip); }, nullptr,
    &PChannelStrip::metaClass, 0);

namespace
{
/** The routing-change value of a channel's parameter table. */
constexpr int32 kKpxStripIoChangedTag = 4106;

static_assert (KPXChannelStrip::kSmallStripKind == KPXChannel::kSmallStrip);
static_assert (PChannelStrip::kNormalStripKind == KPXChannel::kNormalStrip);
static_assert (std::string_view (KPXChannelStrip::kNormalTemplate) == KPXChannel::kNormalStripTemplate);
static_assert (std::string_view (KPXChannelStrip::kSmallTemplate) == KPXChannel::kSmallStripTemplate);

// The mixer channels' strips are made here.
ONE_TIME_STARTUP (installChannelStripMaker, "KPXChannelStrip", 50)
{
	KPXChannel::setStripMaker (&KPXChannelStrip::makeForChannel);
	return true;
}

ONE_TIME_SHUTDOWN (removeChannelStripMaker, "KPXChannelStrip", 50)
{
	// Another maker installed since stays.
	KPXChannel::StripMaker current = KPXChannel::setStripMaker (nullptr);
	if (current != &KPXChannelStrip::makeForChannel)
		KPXChannel::setStripMaker (current);
	return true;
}
} // namespace

CmObject* KPXChannelStrip::makeForChannel (KPXChannel* channel, const char8* templateName)
{
	return static_cast<UView*> (new KPXChannelStrip (channel, templateName));
}

KPXChannelStrip::KPXChannelStrip (const char8* name) : templateName (name ? name : kDefaultTemplate)
{
}

KPXChannelStrip::KPXChannelStrip (PDeviceNode* shown, const char8* name)
: PChannelStrip (URect (), shown ? shown->getDisplayName ().text16 () : nullptr),
  templateName (name ? name : kDefaultTemplate)
{
	if (shown)
		setChannel (shown);
}

KPXChannelStrip::KPXChannelStrip (const KPXChannelStrip& other)
: PChannelStrip (other), templateName (other.templateName), sectionAbove (other.sectionAbove)
{
	// The copy shows the channel but is no dependent of its value: only the
	// strip that asked to hear the value is told when it goes.
}

KPXChannelStrip::~KPXChannelStrip ()
{
	stopWatching ();
	channel = nullptr;
}

void KPXChannelStrip::stopWatching ()
{
	if (UValue* value = std::exchange (watchedValue, nullptr))
		value->removeDependent (this);
}

void KPXChannelStrip::setChannel (PDeviceNode* newChannel)
{
	if (newChannel == channel)
		return;
	stopWatching ();
	replaceChannel (newChannel);
	if (!channel)
		return;
	if (UValue* value = channel->getParameterValue (kKpxStripIoChangedTag))
	{
		watchedValue = value;
		value->addDependent (this);
	}
	rebuild ();
}

void KPXChannelStrip::rebuild ()
{
	const URect before = getFrame ();
	UBaseView* built = channel ? UIWizard::current ().createTemplateView (templateName.c_str (), static_cast<IController*> (this))
	                           : nullptr;
	if (!built)
		return;
	if (UView* content = getChildAt (0))
		if (removeView (content))
			content->release ();
	// The strip takes the template's size first: content attached to its
	// edges would grow with the strip's own sizing otherwise.
	const URect frame = built->getFrame ();
	setFrame (URect (before.left, before.top, before.left + frame.getWidth (), before.top + frame.getHeight ()), true);
	built->setFrame (URect (0, 0, frame.getWidth (), frame.getHeight ()), false);
	addView (built);
	// Built again in a holder that gave it another height (a mixer window
	// on a low screen shortens its faders): it keeps that height, its
	// content attached to its foot following.
	if (getParent () && before.getHeight () > 0 && before.getHeight () != frame.getHeight ())
		setFrame (URect (before.left, before.top, before.left + frame.getWidth (), before.bottom), true);
}

void KPXChannelStrip::updateFrom (CmObject* sender, int32 message)
{
	PChannelStrip::updateFrom (sender, message);
	if (!watchedValue || sender != static_cast<CmObject*> (watchedValue))
		return;
	if (message == kChanged)
		rebuild ();
	else if (message == kDestroyed)
		watchedValue = nullptr; // it is going: no dependent to take off
}

void KPXChannelStrip::setSectionAbove (int32 kind)
{
	if (kind == sectionAbove)
		return;
	sectionAbove = kind;
	rebuild ();
}

bool KPXChannelStrip::hasFeature (const char8* name)
{
	if (name && std::strcmp (name, "eqsAbove") == 0)
		return sectionAbove == KPXChannel::kEqSection;
	if (name && std::strcmp (name, "insertsAbove") == 0)
		return sectionAbove == KPXChannel::kInsertSection;
	// Sends 1-4 above hold the strip's two sends.
	if (name && std::strcmp (name, "sendsAbove") == 0)
		return sectionAbove == KPXChannel::kSendSection || sectionAbove == KPXChannel::kSends14Section;
	return PChannelStrip::hasFeature (name);
}
