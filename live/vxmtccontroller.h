// MIDI time code in the live edition: VXMtcController carries the switch
// "enableMTC" (tag 100) that makes the studio's time-code reader ("MTC
// Reader") listen, and forwards the reader's indicator "receivingTimecode"
// to the transport panel's skin (it is one of the transport device's extra
// controllers). syncProjectStartToTimecode moves the project's start so the
// timeline shows the incoming time code; the application runs it at each
// punch-in. Main thread.
#pragma once

#include "ui/controllers/fcontroller.h"

class TMtcReader;
class UValueContainer;

class VXMtcController : public FController
{
public:
	DECLARE_CMCLASS (VXMtcController, FController)

	static constexpr int32 kEnableTag = 100;
	static constexpr const char8* kReaderName = "MTC Reader";

	/** Looks the reader up once; "enableMTC" follows its enabled switch (off
	 * without a reader). */
	VXMtcController ();
	/** The values and the reader pointer. */
	VXMtcController (const VXMtcController& other);
	~VXMtcController () override;

	/** Exactly "receivingTimecode": the reader's value (with a reader);
	 * every other name: its own values. */
	UValue* findValue (const char8* name) override;
	/** A user's change of "enableMTC" switches the reader (an enabled
	 * reader listens while open; a disabled one keeps listening while it is
	 * the transport's synchronisation source). */
	void updateFrom (CmObject* sender, int32 message) override;

	TMtcReader* getReader () const { return reader; }
	UValueContainer& getValues () const { return *values; }

	/** The studio's "MTC Reader" when it is a time-code reader; null. */
	static TMtcReader* findReader ();

private:
	UValueContainer* values = nullptr; ///< owned
	TMtcReader* reader = nullptr;      ///< borrowed from the studio
};

/** The differences of project start and time code below this are left. */
constexpr double kTimecodeStartTolerance = 0.2;

/** With a project document and a reader that receives time code (unless
 * forced): true; with queryOnly nothing else. Otherwise the received
 * position (read again 7 ms later, and once more when the two differ) less
 * the transport's time-code offset becomes the project's start when it
 * differs from it by 0.2 s or more; the transport device takes it too.
 * False without a project document or a reader, or when no code arrives.
 * Blocks the main thread for at most 14 ms. */
bool syncProjectStartToTimecode (bool queryOnly, bool force);
