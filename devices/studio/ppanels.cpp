/*
 * Keeps named panels in a sorted list and opens, raises or closes their windows through an
 * installed host. Registering a panel makes its maker, a show value and a notification; menu
 * choices, "Devices" actions and a show value switched on then meet in togglePanelMaker. A maker
 * owns one window reference at most and returns it on closing, or forgets it when the window
 * reports kDestroyed. The host pointer is static and a maker registers with it only in its
 * constructor, so a host must be installed before the panels it is to learn of.
 */
#include "devices/studio/ppanels.h"

#include "ports/pdevice.h"
#include "devices/studio/pstudio.h"

#include "components/hostbehaviour.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "framework/actions/gaction.h"
#include "values/uvalue.h"
#include "values/uvaluecontainer.h"

#include <algorithm>
#include <utility>

DEFINE_ABSTRACT_FCLASS (PPanelMaker, &CmObject::metaClass, 0);

namespace {
constexpr int32 kShowTag = 1000;
// The low twelve bits hold the panel's index: 0x12003 is the panel at index 3, 0x13003 is no panel
// tag.
constexpr int32 kPanelMenuTags = 0x12000;
IDevicePanelHost* panelHost = nullptr;
} // namespace

IDevicePanelHost* PStudio::getPanelHost ()
{
	return panelHost;
}

// Answers the host that was there, so a caller can put it back. Open windows, registrations and
// the strip keep the host they already used.
IDevicePanelHost* PStudio::setPanelHost (IDevicePanelHost* host)
{
	return std::exchange (panelHost, host);
}

//------------------------------------------------------------------------
// creators and makers
//------------------------------------------------------------------------

tresult PFunctionDevicePanelCreator::queryInterface (const TUID iid, void** obj)
{
	if (IDevicePanelCreator::iid.equals (iid))
	{
		// The caller gets a counted reference. The cast matters because the creator base need not
		// share the object's own address.
		addRef ();
		*obj = static_cast<IDevicePanelCreator*> (this);
		return kResultOk;
	}
	return FObject::queryInterface (iid, obj);
}

PPanelMaker::PPanelMaker (const char8* name, const char16* title, PDevice* device, IDevicePanelCreator* creator)
: device (device), creator (creator)
{
	this->name.assign (name ? name : "");
	this->title.assign (title ? title : u"");
	if (creator)
		creator->addRef ();
	// Remembered so that removePanel goes to the host that made the registration, even when
	// another one is installed later.
	registrar = panelHost;
	if (registrar)
		registration = registrar->addPanel (this);
}

PPanelMaker::~PPanelMaker ()
{
	// Does nothing after an earlier closePanel, as the window and the registration are null by
	// then.
	closePanel ();
	if (creator)
		creator->release ();
}

int32 PPanelMaker::compare (const CmObject* other) const
{
	if (auto* maker = FCast<PPanelMaker> (other))
		return std::strcmp (name.text8 () ? name.text8 () : "", maker->name.text8 () ? maker->name.text8 () : "");
	return CmObject::compare (other);
}

CmObject* PPanelMaker::createPanelWindow ()
{
	if (!creator || !panelHost)
		return nullptr;
	CmObject* made = panelHost->windowForView (creator->createPanel (device, title.text16 ()));
	if (!made)
		return nullptr;
	// The old window goes only now, so a creator that yields nothing leaves the maker as it was.
	forgetWindow ();
	host = panelHost;
	window = made; // the creator's reference, given back when the panel closes
	window->addDependent (this);
	return window;
}

void PPanelMaker::forgetWindow ()
{
	CmObject* old = window;
	// Cleared before the release, so a message from the old window no longer matches in
	// updateFrom.
	window = nullptr;
	if (old)
	{
		old->removeDependent (this);
		old->release ();
	}
}

void PPanelMaker::closeWindow ()
{
	if (CmObject* open = window)
	{
		// The close may bring kDestroyed at once. updateFrom then clears the window and
		// forgetWindow finds nothing to release; otherwise the reference is given back there.
		if (host)
			host->closeWindow (open);
		forgetWindow ();
		if (PStudio* studio = PStudio::current ())
			studio->setPanelShown (name.text8 (), false);
	}
}

void PPanelMaker::closePanel ()
{
	closeWindow ();
	if (CmObject* made = std::exchange (registration, nullptr))
		registrar->removePanel (made);
}

void PPanelMaker::updateFrom (CmObject* sender, int32 message)
{
	if (window && sender == window && message == kDestroyed)
	{
		window->removeDependent (this);
		window = nullptr; // going: its reference is no longer ours to give back
		if (PStudio* studio = PStudio::current ())
			studio->setPanelShown (name.text8 (), false);
	}
}

//------------------------------------------------------------------------
// the studio's panels
//------------------------------------------------------------------------

bool PStudio::registerDevicePanelFunction (const char8* name, const char16* title, PDevice* device,
                                           PFunctionDevicePanelCreator::Function function)
{
	// The maker takes a reference of its own; this one ends with the call.
	auto creator = adoptPtr (new PFunctionDevicePanelCreator (function));
	return registerDevicePanel (name, title, device, creator.get ());
}

bool PStudio::registerDevicePanel (const char8* name, const char16* title, PDevice* device,
                                   IDevicePanelCreator* creator)
{
	// The list holds the maker's first reference until unregisterDevicePanel or dropAllPanels
	// releases it.
	auto* maker = new PPanelMaker (name, title, device, creator);
	// After every maker whose name is not greater: equal names keep their order.
	auto at = std::upper_bound (panels.begin (), panels.end (), maker,
	                            [] (PPanelMaker* a, PPanelMaker* b) { return a->compare (b) < 0; });
	panels.insert (at, maker);
	if (!panelValues)
		panelValues = new UValueContainer;
	auto* value = new UValue;
	value->setTarget (this, kShowTag, false);
	panelValues->addObject (value, name ? name : "");
	rebuildPanelStrip ();
	notifyChanged (kPanelsChanged);
	return true;
}

bool PStudio::unregisterDevicePanel (const char8* name, PDevice* device)
{
	// A null name matches any panel of the device. Only the first match goes, so a device with
	// several panels needs a call for each.
	for (auto it = panels.begin (); it != panels.end (); ++it)
	{
		PPanelMaker* maker = *it;
		if (maker->getPanelDevice () != device || (name && maker->getPanelName () != ConstString (name)))
			continue;
		// Out of the list before it closes, so lookups made during the close no longer find it.
		panels.erase (it);
		maker->closePanel ();
		maker->release ();
		rebuildPanelStrip ();
		notifyChanged (kPanelsChanged);
		return true;
	}
	return false;
}

void PStudio::showPanelStrip ()
{
	if (panelStrip && stripHost->isWindowOpen (panelStrip))
	{
		stripHost->bringWindowToFront (panelStrip);
		return;
	}
	// A strip whose window is no longer open is let go before a new one is asked for.
	closePanelStrip ();
	if (!panelHost)
		return; // no user interface: no strip
	CmObject* strip = panelHost->openPanelStrip (this);
	if (!strip)
		return;
	panelStrip = strip;
	stripHost = panelHost;
	panelStrip->addDependent (this);
}

void PStudio::closePanelStrip ()
{
	// The member is null before the host is called, so code reached from the close sees no strip.
	if (CmObject* strip = std::exchange (panelStrip, nullptr))
	{
		strip->removeDependent (this);
		stripHost->closePanelStrip (strip); // it gives up its own reference
	}
}

void PStudio::rebuildPanelStrip ()
{
	// Registering a panel does not bring up a strip by itself.
	if (!panelStrip)
		return;
	closePanelStrip ();
	showPanelStrip ();
}

void PStudio::dropAllPanels ()
{
	std::vector<PPanelMaker*> old;
	// The list is empty while the makers close, so code reached from there cannot look up a half
	// closed panel.
	old.swap (panels);
	for (PPanelMaker* maker : old)
	{
		maker->closePanel ();
		maker->release ();
	}
}

bool PStudio::getDevicePanelInfo (int32 index, String& name, String& title) const
{
	if (index < 0 || index >= countDevicePanels ())
		return false;
	name.assign (panels[static_cast<size_t> (index)]->getPanelName ());
	title.assign (panels[static_cast<size_t> (index)]->getTitle ());
	return true;
}

bool PStudio::setDevicePanelTitle (const char8* name, const char16* title)
{
	for (PPanelMaker* maker : panels)
		if (name && maker->getPanelName () == ConstString (name))
		{
			maker->setTitle (title);
			notifyChanged (kPanelsChanged);
			return true;
		}
	return false;
}

PPanelMaker* PStudio::findPanel (const char8* name) const
{
	for (PPanelMaker* maker : panels)
		if (name && maker->getPanelName () == ConstString (name))
			return maker;
	return nullptr;
}

UValue* PStudio::findPanelValue (const char8* name) const
{
	return panelValues && name ? panelValues->findValue (name) : nullptr;
}

void PStudio::setPanelShown (const char8* name, bool shown)
{
	if (UValue* value = findPanelValue (name))
		value->setValue (shown ? 1 : 0);
}

CmObject* PStudio::openPanelWindow (PPanelMaker* maker, bool show)
{
	CmObject* window = maker ? maker->createPanelWindow () : nullptr;
	if (!window)
		return nullptr;
	// Without show the window is made and marked as shown, and opening it is left to the caller.
	// The host is set here, because createPanelWindow stores it before it answers a window.
	if (show)
		maker->getHost ()->openWindow (window);
	setPanelShown (maker->getPanelName ().text8 (), true);
	return window;
}

CmObject* PStudio::togglePanelMaker (PPanelMaker* maker)
{
	if (!maker)
		return nullptr;
	CmObject* window = maker->getWindow ();
	if (!window)
		return openPanelWindow (maker, true);
	IDevicePanelHost* host = maker->getHost ();
	// An open window that is not frontmost is activated first; only a toggle that finds it
	// frontmost asks to close it.
	if (!host->isWindowFrontmost (window))
	{
		host->activateWindow (window);
		return window;
	}
	if (host->mayCloseWindow (window))
		maker->closeWindow ();
	return nullptr;
}

CmObject* PStudio::togglePanelAt (int32 index)
{
	return index >= 0 && index < countDevicePanels () ? togglePanelMaker (panels[static_cast<size_t> (index)])
	                                                  : nullptr;
}

CmObject* PStudio::togglePanel (const char8* name)
{
	return togglePanelMaker (findPanel (name));
}

CmObject* PStudio::findPanelWindow (const char8* name) const
{
	PPanelMaker* maker = findPanel (name);
	return maker ? maker->getWindow () : nullptr;
}

void PStudio::buildPanelMenu (CmObject* menu)
{
	if (!menu || !panelHost)
		return;
	for (int32 i = 0; i < countDevicePanels (); i++)
		panelHost->appendMenuItem (menu, panels[static_cast<size_t> (i)]->getTitle ().text16 (), kPanelMenuTags + i,
		                           this);
}

// Answers 1 for a message taken, 0 for one left to others and -1 for one refused because panels
// are not offered.
int32 PStudio::handlePanelMessage (FMessage* message)
{
	// The panel items ask before the menu shows them: each can be chosen
	// while panels are offered.
	if (message->hasId ("MenuCanSelect"))
	{
		const int64 tag = message->getInt ("Tag");
		if ((tag & ~int64 (0xfff)) == kPanelMenuTags)
			return panelsOffered && (tag & 0xfff) < countDevicePanels () ? 1 : 0;
	}
	if (message->hasId ("MenuSelect"))
	{
		const int64 tag = message->getInt ("Tag");
		if ((tag & ~int64 (0xfff)) != kPanelMenuTags)
			return 0;
		if (!panelsOffered)
			return -1;
		// An index past the last panel opens nothing, since togglePanelAt checks the range.
		togglePanelAt (static_cast<int32> (tag & 0xfff));
		return 1;
	}
	const bool query = message->hasId ("CanInterpret");
	if (query || message->hasId ("Interpret"))
	{
		GAction* action = FCast<GAction> (message->getCmObject ("Action"));
		if (!action || action->getCategory ().compare (ConstString ("Devices")) != 0)
			return 0;
		if (action->getName ().compare (ConstString ("Setup")) == 0)
			return 0; // the setup dialog is the application's
		const bool strip = action->getName ().compare (ConstString ("Show Panel")) == 0;
		FString name;
		name.assign (action->getName ());
		// Other "Devices" commands (the mixer's, the performance window) go on.
		PPanelMaker* maker = strip ? nullptr : findPanel (name.text8 ());
		const bool panel = strip || maker;
		// An unknown command carried out while panels are offered gets past this test, yet still
		// ends with 0 because togglePanel finds no maker for it.
		if (!panel && (query || !panelsOffered))
			return 0;
		// A panel of no device (the plug-in information window) is the
		// program's own window, not a device panel: without the panel strip
		// the application opens it.
		if (!panelsOffered && maker && !maker->getPanelDevice ())
			return 0;
		if (!panelsOffered)
		{
			// Carried out anyway (a key bound to it): the user hears why
			// nothing opens.
			if (!query && !panelsRefusal.isEmpty ())
				tellHostTransient (panelsRefusal.text16 (), 2200);
			return -1;
		}
		if (query)
			return 1;
		if (strip)
		{
			showPanelStrip ();
			return 1;
		}
		return togglePanel (name.text8 ()) ? 1 : 0;
	}
	return 0;
}

void PStudio::panelValueChanged (UValue* value)
{
	for (PPanelMaker* maker : panels)
		if (findPanelValue (maker->getPanelName ().text8 ()) == value)
		{
			// A 1 with the window already there, or a 0 without one, does nothing. openPanelWindow
			// and closeWindow change the window before they write the value, so the two agree by
			// then.
			if (value->getValue () != 0)
			{
				if (!maker->getWindow ())
					togglePanelMaker (maker);
			}
			else if (CmObject* window = maker->getWindow (); window && maker->getHost ()->mayCloseWindow (window))
				maker->closeWindow ();
			return;
		}
}
