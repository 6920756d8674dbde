// PDefaultOutputController: the controller that stands for the main output
// channel without naming one. Every request goes to the controller of the
// mixer's first output channel, looked up afresh; the values it hands out
// are proxies (one per name ever asked for) that follow the first output
// channel when it is replaced, so views bound to them keep working. The
// mixer hands it out under "defaultOutputChannel", owns it and switches its
// proxies before an output channel goes (a proxy never keeps a removed
// channel's value), when one joins and when the default output changes.
//
// Main thread.
#pragma once

#include "ui/controllers/fcontroller.h"

#include <string>
#include <utility>
#include <vector>

class KPXChannel;
class KPXMixerDevice;
class UValueProxy;

class PDefaultOutputController : public FController
{
public:
	DECLARE_CMCLASS (PDefaultOutputController, FController)

	/** For the mixer (borrowed; it owns the controller). */
	explicit PDefaultOutputController (KPXMixerDevice* mixer = nullptr) : mixer (mixer) {}
	/** Its own proxies on the same sources. */
	PDefaultOutputController (const PDefaultOutputController& other);
	~PDefaultOutputController () override;

	/** The process-wide mixer's controller (made on the first request);
	 * null without a mixer. */
	static PDefaultOutputController* getInstance ();

	/** The proxy kept under the name; else, when the first output channel
	 * has a value of the name, a new proxy on it (kept); else null and
	 * nothing kept. */
	UValue* findValue (const char8* name) override;
	/** Every kept proxy onto the first output channel's value of its name
	 * (none when that channel has no such value); without an output
	 * channel every proxy lets go of its source. */
	void refreshProxies ();
	int32 countProxies () const { return static_cast<int32> (proxies.size ()); }

	//--- Forwarded to the first output channel's controller (the given
	// view back, 0, false or null without one).
	int32 handleControllerMessage (FMessage* message) override;
	bool testCondition (const char8* name) override;
	FUnknown* getObject (const char8* name) override;
	CmObject* createView (CmObject* element, CmObject* description) override;
	CmObject* viewCreated (CmObject* view, CmObject* element) override;
	void notify (CmObject* view, CmObject* templateElement) override;

	/** The mixer is going: nothing is forwarded from now on. */
	void detachMixer ();

private:
	IController* target () const;

	KPXMixerDevice* mixer = nullptr;
	std::vector<std::pair<std::string, UValueProxy*>> proxies; ///< owned
};
