// What the user interface asks about the displays: monitors in the order of
// the display (the primary one first), their rectangles and work areas in
// framework screen coordinates (X root less the primary monitor's origin),
// the whole desktop, refresh rates, and the names of the user, the host,
// the machine and the system. Answers are read from the display at each
// call. Main thread.
#pragma once

#include "core/fstring.h"
#include "objects/cmobject.h"
#include "ui/platform/iplatformeventhandler.h"

class PlatformInfo : public CmObject, public IPlatformInfo
{
public:
	DECLARE_ABSTRACT_CMCLASS (PlatformInfo, CmObject)

	static PlatformInfo& instance ();

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return 1; }
	uint32 release () override { return 1; }

	//--- IPlatformInfo
	int32 countDisplays () override;
	int32 getMainDisplay () override { return 0; }
	bool getDisplayRect (int32 n, bool workArea, Rect& rect) override;
	bool getDisplaysBounds (Rect& rect) override;
	bool getMainWorkArea (Rect& rect) override;

	/** Hertz of the display's mode; 0 for an invalid n. */
	double getRefreshRate (int32 n);
	bool getUserName (String& name);
	bool getHostName (String& name);
	bool getMachineName (String& name);
	bool getOSName (String& name);
	bool getOSVersion (int32& major, int32& minor, int32& bugFix);
};
