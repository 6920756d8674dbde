// The old-style editor-view interfaces of plug-ins: IPlugViewObsolete, its
// extension IPlugView2Obsolete and the frame IPlugFrameObsolete. Host views
// ask their clients for them at each use. Characters go as their low byte
// taken as a signed 8-bit value; virtual key and modifiers as 32-bit words.
// Each event operation answers 0 when it used the event. Slot order fixed.
#pragma once

#include "components/iplugview.h"

class IPlugFrameObsolete;

class IPlugViewObsolete : public FUnknown
{
public:
	virtual tresult attached (void* parent) = 0;
	virtual tresult removed () = 0;
	virtual tresult idle () = 0;
	virtual tresult onWheel (float distance) = 0;
	virtual tresult onKeyDown (char8 character, int32 virtualKey, int32 modifiers) = 0;
	virtual tresult onSize (Kpx::ViewRect* newSize) = 0;

	static constexpr FUID iid{0xAA3E50FF, 0xB78840EE, 0xADCD48E8, 0x094CEDB7};
};

class IPlugView2Obsolete : public IPlugViewObsolete
{
public:
	virtual tresult onFocus (Kpx::TBool state) = 0;
	virtual tresult getSize (Kpx::ViewRect* size) = 0;
	virtual tresult setFrame (IPlugFrameObsolete* frame) = 0;
	virtual tresult onKeyUp (char8 character, int32 virtualKey, int32 modifiers) = 0;

	static constexpr FUID iid{0x69BB5DEC, 0xACA84AE3, 0xAC557263, 0x9397C636};
};

class IPlugFrameObsolete : public FUnknown
{
public:
	virtual tresult resizeView (IPlugViewObsolete* view, Kpx::ViewRect* newSize) = 0;

	static constexpr FUID iid{0x5D47C04F, 0xFEBF47D8, 0xB98DA156, 0x9CA40721};
};
