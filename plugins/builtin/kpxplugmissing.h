// The placeholder of a plug-in that is not installed. Registered under the
// missing class's own ID and name, it is loaded by the hosted processor as
// the real plug-in would be, keeps every piece of state the host hands it
// (component and controller state, audio bus arrangements, event bus names)
// unchanged and gives it back, so a project saved without the plug-in loses
// nothing. An effect placeholder passes audio through bus by bus; an
// instrument placeholder is silent. No parameters, no editor view.
//
// Threads: registration, creation and state on the main thread; process on
// the audio thread, where it only copies and clears the buffers handed in:
// it allocates nothing, takes no lock and makes no system call.
#pragma once

#include "plugins/sdk/kpxcomponent.h"
#include "plugins/sdk/kpxeditcontroller.h"

#include "core/iptr.h"

class FComponentRegistry;
class FMemoryStream;
class String;

/** Registers the placeholder component under classId and name (category
 * "Audio Module Class") and the placeholder controller (category
 * "Component Controller Class"), and marks the class "Missing|Instrument"
 * or "Missing|Fx" with the SDK version text when one is given. True. */
bool registerMissingPluginClass (const String& name, const FUID& classId, bool instrument,
                                 const char16* sdkVersion = nullptr);
/** Removes every placeholder that shadows a real class of the same ID
 * (after a module scan found the plug-in); answers how many went. */
int32 removeShadowingMissingClasses (FComponentRegistry& registry);
/** Whether the description is one of our placeholders. */
bool isMissingPluginDescription (const class FComponentDescription* description);

namespace Kpx {

/** The fixed class ID of every placeholder controller. */
constexpr FUID kMissingControllerClassId {0x96A5228E, 0x11FF48FF, 0xAE48304F, 0x663A6F4E};

class KpxPlugMissing : public AudioEffect, public IMissingSetup
{
public:
	DECLARE_FCLASS (KpxPlugMissing, AudioEffect)

	explicit KpxPlugMissing (bool instrument = false);
	~KpxPlugMissing () override;

	tresult queryInterface (const TUID iid, void** obj) override;
	KPX_FOBJECT_FUNKNOWN

	/** Adds "Stereo In" and "Stereo Out" (left and right). */
	tresult initialize (FUnknown* context) override;
	tresult setIoMode (int32 mode) override { return kNotImplemented; }
	tresult getRoutingInfo (RoutingInfo& input, RoutingInfo& output) override { return kNotImplemented; }
	tresult setActive (TBool state) override { return kResultOk; }
	/** Keeps every byte from the stream's position to its end. */
	tresult setState (IBStream* state) override;
	/** Writes the kept bytes (none when nothing was kept). */
	tresult getState (IBStream* state) override;
	/** The first call replaces the audio buses by "In" and "Out" ones of the
	 * given arrangements (answer 1); later calls only answer 0 when the
	 * buses have exactly those arrangements. */
	tresult setBusArrangements (SpeakerArrangement* inputs, int32 inputCount, SpeakerArrangement* outputs,
	                            int32 outputCount) override;
	/** Pass-through bus by bus (effect) or silence (instrument). Audio thread. */
	tresult process (ProcessData& data) override;

	/** Replaces the event buses: one 16-channel bus per name. */
	tresult setupMissing (int32 inputCount, const String128* inputNames, int32 outputCount,
	                      const String128* outputNames) override;

	bool isInstrument () const { return instrument; }
	FMemoryStream& getKeptState () { return *keptState; }

private:
	IPtr<FMemoryStream> keptState;
	bool customBuses = false;
	bool instrument = false;
};

class KpxPlugCtrlerMissing : public EditController
{
public:
	DECLARE_FCLASS (KpxPlugCtrlerMissing, EditController)

	KpxPlugCtrlerMissing ();
	~KpxPlugCtrlerMissing () override;

	/** Accepted and ignored. */
	tresult setComponentState (IBStream* state) override { return kResultOk; }
	tresult setState (IBStream* state) override;
	tresult getState (IBStream* state) override;

	FMemoryStream& getKeptState () { return *keptState; }

private:
	IPtr<FMemoryStream> keptState;
};

} // namespace Kpx
