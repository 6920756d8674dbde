/*
 * Passes each request on to the mixer's first output channel, which target() looks up every time,
 * and gives a neutral answer when there is none. Values go out as proxies kept by name: findValue
 * makes them and refreshProxies moves them. A lookup does not move a kept proxy, so refreshProxies
 * has to run whenever the first output channel changes.
 */
#include "mixer/pdefaultoutputcontroller.h"

#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"

#include "values/uvalueproxy.h"

MetaClass PDefaultOutputController::metaClass (
    "PDefaultOutputController",
    [] () -> FUnknown* { return static_cast<FObject*> (new PDefaultOutputController); }, nullptr,
    &FController::metaClass, 0);

PDefaultOutputController::PDefaultOutputController (const PDefaultOutputController& other)
: FController (other), mixer (other.mixer)
{
	// The copy needs proxies of its own because each controller's destructor releases every proxy
	// in its list.
	for (const auto& [name, proxy] : other.proxies)
		proxies.emplace_back (name, new UValueProxy (*proxy));
}

PDefaultOutputController::~PDefaultOutputController ()
{
	for (auto& entry : proxies)
		entry.second->release ();
}

PDefaultOutputController* PDefaultOutputController::getInstance ()
{
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	return mixer ? mixer->getDefaultOutputController () : nullptr;
}

IController* PDefaultOutputController::target () const
{
	KPXChannel* first = mixer ? mixer->getOutputChannel (0) : nullptr;
	return first ? static_cast<IController*> (first) : nullptr;
}

UValue* PDefaultOutputController::findValue (const char8* name)
{
	if (!name)
		return nullptr;
	// A kept proxy is returned without asking the channel, so it may have no source at the moment.
	for (auto& entry : proxies)
		if (entry.first == name)
			return entry.second;
	IController* channel = target ();
	UValue* value = channel ? channel->findValue (name) : nullptr;
	if (!value)
		return nullptr;
	// The list keeps the reference from new; the caller gets a borrowed pointer.
	auto* proxy = new UValueProxy (value);
	proxies.emplace_back (name, proxy);
	return proxy;
}

void PDefaultOutputController::refreshProxies ()
{
	IController* channel = target ();
	for (auto& [name, proxy] : proxies)
	{
		UValue* value = channel ? channel->findValue (name.c_str ()) : nullptr;
		if (proxy->getSourceValue () != value)
			proxy->setSource (value);
	}
}

void PDefaultOutputController::detachMixer ()
{
	// Cleared first, so that target() yields null and the refresh detaches every proxy.
	mixer = nullptr;
	refreshProxies ();
}

int32 PDefaultOutputController::handleControllerMessage (FMessage* message)
{
	IController* channel = target ();
	return channel ? channel->handleMessage (message) : 0;
}

bool PDefaultOutputController::testCondition (const char8* name)
{
	IController* channel = target ();
	return channel && channel->testCondition (name);
}

FUnknown* PDefaultOutputController::getObject (const char8* name)
{
	IController* channel = target ();
	return channel ? channel->getObject (name) : nullptr;
}

CmObject* PDefaultOutputController::createView (CmObject* element, CmObject* description)
{
	IController* channel = target ();
	return channel ? channel->createView (element, description) : nullptr;
}

CmObject* PDefaultOutputController::viewCreated (CmObject* view, CmObject* element)
{
	IController* channel = target ();
	// Without a channel the view itself goes back, since null would lose it.
	return channel ? channel->viewCreated (view, element) : view;
}

void PDefaultOutputController::notify (CmObject* view, CmObject* templateElement)
{
	if (IController* channel = target ())
		channel->notify (view, templateElement);
}
