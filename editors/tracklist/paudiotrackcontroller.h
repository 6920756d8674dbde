// The controller of an audio track's header and inspector: the track's
// name, delay and time mode, the transport's record switch and, by name,
// every value of the track's mixer channel (proxies bound before the
// channel exists follow it once it is there). Edits become undoable
// commands (the name; with a modifier held the track's events take it too,
// in the same step); the delay is set directly. Made for an
// "MAudioTrackEvent" through the category "EventController" and kept in
// the track's controller cache while something holds it. Main thread.
#pragma once

#include "editors/tracklist/ptrackcontrols.h"
#include "ui/controllers/iviewstorage.h"

class UFloatDefValue;
class UValueContainer;

class PAudioTrackController : public PTrackController, public IViewStorage
{
public:
	DECLARE_ABSTRACT_CMCLASS (PAudioTrackController, PTrackController)

	enum Tags : int32
	{
		kTimeTypeTag = 1001,
		kDelayTag = 12348,
		kPanelsTag = 0,
		kShowLanesTag = 0,
	};

	/** A dependent of the track and of its current channel. */
	explicit PAudioTrackController (MEvent* track);
	~PAudioTrackController () override;

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return PTrackController::addRef (); }
	uint32 release () override { return PTrackController::release (); }

	/** "name"; "delay" (ms, -2000 to 2000, 0.01 steps); "timeType" (1
	 * musical); "autofades" none; "panels"; "record"/"recordState" the
	 * transport's record switch; then the values kept by name, the
	 * channel's value of the name (as a proxy kept under the name), the
	 * base's; without a channel an empty proxy kept under the name. */
	UValue* findValue (const char8* name) override;
	/** No view for an element with an empty name; else the base's. */
	CmObject* createView (CmObject* element, CmObject* description) override;
	/** "autofades" and "freeze" false, "showmeter" true, a value of the
	 * channel true; else the base's answer. */
	bool testCondition (const char8* name) override;
	void updateFrom (CmObject* sender, int32 message) override;
	/** The base's values; audio tracks have no "autofades". */
	void setFrozen (bool frozen) override;

	//--- IViewStorage: nothing of a header is stored
	void saveViewState (UView* window, FAttributes& attributes) override {}
	void restoreViewState (UView* window, FAttributes& attributes) override {}

	/** The class "MAudioTrackEvent" of the category "EventController" (the
	 * start-up hook "PAudioTrackController" calls it); remove takes it back. */
	static bool registerComponents ();
	static void unregisterComponents ();

	/** The values kept by name (proxies and placeholders). */
	UValueContainer* getValueContainer () const { return container; }

protected:
	/** With a modifier held and the track not locked: the track and its
	 * events (audio events by their description) in one step "Set Track
	 * Name"; else the plain rename. */
	bool submitRename (const String& text, MRoot* root) override;
	/** "timeType", "delay" and the values kept by name; none is made. */
	UValue* findExistingValue (const char8* name) override;

private:
	void followChannel ();
	void pointProxies (FObject* source);
	void syncFromTrack ();

	UValueContainer* container = nullptr; ///< owned
	UFloatDefValue* delayValue = nullptr; ///< owned
	UValue* timeTypeValue = nullptr;      ///< owned
	UValue* panelsValue = nullptr;        ///< owned
	UValue* showLanesValue = nullptr;     ///< owned, "showLanes"
	FObject* heardChannel = nullptr;      ///< the channel whose dependent the controller is
	bool syncing = false;
};
