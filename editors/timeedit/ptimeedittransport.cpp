/*
 * Routes the time editors' transport calls either to the running program's device and transport or
 * to a source installed in their place. Callers go through ITimeEditTransport::get, which reads
 * one atomic pointer and falls back to a static forwarding object when it is null. That object
 * keeps no state: a missing device or transport turns a call into a no-op or a neutral answer.
 * Installing swaps the pointer only, so a reference obtained earlier still leads to the earlier
 * source.
 */
#include "editors/timeedit/ptimeedittransport.h"

#include "editors/transport/transportdevice.h"
#include "transport/tgtransport.h"
#include "transport/time/ttimedomainvalue.h"
#include "transport/time/ttimevalue.h"

#include <atomic>

namespace {

/** The program's transport: the transport device and the global transport. */
class TimeEditTransportOfProgram : public ITimeEditTransport
{
public:
	// Looked up on every call and not cached, so a device that appears or goes away between two
	// calls is noticed; the result may be null.
	static TransportDevice* device () { return TransportDevice::instance (); }
	static TGTransport* transport () { return TGTransport::current (); }

	void addDisplay (ITransportDisplay* display) override
	{
		if (TransportDevice* d = device ())
			d->addTransportDisplay (display);
	}
	void removeDisplay (ITransportDisplay* display) override
	{
		if (TransportDevice* d = device ())
			d->removeTransportDisplay (display);
	}
	TTime getPosition () override
	{
		TransportDevice* d = device ();
		return d ? d->getPositionTime () : TTime (secondsDomain, 0.);
	}
	bool isRunning () override { return device () && device ()->isRunning (); }
	bool isPlaying () override { return device () && device ()->isPlaying (); }
	bool isEditModeOn () override { return device () && device ()->isEditModeOn (); }
	bool isRecordEnabled () override
	{
		// A missing device and a missing parameter both end as null here, so either one reads as
		// record switched off.
		UValue* record = device () ? device ()->getParameterValue (TransportDevice::kRecordTag) : nullptr;
		return record && record->getValue () != 0;
	}
	void tellPositionKept () override
	{
		if (TransportDevice* d = device ())
			d->tellPositionKept ();
	}
	void setEditorZoom (double secondsPerPixel) override
	{
		if (TransportDevice* d = device ())
			d->setEditorZoom (secondsPerPixel);
	}
	void setCycle (const TTime& left, const TTime& right, bool start) override
	{
		if (TransportDevice* d = device ())
			d->setCycle (left, right, start);
	}
	void locate (const TTime& time, int32 reason) override
	{
		if (TransportDevice* d = device ())
			d->locate (time, reason);
	}
	void requestPosition (const TTime& time, bool force) override
	{
		if (TransportDevice* d = device ())
			d->requestPosition (time, force);
	}
	void start () override
	{
		if (TransportDevice* d = device ())
			d->start ();
	}
	void stop () override
	{
		if (TransportDevice* d = device ())
			d->stop ();
	}
	bool beginScrub (const TTime& at) override { return device () && device ()->beginMouseScrub (at); }
	void scrubTo (const TTime& time) override
	{
		if (TransportDevice* d = device ())
			d->mouseScrubTo (time);
	}
	void endScrub (const TTime& at) override
	{
		if (TransportDevice* d = device ())
			d->endMouseScrub (at);
	}
	TTimeValue* getLocatorValue (int32 tag) override { return device () ? device ()->getCycleValue (tag) : nullptr; }
	UValue* getFormatValue () override { return device () ? device ()->getTimeFormat () : nullptr; }
	int32 getDisplayFormat () override
	{
		return device () ? device ()->getDisplayDomainType () : int32 (TTimeDomain::kSeconds);
	}

	int32 getPlayState () override { return transport () ? transport ()->getPlayState () : 0; }
	bool hasPendingState () override { return transport () && transport ()->hasPendingCommands (); }
	bool isCycleActive () override { return transport () && transport ()->isCycleActive (); }
	TTime getLeftLocator () override { return transport () ? transport ()->getLeftLocator () : TTime (); }
	TTime getRightLocator () override { return transport () ? transport ()->getRightLocator () : TTime (); }
	bool waitForCommands () override
	{
		// With no transport there is no queue to wait for, so the answer is true, in line with
		// hasPendingState, which is false then.
		TGTransport* t = transport ();
		return !t || t->waitForCommands ();
	}
	void addListener (ITransport* listener) override
	{
		if (TGTransport* t = transport ())
			t->addListener (listener);
	}
	void removeListener (ITransport* listener) override
	{
		if (TGTransport* t = transport ())
			t->removeListener (listener);
	}
};

// Atomic because addListener and removeListener may come from any thread and reach their source
// through get (). The pointer is not owned: whoever installs a source keeps it alive while it is
// in use.
std::atomic<ITimeEditTransport*> timeEditTransportSource{nullptr};

} // namespace

ITimeEditTransport& ITimeEditTransport::get ()
{
	static TimeEditTransportOfProgram program;
	ITimeEditTransport* installed = timeEditTransportSource.load ();
	return installed ? *installed : program;
}

ITimeEditTransport* ITimeEditTransport::install (ITimeEditTransport* source)
{
	// One exchange stores the new source and fetches the old. Passing the answer back to install
	// restores the earlier state, null included.
	return timeEditTransportSource.exchange (source);
}
