#include "engine/mixer/kpxmixerwindow.h"

#include "engine/mixer/kpxchannel.h"
#include "engine/mixer/kpxmixerdevice.h"

#include "components/applicationservices.h"
#include "core/fmessage.h"
#include "ui/desktop/uwindow.h"
#include "ui/menus/umenu.h"

DEFINE_FCLASS (KPXMixerWindow, &PMixerWindow::metaClass, 0);

namespace {

/** The one open mixer window (its view), cleared as it goes. */
KPXMixerWindow* gOpenMixerWindow = nullptr;

/** The window's first size: room for eight strips, the whole strip high
 * (the shipped skin's 768, with the equipment displays) and the scroll bar. */
constexpr int32 kMixerWindowWidth = 8 * 120;
constexpr int32 kMixerWindowHeight = 768 + 24;

} // namespace

KPXMixerWindow::KPXMixerWindow (KPXMixerDevice* mixer)
: PMixerWindow (URect (0, 0, kMixerWindowWidth, kMixerWindowHeight), kNoWindow, mixer, true)
{
	setName (u"Mixer");
	setChannelFilter (this);
	rebuildStrips ();
}

KPXMixerWindow::KPXMixerWindow (const KPXMixerWindow& other) : PMixerWindow (other)
{
	setChannelFilter (this);
}

KPXMixerWindow::~KPXMixerWindow ()
{
	if (gOpenMixerWindow == this)
		gOpenMixerWindow = nullptr;
	setChannelFilter (nullptr);
}

bool KPXMixerWindow::accepts (PMixerChannel* channel)
{
	auto* mixerChannel = channel ? FCast<KPXChannel> (static_cast<FObject*> (channel)) : nullptr;
	if (!mixerChannel)
		return false;
	const int32 kind = mixerChannel->getKind ();
	return kind >= KPXChannel::kAudioChannel && kind <= KPXChannel::kOutputChannel;
}

int32 KPXMixerWindow::handleMessage (FMessage* message)
{
	auto* menu = message && message->hasId ("ContextMenu") ? FCast<UMenu> (message->getCmObject ("Menu")) : nullptr;
	if (!menu)
		return PMixerWindow::handleMessage (message);
	PMixerWindow::handleMessage (message);
	if (menu->countItems () > 0)
		menu->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
	// The commands come back to this window (the front panel hears them
	// first) and act on the mixer's selected channels.
	menu->appendCommandItem ("Mixer", "Link Channels", getTranslatedLiteral ("Link Channels"));
	menu->appendCommandItem ("Mixer", "Unlink Channels", getTranslatedLiteral ("Unlink Channels"));
	return 2;
}

KPXMixerWindow* KPXMixerWindow::current ()
{
	return gOpenMixerWindow;
}

UWindow* KPXMixerWindow::open (KPXMixerDevice* mixer)
{
	if (KPXMixerWindow* shown = gOpenMixerWindow)
		if (UWindow* window = shown->getWindow ())
		{
			shown->activateWindow ();
			return window;
		}
	if (!mixer)
		mixer = KPXMixerDevice::getInstance ();
	if (!mixer)
		return nullptr;
	auto* view = new KPXMixerWindow (mixer);
	UWindow* window = view->setWindowType (UBaseView::kPanel, true, true);
	if (!window)
	{
		view->release ();
		return nullptr;
	}
	window->setTitle (getTranslatedLiteral ("Mixer"));
	gOpenMixerWindow = view;
	view->release (); // the window holds the view
	return window;
}
