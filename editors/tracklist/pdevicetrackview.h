// Device tracks (a group, effect, input or output, instrument or tether
// channel, a plug-in) in the track list: the controller the header and the
// inspector bind to, the row (a grey fill while the device is gone) and
// the factory the list finds under "MDeviceTrackEvent". Main thread.
#pragma once

#include "editors/tracklist/ptrackviewfactory.h"

#include <string>
#include <utility>
#include <vector>

class MDeviceTrackEvent;
class PDeviceNode;
class UValueProxy;

/** The track controller of a device track: its name, the kind tests the
 * skin asks and, by name, the device's values through proxies that stay
 * while the device goes and comes (bound again by name when the track's
 * record tells of a change). */
class PDeviceTrackController : public PTrackController
{
public:
	DECLARE_ABSTRACT_CMCLASS (PDeviceTrackController, PTrackController)

	explicit PDeviceTrackController (MEvent* track);
	~PDeviceTrackController () override;

	/** "showAutomation" none; the base controller's values; else a proxy
	 * of the device's value of that path (unbound while there is none). */
	UValue* findValue (const char8* name) override;
	/** The base's conditions, then "fixedName" (no device or no name
	 * parameter), "isGroupTrack", "isPluginTrack", "isIOBusTrack",
	 * "isIBusTrack", "isOBusTrack", "isInstrumentTrack",
	 * "isInstrumentAuto", "isTetherTrack", "isFxTrack", "isMixerChannel";
	 * "toggleType" and "discreteType" never; others the device's feature. */
	bool testCondition (const char8* name) override;
	/** The track's record: the proxies follow its device. */
	void updateFrom (CmObject* sender, int32 message) override;

	/** The device of the track's record (borrowed), or null. */
	static PDeviceNode* deviceOf (MEvent* track);
	/** Binds every proxy to the device's value of its name (none when the
	 * device lacks it or is gone). */
	void rebindDeviceValues ();

private:
	IPtr<CmObject> record; ///< the track's record, heard
	std::vector<std::pair<std::string, IPtr<UValueProxy>>> deviceValues;
};

/** The row of a device track: the scheme's "deviceTrackBackground"
 * (fallback grey) behind the events while the track's device is gone. */
class PDeviceTrackView : public PTrackView
{
public:
	DECLARE_ABSTRACT_CMCLASS (PDeviceTrackView, PTrackView)
	using PTrackView::PTrackView;

	void drawBackdrop (UDrawPort& port, const URect& row, const URect& update) override;
};

/** The factory of device tracks: no in-place editor (edit state 1 is
 * refused), the header "DeviceTrackControls" of the skin on a
 * PDeviceTrackController. */
class DeviceTrackEditUnitFactory : public PTrackViewFactory
{
public:
	DECLARE_ABSTRACT_CMCLASS (DeviceTrackEditUnitFactory, PTrackViewFactory)
	using PTrackViewFactory::PTrackViewFactory;

	bool acceptsEditState (int32 editState) override { return editState != 1; }
	PTrackControls* createTrackControls (PTrackListEntry* entry) override;

	/** The component of "MDeviceTrackEvent" (the start-up hook's). */
	static bool registerComponent ();

protected:
	PTrackView* makeRowView (PTrackViewList* area) override { return new PDeviceTrackView (getTrack (), area); }
};
