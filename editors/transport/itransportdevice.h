// The faces of the transport device that other libraries, remote-control
// clients and controllers hold: ITransportDevice (play, record, positions,
// locators, rolls, punch and sync), ITransportDevice2 (values by path,
// transport displays and remote clients), IProjectTimeProvider (the
// project's clock) and IKeyboardModifierProvider (who tells the modifier
// keys). Main thread, unless an operation says otherwise.
#pragma once

#include "core/funknown.h"

class IValue2;
class ITransportDisplay;
class ITransportSlaveClient;

class ITransportDevice : public FUnknown
{
public:
	virtual bool start () = 0;
	virtual bool stop () = 0;
	virtual bool isPlaying () = 0;
	virtual void setRecord (bool on) = 0;
	virtual bool isRecordOn () = 0;
	virtual double getPositionSeconds () = 0;
	virtual void locateSeconds (double seconds) = 0;
	virtual double getDisplayPositionSeconds () = 0;
	virtual void requestPositionSeconds (double seconds) = 0;
	virtual void setCycleSeconds (double left, double right) = 0;
	virtual double getLeftLocatorSeconds () = 0;
	virtual double getRightLocatorSeconds () = 0;
	virtual void setCycleOn (bool on) = 0;
	virtual bool isCycleOn () = 0;
	virtual double getPreRollSeconds () = 0;
	virtual void setPreRollSeconds (double seconds) = 0;
	virtual bool isUsePreRoll () = 0;
	virtual void setUsePreRoll (bool on) = 0;
	virtual double getPostRollSeconds () = 0;
	virtual void setPostRollSeconds (double seconds) = 0;
	virtual bool isUsePostRoll () = 0;
	virtual void setUsePostRoll (bool on) = 0;
	virtual bool isAutoPunchIn () = 0;
	virtual void setAutoPunchIn (bool on) = 0;
	virtual bool isAutoPunchOut () = 0;
	virtual void setAutoPunchOut (bool on) = 0;
	virtual bool isSyncActive () = 0;
	virtual bool setSyncActive (bool on) = 0;

	static constexpr FUID iid{0x2C91D4E7, 0x5A0B4F83, 0x9E61B2C8, 0x73D0A415};

protected:
	~ITransportDevice () = default;
};

class ITransportDevice2 : public ITransportDevice
{
public:
	/** The value the device finds by path, with a reference; null when none. */
	virtual IValue2* getValueInterfaceByPath (const char8* path) = 0;
	/** Displays are borrowed: a display leaves the list before it goes. */
	virtual void addTransportDisplay (ITransportDisplay* display) = 0;
	virtual void removeTransportDisplay (ITransportDisplay* display) = 0;
	/** A remote client follows the transport until it is removed (borrowed). */
	virtual void addQbiClient (ITransportSlaveClient* client) = 0;
	/** Removes every slave of the client; answers how many slaves remain. */
	virtual int32 removeQbiClient (ITransportSlaveClient* client) = 0;

	static constexpr FUID iid{0x8B35E0A2, 0x1F7C4D96, 0xA43E5C17, 0x0D92F6B8};

protected:
	~ITransportDevice2 () = default;
};

/** The project's clock: not counted. */
class IProjectTimeProvider
{
public:
	/** The transport's position (seconds). */
	virtual double getProjectPosition () = 0;
	/** The transport's continuous play time (seconds). */
	virtual double getEternalTime () = 0;

protected:
	~IProjectTimeProvider () = default;
};

/** The modifier keys as the user interface knows them (1 Shift, 2 Option,
 * 4 Command, 8 Control). */
class IKeyboardModifierProvider : public FUnknown
{
public:
	virtual int32 getModifiers () = 0;
	/** Stores the recorded modifier state. */
	virtual void setModifiers (int32 modifiers) = 0;

	static constexpr FUID iid{0x4E0D7B19, 0xC2A64E5F, 0x8D17F3A0, 0x6B58C92E};

protected:
	~IKeyboardModifierProvider () = default;
};
