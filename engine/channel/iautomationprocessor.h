// What the process channel's automation pass calls on the audio thread: a
// mixer channel's automation and a send slot's.
#pragma once

//------------------------------------------------------------------------
/** The automation of a mixer channel or a send, driven by its process
 * channel. */
class IAutomationProcessor
{
public:
	virtual ~IAutomationProcessor () = default;
	/** Applies the automation for the time range (seconds). Audio thread. */
	virtual void processAutomation (double startSeconds, double endSeconds) = 0;
	/** Whether the automation object is active. Audio thread. */
	virtual bool isAutomationActive () = 0;
	/** Moves the applied update count one step towards the requested one;
	 * true exactly when it reaches it (false with nothing pending). Audio thread. */
	virtual bool takeAutomationUpdate () = 0;
	/** Whether takeAutomationUpdate has a step still to take; none by default. Audio thread. */
	virtual bool hasPendingUpdate () { return false; }
	/** The words the per-block questions above read (for the schedule's
	 * prefetch); null when they are the object's first line. Any thread. */
	virtual const void* getBlockWords () const { return nullptr; }
};
