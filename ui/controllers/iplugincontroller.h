// The interfaces of a plug-in's user-interface controller that the host asks
// for (each per call, by interface query): conditions, sub-controllers,
// commands, apply, and its parameters' listener and flag faces. The host's
// adapter is UPluginController; results follow the interface convention (0
// success or "true", 4 refused).
#pragma once

#include "components/iplugview.h"
#include "core/funknown.h"

class IPlugController;

/** Skin conditions of a plug-in's controller; the application offers it too
 * (its feature test). */
class IPlugController2 : public FUnknown
{
public:
	/** 0 when the condition holds. */
	virtual tresult checkCondition (const char8* name) = 0;

	static constexpr FUID iid{0x4C9BD1A4, 0x68FB4D77, 0x8DEDCCF9, 0x4F01415D};

protected:
	~IPlugController2 () = default;
};

/** Sub-controllers by name. */
class IPlugSubControllerProvider : public FUnknown
{
public:
	/** 0 and the controller with a reference for the caller in out. */
	virtual tresult getSubController (const char8* name, FUnknown** controller) = 0;

	static constexpr FUID iid{0xE9E38A1D, 0xBFA84FBF, 0xA35B5F00, 0x907B66E1};

protected:
	~IPlugSubControllerProvider () = default;
};

/** An outside command handler (a plug-in's controller, or a module's handler
 * registered with the command manager): 0 done (checkOnly: enabled), 4
 * refused, anything else not its command. */
class IPlugCommandHandler : public FUnknown
{
public:
	virtual tresult interpretCommand (const char8* category, const char8* name, bool checkOnly) = 0;

	static constexpr FUID iid{0x9FC17BEB, 0x3A514077, 0xA25A7726, 0xD3D3D711};

protected:
	~IPlugCommandHandler () = default;
};

/** The "Apply" of a plug-in's dialog: 4 refuses. */
class IPlugApplyHandler : public FUnknown
{
public:
	virtual tresult apply () = 0;

	static constexpr FUID iid{0x4E1CA221, 0x835F4145, 0xAA605EE8, 0x1C07BE14};

protected:
	~IPlugApplyHandler () = default;
};

/** Offered by a plug-in's parameter that tells listeners of its changes
 * (IPlugController::parameterChanged). */
class IPlugParameterListeners : public FUnknown
{
public:
	virtual tresult addListener (IPlugController* listener) = 0;
	virtual tresult removeListener (IPlugController* listener) = 0;

	static constexpr FUID iid{0x6A1937C8, 0x5B9B4C5F, 0xBAA6082C, 0xEEAB330F};

protected:
	~IPlugParameterListeners () = default;
};

/** Flags of a plug-in's parameter; flag 1: updates on. */
class IPlugParameterFlags : public FUnknown
{
public:
	virtual tresult setFlag (int32 flag, bool on) = 0;

	static constexpr FUID iid{0xAF872C18, 0x62314AFF, 0xB5865060, 0x90323835};

protected:
	~IPlugParameterFlags () = default;
};

/** Views a plug-in's controller builds for a skin node: the node goes in
 * through the in/out object (its IViewNode), a view may come out (one of
 * ours, an IPlugView, or an old-style view) with a reference for the
 * caller. */
class IPlugViewCreator : public FUnknown
{
public:
	virtual tresult createView (const char8* name, Kpx::ViewRect* rect, FUnknown** view) = 0;

	static constexpr FUID iid{0x53D29FE8, 0xED00400B, 0x9E6D4DD8, 0x0444B116};

protected:
	~IPlugViewCreator () = default;
};

class IPlugViewObsolete;

/** The older form: old-style views, and conditions (0 when one holds). */
class IPlugViewCreatorObsolete : public FUnknown
{
public:
	virtual tresult createView (const char8* name, Kpx::ViewRect* rect, IPlugViewObsolete** view) = 0;
	virtual tresult checkCondition (const char8* name) = 0;

	static constexpr FUID iid{0x5DB44BA4, 0xF1F741D5, 0xBD3121B9, 0x58BA994B};

protected:
	~IPlugViewCreatorObsolete () = default;
};

namespace PlugInterfaceIDs {

/** What the plug-in device of the older user-interface plug-ins asks of a
 * plug-in object; our devices host plug-ins through the component
 * interfaces, so nothing here asks for it or answers it. */
constexpr FUID kPlugDeviceObject{0x0466B782, 0xA08611D5, 0xBECC00A0, 0xC9A636BC};
/** Declared with the plug-in controller interfaces for plug-ins built
 * against them; nothing here asks for it or answers it. */
constexpr FUID kPlugControllerSpare{0xBA4A5357, 0x7FBD4845, 0xAC119E97, 0xFE77D756};

} // namespace PlugInterfaceIDs
