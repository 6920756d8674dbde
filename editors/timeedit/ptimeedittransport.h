// What the time editors ask of the transport device and the global
// transport: the device's display list, position, edit mode, editor zoom,
// locators, cycle, locates and requested positions, its record switch and
// display format; the transport's play state, pending commands, cycle and
// listeners. The program's source asks TransportDevice::instance () and
// TGTransport::current (); tests install a stub (and put the previous one
// back). Main thread, except addListener and removeListener.
#pragma once

#include "transport/time/ttime.h"

class ITransport;
class ITransportDisplay;
class TTimeValue;
class UValue;

class ITimeEditTransport
{
public:
	virtual ~ITimeEditTransport () = default;

	//--- The transport device
	virtual void addDisplay (ITransportDisplay* display) = 0;
	virtual void removeDisplay (ITransportDisplay* display) = 0;
	/** The device's position (0 s without a device). */
	virtual TTime getPosition () = 0;
	/** Playing or winding. */
	virtual bool isRunning () = 0;
	virtual bool isPlaying () = 0;
	virtual bool isEditModeOn () = 0;
	/** The record switch (tag 4019). */
	virtual bool isRecordEnabled () = 0;
	/** A press refused while recording tells the user once a burst that the
	 * position stays (TransportDevice::tellPositionKept); nothing without a
	 * device. */
	virtual void tellPositionKept () {}
	virtual void setEditorZoom (double secondsPerPixel) = 0;
	virtual void setCycle (const TTime& left, const TTime& right, bool start) = 0;
	virtual void locate (const TTime& time, int32 reason) = 0;
	virtual void requestPosition (const TTime& time, bool force) = 0;
	virtual void start () = 0;
	virtual void stop () = 0;
	/** The locator values (4030 left, 4031 right), or null. */
	virtual TTimeValue* getLocatorValue (int32 tag) = 0;
	/** The display-format value (4025), or null. */
	virtual UValue* getFormatValue () = 0;
	/** Scrubbing with the mouse: the position follows the mouse's time and
	 * the engine plays at the scrub's speed (TransportDevice::beginMouseScrub
	 * and the two after it). Without a device no scrub starts. */
	virtual bool beginScrub (const TTime& at) { return false; }
	virtual void scrubTo (const TTime& time) {}
	virtual void endScrub (const TTime& at) {}
	/** The device's display domain type (1 seconds without a device). */
	virtual int32 getDisplayFormat () = 0;

	//--- The global transport
	/** 3 while running. */
	virtual int32 getPlayState () = 0;
	/** Commands queued and not yet run. */
	virtual bool hasPendingState () = 0;
	virtual bool isCycleActive () = 0;
	virtual TTime getLeftLocator () = 0;
	virtual TTime getRightLocator () = 0;
	/** IGlobalTransport::waitForCommands: false when the commands are still
	 * queued after it (true without a transport). */
	virtual bool waitForCommands () = 0;
	/** Any thread. */
	virtual void addListener (ITransport* listener) = 0;
	virtual void removeListener (ITransport* listener) = 0;

	/** The installed source, else the program's own. */
	static ITimeEditTransport& get ();
	/** Installs a source (null: the program's own again); answers the
	 * previous one. */
	static ITimeEditTransport* install (ITimeEditTransport* source);
};
