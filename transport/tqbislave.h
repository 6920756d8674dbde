// The remote transport slave: lets an outside transport client follow the
// global transport. The transport device wraps each client it is handed in
// a TQbiSlave, which joins the transport's listeners, passes start, stop,
// locate and position jumps on, and, when the client asks for a period,
// wakes it on the play time with the project, eternal and host clock times.
//
// Threads: the client hears everything on the transport's threads (its timer
// thread; the calling thread for commands while externally driven), under
// the transport's listener or task lock; it must not block. The slave is
// made and destroyed on the main thread.
#pragma once

#include "objects/cmobject.h"
#include "timing/itransport.h"
#include "timing/tscheduling.h"

/** The outside client's face. Operations keep this order. */
class ITransportSlaveClient : public FUnknown
{
public:
	virtual void start () = 0;
	virtual void stop () = 0;
	/** The located time in seconds. */
	virtual void locate (double seconds) = 0;
	/** Project time and eternal time in seconds, and the host clock time. */
	virtual void wake (double projectSeconds, double eternalSeconds, double clockTime) = 0;
	virtual void positionChanged () = 0;
	/** Seconds between wake-ups; 0 or less for none. */
	virtual double getWakeupPeriod () = 0;

	static constexpr FUID iid{0x51A7C0DE, 0x2B4E4F18, 0x9C3D7A60, 0x14E8B2F5};

protected:
	~ITransportSlaveClient () = default;
};

class TQbiSlave : public CmObject, public IWakeup, public ITransport
{
public:
	DECLARE_CMCLASS (TQbiSlave, CmObject)

	TQbiSlave () = default;
	/** Borrows the client; a positive period registers a play-time task;
	 * joins the transport's listeners. Main thread. */
	explicit TQbiSlave (ITransportSlaveClient* client);
	/** The client and the first field; no wake-up and no listener entry of
	 * its own. */
	TQbiSlave (const TQbiSlave& other);
	/** detach. */
	~TQbiSlave () override;
	/** Removes the wake-up, then leaves the listeners; the client hears
	 * nothing more. Main thread. */
	void detach ();

	bool start () override;
	bool stop () override;
	bool locate (const TTime& position) override;
	bool setCycle (const TTime&, const TTime&) override { return true; }
	bool positionChanged () override;
	/** Eternal seconds: the client hears the project, eternal and host times. */
	void onWakeup (int32 id, double time, double secondTime) override;

	ITransportSlaveClient* getClient () const { return client; }

private:
	int32 reserved = 0;
	ITransportSlaveClient* client = nullptr;
	TTask* wakeupTask = nullptr;
	bool listening = false;
};
